#pragma once

// The interactive form of a page file: the fields of the widgets it holds. A viewer that draws
// the widgets anew takes their values and appearance strings from these fields and their
// parents, and finds them from the form's /Fields down through /Kids, so the file's form must
// name them.

#include "pdfsplit/pdfdocument.h"

#include <QHash>
#include <vector>

namespace pdf {

class FormFields {
public:
    FormFields() = default;
    // Reads the field tree of a form dictionary once: which field of its /Fields every field
    // and widget below it belongs to.
    FormFields(const Document& doc, const Object& form);

    // The field of the form's /Fields of every written widget on these pages (page objects as
    // they are written), each once, in the order of /Fields. A widget the tree does not reach
    // counts with the topmost written field its /Parent chain names, after those. written holds
    // a flag per object of the document.
    std::vector<qsizetype> topFields(const Document& doc,
                                     const std::vector<const StoredObject*>& pages,
                                     const std::vector<char>& written) const;

private:
    QHash<qsizetype, qsizetype> m_top;  // object index -> index of its field in /Fields
    QHash<qsizetype, qsizetype> m_rank; // field in /Fields -> its place there
};

} // namespace pdf
