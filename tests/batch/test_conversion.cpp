// Converting one document in this process: how each answer of the interpreter is judged, where
// the XML goes, what is counted and logged, and the e-mail mode against a real SMTP server on
// 127.0.0.1 (the SMTP helper of the mail tests, with a certificate made for the test).

#include "app/conversion.h"
#include "app/folderconversion.h"
#include "app/folderwalk.h"
#include "batchfixture.h"
#include "core/stoprequest.h"
#include "mail/Emails.h"
#include "mail/smtppeerfixture.h"
#include "testsupport.h"
#include "variedfolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <fcntl.h>
#include <future>
#include <optional>
#include <stop_token>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace batchfixture;
using namespace smtppeer;
using namespace std::chrono_literals;

namespace {

// Reads the example mask file and takes its command lines, the same ones the mask imported in
// initTestCase holds. Each snapshot that must yield a real invoice number gets them from here.
QStringList exampleCommands() {
    return maskfile::decode(readFile(kExampleMask)).mask.Commando;
}

// Its first bytes are not "**", so deliver treats it as a good answer. The CRLF and the é make the
// byte comparison after writing prove that the file holds exactly answer.toUtf8(), with line
// ending and UTF-8 bytes unchanged.
const QString kXml = QStringLiteral("<?xml version=\"1.0\"?>\r\n<Invoice>é</Invoice>");

} // namespace

// QtTest calls initTestCase once, then init before each test function and each data row. The log
// and the error counter are process-wide, so each test's expectations of logRows() and
// iCOUNTfouten rest on init having emptied them.
class TestConversion : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the certificate and key files stay in place for every
    // SMTP test of the case.
    QTemporaryDir m_certDir;
    // Filled by makeCertificate in initTestCase. It is handed to both SmtpPeer and each e-mail
    // snapshot, so server and client agree on one certificate.
    QString m_cert;
    QString m_key;

    // A run in e-mail mode whose messages trust the test's certificate.
    conversion::Snapshot mailRun(bool attachPdf, const QString& to) const {
        conversion::Snapshot s;
        s.commands = exampleCommands();
        s.maskId = "HOUT01";
        s.email = true;
        s.attachPdf = attachPdf;
        s.mailFrom = "inkoop@ontvanger.example";
        s.mailTo = to;
        const QString cert = m_cert;
        // The lambda captures the path by value, not `this`. The returned snapshot therefore
        // carries its own copy, including when a folder run hands it on.
        s.prepareMailForTesting = [cert](Emails& m) {
            m.setCaBundleForTesting(cert);
            // unconfirmedDelivery replaces these with 5 s each so that the transfer's time runs
            // out within the test.
            m.setTimeoutsForTesting(60s, 120s);
        };
        return s;
    }

    // Sets the process-wide mail settings, not a snapshot. Each send that follows goes to this
    // port until the next call, so every mail test calls it right after its own server is up.
    static void useServer(int port) {
        Declaraties::MAILsmtp = QStringLiteral("127.0.0.1:%1").arg(port);
        Declaraties::MAILgebruiker = serverUser;
        Declaraties::MAILww = serverPassword;
    }

