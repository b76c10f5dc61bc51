#pragma once

// The objects of one PDF, located through its cross-reference data (or a scan when that is
// broken), each held as the text it will be written with.

#include "pdfsplit/pdfobject.h"
#include "pdfsplit/pdfresult.h"
#include "pdfsplit/pdfxref.h"

#include <QByteArray>
#include <QHash>
#include <vector>

namespace pdf {

struct StoredObject {
    qint64 num = 0;
    int gen = 0;
    QByteArray text;    // "n g obj ... endobj" with its line end, as written to a new file
    qsizetype lead = 0; // bytes before the object number (white space or comments kept)
    Object value;       // spans are positions in text
    bool hasStream = false;
    qsizetype streamBegin = 0; // raw stream data, positions in text
    qsizetype streamEnd = 0;
    bool internal = false; // cross-reference or object stream: never copied
    qsizetype order = 0;   // source position; objects of an object stream follow it
    qsizetype sub = 0;     // index inside an object stream
    std::vector<std::pair<qint64, int>> refs; // every reference outside stream data
};

class Document {
public:
    // Loads every object of buf. With recovery, broken cross-reference data is replaced by a
    // scan of the file; without it (to check a file this program wrote), it is an error.
    PdfResult load(QByteArrayView buf, bool allowRecovery);

    const StoredObject* find(qint64 num) const {
        const auto it = m_index.constFind(num);
        return it == m_index.constEnd() ? nullptr : &m_objects[*it];
    }
    StoredObject* find(qint64 num) {
        const auto it = m_index.constFind(num);
        return it == m_index.constEnd() ? nullptr : &m_objects[*it];
    }
    // The object a reference names: number and generation must both match, as a reference to
    // another generation reads as null.
    const StoredObject* resolve(qint64 num, int gen) const {
        const StoredObject* o = find(num);
        return o && o->gen == gen ? o : nullptr;
    }
    const StoredObject* resolve(Reference r) const { return resolve(r.num, r.gen); }

    const std::vector<StoredObject>& objects() const { return m_objects; }
    std::optional<Reference> root() const { return m_root; }
    bool recovered() const { return m_recovered; }
    // The start of the first object in the file: where the header ends at the latest.
    qsizetype firstObjectOffset() const { return m_firstOffset; }
    // Why objects are missing: an object stream that could not be decoded.
    QString missingReason() const { return m_missingReason; }

    // Replaces an object's text and parses it again. An indirect /Length is looked up among the
    // objects already loaded unless a resolver is given.
    bool setText(StoredObject& obj, QByteArray text, const LengthResolver& resolver = nullptr);

    // Adds an object that the source lacks, made from its text.
    bool addObject(StoredObject obj, QByteArray text) {
        if (find(obj.num) || !setText(obj, std::move(text)))
            return false;
        add(std::move(obj));
        return true;
    }

private:
    bool loadDirect(QByteArrayView buf, const std::vector<ScannedObject>& located, bool strict,
                    QString* why);
    void loadCompressed(const QHash<qint64, XrefEntry>* entries);
    void add(StoredObject obj);
    // Fills in what follows from an object's value: whether it is internal, its references.
    static void describe(StoredObject& obj);

    std::vector<StoredObject> m_objects;
    QHash<qint64, qsizetype> m_index;
    std::optional<Reference> m_root;
    bool m_recovered = false;
    qsizetype m_firstOffset = -1;
    QString m_missingReason;
};

} // namespace pdf
