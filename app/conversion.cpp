#include "app/conversion.h"

#include "app/outputname.h"
#include "core/Declaraties.h"
#include "core/doctopdf.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/settingsstore.h"
#include "core/workfolder.h"
#include "interpreter/Brunvelt.h"
#include "mail/Emails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <dirent.h>

namespace conversion {

namespace {

const QString kNoInvoiceNumber = QStringLiteral("**NO INVOICENR");
const QString kNoInvoiceDate = QStringLiteral("**NO INVOICEDATE");
const QString kMaskLimit = QStringLiteral("**MASK LIMIT: ");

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
    if (answer.startsWith(kMaskLimit))
        return rowText(QStringLiteral("Mask stopped"), file, answer.mid(kMaskLimit.size()));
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

Result deliver(const QString& file, const QByteArray& xml, const QString& invoiceNumber,
               const QByteArray& pdfData, bool bBatch, bool bNaarmap, const Snapshot& run) {
    if (xml.startsWith("**")) {
        Result r = failed(run, failedRunText(QString::fromUtf8(xml), file));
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
            QString refused;
            if (Functies::bOpslaanFile(target, xml, &refused)) {
                r.outcome = Outcome::Converted;
                r.outputFile = target;
            } else {
                r = failed(run, rowText(QStringLiteral("Cannot write file"), file,
                                        target.isEmpty()    ? QStringLiteral("no output file given")
                                        : refused.isEmpty() ? target
                                                            : target + u' ' + refused));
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
        addAttachment(mail, xml, invoiceNumber + QStringLiteral(".xml"), QStringLiteral("XML"));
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
    // The interpreter holds the PDF's bytes now; its work copy must not outlive the conversion.
    if (const QString work = workfolder::path(); !file.isEmpty() && !work.isEmpty())
        QFile::remove(QDir(work).filePath(QStringLiteral("test.pdf")));
    // Bytes from the start: a large PDF's Base64 is never held as text as well.
    const QByteArray xml = interpreter.CreateUBLutf8(false);
    Result r = deliver(file, xml, interpreter.GETdata(QStringLiteral("INVNR")),
                       interpreter.sPDFdata, bBatch, bNaarmap, run);
    r.textImport = imported;
    return r;
}

Result PDFnaarUBL(const QString& file, bool bBatch, bool bNaarmap) {
    return convertDocument(file, bBatch, bNaarmap, takeSnapshot());
}

Result refuseItem(const QString& input, const QString& what, const QString& detail,
                  const Snapshot& run) {
    return failed(run, rowText(what, input, detail));
}

QList<FolderItem> folderItems(const QString& folder) {
    // The system's own listing: Qt's leaves out names that are not valid UTF-8 without a word.
    QList<FolderItem> items;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return items;
    const QDir base(folder);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        QStringDecoder decode(QStringDecoder::Utf8);
        const QString decoded = decode(name);
        items.append({base.filePath(decoded), !decode.hasError()});
    }
    ::closedir(dir);
    std::sort(items.begin(), items.end(),
              [](const FolderItem& a, const FolderItem& b) { return a.path.compare(b.path) < 0; });
    return items;
}

Result convertFolderItem(const FolderItem& item, bool bBatch, bool bNaarmap, const Snapshot& run) {
    // A name that cannot be spelled cannot be opened: it is refused by what can be shown of it,
    // rather than passing for a missing file.
    if (!item.nameValid)
        return refuseItem(item.path, QStringLiteral("Invalid file name"),
                          QStringLiteral("the name is not valid UTF-8"), run);
    return convertItem(item.path, bBatch, bNaarmap, run);
}

Result convertItem(const QString& input, bool bBatch, bool bNaarmap, const Snapshot& run) {
    // Only a regular file is read: a device is read until memory runs out, a pipe blocks for
    // ever. A missing file and a folder go on as before and fail for want of text.
    const inputfile::Examined item = inputfile::examine(input);
    switch (item.kind) {
    case inputfile::Kind::DanglingLink:
    case inputfile::Kind::LinkLoop:
    case inputfile::Kind::Special:
        return refuseItem(input, QStringLiteral("Not a regular file"), item.description, run);
    case inputfile::Kind::Regular:
        if (item.size > inputfile::kMaxInputBytes)
            return refuseItem(input, QStringLiteral("File too large"),
                              QStringLiteral("%1 bytes, at most %2")
                                  .arg(item.size)
                                  .arg(inputfile::kMaxInputBytes),
                              run);
        break;
    default:
        break;
    }

    QString why;
    const QString pdf = doctopdf::convert(input, doctopdf::kDefaultTimeout, &why);
    // An empty input comes back empty without any conversion having been tried.
    if (pdf.isEmpty() && !input.isEmpty())
        return failed(run, rowText(QStringLiteral("Cannot convert to PDF"), input, why));
    Result r = convertDocument(pdf, bBatch, bNaarmap, run);
    // The PDF made from a Word document is a work copy of the invoice as well.
    if (pdf != input)
        QFile::remove(pdf);
    return r;
}

} // namespace conversion
