#pragma once

// Parsed PDF values and indirect objects. Values keep the byte spans they were read from, so that
// an object can be written back as it stood, with only whole keys edited.

#include "pdfsplit/pdflexer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace pdf {

struct DictEntry;

struct Object {
    enum class Kind { Null, Bool, Int, Real, Name, String, Array, Dict, Ref, Bad };

    Kind kind = Kind::Null;
    qint64 num = 0;  // Int value, or the object number of a Ref
    int gen = 0;     // generation of a Ref
    QByteArray name; // decoded Name
    qsizetype begin = 0;
    qsizetype end = 0;
    std::vector<Object> items;      // Array
    std::vector<DictEntry> entries; // Dict, in file order

    bool isDict() const { return kind == Kind::Dict; }
    // The value of a key of a dictionary, compared as a whole decoded name; nullptr when absent.
    const Object* get(QByteArrayView key) const;
    const DictEntry* entry(QByteArrayView key) const;
    bool isName(QByteArrayView n) const { return kind == Kind::Name && name == n; }
};

struct DictEntry {
    QByteArray key; // decoded, without the slash
    qsizetype keyBegin = 0;
    qsizetype keyEnd = 0;
    Object value;
};

// Values nest at most this deep; deeper input is refused rather than followed.
constexpr int kMaxDepth = 64;

// Parses one value at the lexer's position. Anything unparsable gives Kind::Bad. Containers
// nested deeper than keep are read through but come back empty; with keep 1 only the entries of
// an outer dictionary are stored, which is all that telling what an object is needs.
Object parseValue(Lexer& lexer, int depth = 0, int keep = kMaxDepth);

// Every reference in a value, in the order they appear.
void collectRefs(const Object& value, std::vector<std::pair<qint64, int>>& out);

// An indirect object "n g obj ... endobj" as found in a buffer.
struct IndirectObject {
    qint64 num = 0;
    int gen = 0;
    qsizetype begin = 0; // first byte of the object number
    Object value;
    bool hasStream = false;
    qsizetype streamBegin = 0; // raw stream data
    qsizetype streamEnd = 0;
    qsizetype end = 0; // after "endobj" and its line end, or where the object stops
    bool hasEndobj = false;
    bool lengthWrong = false;    // the data was delimited by "endstream", not by /Length
    bool badStreamStart = false; // "stream" not followed by exactly CR LF or LF
};

// Gives the value of an indirect /Length, or nothing when it cannot be had.
using LengthResolver = std::function<std::optional<qint64>(qint64 num, int gen)>;

// Reads the indirect object whose number begins at offset. Stream data is skipped by its
// /Length; when that is absent, indirect and unresolvable, or wrong, the data runs to the next
// "endstream". Returns false (with a reason) when no object can be read there. keep as for
// parseValue.
bool parseIndirectAt(QByteArrayView buf, qsizetype offset, IndirectObject& out,
                     const LengthResolver& resolveLength, QString* error = nullptr,
                     int keep = kMaxDepth);

// Position after the value at `end` and any white space or comments: where the next token
// starts. Used to replace a dictionary value up to the following key.
qsizetype nextTokenStart(QByteArrayView buf, qsizetype end);

// A replacement of the bytes [begin, end) of a text.
struct Edit {
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray bytes;
};

// Applies edits that do not overlap, whatever their order.
QByteArray applyEdits(QByteArrayView text, std::vector<Edit> edits);

// The edit that gives a dictionary key a new value: the old value and the white space around it
// are replaced up to the next key or the end of the dictionary. Without the key, the key and
// value are added before the closing ">>".
Edit setKeyEdit(QByteArrayView text, const Object& dict, QByteArrayView key,
                const QByteArray& value);

} // namespace pdf
