#pragma once

// The UBL 2.0 Invoice writer. One object serves one conversion: the run fills the properties and
// its own invoice lines, then asks CreateinvoiceString for the whole document text. The document
// comes in three variants chosen by the supplier's country (LEVland): "DK" Danish, "BE" Belgian,
// anything else Dutch.

#include "core/FACTREGclass.h"
#include "core/numbers.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

namespace ublsums {
struct InvoiceSums;
struct RateSums;
} // namespace ublsums

class UBL {
public:
    UBL() = default;
    virtual ~UBL() = default;
    UBL(const UBL&) = default;
    UBL& operator=(const UBL&) = default;

    // Builds the whole document; when a file is given and bSTRINGONLY is off, also writes it
    // (atomically). False when the text could not be built or any part of the file could not be
    // written; a file already at that path is then left as it was and nothing else remains.
    virtual bool CreateinvoiceFile(const QString& file = QString());
    // Why the last CreateinvoiceFile answered false; empty after one that succeeded.
    QString lastError() const;
    // The whole document text, begins with the XML declaration, lines separated by CR LF, no line
    // break after "</Invoice>". Writes no file. Answers a text beginning with "**" if the
    // document could not be built (too large); a refused allocation leaves as std::bad_alloc.
    virtual QString CreateinvoiceString();
    // The same document as UTF-8 bytes, built as such: a third of the text's size is saved
    // where the PDF is large. Answers "**UBL ERROR" as bytes when it cannot be built (too large);
    // a refused allocation leaves as std::bad_alloc.
    virtual QByteArray CreateinvoiceUtf8();
    // The most the document may hold beside the PDF's Base64, in bytes of UTF-8: the values of an
    // invoice, each written once or a few times and escaped, come to far less. A document that
    // would be larger is not built, so no value can make the writer fill memory.
    static constexpr qint64 kMaxTextBytes = qint64(128) << 20;
    // Whether the last build stopped because the document would have outgrown kMaxTextBytes.
    bool tooLarge() const { return bTooLarge; }
    // A street line split into street (0) and house number (1); always two entries.
    virtual QStringList Splitadres(const QString& text);

    // Customer.
    QString KLANTnaam;
    QString KLANTstraat;
    QString KLANTPC;
    QString KLANTland;
    QString KLANTnr;
    QString KLANTplaats;
    QString KLANTemail;
    QString KLANTcontactpersoon;
    // The PDF of the invoice, its raw bytes; embedded in Base64 when not empty.
    QByteArray FACTUURpdf;
    QString FACTUURnummer;
    // Supplier.
    QString LEVnaam;
    QString LEVkvknr;
    QString LEVbtwnr;
    QString LEVstraat;
    QString LEVplaats;
    QString LEVPC;
    QString LEVemail;
    QString LEVtelefoon;
    QString LEVfax;
    QString LEVland; // selects the variant
    // Invoice.
    QString FACTUURdatum;
    QString FACTUURvaluta; // "EUR" when empty
    QString LEVIBAN;
    QString LEVBIC;
    QString FACTUURbetaalnotitie;
    QString FACTUURbetaaldatum; // YYYY-MM-DD; anything else leaves the due date out
    QString FACTUURordernr;
    QString FACTUURorderdatum;
    QString KLANTkvknr;
    QString KLANTbtwnr;
    QString LEVcontactpersoon;
    QString KLANTgln;
    double FACTUURkredietbeperking = 0; // credit-restriction charge; 0 means none
    QString FACTUURkredietbepOPMERKING;
    QString FACTUURkoperreferentie;

    // The invoice lines of the run: entries 0 .. FactuurRegtel - 1 are written.
    QList<FACTREGclass> Factuurregel;
    qint64 FactuurRegtel = 0;

    // The decimal separator numbers are formatted with before it becomes ".".
    QChar decimalSeparator = numbers::systemDecimalSeparator();

private:
    // A value to be written escaped (ubltext::escapeXMLdata), made only where it is written: a
    // long value is never held escaped beside the document.
    struct Escaped {
        const QString* value;
    };
    static Escaped escaped(const QString& value) { return Escaped{&value}; }
    // One piece of a document line: ASCII text of the writer's own, a text written as it stands
    // (numbers, amounts, checked dates) or a value written escaped.
    class Piece {
    public:
        enum class Kind { Ascii, Text, Escaped };
        Piece(const char* ascii) : m_ascii(ascii) {}
        Piece(QLatin1StringView ascii) : m_ascii(ascii) {}
        Piece(const QString& text) : m_text(text), m_kind(Kind::Text) {}
        Piece(Escaped value) : m_text(*value.value), m_kind(Kind::Escaped) {}
        Kind kind() const { return m_kind; }
        QLatin1StringView ascii() const { return m_ascii; }
        QStringView text() const { return m_text; }

    private:
        QLatin1StringView m_ascii;
        QStringView m_text;
        Kind m_kind = Kind::Ascii;
    };
    // Adds a line break and the line, its pieces written straight into the document as UTF-8:
    // nothing is copied into a line first. Throws when the document would outgrow kMaxTextBytes.
    void UBLadd(std::initializer_list<Piece> pieces);
    void UBLadd(const QString& line);

    void buildDocument();
    void writeHeader();
    void writeEmbeddedPdf();
    void writeSupplierParty();
    void writeCustomerParty();
    void writeCountry(const QString& code);
    void writeStreet(const QString& streetLine);
    void writePostalAddress(const QString& street, const QString& city, const QString& postalZone,
                            const QString& country);
    void writeTaxScheme(Escaped vat);
    void writePaymentMeans();
    void writePaymentTerms(const ublsums::InvoiceSums& sums);
    void writeAllowanceCharge();
    void writeTaxTotal(const ublsums::InvoiceSums& sums);
    void writeTaxSubtotal(const ublsums::RateSums& sums, const char* category,
                          const QString& categoryList, Escaped currency);
    void writeMonetaryTotal(const ublsums::InvoiceSums& sums);
    void writeInvoiceLines();

    bool isDanish() const;
    bool isBelgian() const;
    qsizetype lineCount() const;
    QString amount(double value) const;

    qsizetype base64Size() const;
    // Hands the PDF's Base64 to take one slice after the other; stops when take answers false.
    bool forEachBase64Slice(const std::function<bool(QByteArrayView)>& take) const;

    // The document as UTF-8 without the PDF's Base64, which belongs at iBase64At.
    QByteArray sUBLcontent;
    qsizetype iBase64At = 0;
    bool bSTRINGONLY = false;
    bool bTooLarge = false;
    QString sLastError;
};
