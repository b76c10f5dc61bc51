#include "app/conversion.h"

#include "app/outputname.h"
#include "core/Declaraties.h"
#include "core/doctopdf.h"
#include "core/filefunctions.h"
#include "core/settingsstore.h"
#include "interpreter/Brunvelt.h"
#include "mail/Emails.h"

#include <QFileInfo>

namespace conversion {

namespace {

const QString kNoInvoiceNumber = QStringLiteral("**NO INVOICENR");
const QString kNoInvoiceDate = QStringLiteral("**NO INVOICEDATE");

// "<what> / file <n> / <name of the file handed in>", plus ": <detail>" when there is one. The
// file number is read when the row is written: a folder run moves it on after every item.
QString rowText(const QString& what, const QString& file, const QString& detail = QString()) {
    QString text = what + QStringLiteral(" / file ") +
                   QString::number(Declaraties::iTRcount.load() + 1) + QStringLiteral(" / ") +
                   QFileInfo(file).fileName();
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

Result failed(const Snapshot& run, const QString& text) {
    ++Declaraties::iCOUNTfouten;
    Functies::ADDlog(QStringLiteral("ERROR"), run.maskId, text);
    Result r;
    r.outcome = Outcome::Failed;
    r.reason = text;
    return r;
}

// The row for an answer of the interpreter that begins with "**".
QString failedRunText(const QString& answer, const QString& file) {
    if (answer == kNoInvoiceNumber)
        return rowText(QStringLiteral("No invoicenumber"), file);
    if (answer == kNoInvoiceDate)
        return rowText(QStringLiteral("No invoicedate"), file);
    // The writer answers "**UBL ERROR" when it cannot build the document; a count without a row
    // would leave the user nothing to find in the log.
    return rowText(QStringLiteral("Conversion failed"), file, answer);
}

void addAttachment(Emails& mail, const QByteArray& content, const QString& name,
                   const QString& kind) {
    mail.AttBijlage << content;
    mail.AttNaamBest << name;
    mail.AttSoort << kind;
    mail.Attaanuit << true;
}

} // namespace

Snapshot takeSnapshot() {
    using namespace Declaraties;
    Snapshot s;
    s.commands = sGetCom;
    s.maskId = sCurMASK;
    s.email = bEmail;
    s.target = fNaarmap;
    s.attachPdf = bPDFaan;
    s.mailFrom = sMailfrom;
    s.mailTo = sMAILto;
    return s;
}

Result deliver(const QString& file, const QString& xml, const QString& invoiceNumber,
               const QByteArray& pdfData, bool bBatch, bool bNaarmap, const Snapshot& run) {
    if (xml.startsWith(QStringLiteral("**"))) {
        Result r = failed(run, failedRunText(xml, file));
        r.invoiceNumber = invoiceNumber;
        return r;
    }
    if (xml.isEmpty()) {
        Result r;
        r.invoiceNumber = invoiceNumber;
        return r;
    }

    Result r;
    if (!run.email) {
        QString target;
        if (bBatch && !bNaarmap) {
            target = run.target;
        } else {
            const outputname::OutputName name =
                outputname::outputFilePath(run.target, invoiceNumber);
            if (!name.ok())
                r = failed(run, rowText(QStringLiteral("Invalid file name"), file, name.error));
            target = name.filePath;
        }
        // The save is atomic: a failed write leaves a file of the same name as it was.
        if (r.outcome != Outcome::Failed) {
            if (Functies::bOpslaanFile(target, xml.toUtf8())) {
                r.outcome = Outcome::Converted;
                r.outputFile = target;
            } else {
                r = failed(run, rowText(QStringLiteral("Cannot write file"), file,
                                        target.isEmpty() ? QStringLiteral("no output file given")
                                                         : target));
            }
        }
    } else {
        Emails mail;
        mail.mailadresaan = run.mailTo;
        mail.mailadresvan = run.mailFrom;
        mail.Onderwerp = invoiceNumber;
        mail.bodytekst = QStringLiteral("Bijgaande uw factuur");
        if (run.attachPdf)
            addAttachment(mail, pdfData, invoiceNumber + QStringLiteral(".pdf"),
                          QStringLiteral("PDF"));
        addAttachment(mail, xml.toUtf8(), invoiceNumber + QStringLiteral(".xml"),
                      QStringLiteral("XML"));
        if (run.prepareMailForTesting)
            run.prepareMailForTesting(mail);
        const MailResult sent = mail.Send();
        if (sent.ok())
            r.outcome = Outcome::Converted;
        else
            r = failed(run, rowText(QStringLiteral("E-mail not sent"), file, sent.reason));
    }
    r.invoiceNumber = invoiceNumber;
    return r;
}

Result convertDocument(const QString& file, bool bBatch, bool bNaarmap, const Snapshot& run) {
    Brunvelt interpreter;
    // No file at all reads like a file without text: nothing to import.
    const pdftext::ImportStatus imported =
        file.isEmpty() ? pdftext::ImportStatus::Failed : interpreter.OpenPDF(file, false);
    interpreter.sCommando = run.commands;
    interpreter.READtext();
    const QString xml = interpreter.CreateUBL(false);
    Result r = deliver(file, xml, interpreter.GETdata(QStringLiteral("INVNR")),
                       interpreter.sPDFdata, bBatch, bNaarmap, run);
    r.textImport = imported;
    return r;
}

Result PDFnaarUBL(const QString& file, bool bBatch, bool bNaarmap) {
    return convertDocument(file, bBatch, bNaarmap, takeSnapshot());
}

Result convertItem(const QString& input, bool bBatch, bool bNaarmap, const Snapshot& run) {
    QString why;
    const QString pdf = doctopdf::convert(input, doctopdf::kDefaultTimeout, &why);
    // An empty input comes back empty without any conversion having been tried.
    if (pdf.isEmpty() && !input.isEmpty())
        return failed(run, rowText(QStringLiteral("Cannot convert to PDF"), input, why));
    return convertDocument(pdf, bBatch, bNaarmap, run);
}

} // namespace conversion
