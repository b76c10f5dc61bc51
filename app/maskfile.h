#pragma once

// The mask exchange file (extension "mask"): one mask as plain text lines separated by CR LF,
// with no line end after the last line.
//
//   1  mask ID            5  kind ("V" sales)           8..7+n  one command line each
//   2  name               6  sample text, Base64, one line
//   3  customer number    7  n, the number of command lines
//   4  bookkeeping address
//
// This file holds only the format; maskexchange.h moves masks between such files and the
// database.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace maskfile {

// One mask as the file carries it; the command lines in the order of their numbers.
struct MaskRecord {
    QString ID;
    QString Naam;
    QString Klantnr;
    QString EMAILadmin;
    QString INKVERK;
    QString Voorbeeld;
    QStringList Commando;

    bool operator==(const MaskRecord&) const = default;
};

// The refusal message of an import as the window shows it in Dutch.
inline constexpr char16_t kInvalidFileMessage[] = u"Is geen geldig Masker bestand";

// Largest file read as a mask: a real mask, its sample text included, is a few hundred kilobytes.
inline constexpr qint64 kMaxFileBytes = qint64(64) << 20;

// Most command lines a mask may hold: a real mask has some hundreds. Every line a mask holds is
// kept as a text of its own wherever the mask is used, so a file of millions of tiny lines, small
// as it is, would take gigabytes.
inline constexpr qint64 kMaxCommandLines = 1'000'000;

// Length, in characters, that line 1 must have.
inline constexpr qsizetype kIdLength = 6;

struct EncodeResult {
    QByteArray data;
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};

// The file's bytes. Refused when a field other than the sample holds CR LF: nothing in the
// format escapes it, so the file would read back as a different mask.
EncodeResult encode(const MaskRecord& mask);

struct DecodeResult {
    MaskRecord mask;
    QString error; // empty on success; the detail of why the file is not a mask file

    bool ok() const { return error.isEmpty(); }
};

// Reads a file's bytes. Refused when line 1 is not exactly kIdLength characters, when the file has
// fewer than seven lines, when line 7 is not a number of decimal digits only, when the file has
// fewer command lines than line 7 announces, when line 7 announces more than kMaxCommandLines,
// or when line 6 is not Base64. Lines after the announced command lines are ignored.
DecodeResult decode(const QByteArray& data);

} // namespace maskfile
