#pragma once

// Word and OpenDocument text documents become PDF through LibreOffice, run headless with a
// profile of its own.

#include <QString>
#include <chrono>

namespace Functies {

// When Declaraties::bAllowDOCX is set and file ends in ".doc", ".docx" or ".odt" (any letter
// case): empties the folder "singlepdf" of this process's work folder (core/workfolder.h) and
// answers the PDF made there (mode 0600) from the document, named like the document with ".pdf"
// for its extension. Any other file is answered
// unchanged and "singlepdf" is left alone.
// Answers "" when the conversion failed (LibreOffice missing, the document unreadable, the
// time-out passed): no PDF exists then. Blocks the calling thread while LibreOffice runs.
QString fDOCtoPDF(const QString& file);

} // namespace Functies

namespace doctopdf {

inline constexpr std::chrono::milliseconds kDefaultTimeout{180000};

// fDOCtoPDF with its time-out; reason, when given, receives why it answered "" (English).
QString convert(const QString& file, std::chrono::milliseconds timeout, QString* reason = nullptr);

// The name the PDF gets: the first ".docx", then the first ".doc", then the first ".odt" of the
// file name replaced by ".pdf", letter case ignored ("Factuur 12.DOCX" gives "Factuur 12.pdf").
QString targetName(const QString& fileName);

// True for a path ending in ".doc", ".docx" or ".odt", letter case ignored.
bool isDocument(const QString& path);

} // namespace doctopdf
