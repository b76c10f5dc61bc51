#pragma once

// What each object of a source is to its page files: most objects are plain and go wherever
// they are needed, while pages, the inner nodes of the page tree and the annotations a page
// lists belong to the files of their own pages.

#include "pdfsplit/pdfdocument.h"

#include <QHash>
#include <vector>

namespace pdf {

enum class Role : unsigned char { Plain, PageTree, Annotation };

struct Roles {
    std::vector<Role> role; // index for index with the document's objects
    QHash<qsizetype, std::vector<qint64>> annotationPages; // the pages that list an annotation
};

// Pages (by object index), the inner nodes met in the page tree (by number), and every object
// that calls itself a page or a page tree node, listed in the tree or not.
Roles classify(const Document& doc, const std::vector<qsizetype>& pages,
               const std::vector<qint64>& nodes);

} // namespace pdf
