#pragma once

// The name of the XML file written for one invoice: the invoice number as the mask produced it,
// plus ".xml", made safe to use as a single file name inside the output folder.

#include <QString>

namespace outputname {

// Longest file name written, in UTF-8 bytes, extension included. Common file systems allow 255;
// the margin leaves room for the temporary name an atomic save uses beside the target.
inline constexpr qsizetype kMaxNameBytes = 200;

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
// bidirectional controls) dropped, and combining marks that sit on no character, and the part
// before ".xml" shortened so the whole name fits kMaxNameBytes without cutting a character.
// Refused (error set) when nothing but blanks is left before ".xml", or when the result could name
// something other than a file directly inside the output folder.
OutputName safeXmlFileName(const QString& invoiceNumber);

// The file the user named as the output (the batch form with -o), as given; refused when its name
// is of the form the save gives its own temporary files for a moment (".brunvelt-" and ten
// letters or digits, ".tmp"), which the next save into that folder would take for one left
// behind and remove. A name made by safeXmlFileName ends in ".xml" and can never be of that form.
OutputName namedOutputFile(const QString& file);

// safeXmlFileName placed in folder; refused as well when the joined path does not lie directly in
// folder.
OutputName outputFilePath(const QString& folder, const QString& invoiceNumber);

} // namespace outputname
