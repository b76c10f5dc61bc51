#include "app/maskfile.h"

#include <algorithm>

namespace maskfile {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
constexpr qsizetype kHeaderLines = 7;

DecodeResult refused(const QString& why) {
    DecodeResult r;
    r.error = why;
    return r;
}

QList<QByteArray> splitLines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = data.indexOf(kLineEnd, start);
        if (end < 0) {
            lines.append(data.mid(start));
            return lines;
        }
        lines.append(data.mid(start, end - start));
        start = end + kLineEnd.size();
    }
}

} // namespace

EncodeResult encode(const MaskRecord& mask) {
    EncodeResult r;
    QStringList fields{mask.ID, mask.Naam, mask.Klantnr, mask.EMAILadmin, mask.INKVERK};
    fields += mask.Commando;
    for (const QString& field : fields) {
        if (field.contains(QLatin1String("\r\n"))) {
            r.error = QStringLiteral("a field of the mask holds a line break (CR LF)");
            return r;
        }
    }

    QByteArray out;
    out += mask.ID.toUtf8() + kLineEnd;
    out += mask.Naam.toUtf8() + kLineEnd;
    out += mask.Klantnr.toUtf8() + kLineEnd;
    out += mask.EMAILadmin.toUtf8() + kLineEnd;
    out += mask.INKVERK.toUtf8() + kLineEnd;
    out += mask.Voorbeeld.toUtf8().toBase64() + kLineEnd;
    out += QByteArray::number(mask.Commando.size());
    for (const QString& line : mask.Commando)
        out += kLineEnd + line.toUtf8();
    r.data = out;
    return r;
}

DecodeResult decode(const QByteArray& data) {
    const QList<QByteArray> lines = splitLines(data);
    // Counted as characters (code points), not bytes, so a mask whose name starts with a letter
    // outside ASCII reads back what this program writes.
    const qsizetype idLength = QString::fromUtf8(lines.first()).toUcs4().size();
    if (idLength != kIdLength)
        return refused(QStringLiteral("line 1 holds %1 characters instead of %2")
                           .arg(idLength)
                           .arg(kIdLength));
    if (lines.size() < kHeaderLines)
        return refused(QStringLiteral("the file has %1 lines, fewer than %2")
                           .arg(lines.size())
                           .arg(kHeaderLines));

    // Only digits: a count that reads as nothing, a sign or a number beyond any file would drop
    // the command lines without a word.
    const QByteArray count = lines.at(6);
    bool counted = !count.isEmpty() && std::all_of(count.begin(), count.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    const qint64 announced = counted ? count.toLongLong(&counted) : 0;
    if (!counted)
        return refused(QStringLiteral("line 7 holds no number of command lines: \"%1\"")
                           .arg(QString::fromUtf8(count.left(40))));
    const qint64 present = lines.size() - kHeaderLines;
    if (announced > present)
        return refused(QStringLiteral("line 7 announces %1 command lines, the file holds %2")
                           .arg(announced)
                           .arg(present));

    const auto sample =
        QByteArray::fromBase64Encoding(lines.at(5), QByteArray::AbortOnBase64DecodingErrors);
    if (!sample)
        return refused(QStringLiteral("line 6 is not Base64"));

    DecodeResult r;
    r.mask.ID = QString::fromUtf8(lines.at(0));
    r.mask.Naam = QString::fromUtf8(lines.at(1));
    r.mask.Klantnr = QString::fromUtf8(lines.at(2));
    r.mask.EMAILadmin = QString::fromUtf8(lines.at(3));
    r.mask.INKVERK = QString::fromUtf8(lines.at(4));
    r.mask.Voorbeeld = QString::fromUtf8(*sample);
    for (qint64 i = 0; i < announced; ++i)
        r.mask.Commando.append(QString::fromUtf8(lines.at(kHeaderLines + i)));
    return r;
}

} // namespace maskfile
