#include "app/conversion.h"

#include "app/outputname.h"
#include "core/Declaraties.h"
#include "core/doctopdf.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/memoryroom.h"
#include "core/settingsstore.h"
#include "core/workfolder.h"
#include "interpreter/Brunvelt.h"
#include "mail/Emails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace conversion {

namespace {

const QString kNoInvoiceNumber = QStringLiteral("**NO INVOICENR");
const QString kNoInvoiceDate = QStringLiteral("**NO INVOICEDATE");
const QString kMaskLimit = QStringLiteral("**MASK LIMIT: ");

// "<what> / file <item> / <name of the file handed in>", plus ": <detail>" when there is one.
QString rowText(const QString& what, const QString& file, qint64 item,
                const QString& detail = QString()) {
    QString text = what + QStringLiteral(" / file ") + QString::number(item) +
                   QStringLiteral(" / ") + QFileInfo(file).fileName();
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
QString failedRunText(const QString& answer, const QString& file, qint64 item) {
    if (answer == kNoInvoiceNumber)
        return rowText(QStringLiteral("No invoicenumber"), file, item);
    if (answer == kNoInvoiceDate)
        return rowText(QStringLiteral("No invoicedate"), file, item);
    if (answer.startsWith(kMaskLimit))
        return rowText(QStringLiteral("Mask stopped"), file, item, answer.mid(kMaskLimit.size()));
    // The writer answers "**UBL ERROR" when it cannot build the document; a count without a row
    // would leave the user nothing to find in the log.
    return rowText(QStringLiteral("Conversion failed"), file, item, answer);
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

Result deliver(const QString& file, qint64 item, const QByteArray& xml,
               const QString& invoiceNumber, const QByteArray& pdfData, bool bBatch, bool bNaarmap,
               const Snapshot& run, OutputAhead* output) {
    if (xml.startsWith("**")) {
        Result r = failed(run, failedRunText(QString::fromUtf8(xml), file, item));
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
        const bool intoFolder = !bBatch || bNaarmap;
        const OutputFolder* held = intoFolder && run.outputFolder ? &*run.outputFolder : nullptr;
        const outputname::OutputName name =
            !intoFolder ? outputname::namedOutputFile(run.target)
            : held      ? outputname::outputFilePath(*held, invoiceNumber)
                        : outputname::outputFilePath(run.target, invoiceNumber);
        if (!name.ok())
            r = failed(run, rowText(QStringLiteral("Invalid file name"), file, item, name.error));
        const QString target = name.filePath;
        // The save is atomic: a failed write leaves a file of the same name as it was.
        if (r.outcome != Outcome::Failed) {
            Functies::SaveError refused;
            Functies::SaveGuard guard;
            guard.input = identityOf(file);
            guard.ahead = held ? output : nullptr;
            bool saved = held ? Functies::bOpslaanFile(*held, name.fileName, xml, &refused, &guard)
                              : Functies::bOpslaanFile(target, xml, &refused, &guard);
            // What was made ahead for the items after this one may hold the room it needed.
            if (!saved && held && run.freeAhead &&
                (refused.code == ENOSPC || refused.code == EDQUOT) && run.freeAhead()) {
                guard.ahead = nullptr;
                saved = Functies::bOpslaanFile(*held, name.fileName, xml, &refused, &guard);
            }
            if (saved) {
                r.outcome = Outcome::Converted;
                r.outputFile = target;
            } else if (const QString cause = held ? held->refusesEveryFile(refused) : QString();
                       !cause.isEmpty()) {
                r.outcome = Outcome::Failed;
                r.folderRefused = cause;
            } else {
                r = failed(run, rowText(QStringLiteral("Cannot write file"), file, item,
                                        target.isEmpty() ? QStringLiteral("no output file given")
                                                         : refused.describe(target)));
            }
            r.written = guard.written;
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
        // A mail that may have been delivered is not called "not sent"; it is not called sent
        // either, and counts among the errors.
        if (sent.ok())
            r.outcome = Outcome::Converted;
        else
            r = failed(run, rowText(sent.status == MailStatus::Unconfirmed
                                        ? QStringLiteral("E-mail not confirmed")
                                        : QStringLiteral("E-mail not sent"),
                                    file, item, sent.reason));
    }
    r.invoiceNumber = invoiceNumber;
    return r;
}

Document makeDocument(const pdftext::ImportResult& import, const QStringList& commands,
                      const std::function<bool()>& keepGoing) {
    Brunvelt interpreter;
    interpreter.takeImport(import);
    interpreter.sCommando = commands;
    interpreter.onTurn = keepGoing;
    interpreter.READtext();
    Document made;
    // Bytes from the start: a large PDF's Base64 is never held as text as well.
    made.xml = interpreter.CreateUBLutf8(false);
    made.invoiceNumber = interpreter.GETdata(QStringLiteral("INVNR"));
    made.pdfData = std::move(interpreter.sPDFdata);
    return made;
}

Result convertDocument(const QString& file, qint64 item, bool bBatch, bool bNaarmap,
                       const Snapshot& run, const QString& userFile, const MadeAhead* ahead) {
    const QString named = userFile.isEmpty() ? file : userFile;
    pdftext::ImportStatus status;
    QString reason;
    Document made;
    try {
        if (ahead) {
            status = ahead->import.status;
            reason = ahead->import.reason;
            if (status == pdftext::ImportStatus::CopyProtected)
                pdftext::countCopyProtected(file);
            made = ahead->document ? *ahead->document : makeDocument(ahead->import, run.commands);
        } else {
            // No file at all reads like a file without text: nothing to import.
            const pdftext::ImportResult import =
                file.isEmpty() ? pdftext::ImportResult() : pdftext::OpenPDF(file, false);
            status = import.status;
            reason = import.reason;
            made = makeDocument(import, run.commands);
            // The document holds the PDF's bytes now; its work copy must not outlive the
            // conversion. (One made beforehand goes with its own folder.)
            if (const QString work = workfolder::path(); !file.isEmpty() && !work.isEmpty())
                QFile::remove(QDir(work).filePath(QStringLiteral("test.pdf")));
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
    Result r;
    // Without its text the mask can only fail for want of an invoice number; the reason the text
    // is missing is what the user can act on.
    if (made.xml.startsWith("**") && status == pdftext::ImportStatus::Failed && !reason.isEmpty()) {
        r = failed(run, rowText(QStringLiteral("No text from PDF"), named, item, reason));
        r.invoiceNumber = made.invoiceNumber;
    } else {
        r = deliver(named, item, made.xml, made.invoiceNumber, made.pdfData, bBatch, bNaarmap, run,
                    ahead ? ahead->output.get() : nullptr);
    }
    r.textImport = status;
    return r;
}

Result PDFnaarUBL(const QString& file, bool bBatch, bool bNaarmap, qint64 item) {
    return convertDocument(file, item, bBatch, bNaarmap, takeSnapshot());
}

bool roomFor(const QString& input) {
    if (memoryroom::limit() == 0)
        return true;
    struct stat st;
    const qint64 size = !input.isEmpty() && ::stat(QFile::encodeName(input).constData(), &st) == 0
                            ? qint64(st.st_size)
                            : 0;
    return memoryroom::fits(memoryroom::itemNeeds(size));
}

Result refuseItem(const QString& input, qint64 item, const QString& what, const QString& detail,
                  const Snapshot& run) {
    return failed(run, rowText(what, input, item, detail));
}

Result convertFolderItem(const FolderItem& entry, qint64 item, bool bBatch, bool bNaarmap,
                         const Snapshot& run, const MadeAhead* ahead) {
    // A name that cannot be spelled cannot be opened: it is refused by what can be shown of it,
    // rather than passing for a missing file.
    if (!entry.nameValid)
        return refuseItem(entry.path, item, QStringLiteral("Invalid file name"),
                          QStringLiteral("the name is not valid UTF-8"), run);
    return convertItem(entry.path, item, bBatch, bNaarmap, run, ahead);
}

Result convertItem(const QString& input, qint64 item, bool bBatch, bool bNaarmap,
                   const Snapshot& run, const MadeAhead* ahead) {
    // Only a regular file is read: a device is read until memory runs out, a pipe blocks for
    // ever. A missing file and a folder take the usual way and fail for want of text.
    const inputfile::Examined examined = inputfile::examine(input);
    switch (examined.kind) {
    case inputfile::Kind::DanglingLink:
    case inputfile::Kind::LinkLoop:
    case inputfile::Kind::Special:
        return refuseItem(input, item, QStringLiteral("Not a regular file"), examined.description,
                          run);
    case inputfile::Kind::Regular:
        if (examined.size > inputfile::kMaxInputBytes)
            return refuseItem(input, item, QStringLiteral("File too large"),
                              QStringLiteral("%1 bytes, at most %2")
                                  .arg(examined.size)
                                  .arg(inputfile::kMaxInputBytes),
                              run);
        break;
    default:
        break;
    }

    QString why;
    QString pdf;
    try {
        pdf = doctopdf::convert(input, doctopdf::kDefaultTimeout, &why);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
    // An empty input comes back empty without any conversion having been tried.
    if (pdf.isEmpty() && !input.isEmpty())
        return failed(run, rowText(QStringLiteral("Cannot convert to PDF"), input, item, why));
    Result r =
        convertDocument(pdf, item, bBatch, bNaarmap, run, input, pdf == input ? ahead : nullptr);
    // The PDF made from a Word document is a work copy of the invoice as well.
    if (pdf != input)
        QFile::remove(pdf);
    return r;
}

} // namespace conversion
