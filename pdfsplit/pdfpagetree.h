#pragma once

// Walking the page tree: every page in order, at any depth, with the attributes it inherits
// from the inner nodes above it.

#include "pdfsplit/pdfdocument.h"

#include <QByteArray>
#include <utility>
#include <vector>

namespace pdf {

// Inheritable keys with the value text of the nearest inner node that has them.
using Attributes = std::vector<std::pair<QByteArray, QByteArray>>;

struct PageEntry {
    qint64 num = 0;
    int gen = 0;
    // What the page may inherit: an index into the walk's attribute sets, -1 for nothing. Values
    // held by the tree's root are not listed: the root is written with each page.
    qint32 inherits = -1;
};

struct PageTree {
    std::vector<PageEntry> pages; // in order; a page may be listed more than once
    std::vector<qint64> nodes;    // the inner nodes met
    // One set per inner node that holds inheritable values, shared by the pages below it; a
    // page takes of its set only the keys it lacks itself.
    std::vector<Attributes> inherited;
};

// The pages below the tree's root, in order. A loop, a shared inner node or a missing node is
// an error. Only the inner nodes are parsed; what a page is, the document knows without that.
PdfResult walkPageTree(const Document& doc, Reference root, PageTree& tree);

// Whether an object is an inner node of the page tree rather than a page.
bool isPageTreeNode(const ObjectEntry& entry);

} // namespace pdf
