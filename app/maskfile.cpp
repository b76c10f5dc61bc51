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

// The lines of data one after the other, cut at CR LF: only the lines asked for are taken, so a
// file of millions of lines costs no list of them.
class Lines {
public:
    explicit Lines(const QByteArray& data) : m_data(data) {}
    bool atEnd() const { return m_at > m_data.size(); }
    QByteArrayView next() {
        const qsizetype end = m_data.indexOf(kLineEnd, m_at);
        const qsizetype stop = end < 0 ? m_data.size() : end;
        const QByteArrayView line = QByteArrayView(m_data).sliced(m_at, stop - m_at);
        m_at = end < 0 ? m_data.size() + 1 : end + kLineEnd.size();
        return line;
    }
    // The lines not yet taken.
    qint64 left() const {
        return atEnd() ? 0 : QByteArrayView(m_data).sliced(m_at).count(kLineEnd) + 1;
    }

private:
    const QByteArray& m_data;
    qsizetype m_at = 0;
};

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
    Lines lines(data);
    QList<QByteArrayView> header;
    while (header.size() < kHeaderLines && !lines.atEnd())
        header << lines.next();
    // Counted as characters (code points), not bytes, so a mask whose name starts with a letter
    // outside ASCII reads back what this program writes.
    const qsizetype idLength = QString::fromUtf8(header.first()).toUcs4().size();
    if (idLength != kIdLength)
        return refused(QStringLiteral("line 1 holds %1 characters instead of %2")
                           .arg(idLength)
                           .arg(kIdLength));
    if (header.size() < kHeaderLines)
        return refused(QStringLiteral("the file has %1 lines, fewer than %2")
                           .arg(header.size())
                           .arg(kHeaderLines));

    // Only digits: a count that reads as nothing, a sign or a number beyond any file would drop
    // the command lines without a word.
    const QByteArray count = header.at(6).toByteArray();
    bool counted = !count.isEmpty() && std::all_of(count.begin(), count.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
    const qint64 announced = counted ? count.toLongLong(&counted) : 0;
    if (!counted)
        return refused(QStringLiteral("line 7 holds no number of command lines: \"%1\"")
                           .arg(QString::fromUtf8(count.left(40))));
    const qint64 present = lines.left();
    if (announced > present)
        return refused(QStringLiteral("line 7 announces %1 command lines, the file holds %2")
                           .arg(announced)
                           .arg(present));
    if (announced > kMaxCommandLines)
        return refused(QStringLiteral("line 7 announces %1 command lines, more than the %2 a mask "
                                      "may hold")
                           .arg(announced)
                           .arg(kMaxCommandLines));

    const auto sample = QByteArray::fromBase64Encoding(header.at(5).toByteArray(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!sample)
        return refused(QStringLiteral("line 6 is not Base64"));

    DecodeResult r;
    r.mask.ID = QString::fromUtf8(header.at(0));
    r.mask.Naam = QString::fromUtf8(header.at(1));
    r.mask.Klantnr = QString::fromUtf8(header.at(2));
    r.mask.EMAILadmin = QString::fromUtf8(header.at(3));
    r.mask.INKVERK = QString::fromUtf8(header.at(4));
    r.mask.Voorbeeld = QString::fromUtf8(*sample);
    r.mask.Commando.reserve(announced);
    for (qint64 i = 0; i < announced; ++i)
        r.mask.Commando.append(QString::fromUtf8(lines.next()));
    return r;
}

} // namespace maskfile