private Q_SLOTS:
    void initTestCase() {
        // The resources folder is set before startup::run. The country check that follows confirms
        // that startup has loaded its settings.
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_BINARY_DIR "/resources"));
        QVERIFY(startup::run().ok);
        QVERIFY(!Declaraties::sLANDISONAME.isEmpty());
        // The import must yield the id HOUT01, since every snapshot below names that mask and
        // every expected row begins "ERROR|HOUT01|".
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));

        QVERIFY(m_certDir.isValid());
        QVERIFY(makeCertificate(m_certDir.path(), &m_cert, &m_key));
    }

    void init() {
        clearLog();
        // The counter is atomic and global. Without this reset, each test's expected count of 0, 1
        // or 2 would include errors from earlier tests.
        Declaraties::iCOUNTfouten = 0;
    }

    // Each answer of the interpreter, each output target: what is written, counted and logged.
    void deliver_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<bool>("bBatch");
        QTest::addColumn<bool>("bNaarmap");
        QTest::addColumn<QString>("target"); // "@" stands for the output folder
        QTest::addColumn<qint64>("item");
        QTest::addColumn<QString>("written"); // the file made in the output folder, "" for none
        QTest::addColumn<QString>("row");     // the ERROR row's Info, "" for none

        // The item number passed to deliver shows up as "file 3" in the row. The missing number is
        // judged from the answer alone.
        QTest::newRow("no invoice number, third file of a run")
            << "**NO INVOICENR"
            << "" << false << false << "@" << qint64(3) << ""
            << "No invoicenumber / file 3 / factuur 7.pdf";
        QTest::newRow("no invoice date") << "**NO INVOICEDATE"
                                         << "F1" << false << false << "@" << qint64(1) << ""
                                         << "No invoicedate / file 1 / factuur 7.pdf";
        // An answer starting "**" that is not one of the known marks fails as a conversion. The
        // answer itself is appended to the row.
        QTest::newRow("writer failure")
            << "**UBL ERROR"
            << "F1" << true << true << "@" << qint64(1) << ""
            << "Conversion failed / file 1 / factuur 7.pdf: **UBL ERROR";
        // This row has neither a written file nor a row, so the outcome is checked separately at
        // the end of deliver.
        QTest::newRow("empty answer: nothing, not counted")
            << ""
            << "F1" << false << false << "@" << qint64(1) << ""
            << "";
        // The file name drops the slash, so "AB/17" becomes "AB17.xml". The invoice number in the
        // result stays "AB/17".
        QTest::newRow("slash dropped from the name")
            << kXml << "AB/17" << false << false << "@" << qint64(1) << "AB17.xml"
            << "";
        QTest::newRow("colon, bar, angle brackets dropped")
            << kXml << "A:1|B<2>" << false << false << "@" << qint64(1) << "A1B2.xml"
            << "";
        // Every character is dropped, which leaves ".xml". That is refused rather than written as
        // a hidden file.
        QTest::newRow("only dropped characters")
            << kXml << "*/\\:|<>" << false << false << "@" << qint64(1) << ""
            << "Invalid file name / file 1 / factuur 7.pdf: output file name \".xml\" holds no "
               "invoice number";
        // The tab is dropped and the two spaces are kept, giving "  .xml". A name of blanks alone
        // still holds no invoice number and is refused.
        QTest::newRow("only blanks")
            << kXml << " \t " << false << false << "@" << qint64(1) << ""
            << "Invalid file name / file 1 / factuur 7.pdf: output file name \"  .xml\" holds no "
               "invoice number";
        // The tab and newline are dropped, so "A\tB\nC" becomes "ABC.xml".
        QTest::newRow("control characters dropped")
            << kXml << "A\tB\nC" << false << false << "@" << qint64(1) << "ABC.xml"
            << "";
        // With bBatch and without bNaarmap, the target is the output file itself, and the invoice
        // number plays no part in the name.
        QTest::newRow("batch file form: the target itself")
            << kXml << "AB/17" << true << false << "@/result.xml" << qint64(1) << "result.xml"
            << "";
        QTest::newRow("batch folder form")
            << kXml << "AB/17" << true << true << "@" << qint64(1) << "AB17.xml"
            << "";
        // bNaarmap alone already selects the folder form, just as the batch folder form does.
        QTest::newRow("output folder flag alone means the folder")
            << kXml << "AB/17" << false << true << "@" << qint64(1) << "AB17.xml"
            << "";
        // The full name "@/missing/AB17.xml" is built first, then opening it fails. The row
        // carries the system's error text.
        QTest::newRow("output folder missing")
            << kXml << "AB/17" << false << false << "@/missing" << qint64(1) << ""
            << "Cannot write file / file 1 / factuur 7.pdf: @/missing/AB17.xml: No such file or "
               "directory";
        // The two empty targets fail differently. The folder form gives "Invalid file name" and
        // the file form gives "Cannot write file".
        QTest::newRow("no output folder")
            << kXml << "AB/17" << false << false << "" << qint64(1) << ""
            << "Invalid file name / file 1 / factuur 7.pdf: no output folder";
        QTest::newRow("no output file")
            << kXml << "AB/17" << true << false << "" << qint64(1) << ""
            << "Cannot write file / file 1 / factuur 7.pdf: no output file given";
        // Item 5 targets the existing "sub" folder as a file. Opening it fails with the system's
        // "Is a directory".
        QTest::newRow("output file is a folder")
            << kXml << "AB/17" << true << false << "@/sub" << qint64(5) << ""
            << "Cannot write file / file 5 / factuur 7.pdf: @/sub: Is a directory";
    }
    void deliver() {
        QFETCH(QString, answer);
        QFETCH(QString, invoiceNumber);
        QFETCH(bool, bBatch);
        QFETCH(bool, bNaarmap);
        QFETCH(QString, target);
        QFETCH(qint64, item);
        QFETCH(QString, written);
        QFETCH(QString, row);
        QTemporaryDir out;
        // "sub" exists for the "output file is a folder" row. It is taken out of the listing again
        // at removeOne, so every row sees only what deliver made.
        QVERIFY(QDir().mkpath(out.filePath("sub")));
        // The temporary folder's path is known only now, so "@" is replaced both in the target and
        // in the expected row.
        target.replace("@", out.path());
        row.replace("@", out.path());

        conversion::Snapshot run;
        run.maskId = "HOUT01";
        run.target = target;
        // Only the file name of this path appears in the rows. The path does not exist, and
        // deliver works from the answer and invoice number it is given.
        const conversion::Result r =
            conversion::deliver("/ergens/factuur 7.pdf", item, answer.toUtf8(), invoiceNumber,
                                "%PDF-", bBatch, bNaarmap, run);

        // The invoice number is returned as given, even where the file name drops some of its
        // characters.
        QCOMPARE(r.invoiceNumber, invoiceNumber);
        QStringList made = entries(out.path());
        made.removeOne("sub");
        if (!written.isEmpty()) {
            QCOMPARE(r.outcome, conversion::Outcome::Converted);
            QCOMPARE(r.outputFile, out.filePath(written));
            QCOMPARE(made, QStringList{written});
            QCOMPARE(readFile(out.filePath(written)), answer.toUtf8());
        } else {
            QCOMPARE(made, QStringList());
            QCOMPARE(r.outputFile, QString());
        }
        // A failure must be logged once with the mask id in front and counted once.
        if (!row.isEmpty()) {
            QCOMPARE(r.outcome, conversion::Outcome::Failed);
            QCOMPARE(r.reason, row);
            QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + row});
            QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
        } else {
            QCOMPARE(logRows(), QStringList());
            QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
        }
        if (answer.isEmpty())
            QCOMPARE(r.outcome, conversion::Outcome::NoResult);
    }

    // A failed conversion leaves a file of the same name as it was; a second invoice with the
    // same number replaces the first.
    void existingOutput() {
        QTemporaryDir out;
        QVERIFY(writeFile(out.filePath("F1.xml"), "old"));
        conversion::Snapshot run;
        run.target = out.path();
        // A refused answer must not touch an existing output of the same name: the "old" bytes
        // stay.
        QCOMPARE(conversion::deliver("a.pdf", 1, "**NO INVOICEDATE", "F1", {}, false, false, run)
                     .outcome,
                 conversion::Outcome::Failed);
        QCOMPARE(readFile(out.filePath("F1.xml")), QByteArray("old"));
        // A good answer with the same number simply overwrites F1.xml; no second name is made.
        QVERIFY(conversion::deliver("b.pdf", 1, kXml.toUtf8(), "F1", {}, false, false, run)
                    .converted());
        QCOMPARE(readFile(out.filePath("F1.xml")), kXml.toUtf8());
    }

    // The whole road in this process, with the snapshot: what the state says after the run
    // started does not matter.
    void convertsTheExample() {
        // Everything the conversion needs is put into the global state, copied by takeSnapshot,
        // then cleared again. Success below can therefore only come from the snapshot's copy.
        Declaraties::sGetCom = exampleCommands();
        Declaraties::sCurMASK = "HOUT01";
        Declaraties::bEmail = false;
        QTemporaryDir out;
        Declaraties::fNaarmap = out.path();
        const conversion::Snapshot run = conversion::takeSnapshot();
        Declaraties::sGetCom.clear();
        Declaraties::fNaarmap.clear();

        const conversion::Result r = conversion::convertDocument(kExamplePdf, 1, false, false, run);
        QVERIFY2(r.converted(), qPrintable(r.reason));
        QCOMPARE(r.textImport, pdftext::ImportStatus::Ok);
        QCOMPARE(r.invoiceNumber, QString("2026-0042"));
        QCOMPARE(r.outputFile, out.filePath("2026-0042.xml"));
        QCOMPARE(readFile(r.outputFile), readFile(kExampleXml));
        QCOMPARE(logRows(), QStringList());

        // PDFnaarUBL reads the state as it is now: no command lines, so no invoice number.
        Declaraties::fNaarmap = out.path();
        const conversion::Result now = conversion::PDFnaarUBL(kExamplePdf, false, false);
        QCOMPARE(now.outcome, conversion::Outcome::Failed);
        QCOMPARE(logRows(),
                 QStringList{"ERROR|HOUT01|No invoicenumber / file 1 / factuur-2026-0042.pdf"});
    }

    // A PDF whose text may not be copied: the import's row and count, then the run's own.
    void copyProtectedPdf() {
        const QString qpdf = QStandardPaths::findExecutable("qpdf");
        if (qpdf.isEmpty())
            QSKIP("qpdf is not installed");
        QTemporaryDir dir;
        const QString locked = dir.filePath("locked.pdf");
        QProcess p;
        // The empty user password lets the file open without one. The 256-bit encryption with
        // "--extract=n" forbids copying text, which is what the import reports.
        p.start(qpdf,
                {"--encrypt", "", "owner-pw", "256", "--extract=n", "--", kExamplePdf, locked});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);

        conversion::Snapshot run;
        run.commands = exampleCommands();
        run.maskId = "HOUT01";
        run.target = dir.path();
        const conversion::Result r = conversion::convertDocument(locked, 1, false, false, run);
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        QCOMPARE(r.textImport, pdftext::ImportStatus::CopyProtected);
        // Two errors are counted, one per row: the import's own row, then the run's row for the
        // invoice number the empty text could not give.
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 2);
        QCOMPARE(logRows(), (QStringList{"ERROR|HOUT01|No textcopy permission PDF  locked.pdf",
                                         "ERROR|HOUT01|No invoicenumber / file 1 / locked.pdf"}));
        // Only the locked PDF remains, so no XML was written for it.
        QCOMPARE(entries(dir.path()), QStringList{"locked.pdf"});
    }

    // A PDF whose text cannot be had fails with the import's own reason in its row, not for
    // want of an invoice number; the run goes on and nothing is written.
    void importFailureNamesItsReason_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // how the reason begins; "@" is the data folder
        // The file is cut to its first 7000 bytes, and pdfinfo then fails with this message.
        QTest::newRow("damaged") << "damaged"
                                 << "pdfinfo failed with exit code 1: Syntax Error: Couldn't "
                                    "read xref table";
        // A user password is set here, unlike copyProtectedPdf, so pdfinfo cannot open the file at
        // all.
        QTest::newRow("locked by a password")
            << "password"
            << "pdfinfo failed with exit code 1: Command Line Error: Incorrect password";
        // The data folder points below a regular file, so no work folder can be made there. The
        // system's message after ": " varies, which is why only the start is compared.
        QTest::newRow("no work folder") << "noWorkFolder"
                                        << "cannot create a work folder in @/not a folder/sub: ";
    }
    void importFailureNamesItsReason() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString pdf = dir.filePath("factuur 9.pdf");
        if (kind == "damaged") {
            QVERIFY(writeFile(pdf, readFile(kExamplePdf).left(7000)));
        } else if (kind == "password") {
            const QString qpdf = QStandardPaths::findExecutable("qpdf");
            if (qpdf.isEmpty())
                QSKIP("qpdf is not installed");
            QProcess p;
            p.start(qpdf, {"--encrypt", "geheim", "eigenaar", "256", "--", kExamplePdf, pdf});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
        } else {
            QVERIFY(QFile::copy(kExamplePdf, pdf));
        }
        // The global data folder is saved and restored right after the conversion, before any
        // comparison can end the test early. A failing check thus never leaves later tests
        // pointing at the broken folder.
        const QString dataFolder = Declaraties::fappDATA;
        if (kind == "noWorkFolder") {
            QVERIFY(writeFile(dir.filePath("not a folder"), "a file"));
            Declaraties::fappDATA = dir.filePath("not a folder/sub");
        }
        reason.replace("@", dir.path());

        conversion::Snapshot run;
        run.commands = exampleCommands();
        run.maskId = "HOUT01";
        run.target = dir.path();
        const conversion::Result r = conversion::convertDocument(pdf, 5, false, false, run);
        Declaraties::fappDATA = dataFolder;
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        // The status is Failed and not CopyProtected, so the row gives the import's reason rather
        // than a missing invoice number.
        QCOMPARE(r.textImport, pdftext::ImportStatus::Failed);
        const QString head = "No text from PDF / file 5 / factuur 9.pdf: ";
        QVERIFY2(r.reason.startsWith(head + reason), qPrintable(r.reason));
        QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + r.reason});
        // Only one error is counted here, unlike the copy-protected PDF, because the run adds no
        // row of its own.
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
        // Only XML files are filtered for, since the folder also holds the PDF and, in one row,
        // the "not a folder" file.
        QCOMPARE(entries(dir.path()).filter(".xml"), QStringList());
    }

    // The folder listing the runs share: every entry in name order, odd ones included, and a
    // name that is not UTF-8 marked so that it gets its own row.
    void folderItemsListEveryEntry() {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("b.pdf"), "%PDF-"));
        QVERIFY(writeFile(dir.filePath(".verborgen.pdf"), "%PDF-"));
        QVERIFY(QDir().mkpath(dir.filePath("a map")));
        // The link points nowhere, yet the listing still takes it as an item.
        QVERIFY(QFile::link(dir.filePath("nergens"), dir.filePath("c los")));
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("d pijp")).constData(), 0600), 0);
        // Byte 0xE9 on its own is not UTF-8. The file is made with open() on raw bytes, because a
        // QString name would be encoded to valid UTF-8.
        const QByteArray latin1 = QFile::encodeName(dir.path()) + "/e caf\xe9.pdf";
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Ending in what could begin a longer character.
        const QByteArray latin1End = QFile::encodeName(dir.path()) + "/f caf\xe9";
        const int fdEnd = ::open(latin1End.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fdEnd >= 0);
        ::close(fdEnd);

        const QList<conversion::FolderItem> items = FolderWalk::listNow(dir.path());
        QStringList names;
        for (const conversion::FolderItem& item : items)
            names << QFileInfo(item.path).fileName() + (item.nameValid ? "" : " (invalid)");
        // Sorted by name, the dot name comes first, and each byte that is not UTF-8 is shown as
        // U+FFFD.
        QCOMPARE(names,
                 (QStringList{".verborgen.pdf", "a map", "b.pdf", "c los", "d pijp",
                              QString("e caf") + QChar::ReplacementCharacter + ".pdf (invalid)",
                              QString("f caf") + QChar::ReplacementCharacter + " (invalid)"}));

        conversion::Snapshot run;
        run.maskId = "HOUT01";
        run.target = dir.path();
        ::unlink(latin1End.constData());
        // Index 5 in the sorted list (.verborgen.pdf, a map, b.pdf, c los, d pijp, e caf…) is "e
        // caf\xe9.pdf". It is refused for its name alone.
        const conversion::Result r = conversion::convertFolderItem(items.at(5), 1, true, true, run);
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        QCOMPARE(r.reason, "Invalid file name / file 1 / e caf" +
                               QString(QChar::ReplacementCharacter) +
                               ".pdf: the name is not valid UTF-8");
        QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + r.reason});
        ::unlink(latin1.constData()); // a name the temporary folder's cleanup cannot spell
        // A folder that does not exist gives an empty listing, not an error item.
        QVERIFY(FolderWalk::listNow(dir.filePath("missing")).isEmpty());
    }

    // A Word document that cannot become a PDF is counted and logged, and nothing else runs.
    void wordWithoutLibreOffice() {
        const QByteArray savedPath = qgetenv("PATH");
        // No soffice can be found on this PATH. The PATH is put back right after the call, before
        // any comparison can end the test.
        qputenv("PATH", "/nonexistent");
        QTemporaryDir dir;
        // The file's contents do not matter, because the missing soffice is reported first.
        QVERIFY(writeFile(dir.filePath("brief.docx"), "PK"));
        conversion::Snapshot run;
        run.maskId = "HOUT01";
        run.target = dir.path();
        const conversion::Result r =
            conversion::convertItem(dir.filePath("brief.docx"), 1, true, true, run);
        qputenv("PATH", savedPath);
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        QCOMPARE(r.reason, QString("Cannot convert to PDF / file 1 / brief.docx: LibreOffice "
                                   "(soffice) is not installed"));
        QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + r.reason});
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
    }

    // E-mail mode: one message to the run's recipient, the PDF first when asked for, then the XML,
    // both named after the invoice number; no file is written.
    void mailsTheInvoice_data() {
        QTest::addColumn<bool>("attachPdf");
        QTest::newRow("XML only") << false;
        QTest::newRow("PDF first, then XML") << true;
    }
    void mailsTheInvoice() {
        QFETCH(bool, attachPdf);
        SmtpPeer peer(PeerOptions{}, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(peer.port());
        QTemporaryDir out;
        conversion::Snapshot run = mailRun(attachPdf, "boekhouding@klant.example");
        // A target is set, yet e-mail mode writes nothing there, which is why outputFile and the
        // listing stay empty.
        run.target = out.path();

        const conversion::Result r = conversion::convertDocument(kExamplePdf, 1, false, false, run);
        QVERIFY2(r.converted(), qPrintable(r.reason));
        QCOMPARE(r.outputFile, QString());
        QCOMPARE(entries(out.path()), QStringList());
        QCOMPARE(logRows(), QStringList());

        const QStringList messages = peer.messages();
        QCOMPARE(messages.size(), 1);
        // The envelope is what the SMTP dialogue carried, while parseMessage reads the headers.
        // Both must name the same sender and recipient.
        const QJsonObject envelope = peer.envelope(messages[0]);
        QCOMPARE(envelope["mail_from"].toString(), run.mailFrom);
        QCOMPARE(envelope["rcpt_tos"].toArray(), QJsonArray{run.mailTo});
        const QJsonObject msg = parseMessage(messages[0]);
        QCOMPARE(msg["subject"].toString(), QString("2026-0042"));
        QCOMPARE(msg["body"].toString(), QString("Bijgaande uw factuur"));
        QCOMPARE(msg["header_counts"].toObject()["Cc"].toInt(), 0);
        // Each address header holds one pair whose two parts are both the run's address.
        QCOMPARE(msg["to"].toArray(), (QJsonArray{QJsonArray{run.mailTo, run.mailTo}}));
        QCOMPARE(msg["from"].toArray(), (QJsonArray{QJsonArray{run.mailFrom, run.mailFrom}}));

        struct Expected {
            QString name;
            QString type;
            QByteArray bytes;
        };
        QList<Expected> expected;
        // The attachments are listed in the order expected in the message: PDF first, then XML.
        if (attachPdf)
            expected << Expected{"2026-0042.pdf", "application/pdf", readFile(kExamplePdf)};
        expected << Expected{"2026-0042.xml", "application/xml", readFile(kExampleXml)};
        const QJsonArray atts = msg["attachments"].toArray();
        QCOMPARE(atts.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const QJsonObject a = atts[i].toObject();
            QCOMPARE(a["filename"].toString(), expected[i].name);
            QCOMPARE(a["content_type"].toString(), expected[i].type);
            QCOMPARE(QByteArray::fromBase64(a["data"].toString().toLatin1()), expected[i].bytes);
        }
    }

    // Documents made on several threads at once, as the read-ahead makes them, are byte for byte
    // the one made alone: the mask and the writer share nothing while they run.
    void documentsMadeSideBySide() {
        QTemporaryDir dir;
        const QByteArray text = readFile(kExampleText);
        // Each call builds an import result as if the import had succeeded, with its own text file
        // by name. If writing fails, a default result comes back, which makes that name show up as
        // differing.
        const auto importOf = [&](const QString& name) {
            pdftext::ImportResult import;
            import.status = pdftext::ImportStatus::Ok;
            import.pdfData = readFile(kExamplePdf);
            import.pdfDataRead = true;
            import.textFile = dir.filePath(name);
            return writeFile(import.textFile, text) ? import : pdftext::ImportResult();
        };
        // A reference document is made alone first and checked against the example XML. Every
        // threaded document is then compared with it.
        const conversion::Document alone =
            conversion::makeDocument(importOf("0"), exampleCommands());
        QCOMPARE(alone.xml, readFile(kExampleXml));
        QCOMPARE(alone.invoiceNumber, QString("2026-0042"));
        constexpr int kThreads = 8;
        // 8 threads times 25 documents each makes 200 documents side by side.
        constexpr int kEach = 25;
        std::vector<std::future<QStringList>> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.push_back(std::async(std::launch::async, [&, t] {
                QStringList differing;
                for (int i = 0; i < kEach; ++i) {
                    const QString name = QString("%1-%2").arg(t).arg(i);
                    const conversion::Document made =
                        conversion::makeDocument(importOf(name), exampleCommands());
                    // Differences are collected and compared on the test's own thread, so the
                    // QtTest checks stay out of the worker threads.
                    if (made.xml != alone.xml || made.invoiceNumber != alone.invoiceNumber ||
                        made.pdfData != alone.pdfData)
                        differing << name;
                }
                return differing;
            }));
        for (std::future<QStringList>& t : threads)
            QCOMPARE(t.get(), QStringList());
    }

    // A folder run in e-mail mode mails what each item mails converted at its turn, each with its
    // own PDF where asked for, also where the documents are made ahead while one is mailed.
    void folderRunMailsEachItem_data() {
        QTest::addColumn<bool>("attachPdf");
        QTest::newRow("XML only") << false;
        QTest::newRow("PDF first, then XML") << true;
    }
    void folderRunMailsEachItem() {
        QFETCH(bool, attachPdf);
        QTemporaryDir in;
        const QStringList sources{kExamplePdf, variedfolder::kOffice + "factuur-2026-0043.pdf",
                                  variedfolder::kOffice + "varied/a 0101.pdf",
                                  variedfolder::kOffice + "varied/b 0102.pdf",
                                  variedfolder::kOffice + "varied/h 0103.pdf"};
        // The copies are named 1.pdf to 5.pdf so that the folder's name order is the order of
        // sources.
        for (qsizetype i = 0; i < sources.size(); ++i)
            QVERIFY(QFile::copy(sources[i], in.filePath(QString("%1.pdf").arg(i + 1))));
        // Each message as its subject and its attachments' names and bytes.
        QStringList first;
        // The first pass makes documents one at a time, the second with four read-ahead workers.
        // Both must mail the same messages in the same order.
        for (const int workers : {0, 4}) {
            // A new server for each pass means the messages compared come only from that pass.
            SmtpPeer peer(PeerOptions{}, m_cert, m_key);
            QVERIFY(peer.port() > 0);
            useServer(peer.port());
            clearLog();
            folderconversion::Request request;
            request.folder = in.path();
            request.snapshot = mailRun(attachPdf, "boekhouding@klant.example");
            request.bBatch = true;
            request.bNaarmap = true;
            folderconversion::setReadAheadWorkersForTesting(workers);
            const folderconversion::Summary summary = folderconversion::run(request);
            // The worker setting is put back right after the run, before any comparison can end
            // the test.
            folderconversion::setReadAheadWorkersForTesting(-1);
            QCOMPARE(summary.items, qint64(sources.size()));
            QCOMPARE(summary.converted, qint64(sources.size()));
            QCOMPARE(logRows(), QStringList());
            const QStringList messages = peer.messages();
            QCOMPARE(messages.size(), sources.size());
            QStringList mailed;
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const QJsonObject msg = parseMessage(messages[i]);
                const QJsonArray atts = msg["attachments"].toArray();
                QCOMPARE(atts.size(), attachPdf ? 2 : 1);
                // The i-th message must carry the i-th source's PDF, so the messages arrive in
                // item order.
                if (attachPdf)
                    QCOMPARE(QByteArray::fromBase64(atts[0]["data"].toString().toLatin1()),
                             readFile(sources[i]));
                mailed << msg["subject"].toString();
                for (const QJsonValue& a : atts)
                    mailed << a["filename"].toString() + " " + a["data"].toString();
            }
            if (first.isEmpty())
                first = mailed;
            else
                QCOMPARE(mailed, first);
        }
    }

    // The subject and the attachment names keep what the file name drops.
    void mailKeepsTheInvoiceNumber() {
        SmtpPeer peer(PeerOptions{}, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(peer.port());
        const conversion::Result r =
            conversion::deliver("a.pdf", 1, kXml.toUtf8(), "INV/26:7", "%PDF-1.4 x", false, false,
                                mailRun(true, "a@klant.example"));
        QVERIFY2(r.converted(), qPrintable(r.reason));
        QCOMPARE(peer.messages().size(), 1);
        const QJsonObject msg = parseMessage(peer.messages()[0]);
        QCOMPARE(msg["subject"].toString(), QString("INV/26:7"));
        const QJsonArray atts = msg["attachments"].toArray();
        QCOMPARE(atts.size(), 2);
        QCOMPARE(atts[0].toObject()["filename"].toString(), QString("INV/26:7.pdf"));
        QCOMPARE(atts[1].toObject()["filename"].toString(), QString("INV/26:7.xml"));
    }

    // A message the server does not take is an error with its row; the row holds no password.
    void failedDelivery_data() {
        QTest::addColumn<bool>("serverRuns");
        QTest::addColumn<QString>("recipient");
        QTest::newRow("recipient refused") << true << refusedAddress;
        QTest::newRow("no server") << false << "a@klant.example";
        // The CRLF in the recipient must be refused rather than add a Bcc header; no message
        // reaches the server.
        QTest::newRow("header injection refused") << true << "a@klant.example\r\nBcc: x@y.example";
    }
    void failedDelivery() {
        QFETCH(bool, serverRuns);
        QFETCH(QString, recipient);
        // The server is only built when the row wants one. Otherwise the port of a HeldPort is
        // used.
        std::optional<SmtpPeer> peer;
        HeldPort closed(false);
        if (serverRuns) {
            peer.emplace(PeerOptions{}, m_cert, m_key);
            QVERIFY(peer->port() > 0);
            useServer(peer->port());
        } else {
            QVERIFY(closed.port() > 0);
            useServer(closed.port());
        }
        QTemporaryDir out;
        conversion::Snapshot run = mailRun(true, recipient);
        run.target = out.path();
        const conversion::Result r = conversion::convertDocument(kExamplePdf, 2, false, false, run);
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        QVERIFY2(r.reason.startsWith("E-mail not sent / file 2 / factuur-2026-0042.pdf: "),
                 qPrintable(r.reason));
        // The reason must carry a cause after the head, not just the head.
        QVERIFY(r.reason.size() >
                QString("E-mail not sent / file 2 / factuur-2026-0042.pdf: ").size());
        QVERIFY(!r.reason.contains(serverPassword));
        // A single line keeps the error to one log row.
        QVERIFY(!r.reason.contains('\n'));
        // Only the refused recipient has a fixed text. The other rows' causes depend on the
        // system.
        if (recipient == refusedAddress)
            QCOMPARE(r.reason, QString("E-mail not sent / file 2 / factuur-2026-0042.pdf: the SMTP "
                                       "server refused the recipient address \"%1\" "
                                       "(smtp://127.0.0.1:%2): 550 5.1.1 No such user")
                                   .arg(refusedAddress)
                                   .arg(peer->port()));
        QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + r.reason});
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
        QCOMPARE(entries(out.path()), QStringList());
        if (peer)
            QCOMPARE(peer->messages().size(), 0);
    }

    // A server that takes the whole message and never answers it: once the transfer's time is
    // spent the item is an error, but its row does not call the mail not sent, since the server
    // may deliver it (a user would send it again); it says so, and nothing of a stop.
    void unconfirmedDelivery() {
        PeerOptions o;
        o.stall = "reply";
        // A stall of "reply" takes the whole message and never answers it.
        o.lifetimeSeconds = 600; // the server ends no stalled transfer within the hang catcher
        SmtpPeer peer(o, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(peer.port());
        conversion::Snapshot run = mailRun(false, "a@klant.example");
        const QString cert = m_cert;
        run.prepareMailForTesting = [cert](Emails& m) {
            m.setCaBundleForTesting(cert);
            // Both times are set to 5 s, which is the "5 s" the row reports.
            m.setTimeoutsForTesting(5s, 5s);
        };
        const conversion::Result r = conversion::deliver("a.pdf", 4, kXml.toUtf8(), "INV-4",
                                                         "%PDF-1.4 x", false, false, run);
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        const QString row =
            QString(
                "E-mail not confirmed / file 4 / a.pdf: the whole message had gone out, but the "
                "SMTP server had not confirmed it (smtp://127.0.0.1:%1): no answer within the "
                "transfer's 5 s; it may have been delivered")
                .arg(peer.port());
        QCOMPARE(r.reason, row);
        QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + row});
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
        // The server must have received the end-of-data mark. That is what makes "it may have been
        // delivered" true.
        QVERIFY2(peer.waitFor("END", 120000), "the server did not get the end-of-data mark");
    }

    // A mail the stop's budget leaves no time to begin: one row that says so in one clear text,
    // naming the server, counted among the errors; nothing reaches the server.
    void mailNotBegunAtStop() {
        SmtpPeer peer(PeerOptions{}, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        useServer(peer.port());
        conversion::Result r;
        {
            std::stop_source stop;
            // The stop is requested before deliver starts, so the transfer is never begun.
            stop.request_stop();
            const stoprequest::BoundAtStop bounded(stop.get_token());
            const stoprequest::EndWaitsAtStop nothingLeft;
            r = conversion::deliver("a.pdf", 3, kXml.toUtf8(), "INV-3", "%PDF-1.4 x", false, false,
                                    mailRun(false, "a@klant.example"));
        }
        QCOMPARE(r.outcome, conversion::Outcome::Failed);
        const QString row = QString("E-mail not sent / file 3 / a.pdf: the SMTP transfer was not "
                                    "begun (smtp://127.0.0.1:%1): the program is ending")
                                .arg(peer.port());
        QCOMPARE(r.reason, row);
        QCOMPARE(logRows(), QStringList{"ERROR|HOUT01|" + row});
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 1);
        // Neither a login nor a message reaches the server.
        QCOMPARE(peer.logins(), QStringList());
        QCOMPARE(peer.messages(), QStringList());
    }
};

BRUNVELT_TEST_MAIN(TestConversion)
#include "test_conversion.moc"
