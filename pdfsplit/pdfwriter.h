#pragma once

// Writing a new PDF from object texts: the header, the objects one after another, a classic
// cross-reference table and a trailer naming only the catalog.

#include "pdfsplit/pdfxref.h"

#include <QByteArray>
#include <vector>

namespace pdf {

struct OutputObject {
    qint64 num = 0;
    int gen = 0;
    const QByteArray* text = nullptr;
};

QByteArray writePdf(const QByteArray& header, const std::vector<OutputObject>& objects,
                    Reference catalog);

} // namespace pdf
