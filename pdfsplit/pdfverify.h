#pragma once

// Reading a newly written PDF back before it is handed out: a file that does not read back
// cleanly is never reported as a success.

#include "pdfsplit/pdfresult.h"
#include "pdfsplit/pdfxref.h"

#include <QByteArrayView>
#include <vector>

namespace pdf {

struct Expectation {
    Reference catalog;
    std::vector<qint64> pages; // the page tree must hold exactly these, in this order
    qsizetype objectCount = 0; // objects written
};

PdfResult verifyWritten(QByteArrayView pdf, const Expectation& expect);

} // namespace pdf
