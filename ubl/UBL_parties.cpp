// The supplier's and the customer's party blocks.

#include "UBL.h"
#include "core/filefunctions.h"
#include "core/textcase.h"

void UBL::writeStreet(const QString& streetLine) {
    // Only the Danish form splits the street line into street name and building number; the other
    // forms write the whole line as StreetName.
    if (isDanish()) {
        // Splitadres is virtual, so a subclass's splitting is used here. Fewer than two entries
        // fall back to the whole line with an empty building number.
        QStringList parts = Splitadres(streetLine);
        if (parts.size() < 2)
            parts = QStringList{streetLine, QString()};
        UBLadd({"<cbc:StreetName>", escaped(parts.at(0)), "</cbc:StreetName>"});
        UBLadd({"<cbc:BuildingNumber>", escaped(parts.at(1)), "</cbc:BuildingNumber>"});
    } else {
        UBLadd({"<cbc:StreetName>", escaped(streetLine), "</cbc:StreetName>"});
    }
}

void UBL::writeCountry(const QString& code) {
    // When Functies::sISOcountryNAME gives no name, "The Netherlands" is written as the name,
    // while the code is still written as given, empty included.
    QString name = Functies::sISOcountryNAME(code);
    if (name.isEmpty())
        name = QStringLiteral("The Netherlands");
    UBLadd(QStringLiteral("<cac:Country>"));
    UBLadd({"<cbc:IdentificationCode>", escaped(code), "</cbc:IdentificationCode>"});
    UBLadd({"<cbc:Name>", escaped(name), "</cbc:Name>"});
    UBLadd(QStringLiteral("</cac:Country>"));
}

// The postal address block, alike for supplier and customer.
void UBL::writePostalAddress(const QString& street, const QString& city, const QString& postalZone,
                             const QString& country) {
    UBLadd(QStringLiteral("<cac:PostalAddress>"));
    // The Danish address format code comes first in the block, before the street.
    if (isDanish())
        UBLadd(QStringLiteral("<cbc:AddressFormatCode listID=\"urn:oioubl:codelist:"
                              "addressformatcode-1.1\" listAgencyID=\"320\">StructuredDK"
                              "</cbc:AddressFormatCode>"));
    writeStreet(street);
    UBLadd({"<cbc:CityName>", escaped(city), "</cbc:CityName>"});
    UBLadd({"<cbc:PostalZone>", escaped(postalZone), "</cbc:PostalZone>"});
    writeCountry(country);
    UBLadd(QStringLiteral("</cac:PostalAddress>"));
}

// The company ID and tax scheme lines of a party's tax scheme.
void UBL::writeTaxScheme(Escaped vat) {
    // The variant follows the supplier's country even when this writes the customer's scheme, so a
    // Danish document also gives the customer a DK:SE company ID.
    if (isDanish()) {
        UBLadd({"<cbc:CompanyID  schemeID=\"DK:SE\">", vat, "</cbc:CompanyID>"});
        UBLadd(QStringLiteral("<cac:TaxScheme>"));
        UBLadd(QStringLiteral("<cbc:ID schemeID=\"urn:oioubl:id:taxschemeid-1.1\" "
                              "schemeAgencyID=\"320\">63</cbc:ID>"));
        UBLadd(QStringLiteral("<cbc:Name>Moms</cbc:Name>"));
        UBLadd(QStringLiteral("</cac:TaxScheme>"));
    } else {
        if (isBelgian())
            UBLadd({"<cbc:CompanyID  schemeID=\"BE:VAT\">", vat, "</cbc:CompanyID>"});
        else
            UBLadd({"<cbc:CompanyID>", vat, "</cbc:CompanyID>"});
        UBLadd(QStringLiteral("<cac:TaxScheme>"));
        UBLadd(QStringLiteral("<cbc:ID>VAT</cbc:ID>"));
        UBLadd(QStringLiteral("</cac:TaxScheme>"));
    }
}

