#pragma once

// The page extractor: reads one PDF and makes single-page PDFs of it. Callers use it as
//   OpenPDF(file); read(); then iPageCount pages, and per output file
//   newselect(); AddPage(index from 0) ...; create(); and take sPDFdataOUT.
// A source that cannot be split correctly is refused by read() or create() with a reason; no
// broken page is ever handed out as a success.

#include "pdfsplit/pdfresult.h"

#include <QByteArray>
#include <QString>
#include <memory>

class PDFTOOLS {
public:
    PDFTOOLS();
    ~PDFTOOLS();
    PDFTOOLS(const PDFTOOLS&) = delete;
    PDFTOOLS& operator=(const PDFTOOLS&) = delete;

    // Reads the whole file (a regular file of at most kMaxSourceBytes); its objects are parsed
    // later, when a page needs them. A file that cannot be read leaves nothing to work on; read()
    // then reports it.
    void OpenPDF(const QString& file);

    // A PDF of many invoices, scanned ones included, is far larger than one invoice may be; only
    // the file itself is held whole, so memory stays its size and a little more.
    static constexpr qint64 kMaxSourceBytes = qint64(1) << 30;

    // Analyses the file read by OpenPDF. Call once. On failure iPageCount stays 0.
    PdfResult read();

    // Forgets the previous selection and output.
    void newselect();

    // Adds the page with this index (from 0) and everything it needs to the next output; what
    // leads to pages not added (links, form fields, other annotations) stays behind.
    // An index outside 0 .. iPageCount - 1, or a page whose object is already added (a page the
    // page tree lists twice), is ignored.
    void AddPage(qint64 index);

    // Writes the selected pages as a new PDF into sPDFdataOUT and reads it back. On failure
    // sPDFdataOUT is empty.
    PdfResult create();

    // The source's objects held parsed now and at most so far, and the parses made: a page
    // costs what it holds, whatever the length of the document.
    struct ParsedObjects {
        qint64 held = 0;
        qint64 peakHeld = 0;
        qint64 parses = 0;
    };
    ParsedObjects parsedObjects() const;

    qint64 iPageCount = 0;
    QByteArray sPDFdataOUT;

private:
    struct Source;
    std::unique_ptr<Source> m;
};
