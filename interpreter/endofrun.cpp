// The end of a run: the two dates into ISO form, the refusal of a document without invoice number
// or date, and the hand-over of the variables and the run's own invoice lines to the writer.

#include "Brunvelt.h"
#include "core/numbers.h"
#include "normalise.h"
#include "ubl/UBL.h"

QString Brunvelt::finishRun(UBL& ubl) {
    ADDdata(QStringLiteral("INVDATE"), normalise::sDatum(GETdata(QStringLiteral("INVDATE"))));
    ADDdata(QStringLiteral("INVDUEDATE"), normalise::sDatum(GETdata(QStringLiteral("INVDUEDATE"))));

    if (GETdata(QStringLiteral("INVNR")).isEmpty())
        return QStringLiteral("**NO INVOICENR");
    // A date that is no real day of the calendar ("2021--05", "2021-02-30") would make an invoice
    // that no receiving system accepts; it is refused like a missing date.
    const QString invoiceDate = GETdata(QStringLiteral("INVDATE"));
    if (invoiceDate.isEmpty() || !normalise::isCalendarDate(invoiceDate))
        return QStringLiteral("**NO INVOICEDATE");

    const auto valid = [this](const char* name) {
        return normalise::MakeValidUTF8(GETdata(QString::fromLatin1(name)));
    };
    ubl.decimalSeparator = decimalSeparator;
    ubl.LEVnaam = valid("SUPLNAME");
    ubl.LEVstraat = valid("SUPLADRES");
    ubl.LEVPC = valid("SUPLPC");
    ubl.LEVplaats = valid("SUPLCITY");
    ubl.LEVland = GETdata(QStringLiteral("SUPLCOUNTRY"));
    if (ubl.LEVland.isEmpty())
        ubl.LEVland = QStringLiteral("NL");
    ubl.LEVIBAN = valid("SUPLIBAN");
    ubl.LEVkvknr = valid("SUPLREGID");
    ubl.LEVbtwnr = valid("SUPLVATID");
    ubl.LEVemail = valid("SUPLEMAIL");
    ubl.LEVtelefoon = valid("SUPLPHONE");
    ubl.LEVcontactpersoon = valid("SUPLCONTACT");
    ubl.KLANTnaam = valid("CUSTNAME");
    ubl.KLANTstraat = valid("CUSTADRES");
    ubl.KLANTPC = valid("CUSTPC");
    ubl.KLANTplaats = valid("CUSTCITY");
    ubl.KLANTkvknr = valid("CUSTREGID");
    ubl.KLANTbtwnr = valid("CUSTVATID");
    ubl.KLANTcontactpersoon = valid("CUSTCONTACT");
    ubl.KLANTgln = valid("CUSTGLN");
    ubl.KLANTland = GETdata(QStringLiteral("CUSTCOUNTRY")).isEmpty() ? QStringLiteral("NL")
                                                                     : valid("CUSTCOUNTRY");
    ubl.FACTUURvaluta = GETdata(QStringLiteral("INVCUR"));
    ubl.FACTUURnummer = valid("INVNR");
    ubl.FACTUURdatum = invoiceDate;
    // A due date that is no real date is left out of the document rather than written wrong.
    const QString dueDate = GETdata(QStringLiteral("INVDUEDATE"));
    ubl.FACTUURbetaaldatum = normalise::isCalendarDate(dueDate) ? dueDate : QString();
    ubl.FACTUURkoperreferentie = GETdata(QStringLiteral("INVBUYREF"));
    ubl.FACTUURpdf = sPDFdata;
    const QString creditCharge = GETdata(QStringLiteral("INVCRDLIMCH"));
    if (!creditCharge.isEmpty()) {
        ubl.FACTUURkredietbeperking = numbers::readNumber(normalise::sBedrag(creditCharge));
        ubl.FACTUURkredietbepOPMERKING = GETdata(QStringLiteral("INVCRDLIMDESC"));
    }
    ubl.Factuurregel = Factuurregel;
    ubl.FactuurRegtel = FactuurRegtel;
    return QString();
}
