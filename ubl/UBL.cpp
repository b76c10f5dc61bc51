/*
 * Builds a UBL Invoice as UTF-8 text in sUBLcontent and hands it out as a file, a QString or a
 * byte array, each form adding the embedded PDF's Base64 only when it hands the document out.
 * buildDocument resets the state and runs the write steps in document order, with lines going
 * through UBLadd, which sizes a line first and throws TooLarge past kMaxTextBytes.
 * writeEmbeddedPdf records in iBase64At the byte offset where the Base64 belongs.
 * forEachBase64Slice encodes the PDF chunk by chunk so the output forms can stream or splice it in
 * there.
 */
#include "UBL.h"

#include "core/textcase.h"
#include "ublsums.h"
#include "ubltext.h"

#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <utility>

namespace {

// What a failed build answers; like the run's own error results it begins with "**", so the
// caller counts it as an error and writes nothing.
const QString kBuildFailed = QStringLiteral("**UBL ERROR");

// Bytes of the PDF encoded per step: a multiple of 3, so only the last step pads.
constexpr qsizetype kBase64Chunk = 3 * 64 * 1024;

// Thrown by a build whose text would outgrow UBL::kMaxTextBytes.
struct TooLarge : std::exception {};

} // namespace

// Builds, then writes the text before iBase64At, the Base64 slices and the rest of the text, in
// that order. sLastError is cleared first so a success leaves it empty. Any exception from the
// build leaves sUBLcontent empty, and bTooLarge, set true only by UBLadd, picks the message.
bool UBL::CreateinvoiceFile(const QString& file) {
    sLastError.clear();
    try {
        buildDocument();
    } catch (const std::exception&) {
        sUBLcontent.clear();
        sLastError =
            bTooLarge
                ? QStringLiteral("the document would be larger than %1 bytes").arg(kMaxTextBytes)
                : QStringLiteral("the document could not be built");
        return false;
    }
    // With no file to write, the built text stays in sUBLcontent and the answer is true.
    if (bSTRINGONLY || file.isEmpty())
        return true;
    try {
        // The destructor throws the temporary file away unless commit() succeeded, also when
        // an exception leaves here: the file at that path stays as it was.
        QSaveFile out(file);
        // Unbuffered: a write that fails for lack of space must fail here. Buffered, the last
        // bytes would only reach the disk at the commit, whose flush error QSaveFile does not
        // see, and a truncated document would replace the old file.
        // A short write sets no error; the write of the rest answers the system's reason.
        const auto write = [&out](QByteArrayView bytes) {
            // Loops until every byte is taken: out.write may accept fewer bytes than offered, e.g.
            // 100 of 300, leaving the other 200 for the next pass. Zero or a negative count stops
            // with false, and the caller then reads the reason from out.errorString().
            while (!bytes.isEmpty()) {
                const qint64 written = out.write(bytes.data(), bytes.size());
                if (written <= 0)
                    return false;
                bytes = bytes.sliced(written);
            }
            return true;
        };
        // The PDF's Base64 goes to the file a slice at a time: it is never held whole.
        const QByteArrayView text(sUBLcontent);
        // The conditions short-circuit in order, so the first failing step skips the rest and the
        // commit. Without a PDF, iBase64At is 0, the head is empty, no slice is written and the
        // whole text goes out as the tail. The error() check also refuses the commit when the
        // device has recorded an error.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
            !write(text.first(iBase64At)) || !forEachBase64Slice(write) ||
            !write(text.sliced(iBase64At)) || !out.flush() || out.error() != QFileDevice::NoError ||
            !out.commit()) {
            // The reason is that of whichever QSaveFile step failed, prefixed with the path.
            sLastError = file + ": " + out.errorString();
            return false;
        }
        return true;
    } catch (const std::exception&) {
        // No allocation here: memory may be what ran out.
        sLastError = QStringLiteral("the document could not be written");
        return false;
    }
}

QString UBL::lastError() const {
    return sLastError;
}

