/*
 * Builds the invoice objects these UBL tests write, all from fixed values. invoice fills the
 * header, the Dutch customer and one of three suppliers, then hands two lines built by line to
 * setLines. plainInvoice reuses the Dutch invoice with only the supplier's country changed. No
 * amount is computed here, so a test's expected totals follow only from the numbers passed in.
 */
#pragma once

// The small invoice of the golden documents: two lines at two VAT rates, a credit-restriction
// charge and a tiny PDF, with the supplier of each variant.

#include "core/Declaraties.h"
#include "ubl/UBL.h"

namespace ublfixture {

inline void fillCountryTable() {
    // The two lists pair by position, code i with name i, so an entry added to one needs its
    // partner at the same index in the other.
    Declaraties::sLANDISOCODE = {"BE", "DK", "NL"};
    Declaraties::sLANDISONAME = {"Belgium", "Denmark", "Netherlands"};
}

inline FACTREGclass line(const QString& nr, const QString& name, const QString& text, double price,
                         double qty, double net, double rate, double vat, const QString& cls) {
    FACTREGclass r;
    r.Artikelnr = nr;
    r.NaamArtikel = name;
    r.Omschrijving = text;
    r.Itemprijs = price;
    r.Hoeveelheid = qty;
    // Every line counts one item per unit whatever qty is, and net is stored as given, not derived
    // from price and quantity.
    r.ItemHoeveelheid = 1;
    r.BedragEXCL = net;
    r.BTWpercentage = rate;
    r.BTWbedrag = vat;
    r.BTWhooglaag = cls;
    return r;
}

inline void setLines(UBL& u, const QList<FACTREGclass>& lines) {
    u.Factuurregel = lines;
    // The count is taken from the list so the two agree; code that edits Factuurregel directly
    // must set FactuurRegtel itself.
    u.FactuurRegtel = lines.size();
}

// variant: "nl", "dk" or "be".
inline UBL invoice(const QString& variant) {
    UBL u;
    u.decimalSeparator = u'.';
    u.FACTUURnummer = "F2024-0117";
    u.FACTUURdatum = "2024-03-15";
    u.FACTUURbetaaldatum = "2024-04-14";
    u.FACTUURpdf = QByteArray("%PDF-1.4\n%test\n");
    u.FACTUURkredietbeperking = 1.5;
    u.FACTUURkredietbepOPMERKING = "Kredietbeperking 2%";

    u.KLANTnaam = "Bakkerij 't Hoekje";
    u.KLANTstraat = "Kerkweg 5";
    u.KLANTPC = "5611 CD";
    u.KLANTplaats = "Eindhoven";
    u.KLANTkvknr = "87654321";
    u.KLANTbtwnr = "NL987654321B01";
    u.KLANTcontactpersoon = "J. de Vries";
    u.KLANTgln = "8712345000004";
    u.KLANTland = "NL";

    // Any variant other than "dk" or "be" gets the Dutch supplier, and only the Danish one sets a
    // currency.
    if (variant == "dk") {
        u.LEVland = "DK";
        u.FACTUURvaluta = "DKK";
        u.LEVnaam = QString::fromUtf8("Nielsen & S\u00f8n ApS");
        u.LEVstraat = "Vesterbrogade 12";
        u.LEVPC = "1620";
        u.LEVplaats = QString::fromUtf8("K\u00f8benhavn V");
        u.LEVkvknr = "12345678";
        u.LEVbtwnr = "DK12345678";
        u.LEVemail = "faktura@nielsen.example";
        u.LEVIBAN = "DK5000400440116243";
    } else if (variant == "be") {
        u.LEVland = "BE";
        u.LEVnaam = "Dupont SA";
        u.LEVstraat = "Rue de la Loi 16";
        u.LEVPC = "1000";
        u.LEVplaats = "Bruxelles";
        u.LEVkvknr = "0123456789";
        u.LEVbtwnr = "BE0123456789";
        u.LEVtelefoon = "+32 2 123 45 67";
        u.LEVIBAN = "BE68539007547034";
        // The Belgian variant runs with an empty payment date and an empty customer VAT number.
        u.FACTUURbetaaldatum = "";
        u.KLANTbtwnr = "";
    } else {
        u.LEVland = "NL";
        u.LEVnaam = "Van Dijk & Zonen B.V.";
        u.LEVstraat = "Hoofdstraat 12";
        u.LEVPC = "3511 AB";
        u.LEVplaats = "Utrecht";
        u.LEVkvknr = "12345678";
        u.LEVbtwnr = "NL123456789B01";
        u.LEVemail = "info@vandijk.example";
        u.LEVtelefoon = "030-1234567";
        u.LEVIBAN = "NL91ABNA0417164300";
    }
    u.LEVcontactpersoon = "Piet Jansen"; // written nowhere

    // The figures agree with price, quantity and rate: 2.5 × 4 = 10.00 at 9 % gives 0.90, and
    // 12.75 × 2 = 25.50 at 21 % gives 5.355, stored rounded as 5.36.
    setLines(u, {line("A-100", "Volkorenbrood", "Volkorenbrood 800 g", 2.5, 4, 10.0, 9, 0.9, "L"),
                 line("B-200", "Taart", "Slagroomtaart", 12.75, 2, 25.5, 21, 5.36, "H")});
    return u;
}

// The Dutch invoice with its supplier's country set to country, all else as it was.
inline UBL plainInvoice(const QString& country) {
    UBL u = invoice("nl");
    // Only LEVland changes, so the Dutch supplier's VAT number and IBAN stay with whatever country
    // is given.
    u.LEVland = country;
    return u;
}

} // namespace ublfixture
