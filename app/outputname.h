#pragma once

// The name of the XML file written for one invoice: the invoice number as the mask produced it,
// plus ".xml", made safe to use as a single file name inside the output folder.

#include <QString>

class OutputFolder;

namespace outputname {

// Longest file name written, in UTF-8 bytes, extension included: what common file systems allow,
// and what programs that list a folder count on at most, also where a file system says it takes
// more (FAT and exFAT say 1530 bytes and mean 255 characters).
inline constexpr qsizetype kMaxNameBytes = 255;

// What a name cut to fit ends in before ".xml": "-" and this many hexadecimal digits of the
// SHA-256 of the whole name, so names that had to be cut stay apart.
inline constexpr qsizetype kDigestDigits = 16;

// The longest file name folder takes, in bytes: its file system's own limit, at most
// kMaxNameBytes; kMaxNameBytes when the file system does not say.
qsizetype nameLimit(const QString& folder);
// The same for a folder held open.
qsizetype nameLimit(const OutputFolder& folder);

// invoiceNumber + ".xml" with every "*", "/", "\", ":", "|", "<" and ">" removed; nothing else
// changes and nothing is trimmed. An invoice number of removed characters only gives ".xml".
QString xmlFileName(const QString& invoiceNumber);

struct OutputName {
    QString fileName; // the bare file name; empty when refused
    QString filePath; // folder + "/" + fileName (outputFilePath only); empty when refused
    QString error;    // why the name was refused; empty on success

    bool ok() const { return error.isEmpty(); }
};

// xmlFileName, then control and format characters (zero-width spaces, byte-order marks,
// bidirectional controls) dropped, and combining marks that sit on no character. A name that fits
// maxNameBytes is used as it is. A longer one is cut between whole characters and ends in "-" and
// kDigestDigits digits of the whole name before ".xml", so that equal numbers share one file and
// different ones never do; the same happens to a name that fits but already has that form at that
// length, so that no number can take another's cut name. Refused (error set) when nothing but
// blanks is left before ".xml", when not even one character fits beside the digits, or when the
// result could name something other than a file directly inside the output folder.
OutputName safeXmlFileName(const QString& invoiceNumber, qsizetype maxNameBytes = kMaxNameBytes);

// The file the user named as the output (the batch form with -o), as given; refused when its name
// is of the form the save gives its own temporary files for a moment (".brunvelt-" and ten
// letters or digits, ".tmp"), which the next save into that folder would take for one left
// behind and remove. A name made by safeXmlFileName ends in ".xml" and can never be of that form.
OutputName namedOutputFile(const QString& file);

// safeXmlFileName with folder's nameLimit, placed in folder; refused as well when the joined path
// does not lie directly in folder.
OutputName outputFilePath(const QString& folder, const QString& invoiceNumber);
// The same for a folder held open: filePath is the file as the rows name it, by the name the
// folder was given.
OutputName outputFilePath(const OutputFolder& folder, const QString& invoiceNumber);

} // namespace outputname