// Moves the built text out of sUBLcontent instead of copying it, so after this call sUBLcontent is
// empty. Only std::bad_alloc leaves the function; any other exception, such as TooLarge, becomes
// kBuildFailed as UTF-8.
QByteArray UBL::CreateinvoiceUtf8() {
    try {
        buildDocument();
        // The text built becomes the document: the PDF's Base64 goes into a gap opened at its
        // place, so the text is not copied into a second one.
        QByteArray document = std::exchange(sUBLcontent, QByteArray());
        const qsizetype gap = base64Size();
        if (gap > 0) {
            // Example: 1000 bytes of text, iBase64At 600 and a 30-byte PDF give a gap of 40. The
            // array grows to 1040, the 400-byte tail moves from 600 to 640, and the slices fill
            // bytes 600 to 639. memmove is needed because the source and target ranges overlap.
            const qsizetype tail = document.size() - iBase64At;
            document.resize(document.size() + gap);
            char* data = document.data();
            std::memmove(data + iBase64At + gap, data + iBase64At, size_t(tail));
            char* at = data + iBase64At;
            // The slices arrive in order and their sizes add up to base64Size(), because every
            // chunk but the last is a multiple of 3 bytes and so encodes without padding. The
            // lambda always answers true, so every slice is copied.
            forEachBase64Slice([&at](QByteArrayView slice) {
                std::memcpy(at, slice.data(), size_t(slice.size()));
                at += slice.size();
                return true;
            });
        }
        return document;
    } catch (const std::bad_alloc&) {
        sUBLcontent.clear();
        throw;
    } catch (const std::exception&) {
        sUBLcontent.clear();
        return kBuildFailed.toUtf8();
    }
}

// Unlike CreateinvoiceUtf8, this leaves the built text in sUBLcontent after a success. The head
// and the tail are decoded from UTF-8, while the Base64 is ASCII and is appended through a Latin-1
// view.
QString UBL::CreateinvoiceString() {
    try {
        buildDocument();
        const QByteArrayView text(sUBLcontent);
        QString document = QString::fromUtf8(text.first(iBase64At));
        // The byte count is enough room: every UTF-16 unit takes at least one UTF-8 byte, so the
        // text never needs more QChars than it has bytes, and each Base64 byte becomes one QChar.
        document.reserve(sUBLcontent.size() + base64Size());
        forEachBase64Slice([&document](QByteArrayView slice) {
            document += QLatin1StringView(slice);
            return true;
        });
        document += QString::fromUtf8(text.sliced(iBase64At));
        return document;
    } catch (const std::bad_alloc&) {
        sUBLcontent.clear();
        throw;
    } catch (const std::exception&) {
        sUBLcontent.clear();
        return kBuildFailed;
    }
}

qsizetype UBL::base64Size() const {
    // The padded Base64 length is 4 characters per started group of 3 bytes. For example, 10 bytes
    // give (10 + 2) / 3 * 4 = 16, and an empty PDF gives 0.
    return (FACTUURpdf.size() + 2) / 3 * 4;
}

bool UBL::forEachBase64Slice(const std::function<bool(QByteArrayView)>& take) const {
    // Each pass encodes at most kBase64Chunk bytes, viewed through fromRawData without a copy. A
    // 500000-byte PDF gives slices of 196608, 196608 and 106784 bytes, and only the last can carry
    // padding.
    for (qsizetype at = 0; at < FACTUURpdf.size(); at += kBase64Chunk) {
        const QByteArray slice = QByteArray::fromRawData(
            FACTUURpdf.constData() + at, qMin(kBase64Chunk, FACTUURpdf.size() - at));
        if (!take(slice.toBase64()))
            return false;
    }
    return true;
}

QStringList UBL::Splitadres(const QString& text) {
    return ubltext::Splitadres(text);
}

void UBL::UBLadd(std::initializer_list<Piece> pieces) {
    // need starts at 2 for the CR LF that opens every line. This first pass sums each piece's
    // UTF-8 size, counted escaped for an Escaped piece, so that the second pass writes into room
    // already made.
    qint64 need = 2;
    for (const Piece& piece : pieces) {
        switch (piece.kind()) {
        case Piece::Kind::Ascii:
            need += piece.ascii().size();
            break;
        case Piece::Kind::Text:
            need += ubltext::utf8Size(piece.text());
            break;
        case Piece::Kind::Escaped:
            need += ubltext::escapedUtf8Size(piece.text());
            break;
        }
    }
    const qsizetype start = sUBLcontent.size();
    // The check comes before anything is written, so a refused line leaves the text as it was.
    // bTooLarge lets the callers tell this failure from others.
    if (start + need > kMaxTextBytes) {
        bTooLarge = true;
        throw TooLarge();
    }
    // The reservation grows to at least double the capacity, capped at kMaxTextBytes, so many
    // small lines cost few reallocations. With capacity 16384, size 16380 and a 10-byte line,
    // 32768 bytes are reserved.
    if (start + need > sUBLcontent.capacity())
        sUBLcontent.reserve(qMin<qint64>(
            qMax<qint64>(start + need, 2 * qint64(sUBLcontent.capacity())), kMaxTextBytes));
    // The room is written through a raw pointer, so the first pass's sizes must equal the bytes
    // putUtf8 and putEscapedUtf8 write in the second pass.
    sUBLcontent.resize(start + need);
    char* at = sUBLcontent.data() + start;
    *at++ = '\r';
    *at++ = '\n';
    for (const Piece& piece : pieces) {
        switch (piece.kind()) {
        case Piece::Kind::Ascii:
            at = std::copy(piece.ascii().begin(), piece.ascii().end(), at);
            break;
        case Piece::Kind::Text:
            at = ubltext::putUtf8(at, piece.text());
            break;
        case Piece::Kind::Escaped:
            at = ubltext::putEscapedUtf8(at, piece.text());
            break;
        }
    }
}

