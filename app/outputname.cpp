#include "app/outputname.h"

#include "core/newfile.h"
#include "core/outputfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <unistd.h>

namespace outputname {

namespace {

const QString kExtension = QStringLiteral(".xml");

OutputName refused(const QString& why) {
    OutputName r;
    r.error = why;
    return r;
}

// Characters that show nothing of their own: control characters, and format characters (zero-width
// spaces, byte-order marks, bidirectional controls that reorder what is shown around them).
bool isInvisible(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

// text without invisible characters, and without combining marks left with no character to sit
// on, which show nothing either. A mark on a letter stays with it.
QString withoutInvisibles(const QString& text) {
    QList<uint> visible = text.toUcs4();
    visible.removeIf([](uint c) { return isInvisible(c); });
    const QString kept =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(visible.constData()), visible.size());
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, kept);
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const QString cluster = kept.mid(previous, next - previous);
        if (!QChar::isMark(cluster.toUcs4().constFirst()))
            out += cluster;
        previous = next;
    }
    return out;
}

// Whether text shows no invoice number: nothing but blanks and the marks on them.
bool showsNothing(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(),
                       [](uint c) { return QChar::isSpace(c) || QChar::isMark(c); });
}

// The longest leading part of text whose UTF-8 form fits maxBytes, cut between whole characters,
// even where that parts a letter from its accent: so cut, the part is always within three bytes of
// maxBytes long, which is what keeps a cut name from ever being the name of a number that was not
// cut (see looksCut below).
QString leadingPartWithin(const QString& text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype units =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()
                ? 2
                : 1;
        const qsizetype size = text.mid(end, units).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += units;
    }
    return text.left(end);
}

// Whether stem ends the way a cut name's part before the extension does: "-" and kDigestDigits
// hexadecimal digits (of either case, as a folder that ignores case would compare them).
bool endsLikeADigest(const QString& stem) {
    if (stem.size() <= kDigestDigits)
        return false;
    const QString tail = stem.right(kDigestDigits + 1);
    return tail.front() == u'-' && std::all_of(tail.begin() + 1, tail.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                      (c >= u'A' && c <= u'F');
           });
}

} // namespace

namespace {

qsizetype withinMax(long limit) {
    return limit > 0 ? std::min(qsizetype(limit), kMaxNameBytes) : kMaxNameBytes;
}

// r, a name made for folder, placed in it; refused when the joined path does not lie directly in
// folder.
OutputName placedIn(const QString& folder, OutputName r) {
    if (!r.ok())
        return r;
    if (folder.isEmpty())
        return refused(QStringLiteral("no output folder"));
    const QString path = QDir(folder).filePath(r.fileName);
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) !=
        QDir::cleanPath(QDir(folder).absolutePath()))
        return refused(
            QStringLiteral("output file \"%1\" would leave the output folder").arg(path));
    r.filePath = path;
    return r;
}

} // namespace

qsizetype nameLimit(const QString& folder) {
    return withinMax(::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX));
}

qsizetype nameLimit(const OutputFolder& folder) {
    return withinMax(folder.nameMax());
}

QString xmlFileName(const QString& invoiceNumber) {
    QString name = invoiceNumber + kExtension;
    for (const QChar c : {u'*', u'/', u'\\', u':', u'|', u'<', u'>'})
        name.remove(c);
    return name;
}

OutputName safeXmlFileName(const QString& invoiceNumber, qsizetype maxNameBytes) {
    // No removed character occurs in the extension, so the cleaned name still ends in it and
    // what comes before it is the cleaned invoice number.
    QString stem = xmlFileName(invoiceNumber);
    stem.chop(kExtension.size());
    stem = withoutInvisibles(stem);

    // Nothing or only blanks before the extension names no invoice: ".xml" would be hidden and
    // every such invoice would overwrite the one before.
    if (showsNothing(stem))
        return refused(QStringLiteral("output file name \"%1\" holds no invoice number")
                           .arg(stem + kExtension));

    // A cut name is the part that fits, "-" and the digits of the whole name: equal names give
    // equal digits, different ones different digits, whatever they share before the cut. What
    // stands before its extension ends in "-" and the digits and is within three bytes of the
    // room long (no character takes more than four bytes); a name that fits and has that very
    // form gets digits of its own as well, or a number could be chosen to write where a cut one
    // does.
    const QByteArray whole = stem.toUtf8();
    const qsizetype room = maxNameBytes - kExtension.size();
    const bool tooLong = whole.size() > room;
    const bool looksCut = whole.size() > room - 4 && endsLikeADigest(stem);
    if (tooLong || looksCut) {
        const QString part = leadingPartWithin(stem, room - 1 - kDigestDigits);
        if (part.isEmpty())
            return refused(
                QStringLiteral("output file name \"%1\" is longer than the %2 bytes the output "
                               "folder takes")
                    .arg(stem + kExtension)
                    .arg(maxNameBytes));
        const QByteArray digest =
            QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex();
        stem = part + u'-' + QString::fromLatin1(digest.left(kDigestDigits));
    }
    const QString name = stem + kExtension;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return refused(
            QStringLiteral("output file name \"%1\" is not a plain file name").arg(name));
    OutputName r;
    r.fileName = name;
    return r;
}

OutputName namedOutputFile(const QString& file) {
    const QString name = QFileInfo(file).fileName();
    if (newfile::isTemporaryName(QFile::encodeName(name)))
        return refused(
            QStringLiteral("output file name \"%1\" is reserved for temporary files").arg(name));
    OutputName r;
    r.fileName = name;
    r.filePath = file;
    return r;
}

OutputName outputFilePath(const QString& folder, const QString& invoiceNumber) {
    return placedIn(folder, safeXmlFileName(invoiceNumber, nameLimit(folder)));
}

OutputName outputFilePath(const OutputFolder& folder, const QString& invoiceNumber) {
    return placedIn(folder.name(), safeXmlFileName(invoiceNumber, nameLimit(folder)));
}

} // namespace outputname
