#pragma once

// The objects of one PDF, located through its cross-reference data (or a scan when that is
// broken). Every object is checked when the file is read, but what stays of it is a small entry:
// where its text is and what kind of object it is. An object is parsed again when it is needed
// and kept only until the owner trims, apart from a bounded number of the most recently used, so
// that a document of many pages costs memory by its number of objects, not by their contents.

#include "pdfsplit/pdfobject.h"
#include "pdfsplit/pdfresult.h"
#include "pdfsplit/pdfxref.h"

#include <QByteArray>
#include <list>
#include <unordered_map>
#include <vector>

namespace pdf {

struct StoredObject {
    qint64 num = 0;
    int gen = 0;
    qsizetype index = -1; // its entry in the document; -1 for an object made outside it
    QByteArray text;      // "n g obj ... endobj" with its line end, as written to a new file
    qsizetype lead = 0;   // bytes before the object number (white space or comments kept)
    Object value;         // spans are positions in text
    bool hasStream = false;
    qsizetype streamBegin = 0; // raw stream data, positions in text
    qsizetype streamEnd = 0;
    qsizetype order = 0; // source position; objects of an object stream follow it
    qsizetype sub = 0;   // index inside an object stream
    std::vector<std::pair<qint64, int>> refs; // every reference outside stream data
};

// What the document knows of an object without parsing it.
struct ObjectEntry {
    enum Flag : quint8 {
        Dict = 1,       // its value is a dictionary
        Stream = 2,     // it has stream data
        Internal = 4,   // cross-reference or object stream: never copied
        HasKids = 8,    // its dictionary has /Kids
        HasAnnots = 16, // its dictionary has /Annots
    };
    enum class Type : quint8 { Other, Page, Pages, Catalog, ObjStm, XRef };
    // Where its text comes from.
    enum class From : quint8 {
        File,       // the file's bytes as they stand
        NoEndobj,   // the file's bytes, closed with an "endobj" it lacks
        NoLineEnd,  // the file's bytes, with a line end after "endobj"
        Rebuilt,    // a stream written anew with its real length
        Compressed, // a value inside an object stream
        Made,       // a text given to the document
    };

    qint64 num = 0;
    qint64 start = 0; // File..Rebuilt: first byte in the file; Compressed: in the decoded stream
    qint64 end = 0;
    qint64 order = 0;
    qint32 lead = 0;
    qint32 sub = 0;
    qint64 stream = 0; // Compressed: the number of its object stream
    quint16 gen = 0;
    quint8 flags = 0;
    Type type = Type::Other;
    From from = From::File;

    bool is(Flag f) const { return (flags & f) != 0; }
    // A dictionary without stream data: what a page, a node or a field must be.
    bool isPlainDict() const { return is(Dict) && !is(Stream); }
};

class Document {
public:
    // All: every object is parsed when the file is read and stays so (a small file read once).
    // OnDemand: objects are parsed when they are needed.
    enum class Parsing { All, OnDemand };

    // Loads the objects of buf, which must stay as it is for as long as the document is used:
    // object texts are read from it. With recovery, broken cross-reference data is replaced by a
    // scan of the file; without it (to check a file this program wrote), it is an error.
    PdfResult load(QByteArrayView buf, bool allowRecovery, Parsing parsing = Parsing::OnDemand);

    qsizetype size() const { return qsizetype(m_entries.size()); }
    const ObjectEntry& entry(qsizetype index) const { return m_entries[index]; }
    // The entry of an object number, or -1.
    qsizetype indexOf(qint64 num) const;
    // The entry a reference names: number and generation must both match, as a reference to
    // another generation reads as null.
    qsizetype indexOf(qint64 num, int gen) const {
        const qsizetype i = indexOf(num);
        return i >= 0 && m_entries[i].gen == gen ? i : -1;
    }

    // The object of an entry, parsed now if it is not held. It stays valid until trim().
    const StoredObject& at(qsizetype index) const;
    const StoredObject* find(qint64 num) const {
        const qsizetype i = indexOf(num);
        return i < 0 ? nullptr : &at(i);
    }
    const StoredObject* resolve(qint64 num, int gen) const {
        const qsizetype i = indexOf(num, gen);
        return i < 0 ? nullptr : &at(i);
    }
    const StoredObject* resolve(Reference r) const { return resolve(r.num, r.gen); }