// A whole line as one Text piece, written as it stands and not escaped.
void UBL::UBLadd(const QString& line) {
    UBLadd({line});
}

bool UBL::isDanish() const {
    return textcase::equals(LEVland, QStringLiteral("DK"));
}

bool UBL::isBelgian() const {
    return textcase::equals(LEVland, QStringLiteral("BE"));
}

// FactuurRegtel is clamped to the list: a negative count gives 0, and 12 with 10 entries gives 10,
// so Factuurregel.at stays within the list.
qsizetype UBL::lineCount() const {
    return qBound<qint64>(0, FactuurRegtel, Factuurregel.size());
}

QString UBL::amount(double value) const {
    return ublsums::amountText(value, decimalSeparator);
}

// Every build starts from empty state, so an earlier failed build leaves nothing behind. The sums
// are taken once and shared by the payment terms, the tax total and the monetary total.
void UBL::buildDocument() {
    // The text around the PDF's Base64 is small; the Base64 itself is added only by the form
    // the document is handed out in, at iBase64At.
    sUBLcontent = QByteArray();
    // Reserves 16 KiB plus 3 KiB per line, capped at kMaxTextBytes; for example, 10 lines reserve
    // 47104 bytes.
    sUBLcontent.reserve(qMin<qint64>(16 * 1024 + qint64(lineCount()) * 3 * 1024, kMaxTextBytes));
    // iBase64At stays 0 when writeEmbeddedPdf adds nothing.
    iBase64At = 0;
    bTooLarge = false;

    writeHeader();
    writeEmbeddedPdf();
    writeSupplierParty();
    writeCustomerParty();
    // The sums cover the same clamped line count that writeInvoiceLines writes.
    const ublsums::InvoiceSums sums = ublsums::sumLines(Factuurregel, lineCount());
    writePaymentMeans();
    writePaymentTerms(sums);
    writeAllowanceCharge();
    writeTaxTotal(sums);
    writeMonetaryTotal(sums);
    writeInvoiceLines();
    UBLadd(QStringLiteral("</Invoice>"));
}

