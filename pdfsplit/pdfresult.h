#pragma once

// The outcome of reading or writing a PDF: a status the callers branch on and a reason they can
// show or log. Failures never throw.

#include <QString>

struct PdfResult {
    enum class Status {
        Ok,
        Unreadable,  // the file could not be opened or read
        NotPdf,      // no PDF header: some other kind of file
        Encrypted,   // the PDF is encrypted; its objects cannot be copied
        Unsupported, // a PDF feature the splitter cannot handle
        Damaged,     // broken beyond what can be recovered
    };

    Status status = Status::Ok;
    QString reason; // empty when status is Ok

    bool ok() const { return status == Status::Ok; }
    static PdfResult success() { return {}; }
    static PdfResult failure(Status s, const QString& why) { return {s, why}; }
};
