#pragma once

// Page labels: the label each page of a source carries (such as "iii" or "A-2"), so that a page
// file shows its page under the same label. The source's label tree is read once; a page file
// gets only the ranges of its own pages, never the whole document's tree.

#include "pdfsplit/pdfdocument.h"

#include <QByteArray>
#include <vector>

namespace pdf {

class PageLabels {
public:
    // Reads the number tree of the catalog's /PageLabels value, held in text. Parts that cannot
    // be read are skipped, as a viewer skips them.
    void load(const Document& doc, QByteArrayView text, const Object& value);

    // The /PageLabels value for a file holding the source pages with these indices, in this
    // order: every page keeps its label. "" when none of them has one.
    QByteArray treeFor(const std::vector<qint64>& pageIndices) const;

private:
    struct Range {
        qint64 first = 0;  // page index where the range starts
        QByteArray style;  // D, R, r, A or a; empty for labels without a number
        QByteArray prefix; // the string as the source writes it, or empty
        qint64 start = 1;  // number of the range's first page
    };
    struct Label {
        const Range* range = nullptr;
        qint64 number = 1;
    };

    void readNode(const Document& doc, QByteArrayView text, const Object& node, int depth,
                  std::vector<qint64>& seen);
    void addRange(const Document& doc, QByteArrayView text, qint64 first, const Object& value);
    Label labelOf(qint64 index) const;

    std::vector<Range> m_ranges; // by first page, after load
};

} // namespace pdf