void UBL::writeSupplierParty() {
    const Escaped vat = escaped(LEVbtwnr);
    const Escaped reg = escaped(LEVkvknr);
    const Escaped name = escaped(LEVnaam);

    // Identifiers depend on LEVland. "NL" writes the VAT and KVK numbers as two
    // PartyIdentification blocks, Danish writes the registration number as EndpointID and ID, and
    // any other country, Belgian included, writes none.
    UBLadd(QStringLiteral("<cac:AccountingSupplierParty>"));
    UBLadd(QStringLiteral("<cac:Party>"));
    // The Dutch identifiers belong to a supplier in the Netherlands, not to every Dutch-form
    // document.
    if (textcase::equals(LEVland, QStringLiteral("NL"))) {
        UBLadd(QStringLiteral("<cac:PartyIdentification>"));
        UBLadd({"<cbc:ID schemeAgencyName=\"BTW\" schemeAgencyID=\"NL\">", vat, "</cbc:ID>"});
        UBLadd(QStringLiteral("</cac:PartyIdentification>"));
        UBLadd(QStringLiteral("<cac:PartyIdentification>"));
        UBLadd({"<cbc:ID schemeAgencyName=\"KVK\" schemeAgencyID=\"NL\">", reg, "</cbc:ID>"});
        UBLadd(QStringLiteral("</cac:PartyIdentification>"));
    } else if (isDanish()) {
        UBLadd({"<cbc:EndpointID schemeID=\"DK:CVR\">", reg, "</cbc:EndpointID>"});
        UBLadd(QStringLiteral("<cac:PartyIdentification>"));
        UBLadd({"<cbc:ID schemeID=\"DK:CVR\">", reg, "</cbc:ID>"});
        UBLadd(QStringLiteral("</cac:PartyIdentification>"));
    }
    UBLadd(QStringLiteral("<cac:PartyName>"));
    UBLadd({"<cbc:Name>", name, "</cbc:Name>"});
    UBLadd(QStringLiteral("</cac:PartyName>"));
    // The supplier's own country code goes to writeCountry, whose fallback name applies only when
    // the lookup finds nothing.
    writePostalAddress(LEVstraat, LEVplaats, LEVPC, LEVland);
    UBLadd(QStringLiteral("<cac:PartyTaxScheme>"));
    writeTaxScheme(vat);
    UBLadd(QStringLiteral("</cac:PartyTaxScheme>"));
    UBLadd(QStringLiteral("<cac:PartyLegalEntity>"));
    UBLadd({"<cbc:RegistrationName>", name, "</cbc:RegistrationName>"});
    // The legal entity's scheme follows the variant, and both schemes carry the registration
    // number LEVkvknr.
    UBLadd(
        {isDanish() ? "<cbc:CompanyID schemeID=\"DK:CVR\">" : "<cbc:CompanyID schemeID=\"0106\">",
         reg, "</cbc:CompanyID>"});
    UBLadd(QStringLiteral("</cac:PartyLegalEntity>"));
    // The Contact element is always written, but each of its lines only for a non-empty value, so
    // the element can be empty.
    UBLadd(QStringLiteral("<cac:Contact>"));
    if (!LEVtelefoon.isEmpty())
        UBLadd({"<cbc:Telephone>", escaped(LEVtelefoon), "</cbc:Telephone>"});
    if (!LEVfax.isEmpty())
        UBLadd({"<cbc:Telefax>", escaped(LEVfax), "</cbc:Telefax>"});
    if (!LEVemail.isEmpty())
        UBLadd({"<cbc:ElectronicMail>", escaped(LEVemail), "</cbc:ElectronicMail>"});
    UBLadd(QStringLiteral("</cac:Contact>"));
    UBLadd(QStringLiteral("</cac:Party>"));
    UBLadd(QStringLiteral("</cac:AccountingSupplierParty>"));
}

