#pragma once

// Cutting the references that lead out of a new file. A page file holds its own page and what
// that page needs, never another page: a reference to another page, to an inner node of the page
// tree, to another page's annotation or to an object the file cannot hold is written as null (an
// annotation is simply left out of an array), and a link or action that leads to a page outside
// the file is dropped, as a destination without its page makes viewers complain.

#include "pdfsplit/pdfdocument.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <vector>

namespace pdf {

struct CutResult {
    std::vector<Edit> edits;                     // positions in the walked text
    std::vector<qsizetype> follow;               // indices of objects to write as well
    std::vector<std::pair<qint64, int>> missing; // references to objects the source lacks
};

class Cutter {
public:
    // Whether the object at this index of the document may be written into the new file.
    using Writable = std::function<bool(qsizetype index)>;
    // Whether the object at this index is an annotation listed on a page.
    using IsAnnotation = std::function<bool(qsizetype index)>;

    Cutter(const Document& doc, Writable writable, IsAnnotation isAnnotation)
        : m_doc(doc), m_writable(std::move(writable)), m_isAnnotation(std::move(isAnnotation)) {}

    // Walks a value read from text and adds to result what must change in text and what the
    // value leads to.
    void walk(QByteArrayView text, const Object& value, CutResult& result,
              bool inArray = false) const;

    // Whether a reference leads to an object the new file holds.
    bool keeps(qint64 num, int gen) const;

    // Whether an annotation is a link that leads to a page outside the new file.
    bool isDeadLink(qsizetype index) const;

private:
    qsizetype indexOf(qint64 num, int gen) const;
    bool leftOut(qsizetype index) const;
    bool hasWidgetHere(qsizetype field, int depth, QSet<qsizetype>& seen) const;
    bool isDeadDestination(const Object& value, int depth = 0) const;
    bool isDeadAction(const Object& value, int depth = 0) const;

    const Document& m_doc;
    Writable m_writable;
    IsAnnotation m_isAnnotation;
    mutable QHash<qsizetype, bool> m_fieldHere; // form fields with a widget in the new file
};

// Whether a reference to this value must be looked at before it is followed: a destination or
// an action, whose page decides whether it is kept, or a form field, whose widgets do.
bool leadsOnward(const Object& value);

// The edit that removes a dictionary entry, key and value, up to the next key.
Edit removeEntryEdit(QByteArrayView text, const DictEntry& entry);

} // namespace pdf
