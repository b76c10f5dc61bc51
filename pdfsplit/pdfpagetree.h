#pragma once

// Walking the page tree: every page in order, at any depth, with the attributes it inherits
// from the inner nodes above it.

#include "pdfsplit/pdfdocument.h"

#include <QByteArray>
#include <utility>
#include <vector>

namespace pdf {

struct PageEntry {
    qint64 num = 0;
    int gen = 0;
    // Inheritable keys the page lacks, with the value text of the nearest inner node that has
    // them. Values held by the tree's root are not listed: the root is written with each page.
    std::vector<std::pair<QByteArray, QByteArray>> inherited;
};

// The pages below the tree's root, in order. A page may be listed more than once; a loop, a
// shared inner node or a missing node is an error. The inner nodes met are added to nodes.
PdfResult walkPageTree(const Document& doc, Reference root, std::vector<PageEntry>& pages,
                       std::vector<qint64>* nodes = nullptr);

// Whether a dictionary is an inner node of the page tree rather than a page.
bool isPageTreeNode(const Object& dict);

} // namespace pdf