void UBL::writeCustomerParty() {
    const Escaped name = escaped(KLANTnaam);
    const Escaped reg = escaped(KLANTkvknr);

    UBLadd(QStringLiteral("<cac:AccountingCustomerParty>"));
    // The customer number is written even when it is empty.
    UBLadd(
        {"<cbc:SupplierAssignedAccountID>", escaped(KLANTnr), "</cbc:SupplierAssignedAccountID>"});
    UBLadd(QStringLiteral("<cac:Party>"));
    // Only the Danish form writes customer identifiers, and only when a GLN or a registration
    // number is set. A GLN wins when both are set; an empty GLN with KLANTkvknr set gives DK:CVR
    // with that number.
    if (isDanish() && (!KLANTgln.isEmpty() || !KLANTkvknr.isEmpty())) {
        const bool gln = !KLANTgln.isEmpty();
        // attributes ends with the '>' of the start tag, so the same text completes both
        // EndpointID and ID.
        const QString attributes =
            gln ? QStringLiteral(" schemeID=\"GLN\" schemeAgencyID=\"9\">")
                : QStringLiteral(" schemeID=\"DK:CVR\" schemeAgencyID=\"9\">");
        const Escaped id = gln ? escaped(KLANTgln) : reg;
        UBLadd({"<cbc:EndpointID", attributes, id, "</cbc:EndpointID>"});
        UBLadd(QStringLiteral("<cac:PartyIdentification>"));
        UBLadd({"<cbc:ID", attributes, id, "</cbc:ID>"});
        UBLadd(QStringLiteral("</cac:PartyIdentification>"));
    }
    UBLadd(QStringLiteral("<cac:PartyName>"));
    UBLadd({"<cbc:Name>", name, "</cbc:Name>"});
    UBLadd(QStringLiteral("</cac:PartyName>"));
    writePostalAddress(KLANTstraat, KLANTplaats, KLANTPC, KLANTland);
    UBLadd(QStringLiteral("<cac:PartyTaxScheme>"));
    const Escaped vat = escaped(KLANTbtwnr);
    // Without a customer VAT number, an empty CompanyID and a plain VAT scheme are written in
    // every variant. With one, writeTaxScheme writes it in the supplier's variant.
    if (KLANTbtwnr.isEmpty()) {
        UBLadd(QStringLiteral("<cbc:CompanyID/>"));
        UBLadd(QStringLiteral("<cac:TaxScheme>"));
        UBLadd(QStringLiteral("<cbc:ID>VAT</cbc:ID>"));
        UBLadd(QStringLiteral("</cac:TaxScheme>"));
    } else {
        writeTaxScheme(vat);
    }
    UBLadd(QStringLiteral("</cac:PartyTaxScheme>"));
    UBLadd(QStringLiteral("<cac:PartyLegalEntity>"));
    UBLadd({"<cbc:RegistrationName>", name, "</cbc:RegistrationName>"});
    // Unlike the supplier's, the customer's legal-entity scheme is the same in every variant.
    UBLadd({"<cbc:CompanyID schemeID=\"0106\">", reg, "</cbc:CompanyID>"});
    UBLadd(QStringLiteral("</cac:PartyLegalEntity>"));
    UBLadd(QStringLiteral("<cac:Contact>"));
    // The contact ID is fixed at 1, and the name and e-mail are written even when empty.
    UBLadd(QStringLiteral("<cbc:ID>1</cbc:ID>"));
    UBLadd({"<cbc:Name>", escaped(KLANTcontactpersoon), "</cbc:Name>"});
    UBLadd({"<cbc:ElectronicMail>", escaped(KLANTemail), "</cbc:ElectronicMail>"});
    UBLadd(QStringLiteral("</cac:Contact>"));
    UBLadd(QStringLiteral("</cac:Party>"));
    UBLadd(QStringLiteral("</cac:AccountingCustomerParty>"));
}
