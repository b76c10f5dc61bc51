#pragma once

// The catalog of a page file keeps what the file can back: the page tree, the viewer
// preferences and the optional content (brought along with what they name), a form naming the
// fields written, the labels of its pages, and entries that name only the catalog, the root or
// the pages written. Outlines, names, structure, metadata and the like stay behind.

#include "pdfsplit/pdfcut.h"

#include <functional>
#include <vector>

namespace pdf {

// The references of each entry of the catalog, index for index with its entries, read once.
using CatalogRefs = std::vector<std::vector<std::pair<qint64, int>>>;
CatalogRefs catalogRefs(const StoredObject& catalog);

// Edits to the catalog's text for every entry but /Pages, /AcroForm and /PageLabels. What is
// brought along is added to brought (its edits come back with the others). inFile tells whether
// a reference names an object the file holds as it is.
std::vector<Edit> catalogEdits(const StoredObject& catalog, const CatalogRefs& refs,
                               const Cutter& cutter,
                               const std::function<bool(qint64 num, int gen)>& inFile,
                               CutResult& brought);

// The edits to the catalog's text for its /AcroForm entry: the source's form with its settings
// and these fields (object indices) that the file may hold, or no form at all without fields.
// The fields and what the settings name are added to brought (its edits come back with the
// others).
std::vector<Edit> formEdits(const Document& doc, const StoredObject& catalog, const DictEntry& form,
                            const std::vector<qsizetype>& fields, const Cutter& cutter,
                            CutResult& brought);

} // namespace pdf
