// One InvoiceLine element per invoice line of the run.

#include "UBL.h"
#include "core/textcase.h"

void UBL::writeInvoiceLines() {
    // currency refers to FACTUURvaluta, which writeHeader has already set to "EUR" when it was
    // empty.
    const Escaped currency = escaped(FACTUURvaluta);
    // Uses the clamped lineCount, so i stays within Factuurregel and the count matches
    // LineCountNumeric in the header.
    const qsizetype n = lineCount();
    for (qsizetype i = 0; i < n; ++i) {
        const FACTREGclass& line = Factuurregel.at(i);
        // Each value is formatted once and written twice: net as line and taxable amount, vat in
        // both TaxAmount lines, and rate in both Percent lines.
        const QString net = amount(line.BedragEXCL);
        const QString vat = amount(line.BTWbedrag);
        const QString rate = amount(line.BTWpercentage);
        const Escaped description = escaped(line.Omschrijving);

        UBLadd(QStringLiteral("<cac:InvoiceLine>"));
        // IDs count from 1, so entry 0 gets ID 1.
        UBLadd({"<cbc:ID>", QString::number(i + 1), "</cbc:ID>"});
        UBLadd(QStringLiteral("<cbc:Note/>"));
        UBLadd({"<cbc:InvoicedQuantity unitCode=\"EA\">", amount(line.Hoeveelheid),
                "</cbc:InvoicedQuantity>"});
        UBLadd({"<cbc:LineExtensionAmount currencyID=\"", currency, "\">", net,
                "</cbc:LineExtensionAmount>"});
        UBLadd(QStringLiteral("<cac:TaxTotal>"));
        UBLadd({"<cbc:TaxAmount currencyID=\"", currency, "\">", vat, "</cbc:TaxAmount>"});
        UBLadd(QStringLiteral("<cac:TaxSubtotal>"));
        UBLadd({"<cbc:TaxableAmount currencyID=\"", currency, "\">", net, "</cbc:TaxableAmount>"});
        UBLadd({"<cbc:TaxAmount currencyID=\"", currency, "\">", vat, "</cbc:TaxAmount>"});
        UBLadd(QStringLiteral("<cac:TaxCategory>"));
        if (isDanish()) {
            UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"320\" schemeID=\"urn:oioubl:id:"
                                  "taxcategoryid-1.1\">StandardRated</cbc:ID>"));
        } else {
            // Outside the Danish form, a BTWhooglaag of "L", as textcase::equals compares, selects
            // category AA. Any other value, empty included, selects S.
            const bool low = textcase::equals(line.BTWhooglaag, QStringLiteral("L"));
            UBLadd(low ? QStringLiteral(
                             "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">AA</cbc:ID>")
                       : QStringLiteral(
                             "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">S</cbc:ID>"));
        }
        UBLadd({"<cbc:Percent>", rate, "</cbc:Percent>"});
        UBLadd(QStringLiteral("<cac:TaxScheme>"));
        // The line's tax scheme follows the variant; the Belgian and Dutch forms differ only in
        // the schemeID text.
        if (isDanish()) {
            UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"320\" schemeID=\"urn:oioubl:id:"
                                  "taxschemeid-1.1\">63</cbc:ID>"));
            UBLadd(QStringLiteral("<cbc:Name>Moms</cbc:Name>"));
        } else if (isBelgian()) {
            UBLadd(
                QStringLiteral("<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">VAT</cbc:ID>"));
        } else {
            UBLadd(QStringLiteral(
                "<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\">VAT</cbc:ID>"));
        }
        UBLadd(QStringLiteral("</cac:TaxScheme>"));
        UBLadd(QStringLiteral("</cac:TaxCategory>"));
        UBLadd(QStringLiteral("</cac:TaxSubtotal>"));
        UBLadd(QStringLiteral("</cac:TaxTotal>"));
        UBLadd(QStringLiteral("<cac:Item>"));
        UBLadd({"<cbc:Description>", description, "</cbc:Description>"});
        UBLadd({"<cbc:Name>", escaped(line.NaamArtikel), "</cbc:Name>"});
        UBLadd({"<cbc:AdditionalInformation>", description, "</cbc:AdditionalInformation>"});
        UBLadd(QStringLiteral("<cac:SellersItemIdentification>"));
        UBLadd({"<cbc:ID>", escaped(line.Artikelnr), "</cbc:ID>"});
        UBLadd(QStringLiteral("</cac:SellersItemIdentification>"));
        UBLadd(QStringLiteral("<cac:ClassifiedTaxCategory>"));
        // The item's classified category and scheme are the same text in every variant and do not
        // follow BTWhooglaag.
        UBLadd(QStringLiteral("<cbc:ID schemeAgencyID=\"6\" schemeID=\"UNCL5305\">S</cbc:ID>"));
        UBLadd({"<cbc:Percent>", rate, "</cbc:Percent>"});
        UBLadd(QStringLiteral("<cac:TaxScheme>"));
        UBLadd(
            QStringLiteral("<cbc:ID schemeAgencyID=\"6\" schemeID=\"UN/ECE 5305\">VAT</cbc:ID>"));
        UBLadd(QStringLiteral("</cac:TaxScheme>"));
        UBLadd(QStringLiteral("</cac:ClassifiedTaxCategory>"));
        UBLadd(QStringLiteral("</cac:Item>"));
        UBLadd(QStringLiteral("<cac:Price>"));
        // The price is written with ItemHoeveelheid as its base quantity, a value separate from
        // the invoiced quantity Hoeveelheid.
        UBLadd({"<cbc:PriceAmount currencyID=\"", currency, "\">", amount(line.Itemprijs),
                "</cbc:PriceAmount>"});
        UBLadd({"<cbc:BaseQuantity unitCode=\"EA\">", amount(line.ItemHoeveelheid),
                "</cbc:BaseQuantity>"});
        UBLadd(QStringLiteral("</cac:Price>"));
        UBLadd(QStringLiteral("</cac:InvoiceLine>"));
    }
}
