#include "app/outputname.h"

#include "core/newfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <algorithm>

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

// The longest leading part of text whose UTF-8 form fits maxBytes, cut only between user-visible
// characters, so neither a multi-byte sequence nor a letter with its accents is split.
QString leadingPartWithin(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype best = 0;
    qsizetype bytes = 0;
    qsizetype previous = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        bytes += text.mid(previous, next - previous).toUtf8().size();
        if (bytes > maxBytes)
            break;
        best = next;
        previous = next;
    }
    return text.left(best);
}

} // namespace

QString xmlFileName(const QString& invoiceNumber) {
    QString name = invoiceNumber + kExtension;
    for (const QChar c : {u'*', u'/', u'\\', u':', u'|', u'<', u'>'})
        name.remove(c);
    return name;
}

OutputName safeXmlFileName(const QString& invoiceNumber) {
    // No removed character occurs in the extension, so the cleaned name still ends in it and
    // what comes before it is the cleaned invoice number.
    QString stem = xmlFileName(invoiceNumber);
    stem.chop(kExtension.size());
    stem = leadingPartWithin(withoutInvisibles(stem), kMaxNameBytes - kExtension.size());
    const QString name = stem + kExtension;

    // Nothing or only blanks before the extension names no invoice: ".xml" would be hidden and
    // every such invoice would overwrite the one before.
    if (showsNothing(stem))
        return refused(QStringLiteral("output file name \"%1\" holds no invoice number").arg(name));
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
    OutputName r = safeXmlFileName(invoiceNumber);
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

} // namespace outputname
