// The document's tax total with its subtotals per VAT class, and the monetary total.

#include "UBL.h"
#include "ublsums.h"

// Writes one TaxTotal whose TaxAmount is vatTotal() over all three classes, then a subtotal per
// rate group of each class with positive VAT; categoryList, chosen by isBelgian, becomes the
// schemeID of the category and scheme IDs outside the Danish form.
void UBL::writeTaxTotal(const ublsums::InvoiceSums& sums) {
    const Escaped currency = escaped(FACTUURvaluta);
    const QString categoryList =
        isBelgian() ? QStringLiteral("UNCL5305") : QStringLiteral("UN/ECE 5305");

    UBLadd(QStringLiteral("<cac:TaxTotal>"));
    UBLadd({"<cbc:TaxAmount currencyID=\"", currency, "\">", amount(sums.vatTotal()),
            "</cbc:TaxAmount>"});

    // Subtotal pairs a reference into sums with its category letter: L gets AA, H and N both get
    // S.
    struct Subtotal {
        const ublsums::ClassSums& sums;
        const char* category;
    };
    const Subtotal classes[] = {{sums.L, "AA"}, {sums.H, "S"}, {sums.N, "S"}};
    for (const Subtotal& c : classes) {
        // Class sums are already rounded to cents, so a class whose VAT is 0.00 or negative writes
        // no subtotal, even when its net is not zero.
        if (!(c.sums.vat > 0))
            continue;
        // A class whose lines carry several rates gets a subtotal per rate, so that each tax
        // amount is its taxable amount at the Percent written beside it.
        for (const ublsums::RateSums& r : c.sums.rates)
            writeTaxSubtotal(r, c.category, categoryList, currency);
    }
    UBLadd(QStringLiteral("</cac:TaxTotal>"));
}

void UBL::writeTaxSubtotal(const ublsums::RateSums& sums, const char* category,
                           const QString& categoryList, Escaped currency) {
    UBLadd(QStringLiteral("<cac:TaxSubtotal>"));
    UBLadd({"<cbc:TaxableAmount currencyID=\"", currency, "\">", amount(sums.net),
            "</cbc:TaxableAmount>"});
    UBLadd({"<cbc:TaxAmount currencyID=\"", currency, "\">", amount(sums.vat), "</cbc:TaxAmount>"});
    UBLadd(QStringLiteral("<cac:TaxCategory>"));
    // The Danish form ignores category and categoryList: every subtotal is StandardRated under its
    // own fixed scheme.
    if (isDanish())
        UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"320\" schemeID=\"urn:oioubl:id:"
                              "taxcategoryid-1.1\">StandardRated</cbc:ID>"));
    else
        UBLadd({"<cbc:ID schemeAgencyID=\"6\" schemeID=\"", categoryList, "\">",
                QLatin1StringView(category), "</cbc:ID>"});
    // The Percent is the rate of the group's last line; lines in one group print the same rate to
    // the cent anyway.
    UBLadd({"<cbc:Percent>", amount(sums.rate), "</cbc:Percent>"});
    UBLadd(QStringLiteral("<cac:TaxScheme>"));
    if (isDanish()) {
        UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"320\" schemeID=\"urn:oioubl:id:"
                              "taxschemeid-1.1\">63</cbc:ID>"));
        UBLadd(QStringLiteral("<cbc:Name>Moms</cbc:Name>"));
    } else {
        UBLadd({"<cbc:ID schemeAgencyID=\"6\" schemeID=\"", categoryList, "\">VAT</cbc:ID>"});
    }
    UBLadd(QStringLiteral("</cac:TaxScheme>"));
    UBLadd(QStringLiteral("</cac:TaxCategory>"));
    UBLadd(QStringLiteral("</cac:TaxSubtotal>"));
}

void UBL::writeMonetaryTotal(const ublsums::InvoiceSums& sums) {
    const Escaped currency = escaped(FACTUURvaluta);
    // The Danish form states the VAT here, not the net total, as its receivers expect.
    const double taxExclusive =
        isDanish() ? ublsums::toCents(sums.H.vat + sums.L.vat) : sums.netTotal;
    // With netTotal 100.00, L VAT 9.00 and H VAT 21.00, TaxExclusiveAmount is 100.00, or 30.00 in
    // the Danish form, and TaxInclusiveAmount is 130.00.
    UBLadd(QStringLiteral("<cac:LegalMonetaryTotal>"));
    UBLadd({"<cbc:LineExtensionAmount currencyID=\"", currency, "\">", amount(sums.netTotal),
            "</cbc:LineExtensionAmount>"});
    UBLadd({"<cbc:TaxExclusiveAmount currencyID=\"", currency, "\">", amount(taxExclusive),
            "</cbc:TaxExclusiveAmount>"});
    UBLadd({"<cbc:TaxInclusiveAmount currencyID=\"", currency, "\">", amount(sums.taxInclusive()),
            "</cbc:TaxInclusiveAmount>"});
    // PayableAmount takes the same value as TaxInclusiveAmount, so the two are always equal.
    UBLadd({"<cbc:PayableAmount currencyID=\"", currency, "\">", amount(sums.taxInclusive()),
            "</cbc:PayableAmount>"});
    UBLadd(QStringLiteral("</cac:LegalMonetaryTotal>"));
}
