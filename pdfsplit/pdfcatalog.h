#pragma once

// The catalog of a page file keeps what the file can back: the page tree, the viewer
// preferences and the optional content (brought along with what they name), a form naming the
// fields written, and entries that name only the catalog, the root or the pages written.
// Outlines, names, structure, labels, metadata and the like stay behind.

#include "pdfsplit/pdfcut.h"

#include <functional>
#include <vector>

namespace pdf {

// Edits to the catalog's text for every entry but /Pages and /AcroForm. What is brought along
// is added to brought (its edits come back with the others). inFile tells whether a reference names
// an object the file holds as it is.
std::vector<Edit> catalogEdits(const StoredObject& catalog, const Cutter& cutter,
                               const std::function<bool(qint64 num, int gen)>& inFile,
                               CutResult& brought);

// The edits to the catalog's text for its /AcroForm entry: the source's form with its settings
// and these fields (object indices), or no form at all without fields. What the settings name is
// added to brought (its edits come back with the others).
std::vector<Edit> formEdits(const Document& doc, const StoredObject& catalog, const DictEntry& form,
                            const std::vector<qsizetype>& fields, const Cutter& cutter,
                            CutResult& brought);

} // namespace pdf
