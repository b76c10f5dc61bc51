#pragma once

// Reading the cross-reference data of a PDF: classic tables and cross-reference streams, the
// chain of /Prev sections and hybrid /XRefStm sections, newest first. And, for files whose
// cross-reference data is missing or broken, a scan for "n g obj" headers.

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pdf {

// Object numbers above this are refused: no real PDF needs them, and they bound every table.
constexpr qint64 kMaxObjectNumber = 8388607;

struct XrefEntry {
    enum class Type { Direct, Compressed };
    Type type = Type::Direct;
    qint64 offset = 0; // Direct: byte offset. Compressed: number of the object stream.
    qint64 index = 0;  // Compressed: index inside the object stream
    int gen = 0;
};

struct Reference {
    qint64 num = 0;
    int gen = 0;
};

// The entries by object number. Standard containers here and in what reads the file: Qt's hash
// inserts in a function declared noexcept, so a refused allocation there would end the program
// instead of the item.
using XrefEntries = std::unordered_map<qint64, XrefEntry>;

struct XrefData {
    XrefEntries entries;
    std::optional<Reference> root;
    bool encrypted = false;
};

// Follows startxref and the chain behind it. False when the data is missing or broken (why
// says how); entries read so far are kept but should not be trusted.
bool readXref(QByteArrayView buf, XrefData& out, QString* why);

struct ScannedObject {
    qint64 num = 0;
    int gen = 0;
    qsizetype offset = 0;
};

// Every object header in file order, skipping over each object found (its stream data is never
// searched). Root and encryption come from the trailers and cross-reference streams seen.
void scanObjects(QByteArrayView buf, std::vector<ScannedObject>& objects, XrefData& trailer);

} // namespace pdf
