#include "app/commandline.h"

#include <QStringDecoder>

namespace commandline {

namespace {

const QString kMaskMarker = QStringLiteral(" -m ");
const QString kFileMarker = QStringLiteral(" -o ");
const QString kFolderMarker = QStringLiteral(" -f ");
constexpr qsizetype kMarkerLength = 4;

BatchRequest noRequest(const QString& why) {
    BatchRequest r;
    r.whyNone = why;
    return r;
}

// m and second are the positions of " -m " and of the output marker, second > m. The two markers
// may share a blank (" -m -o x"), which leaves no room for a mask ID.
BatchRequest split(const QString& cleaned, BatchForm form, qsizetype m, qsizetype second) {
    BatchRequest r;
    r.input = cleaned.left(m).trimmed();
    const qsizetype idStart = m + kMarkerLength;
    if (second > idStart)
        r.maskId = cleaned.mid(idStart, second - idStart).trimmed();
    r.target = cleaned.mid(second + kMarkerLength).trimmed();
    if (r.maskId.isEmpty())
        return noRequest(QStringLiteral("the mask ID after -m is empty"));
    r.form = form;
    return r;
}

} // namespace

QString sArgumenten(const QStringList& argumentsWithoutProgram) {
    if (argumentsWithoutProgram.isEmpty())
        return QString();
    QString line = QLatin1Char(' ') + argumentsWithoutProgram.join(QLatin1Char(' '));
    line.remove(QLatin1Char('"'));
    return line;
}

BatchRequest parseCleaned(const QString& cleaned) {
    const qsizetype m = cleaned.indexOf(kMaskMarker);
    if (m < 0)
        return noRequest(QString());
    const qsizetype o = cleaned.indexOf(kFileMarker);
    if (o >= 0) {
        if (o < m)
            return noRequest(QStringLiteral("-o stands before -m"));
        return split(cleaned, BatchForm::File, m, o);
    }
    const qsizetype f = cleaned.indexOf(kFolderMarker);
    if (f >= 0) {
        if (f < m)
            return noRequest(QStringLiteral("-f stands before -m"));
        return split(cleaned, BatchForm::Folder, m, f);
    }
    return noRequest(QStringLiteral("-m needs -o <output file> or -f <output folder>"));
}

BatchRequest parseBatchRequest(const QStringList& argumentsWithoutProgram) {
    return parseCleaned(sArgumenten(argumentsWithoutProgram));
}

BatchRequest parseArguments(const QList<QByteArray>& argumentsWithoutProgram) {
    QStringList arguments;
    // Per character of the cleaned line: whether it comes from an argument that is not UTF-8.
    QList<bool> spoilt;
    for (const QByteArray& raw : argumentsWithoutProgram) {
        // Stateless: a name ending in the first byte of a sequence is an error, not a wait.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString argument = decode(raw);
        const bool bad = decode.hasError();
        arguments << argument;
        spoilt << false; // the blank before it
        for (const QChar c : argument) {
            if (c != u'"')
                spoilt << bad;
        }
    }
    const QString cleaned = sArgumenten(arguments);
    BatchRequest r = parseCleaned(cleaned);
    if (r.isBatch() && spoilt.size() == cleaned.size()) {
        const qsizetype m = cleaned.indexOf(kMaskMarker);
        r.inputNameValid = !spoilt.first(m).contains(true);
        const qsizetype target =
            cleaned.indexOf(r.form == BatchForm::File ? kFileMarker : kFolderMarker) +
            kMarkerLength;
        r.targetNameValid = !spoilt.sliced(target).contains(true);
    }
    return r;
}

} // namespace commandline
