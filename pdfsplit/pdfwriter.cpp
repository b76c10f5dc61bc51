#include "pdfsplit/pdfwriter.h"

#include <algorithm>

namespace pdf {

namespace {

struct Placed {
    qint64 num;
    int gen;
    qsizetype offset;
};

// Tables of thousands of entries are written per page, so the digits are put down directly.
void appendPadded(char* at, qint64 value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

void appendEntry(QByteArray& out, qint64 offset, int gen, char kind) {
    char row[20];
    appendPadded(row, offset, 10);
    row[10] = ' ';
    appendPadded(row + 11, gen, 5);
    row[16] = ' ';
    row[17] = kind;
    row[18] = '\r';
    row[19] = '\n';
    out.append(row, 20);
}

} // namespace

QByteArray writePdf(const QByteArray& header, const std::vector<OutputObject>& objects,
                    Reference catalog) {
    QByteArray out = header;
    qsizetype total = header.size() + 128;
    qint64 highest = 0;
    for (const OutputObject& o : objects) {
        total += o.text->size();
        highest = std::max(highest, o.num);
    }
    // One subsection from object 0, with a free entry for every number not written. Only when
    // that table would dwarf the objects (very high numbers) is it cut into subsections.
    const bool compact = highest + 1 > 100000 + 10 * qint64(objects.size());
    out.reserve(total + 20 * (compact ? qint64(objects.size()) * 2 + 1 : highest + 1));

    std::vector<Placed> placed;
    placed.reserve(objects.size());
    for (const OutputObject& o : objects) {
        placed.push_back({o.num, o.gen, out.size()});
        out.append(*o.text);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.num < b.num; });
    const qint64 size = placed.empty() ? 1 : placed.back().num + 1;

    const qsizetype xref = out.size();
    out.append("xref\r\n");
    if (!compact) {
        out.append("0 " + QByteArray::number(size) + "\r\n");
        out.append("0000000000 65535 f\r\n");
        size_t at = 0;
        for (qint64 m = 1; m < size; ++m) {
            while (at < placed.size() && placed[at].num < m)
                ++at; // a number written twice keeps its first entry
            if (at < placed.size() && placed[at].num == m)
                appendEntry(out, placed[at].offset, placed[at].gen, 'n');
            else
                out.append("0000000000 00000 f\r\n", 20);
        }
    } else {
        out.append("0 1\r\n0000000000 65535 f\r\n");
        size_t i = 0;
        while (i < placed.size()) {
            size_t j = i + 1;
            while (j < placed.size() && placed[j].num == placed[j - 1].num + 1)
                ++j;
            out.append(QByteArray::number(placed[i].num) + ' ' + QByteArray::number(qint64(j - i)) +
                       "\r\n");
            for (size_t k = i; k < j; ++k)
                appendEntry(out, placed[k].offset, placed[k].gen, 'n');
            i = j;
        }
    }
    out.append("trailer\r\n<</Size " + QByteArray::number(size) + "/Root " +
               QByteArray::number(catalog.num) + ' ' + QByteArray::number(catalog.gen) +
               " R>>\r\nstartxref\r\n" + QByteArray::number(xref) + "\r\n%%EOF\r\n");
    return out;
}

} // namespace pdf
