#pragma once

// The interactive form of a page file: the fields of the widgets it holds. A viewer that draws
// the widgets anew takes their values and appearance strings from these fields and their
// parents, so the file's form must name them.

#include "pdfsplit/pdfdocument.h"

#include <vector>

namespace pdf {

// The topmost written ancestor of every written widget on these pages (page objects as they
// are written), each once, in the order the pages list their widgets. written holds a flag per
// object of the document.
std::vector<qsizetype> topFields(const Document& doc, const std::vector<const StoredObject*>& pages,
                                 const std::vector<char>& written);

} // namespace pdf
