// Payment means, payment terms and the credit-restriction charge.

#include "UBL.h"
#include "ublsums.h"

#include <QDate>

namespace {

// A due date is written only as a real calendar date in the form YYYY-MM-DD: anything else would
// make the document invalid, and an empty element says nothing.
bool isIsoDate(const QString& text) {
    // The shape test comes first: exactly ten UTF-16 units, dashes at positions 4 and 7, ASCII
    // digits everywhere else.
    if (text.size() != 10)
        return false;
    for (qsizetype i = 0; i < 10; ++i) {
        const bool dash = i == 4 || i == 7;
        if (dash ? text[i] != u'-' : !(text[i] >= u'0' && text[i] <= u'9'))
            return false;
    }
    // The shape still lets through month 13 or day 00; the QDate parse with the same pattern
    // rejects those and any day the month lacks.
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

} // namespace

// Writes one PaymentMeans block: a fixed means code, an optional due date, the instruction note,
// then the payee account nested as account, branch and institution, with LEVIBAN as the account ID
// and LEVBIC as the institution's BIC.
void UBL::writePaymentMeans() {
    UBLadd(QStringLiteral("<cac:PaymentMeans>"));
    UBLadd(QStringLiteral(
        "<cbc:PaymentMeansCode listURI=\"http://docs.oasis-open.org/ubl/os-UBL-2.0-update/cl/gc/"
        "default/PaymentMeansCode-2.0.gc\" listName=\"Payment Means\" listID=\"UN/ECE 4461\">1"
        "</cbc:PaymentMeansCode>"));
    // A failing FACTUURbetaaldatum drops the element rather than writing it empty; a passing one
    // holds only digits and dashes, so it goes out unescaped.
    if (isIsoDate(FACTUURbetaaldatum))
        UBLadd({"<cbc:PaymentDueDate>", FACTUURbetaaldatum, "</cbc:PaymentDueDate>"});
    // The same FACTUURbetaalnotitie is written again as the PaymentTerms note.
    UBLadd({"<cbc:InstructionNote>", escaped(FACTUURbetaalnotitie), "</cbc:InstructionNote>"});
    UBLadd(QStringLiteral("<cac:PayeeFinancialAccount>"));
    UBLadd({"<cbc:ID>", escaped(LEVIBAN), "</cbc:ID>"});
    UBLadd(QStringLiteral("<cac:FinancialInstitutionBranch>"));
    UBLadd(QStringLiteral("<cac:FinancialInstitution>"));
    UBLadd({"<cbc:ID schemeName=\"BIC\">", escaped(LEVBIC), "</cbc:ID>"});
    UBLadd(QStringLiteral("</cac:FinancialInstitution>"));
    UBLadd(QStringLiteral("</cac:FinancialInstitutionBranch>"));
    UBLadd(QStringLiteral("</cac:PayeeFinancialAccount>"));
    UBLadd(QStringLiteral("</cac:PaymentMeans>"));
}

// Only the Danish form adds an Amount, the same taxInclusive() total that the monetary total
// writes as payable.
void UBL::writePaymentTerms(const ublsums::InvoiceSums& sums) {
    UBLadd(QStringLiteral("<cac:PaymentTerms>"));
    UBLadd({"<cbc:Note>", escaped(FACTUURbetaalnotitie), "</cbc:Note>"});
    if (isDanish())
        UBLadd({"<cbc:Amount currencyID=\"", escaped(FACTUURvaluta), "\">",
                amount(sums.taxInclusive()), "</cbc:Amount>"});
    UBLadd(QStringLiteral("</cac:PaymentTerms>"));
}

void UBL::writeAllowanceCharge() {
    // Only exactly zero skips the block; any other value, negative included, writes a charge.
    if (FACTUURkredietbeperking == 0)
        return;
    // Escaped once and used for both the charge amount and its tax amount.
    const Escaped currency = escaped(FACTUURvaluta);
    UBLadd(QStringLiteral("<cac:AllowanceCharge>"));
    UBLadd(QStringLiteral("<cbc:ChargeIndicator>true</cbc:ChargeIndicator>"));
    UBLadd(QStringLiteral(
        "<cbc:AllowanceChargeReasonCode listID=\"UNCL4465\">ZZZ</cbc:AllowanceChargeReasonCode>"));
    UBLadd({"<cbc:AllowanceChargeReason>", escaped(FACTUURkredietbepOPMERKING),
            "</cbc:AllowanceChargeReason>"});
    UBLadd({"<cbc:Amount currencyID=\"", currency, "\">", amount(FACTUURkredietbeperking),
            "</cbc:Amount>"});
    UBLadd(QStringLiteral("<cac:TaxCategory>"));
    UBLadd(QStringLiteral("<cbc:ID schemeID=\"UNCL5305\">S</cbc:ID>"));
    UBLadd(QStringLiteral("<cbc:Percent>21</cbc:Percent>"));
    UBLadd(QStringLiteral("<cac:TaxScheme>"));
    UBLadd(QStringLiteral("<cbc:ID schemeID=\"UN/ECE 5153\" schemeAgencyID=\"6\">VAT</cbc:ID>"));
    UBLadd(QStringLiteral("</cac:TaxScheme>"));
    UBLadd(QStringLiteral("</cac:TaxCategory>"));
    UBLadd(QStringLiteral("<cac:TaxTotal>"));
    UBLadd({"<cbc:TaxAmount currencyID=\"", currency, "\">0.00</cbc:TaxAmount>"});
    UBLadd(QStringLiteral("</cac:TaxTotal>"));
    UBLadd(QStringLiteral("</cac:AllowanceCharge>"));
}