void UBL::writeHeader() {
    // Appended without UBLadd, so the document starts with the declaration and no line break, and
    // every later UBLadd line begins with CR LF.
    sUBLcontent += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (isDanish()) {
        UBLadd(QStringLiteral(
            "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
            "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-"
            "2\" "
            "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
            "xmlns:ccts=\"urn:oasis:names:specification:ubl:schema:xsd:CoreComponentParameters-2\" "
            "xmlns:sdt=\"urn:oasis:names:specification:ubl:schema:xsd:SpecializedDatatypes-2\" "
            "xmlns:udt=\"urn:un:unece:uncefact:data:specification:"
            "UnqualifiedDataTypesSchemaModule:2\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:schemaLocation=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2 "
            "UBL-Invoice-2.0.xsd\">"));
    } else if (isBelgian()) {
        UBLadd(QStringLiteral(
            "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
            "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
            "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:"
            "CommonAggregateComponents-2\">"));
    } else {
        UBLadd(QStringLiteral(
            "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
            "xmlns:udt=\"urn:un:unece:uncefact:data:draft:UnqualifiedDataTypesSchemaModule:2\" "
            "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-"
            "2\" "
            "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
            "xmlns:stat=\"urn:oasis:names:specification:ubl:schema:xsd:DocumentStatusCode-1.0\" "
            "xmlns:ccts=\"urn:oasis:names:specification:ubl:schema:xsd:CoreComponentParameters-2\" "
            "xmlns:qdt=\"urn:oasis:names:specification:ubl:schema:xsd:QualifiedDatatypes-2\">"));
    }
    UBLadd(QStringLiteral("<cbc:UBLVersionID>2.0</cbc:UBLVersionID>"));
    if (isDanish()) {
        UBLadd(QStringLiteral("<cbc:CustomizationID>OIOUBL-2.02</cbc:CustomizationID>"));
        UBLadd(QStringLiteral("<cbc:ProfileID schemeID=\"urn:oioubl:id:profileid-1.2\" "
                              "schemeAgencyID=\"320\">Procurement-BilSim-1.0</cbc:ProfileID>"));
    } else if (isBelgian()) {
        UBLadd(
            QStringLiteral("<cbc:CustomizationID>urn:www.cenbii.eu:transaction:biitrns010:ver2.0:"
                           "extended:urn:www.peppol.eu:bis:peppol5a:ver2.0</cbc:CustomizationID>"));
        UBLadd(QStringLiteral(
            "<cbc:ProfileID>urn:www.cenbii.eu:profile:bii05:ver2.0</cbc:ProfileID>"));
    } else {
        UBLadd(QStringLiteral("<cbc:CustomizationID>10</cbc:CustomizationID>"));
        UBLadd(QStringLiteral("<cbc:ProfileID>NL</cbc:ProfileID>"));
    }
    const Escaped number = escaped(FACTUURnummer);
    const Escaped date = escaped(FACTUURdatum);
    UBLadd({"<cbc:ID>", number, "</cbc:ID>"});
    UBLadd({"<cbc:IssueDate>", date, "</cbc:IssueDate>"});
    if (isDanish()) {
        UBLadd(QStringLiteral(
            "<cbc:InvoiceTypeCode listID=\"urn:oioubl:codelist:invoicetypecode-1.1\" "
            "listAgencyID=\"320\">380</cbc:InvoiceTypeCode>"));
    } else {
        UBLadd(QStringLiteral("<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"));
        // Only the non-Danish variants carry a tax point date, equal to the issue date.
        UBLadd({"<cbc:TaxPointDate>", date, "</cbc:TaxPointDate>"});
    }
    // The default is written back into the property, so later steps that read FACTUURvaluta for
    // currencyID, such as writeInvoiceLines, also see "EUR". writeHeader must therefore run before
    // them.
    if (FACTUURvaluta.isEmpty())
        FACTUURvaluta = QStringLiteral("EUR");
    UBLadd({"<cbc:DocumentCurrencyCode>", escaped(FACTUURvaluta), "</cbc:DocumentCurrencyCode>"});
    UBLadd({"<cbc:LineCountNumeric>", QString::number(lineCount()), "</cbc:LineCountNumeric>"});
    if (!FACTUURkoperreferentie.isEmpty())
        UBLadd({"<cbc:BuyerReference>", escaped(FACTUURkoperreferentie), "</cbc:BuyerReference>"});
    // The order number fills both ID and SalesOrderID, and the order date is written even when it
    // is empty.
    if (!FACTUURordernr.isEmpty()) {
        const Escaped order = escaped(FACTUURordernr);
        UBLadd(QStringLiteral("<cac:OrderReference>"));
        UBLadd({"<cbc:ID>", order, "</cbc:ID>"});
        UBLadd({"<cbc:SalesOrderID>", order, "</cbc:SalesOrderID>"});
        UBLadd({"<cbc:IssueDate>", escaped(FACTUURorderdatum), "</cbc:IssueDate>"});
        UBLadd(QStringLiteral("</cac:OrderReference>"));
    }
}

// Writes nothing without a PDF; the Base64 itself is never added here.
void UBL::writeEmbeddedPdf() {
    if (FACTUURpdf.isEmpty())
        return;
    const Escaped number = escaped(FACTUURnummer);
    UBLadd(QStringLiteral("<cac:AdditionalDocumentReference>"));
    UBLadd({"<cbc:ID>", number, "</cbc:ID>"});
    UBLadd(QStringLiteral("<cbc:DocumentType>PrimaryImage</cbc:DocumentType>"));
    UBLadd(QStringLiteral("<cac:Attachment>"));
    UBLadd({"<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"", number,
            ".pdf\">"});
    // The Base64 belongs right after the opening tag and before the closing tag, which is appended
    // below without UBLadd. The element's content is therefore the Base64 alone, with no line
    // break around it.
    iBase64At = sUBLcontent.size();
    sUBLcontent += "</cbc:EmbeddedDocumentBinaryObject>";
    UBLadd(QStringLiteral("</cac:Attachment>"));
    UBLadd(QStringLiteral("</cac:AdditionalDocumentReference>"));
}
