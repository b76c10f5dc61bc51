#pragma once

// What each object of a source is to its page files: most objects are plain and go wherever
// they are needed, while pages, the inner nodes of the page tree and the annotations a page
// lists belong to the files of their own pages.

#include "pdfsplit/pdfdocument.h"

#include <QSet>
#include <vector>

namespace pdf {

enum class Role : unsigned char { Plain, PageTree, Annotation };

struct Roles {
    std::vector<Role> role; // index for index with the document's entries
    // Annotation (by index) and a page (by number) that lists it, ordered, each pair once.
    std::vector<std::pair<qsizetype, qint64>> annotationPages;

    // Whether one of these pages lists the annotation.
    bool listedOn(qsizetype annotation, const QSet<qint64>& pages) const;
};

// Pages (by object index), the inner nodes met in the page tree (by number), and every object
// that calls itself a page or a page tree node, listed in the tree or not. Reads the pages that
// have annotations, one at a time.
Roles classify(const Document& doc, const std::vector<qsizetype>& pages,
               const std::vector<qint64>& nodes);

} // namespace pdf
