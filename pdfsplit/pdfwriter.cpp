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
    // One subsection from object 0 with a free entry for every number not written, as long as
    // the free entries cost little; otherwise one subsection per run of numbers written, so that
    // a page needing one high-numbered shared object does not carry thousands of free entries.
    qint64 distinct = 0;
    {
        std::vector<qint64> nums;
        nums.reserve(objects.size());
        for (const OutputObject& o : objects)
            nums.push_back(o.num);
        std::sort(nums.begin(), nums.end());
        distinct = qint64(std::unique(nums.begin(), nums.end()) - nums.begin());
    }
    const qint64 freeEntries = highest - distinct;
    const bool compact = freeEntries > std::max<qint64>(16, distinct);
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
            // A run of consecutive numbers; a number written twice keeps its first entry.
            std::vector<const Placed*> run{&placed[i]};
            size_t j = i + 1;
            for (; j < placed.size(); ++j) {
                if (placed[j].num == run.back()->num)
                    continue;
                if (placed[j].num != run.back()->num + 1)
                    break;
                run.push_back(&placed[j]);
            }
            out.append(QByteArray::number(placed[i].num) + ' ' +
                       QByteArray::number(qint64(run.size())) + "\r\n");
            for (const Placed* p : run)
                appendEntry(out, p->offset, p->gen, 'n');
            i = j;
        }
    }
    out.append("trailer\r\n<</Size " + QByteArray::number(size) + "/Root " +
               QByteArray::number(catalog.num) + ' ' + QByteArray::number(catalog.gen) +
               " R>>\r\nstartxref\r\n" + QByteArray::number(xref) + "\r\n%%EOF\r\n");
    return out;
}

} // namespace pdf
