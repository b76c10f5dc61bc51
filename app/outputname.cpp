#include "app/outputname.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace outputname {

namespace {

const QString kExtension = QStringLiteral(".xml");

OutputName refused(const QString& why) {
    OutputName r;
    r.error = why;
    return r;
}

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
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
    stem.removeIf(isControl);
    stem = leadingPartWithin(stem, kMaxNameBytes - kExtension.size());
    const QString name = stem + kExtension;

    // Nothing or only blanks before the extension names no invoice: ".xml" would be hidden and
    // every such invoice would overwrite the one before.
    if (stem.trimmed().isEmpty())
        return refused(QStringLiteral("output file name \"%1\" holds no invoice number").arg(name));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return refused(
            QStringLiteral("output file name \"%1\" is not a plain file name").arg(name));
    OutputName r;
    r.fileName = name;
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
