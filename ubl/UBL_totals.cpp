// The document's tax total with its subtotals per VAT class, and the monetary total.

#include "UBL.h"
#include "ublsums.h"

void UBL::writeTaxTotal(const ublsums::InvoiceSums& sums) {
    const QString currency = escapeXMLdata(FACTUURvaluta);
    const QString categoryList =
        isBelgian() ? QStringLiteral("UNCL5305") : QStringLiteral("UN/ECE 5305");

    UBLadd(QStringLiteral("<cac:TaxTotal>"));
    UBLadd("<cbc:TaxAmount currencyID=\"" + currency + "\">" + amount(sums.vatTotal()) +
           "</cbc:TaxAmount>");

    struct Subtotal {
        double net, vat, rate;
        const char* category;
    };
    const Subtotal classes[] = {{sums.netL, sums.vatL, sums.rateL, "AA"},
                                {sums.netH, sums.vatH, sums.rateH, "S"},
                                {sums.netN, sums.vatN, sums.rateN, "S"}};
    for (const Subtotal& c : classes) {
        if (!(c.vat > 0))
            continue;
        UBLadd(QStringLiteral("<cac:TaxSubtotal>"));
        UBLadd("<cbc:TaxableAmount currencyID=\"" + currency + "\">" + amount(c.net) +
               "</cbc:TaxableAmount>");
        UBLadd("<cbc:TaxAmount currencyID=\"" + currency + "\">" + amount(c.vat) +
               "</cbc:TaxAmount>");
        UBLadd(QStringLiteral("<cac:TaxCategory>"));
        if (isDanish())
            UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"320\" schemeID=\"urn:oioubl:id:"
                                  "taxcategoryid-1.1\">StandardRated</cbc:ID>"));
        else
            UBLadd("<cbc:ID schemeAgencyID=\"6\" schemeID=\"" + categoryList + "\">" +
                   QLatin1StringView(c.category) + "</cbc:ID>");
        UBLadd("<cbc:Percent>" + amount(c.rate) + "</cbc:Percent>");
        UBLadd(QStringLiteral("<cac:TaxScheme>"));
        if (isDanish()) {
            UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"320\" schemeID=\"urn:oioubl:id:"
                                  "taxschemeid-1.1\">63</cbc:ID>"));
            UBLadd(QStringLiteral("<cbc:Name>Moms</cbc:Name>"));
        } else {
            UBLadd("<cbc:ID schemeAgencyID=\"6\" schemeID=\"" + categoryList + "\">VAT</cbc:ID>");
        }
        UBLadd(QStringLiteral("</cac:TaxScheme>"));
        UBLadd(QStringLiteral("</cac:TaxCategory>"));
        UBLadd(QStringLiteral("</cac:TaxSubtotal>"));
    }
    UBLadd(QStringLiteral("</cac:TaxTotal>"));
}

void UBL::writeMonetaryTotal(const ublsums::InvoiceSums& sums) {
    const QString currency = escapeXMLdata(FACTUURvaluta);
    const QString open = " currencyID=\"" + currency + "\">";
    // The Danish form states the VAT here, not the net total, as its receivers expect.
    const double taxExclusive =
        isDanish() ? ublsums::toCents(sums.vatH + sums.vatL) : sums.netTotal;
    UBLadd(QStringLiteral("<cac:LegalMonetaryTotal>"));
    UBLadd("<cbc:LineExtensionAmount" + open + amount(sums.netTotal) +
           "</cbc:LineExtensionAmount>");
    UBLadd("<cbc:TaxExclusiveAmount" + open + amount(taxExclusive) + "</cbc:TaxExclusiveAmount>");
    UBLadd("<cbc:TaxInclusiveAmount" + open + amount(sums.taxInclusive()) +
           "</cbc:TaxInclusiveAmount>");
    UBLadd("<cbc:PayableAmount" + open + amount(sums.taxInclusive()) + "</cbc:PayableAmount>");
    UBLadd(QStringLiteral("</cac:LegalMonetaryTotal>"));
}