    // An object as parsed now, with only the entries of its outer dictionary stored; never held.
    // Enough to read an inner node of the page tree, whose kids may be many.
    StoredObject outline(qsizetype index) const;

    // Lets parsed objects go, least recently used first, down to a bounded number, except those
    // under a Hold. Every object reference taken from this document before is then invalid.
    void trim() const;

    // Keeps one object parsed, through every trim, while it lives.
    class Hold {
    public:
        Hold(const Document& doc, qsizetype index);
        ~Hold();
        Hold(Hold&& other) noexcept : m_doc(other.m_doc), m_index(other.m_index) {
            other.m_doc = nullptr;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        const StoredObject& object() const { return m_doc->at(m_index); }

    private:
        const Document* m_doc;
        qsizetype m_index;
    };

    // How many objects are held parsed now, the most at any time, and how many parses were made.
    struct Counts {
        qsizetype held = 0;
        qsizetype peakHeld = 0;
        qsizetype parsed = 0;
    };
    Counts counts() const { return m_counts; }

    std::optional<Reference> root() const { return m_root; }
    bool recovered() const { return m_recovered; }
    // The start of the first object in the file: where the header ends at the latest.
    qsizetype firstObjectOffset() const { return m_firstOffset; }
    // Why objects are missing: an object stream that could not be decoded.
    QString missingReason() const { return m_missingReason; }

    // Parses text into obj. An indirect /Length is looked up in this document unless a resolver
    // is given.
    bool setText(StoredObject& obj, QByteArray text,
                 const LengthResolver& resolver = nullptr) const;

    // Adds an object that the source lacks, made from its text. Written after every other.
    bool addObject(qint64 num, int gen, QByteArray text);
    // From now on the object of this entry is the one text makes.
    bool replaceText(qsizetype index, QByteArray text);

private:
    struct Held {
        StoredObject object;
        std::list<qsizetype>::iterator recent;
        int holds = 0;
        qsizetype weight = 0;
    };

    bool loadDirect(const std::vector<ScannedObject>& located, bool strict, QString* why);
    void loadCompressed(const XrefEntries* entries);
    // Orders the entries by number; of a number added twice, the later one stays.
    void sortEntries();
    // A new entry, with the object parsed whole when every object is kept.
    void addEntry(ObjectEntry entry, StoredObject* parsed);
    static void describeEntry(ObjectEntry& entry, const Object& value, bool hasStream);
    // Fills in what follows from an object's value: its references.
    static void describe(StoredObject& obj);
    // Takes the value read from obj's text, and describes it.
    static void take(StoredObject& obj, IndirectObject& io);
    std::optional<qint64> directLength(qint64 num, int gen) const;
    QByteArray fileText(const ObjectEntry& e) const;
    QByteArray textOf(qsizetype index) const;
    // An object of this entry with nothing read yet but where it stands.
    StoredObject placed(qsizetype index) const;
    StoredObject parse(qsizetype index, int keep) const;
    // What a parsed object costs, roughly, in bytes.
    qsizetype weightOf(const StoredObject& obj) const;
    const QByteArray* decoded(qint64 streamNum) const;
    Held& hold(qsizetype index) const;

    QByteArrayView m_buf;
    bool m_parseAll = false;
    std::vector<ObjectEntry> m_entries; // by number up to m_sorted, then made ones
    qsizetype m_sorted = 0;
    std::vector<StoredObject> m_loaded;                // while loading with Parsing::All, by entry
    std::unordered_map<qsizetype, QByteArray> m_texts; // of entries From::Made
    std::optional<Reference> m_root;
    bool m_recovered = false;
    qsizetype m_firstOffset = -1;
    QString m_missingReason;

    mutable std::unordered_map<qsizetype, Held> m_held;
    mutable std::list<qsizetype> m_recent; // most recently used first
    mutable qsizetype m_weight = 0;
    mutable Counts m_counts;
    // Decoded object streams, most recently used first.
    mutable std::list<std::pair<qint64, QByteArray>> m_streams;
};

} // namespace pdf
