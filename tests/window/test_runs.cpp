// Runs from the main window with the real conversion service on real PDFs: one file, a folder,
// a multi-invoice PDF, e-mail mode against a local SMTP server, the busy guard, quitting during
// a run, the page dialog and the split command. Dialogs are answered through FakeDialogs.

#include "app/Hoofdscherm.h"
#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "app/folderrun.h"
#include "app/maskexchange.h"
#include "app/pagecut.h"
#include "app/readahead.h"
#include "batch/batchfixture.h"
#include "batch/variedfolder.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/workfolder.h"
#include "fakedialogs.h"
#include "languagecheck.h"
#include "mail/Emails.h"
#include "mail/smtppeerfixture.h"
#include "pdfsplit/WindowPDFsplit.h"
#include "pdfsplit/pagefiles.h"
#include "runwindow.h"
#include "smalltmpfs.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace batchfixture;
using namespace smtppeer;
using namespace std::chrono_literals;

namespace {

const QString kNoMask = "Selecteer eerst een Masker bestand";
const QString kOneError = "Er zijn 1 fouten geconstateerd. Raadpleeg logboek voor details!";

// Holds a folder run between two items until the window asks it to stop.
void holdUntilStopped(std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, 240s, [] { return false; });
}

QString pageText(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestRuns : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir; // inputs and outputs of the tests
    QTemporaryDir m_certDir;
    QString m_cert, m_key;
    FakeDialogs* m_dialogs = nullptr;
    std::unique_ptr<Hoofdscherm> m_window;

    QTemporaryDir m_varied; // the varied invoices, made when a test first needs them
    std::optional<bool> m_variedMade;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    bool variedSource() {
        if (!m_variedMade)
            m_variedMade = variedfolder::make(m_varied.filePath("bron"));
        return *m_variedMade;
    }
    // Work folders of imports read ahead that are still there.
    static QStringList aheadFolders() {
        return QDir(workfolder::path()).entryList({"ahead-*"}, QDir::AllEntries | QDir::Hidden);
    }
    QString workFolder() const { return pagecut::pagesFolder(); }
    QString finish(const QString& counts, bool mail = false) const {
        const QString via =
            mail ? " / from: " + Declaraties::MAILinkoop + " to: administratie@example.com / "
                 : " / from: file to: file / ";
        return "FINISH|HOUT01|" + counts + via + "HOUT01 - Houtwerk Jansen B.V.";
    }
    void waitForRunEnd() {
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_window->backgroundWorkActive() && !m_window->TimerTR()->isActive(), 240000);
        QVERIFY(!m_window->folderRunActive());
        QVERIFY(!busy::isBusy());
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        QVERIFY(makeCertificate(m_certDir.path(), &m_cert, &m_key));
        QVERIFY(pdffixture::write(path("leeg.pdf"), pdffixture::sheets(1)));
        QVERIFY(pdffixture::write(path("twaalf.pdf"), pdffixture::sheets(12)));
        // Three invoices in one PDF: the example, a page without a number, the example again.
        QVERIFY(pdffixture::runTool("qpdf", {"--empty", "--pages", kExamplePdf, path("leeg.pdf"),
                                             kExamplePdf, "--", path("drie.pdf")}));
        QVERIFY(pdffixture::runTool("qpdf", {"--encrypt", "", "eigenaar", "256", "--", kExamplePdf,
                                             path("versleuteld.pdf")}));
    }

    void init() {
        clearLog();
        m_window = openRunWindow(&m_dialogs, m_cert, 15s);
        QVERIFY(!Declaraties::sGetCom.isEmpty());
    }

    void cleanup() {
        m_window.reset();
        QVERIFY(!busy::isBusy());
    }

    void singleFileToFolder() {
        QTemporaryDir out;
        m_dialogs->files << kExamplePdf;
        m_dialogs->folders << out.path();
        QTest::mouseClick(m_window->PBenkelbestand(), Qt::LeftButton);
        waitForRunEnd();
        QCOMPARE(m_dialogs->asked,
                 QStringList({"openFile:Selecteer een PDF of Word file|PDF en WORD bestanden "
                              "(*.pdf *.doc *.docx *.odt)",
                              "chooseFolder:Selecteer outputmap|Selecteer outputmap"}));
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        QCOMPARE(readFile(out.filePath("2026-0042.xml")), readFile(kExampleXml));
        QCOMPARE(logRows(), QStringList{finish("1 files / 0 errors")});
        QCOMPARE(m_dialogs->messages, QStringList());
        QCOMPARE(m_window->LBvoortgang()->text(), QString("1 / 1"));
        QCOMPARE(Declaraties::fNaarmap, out.path());
    }

    void singleFileWithoutInvoiceNumber() {
        QTemporaryDir out;
        m_dialogs->files << path("leeg.pdf");
        m_dialogs->folders << out.path();
        m_window->PBenkelbestand_Action();
        waitForRunEnd();
        QCOMPARE(entries(out.path()), QStringList());
        QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|No invoicenumber / file 1 / leeg.pdf",
                                         finish("1 files / 1 errors")}));
        QCOMPARE(m_dialogs->messages, QStringList{kOneError});
    }

    // The selected mask's addresses, also after a language switch.
    void singleFileByEmail() {
        SmtpPeer peer(PeerOptions{}, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        Declaraties::MAILsmtp = QString("127.0.0.1:%1").arg(peer.port());
        Declaraties::MAILgebruiker = serverUser;
        Declaraties::MAILww = serverPassword;
        m_window->MaskSelected("HOUT01", false); // the sender follows MAILinkoop
        m_window->BBtaal_Action();               // English: the labels' captions change
        QCOMPARE(m_window->LBemailad()->text(), QString("Email bookkeeping"));
        QCOMPARE(m_window->LBemailout()->text(), QString("inkoop@ons.example"));
        m_window->CheckBox1()->setChecked(true);
        m_dialogs->files << kExamplePdf;
        m_window->PBenkelbestand_Action();
        waitForRunEnd();
        QCOMPARE(m_dialogs->asked.size(), 1); // no output folder in e-mail mode
        QCOMPARE(logRows(), QStringList{finish("1 files / 0 errors", true)});
        QCOMPARE(m_dialogs->messages, QStringList());
        const QStringList sent = peer.messages();
        QCOMPARE(sent.size(), 1);
        const QJsonObject envelope = peer.envelope(sent[0]);
        QCOMPARE(envelope["mail_from"].toString(), QString("inkoop@ons.example"));
        QCOMPARE(envelope["rcpt_tos"].toArray(), QJsonArray{"administratie@example.com"});
        m_window->BBtaal_Action();
        m_window->BBtaal_Action(); // back to Dutch for the tests that follow
    }

    void noMaskSelected() {
        Declaraties::sGetCom.clear();
        m_window->PBenkelbestand_Action();
        m_window->PBmeerdere_Action();
        QCOMPARE(m_dialogs->messages, QStringList({kNoMask, kNoMask}));
        QCOMPARE(m_dialogs->asked, QStringList());
        QCOMPARE(logRows(), QStringList());
    }

    // Cancelling any dialog starts nothing and logs nothing.
    void cancelled_data() {
        QTest::addColumn<bool>("folderRun");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("folders"); // folders answered before the cancel
        QTest::newRow("single: file") << false << false << QStringList{} << 0;
        QTest::newRow("single: output folder") << false << false << QStringList{kExamplePdf} << 0;
        QTest::newRow("folder: input folder") << true << false << QStringList{} << 0;
        QTest::newRow("folder: output folder") << true << false << QStringList{} << 1;
        QTest::newRow("multi: PDF") << true << true << QStringList{} << 0;
        QTest::newRow("multi: output folder") << true << true << QStringList{kExamplePdf} << 0;
    }
    void cancelled() {
        QFETCH(bool, folderRun);
        QFETCH(bool, multi);
        QFETCH(QStringList, files);
        QFETCH(int, folders);
        m_dialogs->files << files;
        for (int i = 0; i < folders; ++i)
            m_dialogs->folders << m_dir.path();
        m_window->CBmultipdf()->setChecked(multi);
        if (folderRun)
            m_window->PBmeerdere_Action();
        else
            m_window->PBenkelbestand_Action();
        QCOMPARE(logRows(), QStringList());
        QCOMPARE(m_dialogs->messages, QStringList());
        QVERIFY(!m_window->TimerTR()->isActive());
        QVERIFY(!m_window->folderRunActive());
        QVERIFY(!busy::isBusy());
        QCOMPARE(Declaraties::iCOUNTfouten.load(), 0);
    }

    void folderRun() {
        const QString in = path("map");
        QTemporaryDir out;
        QVERIFY(QDir().mkpath(in));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
            QVERIFY(QFile::copy(kExamplePdf, in + "/" + name));
        // The example invoice numbered 2026-0043 as a Word file, made by LibreOffice
        // (tests/fixtures/office/make_office.sh); the run converts it only where LibreOffice is.
        const bool docx =
            !QStandardPaths::findExecutable("soffice").isEmpty() &&
            QFile::copy(BRUNVELT_SOURCE_DIR "/tests/fixtures/office/factuur-2026-0043.docx",
                        in + "/d factuur.docx");
        const int items = docx ? 4 : 3;

        m_dialogs->folders << in << out.path();
        QTest::mouseClick(m_window->PBmeerdere(), Qt::LeftButton);
        QCOMPARE(m_dialogs->asked,
                 QStringList({"chooseFolder:Selecteer een folder|Select",
                              "chooseFolder:Selecteer outputmap|Selecteer outputmap"}));
        QVERIFY(m_window->TimerTR()->isActive());
        QCOMPARE(Declaraties::iTRtotal, items);
        // The window stays responsive: its timer ticks while the worker converts.
        waitForRunEnd();
        const QString total = QString::number(items);
        QCOMPARE(m_window->LBvoortgang()->text(), total + " / " + total);
        QCOMPARE(logRows(), QStringList{finish(total + " files / 0 errors")});
        QCOMPARE(m_dialogs->messages, QStringList());
        QCOMPARE(entries(out.path()), docx ? QStringList({"2026-0042.xml", "2026-0043.xml"})
                                           : QStringList({"2026-0042.xml"}));
        if (!docx)
            QSKIP("LibreOffice is not installed here; the PDFs were converted");
    }

    // Invoices moved out of the input folder while the run goes on: the window's run converts
    // every entry still there, as the batch mode does.
    void entriesRemovedDuringTheRun() {
        const QString in = path("archief");
        QVERIFY(QDir().mkpath(in));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
            QVERIFY(QFile::copy(kExamplePdf, in + "/" + name));
        QTemporaryDir out;
        QList<qint64> done;
        folderconversion::setBetweenItemsForTesting([&](qint64 item, std::stop_token) {
            done << item;
            if (item == 2 || item == 4)
                removeEntriesBefore(in, item == 2 ? "c" : "e");
        });
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        folderconversion::setBetweenItemsForTesting({});
        QCOMPARE(done, (QList<qint64>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(Declaraties::iTRcount.load(), qint64(6));
        QCOMPARE(entries(in), (QStringList{"e.pdf", "f.pdf"}));
        QCOMPARE(logRows(), QStringList{finish("6 files / 0 errors")});
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    // A folder of odd entries: the window's run gives each the batch mode's row, numbered the
    // same, and counts them in its total.
    void oddEntriesAsInBatchMode() {
        const QString in = path("vreemd");
        QVERIFY(QDir().mkpath(in + "/e map"));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a goed.pdf"));
        QCOMPARE(::mkfifo(QFile::encodeName(in + "/b pijp.pdf").constData(), 0600), 0);
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(in + "/c contact.pdf");
            QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
            std::memcpy(address.sun_path, name.constData(), name.size());
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        QVERIFY(QFile::link(in + "/weg.pdf", in + "/d los.pdf"));
        QVERIFY(QFile::link("/dev/zero", in + "/f nul.pdf"));
        const QByteArray latin1 = QFile::encodeName(in) + "/g caf\xe9.pdf";
        {
            const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        const QStringList expected = {
            "ERROR|HOUT01|Not a regular file / file 2 / b pijp.pdf: a FIFO",
            "ERROR|HOUT01|Not a regular file / file 3 / c contact.pdf: a socket",
            "ERROR|HOUT01|Not a regular file / file 4 / d los.pdf: a link to nothing",
            "ERROR|HOUT01|No text from PDF / file 5 / e map: the PDF cannot be read: a folder",
            "ERROR|HOUT01|Not a regular file / file 6 / f nul.pdf: a character device",
            "ERROR|HOUT01|Invalid file name / file 7 / g caf" + QString(QChar(0xFFFD)) +
                ".pdf: the name is not valid UTF-8"};

        QTemporaryDir batchOut;
        const batchmode::Outcome batch = runFolderHere(in, batchOut.path());
        QCOMPARE(batch.items, qint64(7));
        QCOMPARE(batch.converted, qint64(1));
        const QStringList batchRows = logRows();
        QCOMPARE(batchRows, expected);

        clearLog();
        m_window->MaskSelected("HOUT01", false);
        QTemporaryDir out;
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        QCOMPARE(Declaraties::iTRtotal, batch.items);
        waitForRunEnd();
        ::unlink(latin1.constData()); // a name the temporary folder's cleanup cannot spell
        QCOMPARE(logRows(), QStringList(batchRows) << finish("7 files / 6 errors"));
        QCOMPARE(m_window->LBvoortgang()->text(), QString("7 / 7"));
        QCOMPARE(entries(out.path()), entries(batchOut.path()));
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Er zijn 6 fouten geconstateerd. Raadpleeg logboek voor details!"});
    }

    // Another program holds the database's write lock all through the run: the rows cannot be
    // written, and the window says how many and why with the error count, in one message in the
    // interface language, once the run is over.
    void lostRowsAreReported_data() {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        const QString nl = "Er is 1 fout geconstateerd. 2 regels van deze run konden niet in het "
                           "logboek worden geschreven: de database is bezet.\nHet logboek toont "
                           "alleen de regels die wel geschreven zijn.";
        QTest::newRow("folder run") << "folder"
                                    << "NL" << nl;
        QTest::newRow("single file") << "single"
                                     << "NL" << nl;
        QTest::newRow("multi-invoice PDF that cannot be split") << "multi"
                                                                << "NL" << nl;
        QTest::newRow("folder run, English")
            << "folder"
            << "EN"
            << "1 error was found. 2 rows of this run could not be written to the log: database "
               "is locked.\nThe log shows only the rows that were written.";
        QTest::newRow("single file, Danish")
            << "single"
            << "DK"
            << "Der blev fundet 1 fejl. 2 rækker fra denne kørsel kunne ikke skrives i logbogen: "
               "databasen er låst.\nLogbogen viser kun de rækker, der blev skrevet.";
        QTest::newRow("multi-invoice PDF, Danish")
            << "multi"
            << "DK"
            << "Der blev fundet 1 fejl. 2 rækker fra denne kørsel kunne ikke skrives i logbogen: "
               "databasen er låst.\nLogbogen viser kun de rækker, der blev skrevet.";
    }
    void lostRowsAreReported() {
        QFETCH(QString, run);
        QFETCH(QString, language);
        QFETCH(QString, message);
        const QString in = path(QString("een fout ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(in));
        QFile::copy(path("leeg.pdf"), in + "/leeg.pdf");
        QTemporaryDir out;
        while (Declaraties::sTaal != language)
            m_window->BBtaal_Action();
        db::Connection other = db::Connection::open(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                                    db::OpenMode::ReadWrite);
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        if (run == "folder") {
            m_dialogs->folders << in << out.path();
            m_window->PBmeerdere_Action();
        } else if (run == "single") {
            m_dialogs->files << in + "/leeg.pdf";
            m_dialogs->folders << out.path();
            m_window->PBenkelbestand_Action();
        } else {
            m_window->CBmultipdf()->setChecked(true);
            m_dialogs->files << path("versleuteld.pdf");
            m_dialogs->folders << out.path();
            m_window->PBmeerdere_Action();
        }
        waitForRunEnd();
        QVERIFY(other.rollback());
        other.close();
        while (Declaraties::sTaal != "NL")
            m_window->BBtaal_Action();
        QCOMPARE(logRows(), QStringList());
        QCOMPARE(m_dialogs->messages, QStringList{message});
        QVERIFY(languagecheck::foreignWords(message, language).isEmpty());
    }

    // The window's folder run reads ahead as the batch mode does: the varied folder gives the
    // same rows and byte-identical outputs with four workers as when each item is read at its
    // turn.
    void readAheadGivesTheSameResults() {
        if (!variedSource())
            QSKIP("qpdf is not at hand to make the invoices");
        QMap<QString, QByteArray> first;
        for (const int workers : {0, 4}) {
            const QString in = path(QString("gevarieerd %1").arg(workers));
            QVERIFY(variedfolder::copy(m_varied.filePath("bron"), in));
            QTemporaryDir out;
            clearLog();
            folderconversion::setReadAheadWorkersForTesting(workers);
            m_dialogs->folders << in << out.path();
            m_window->PBmeerdere_Action();
            QCOMPARE(Declaraties::iTRtotal, qint64(15));
            waitForRunEnd();
            folderconversion::setReadAheadWorkersForTesting(-1);
            QCOMPARE(logRows(), QStringList(variedfolder::rows()) << finish("15 files / 6 errors"));
            const QMap<QString, QByteArray> made = variedfolder::contents(out.path());
            QCOMPARE(made.keys(), (QStringList{"2026-0042.xml", "2026-0101.xml", "2026-0102.xml",
                                               "2026-0103.xml"}));
            QVERIFY(made["2026-0101.xml"].contains("Slagerij Van Dam"));
            if (first.isEmpty())
                first = made;
            else
                QVERIFY(made == first);
            QCOMPARE(aheadFolders(), QStringList());
        }
        QCOMPARE(m_dialogs->messages,
                 (QStringList{"Er zijn 6 fouten geconstateerd. Raadpleeg logboek voor details!",
                              "Er zijn 6 fouten geconstateerd. Raadpleeg logboek voor details!"}));
    }

    // Quitting while the text of later items has been read ahead: those items leave no row (not
    // even the copy-protected one's) and no output, and their work files are gone.
    void quitAfterReadingAhead() {
        if (!variedSource())
            QSKIP("qpdf is not at hand to make the invoices");
        const QString in = path("gevarieerd gestopt");
        QVERIFY(variedfolder::copy(m_varied.filePath("bron"), in));
        QTemporaryDir out;
        ReadAheadWatch watch;
        std::atomic<bool> reached{false};
        bool allRead = false;
        folderconversion::setReadAheadWorkersForTesting(4);
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token stop) {
            if (done != 2)
                return;
            allRead = watch.waitFor({"d beveiligd.pdf", "f 0101 tweede.pdf", "h 0103.pdf"}, 240s);
            reached = true;
            holdUntilStopped(stop);
        });
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 240000);
        m_window->close();
        folderconversion::setBetweenItemsForTesting({});
        folderconversion::setReadAheadWorkersForTesting(-1);
        QVERIFY(allRead);
        QVERIFY(!m_window->folderRunActive());
        QCOMPARE(logRows(), QStringList{finish("2 of 15 files / 0 errors / stopped")});
        QCOMPARE(entries(out.path()), (QStringList{"2026-0101.xml", "2026-0102.xml"}));
        QVERIFY(!readFile(out.filePath("2026-0101.xml")).contains("Slagerij"));
        QCOMPARE(aheadFolders(), QStringList());
    }

    void emptyFolder() {
        QTemporaryDir in, out;
        m_window->LBvoortgang()->setText("7 / 7");
        m_dialogs->folders << in.path() << out.path();
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        QCOMPARE(m_window->LBvoortgang()->text(), QString("0 / 0"));
        QCOMPARE(logRows(), QStringList{finish("0 files / 0 errors")});
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    void multiInvoicePdf() {
        QTemporaryDir out;
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path("drie.pdf");
        m_dialogs->folders << out.path();
        m_window->PBmeerdere_Action();
        QCOMPARE(m_dialogs->asked,
                 QStringList({"openFile:Select a Text file|PDF bestand (*.pdf)",
                              "chooseFolder:Selecteer outputmap|Selecteer outputmap"}));
        waitForRunEnd();
        QCOMPARE(Declaraties::iTRtotal, 3);
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], QString("ERROR|HOUT01|No invoicenumber / file 2 / Pagina0002.pdf"));
        QCOMPARE(rows[1], finish("3 files / 1 errors"));
        QCOMPARE(m_dialogs->messages, QStringList{kOneError});
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        QVERIFY(!QFileInfo::exists(workFolder()));
    }

    // A PDF the splitter refuses is one error with the reader's reason, not "0 files / 0 errors".
    void multiInvoicePdfThatCannotBeSplit_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("encrypted") << "versleuteld.pdf";
        QTest::newRow("no PDF") << "geen.pdf";
    }
    void multiInvoicePdfThatCannotBeSplit() {
        QFETCH(QString, file);
        if (file == "geen.pdf")
            QVERIFY(writeFile(path(file), "dit is geen PDF\n"));
        QTemporaryDir out;
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path(file);
        m_dialogs->folders << out.path();
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        QCOMPARE(m_dialogs->asked.size(), 2);
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), 2);
        QVERIFY2(rows[0].startsWith("ERROR|HOUT01|Cannot split PDF / " + file + ": ") &&
                     rows[0].size() >
                         QString("ERROR|HOUT01|Cannot split PDF / : ").size() + file.size() + 3,
                 qPrintable(rows[0]));
        QCOMPARE(rows[1], finish("0 files / 1 errors"));
        QCOMPARE(m_dialogs->messages, QStringList{kOneError});
        QCOMPARE(m_window->LBvoortgang()->text(), QString("0 / 0"));
        QCOMPARE(entries(out.path()), QStringList());
        QVERIFY(!QFileInfo::exists(workFolder()));
    }

    // A page that cannot be written is an invoice the run will not convert: it is counted and
    // logged, so the FINISH row does not read as a clean run, and told in one message however
    // many pages failed. A folder that takes no page (a full disk) ends the cut at the first.
    void multiInvoicePageThatCannotBeWritten_data() {
        QTest::addColumn<int>("code");             // the write's error number
        QTest::addColumn<QString>("from");         // the first page that fails ("": all)
        QTest::addColumn<QStringList>("pageRows"); // the cut's ERROR rows' ends, in order
        QTest::addColumn<QString>("counts");       // the FINISH row's
        QTest::addColumn<QString>("message");      // %F: the page folder
        const QStringList fullRows{
            "Cannot write page / page 1 / drie.pdf: Pagina0001.pdf: No space left on device",
            "Cannot write page / pages 2-3 / drie.pdf: not tried, the folder of the pages takes "
            "none: No space left on device"};
        QTest::newRow("full disk NL")
            << ENOSPC << QString() << fullRows << "0 files / 3 errors"
            << "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Geen ruimte meer op "
               "het apparaat. Het splitsen is gestopt bij Pagina0001.pdf; opgeslagen: 0 van de 3 "
               "pagina's.";
        QTest::newRow("full disk EN")
            << ENOSPC << QString() << fullRows << "0 files / 3 errors"
            << "Saving failed: the folder %F cannot take the pages: No space left on device. The "
               "split stopped at Pagina0001.pdf; saved: 0 of 3 pages.";
        QTest::newRow("full disk DK")
            << ENOSPC << QString() << fullRows << "0 files / 3 errors"
            << "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Ingen plads tilbage på "
               "enheden. Opdelingen stoppede ved Pagina0001.pdf; gemt: 0 af 3 sider.";
        // The page written before the disk filled up is converted.
        const QStringList laterRows{
            "Cannot write page / page 2 / drie.pdf: Pagina0002.pdf: No space left on device",
            "Cannot write page / page 3 / drie.pdf: not tried, the folder of the pages takes "
            "none: No space left on device"};
        QTest::newRow("full after a page NL")
            << ENOSPC << "Pagina0002.pdf" << laterRows << "1 files / 2 errors"
            << "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Geen ruimte meer op "
               "het apparaat. Het splitsen is gestopt bij Pagina0002.pdf; opgeslagen: 1 van de 3 "
               "pagina's.";
        QTest::newRow("full after a page EN")
            << ENOSPC << "Pagina0002.pdf" << laterRows << "1 files / 2 errors"
            << "Saving failed: the folder %F cannot take the pages: No space left on device. The "
               "split stopped at Pagina0002.pdf; saved: 1 of 3 pages.";
        QTest::newRow("full after a page DK")
            << ENOSPC << "Pagina0002.pdf" << laterRows << "1 files / 2 errors"
            << "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Ingen plads tilbage på "
               "enheden. Opdelingen stoppede ved Pagina0002.pdf; gemt: 1 af 3 sider.";
        QStringList eachRows;
        for (int page = 1; page <= 3; ++page)
            eachRows << QString("Cannot write page / page %1 / drie.pdf: Pagina000%1.pdf: "
                                "Input/output error")
                            .arg(page);
        QTest::newRow("each page fails NL")
            << EIO << QString() << eachRows << "0 files / 3 errors"
            << "Opslaan niet gelukt: 3 van de 3 pagina's:\nPagina0001.pdf: Invoer-/uitvoerfout\n"
               "Pagina0002.pdf: Invoer-/uitvoerfout\nPagina0003.pdf: Invoer-/uitvoerfout";
        QTest::newRow("each page fails EN")
            << EIO << QString() << eachRows << "0 files / 3 errors"
            << "Saving failed: 3 of 3 pages:\nPagina0001.pdf: Input/output error\n"
               "Pagina0002.pdf: Input/output error\nPagina0003.pdf: Input/output error";
        QTest::newRow("each page fails DK")
            << EIO << QString() << eachRows << "0 files / 3 errors"
            << "Gemning mislykkedes: 3 af 3 sider:\nPagina0001.pdf: Inddata-/uddatafejl\n"
               "Pagina0002.pdf: Inddata-/uddatafejl\nPagina0003.pdf: Inddata-/uddatafejl";
    }
    void multiInvoicePageThatCannotBeWritten() {
        QFETCH(int, code);
        QFETCH(QString, from);
        QFETCH(QStringList, pageRows);
        QFETCH(QString, counts);
        QFETCH(QString, message);
        const QString language = QString(QTest::currentDataTag()).right(2);
        // Writes into the page folder fail, with the error number asked for (by the recorder
        // loaded into this test).
        if (qEnvironmentVariableIsEmpty("LD_PRELOAD"))
            QSKIP("needs the recorder loaded with LD_PRELOAD");
        qputenv("BRUNVELT_WRITE_FAIL", QFile::encodeName(workFolder()));
        qputenv("BRUNVELT_WRITE_FAIL_CODE", QByteArray::number(code));
        if (!from.isEmpty())
            qputenv("BRUNVELT_WRITE_FAIL_FROM", QFile::encodeName(from));
        QTemporaryDir out;
        while (Declaraties::sTaal != language)
            m_window->BBtaal_Action();
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path("drie.pdf");
        m_dialogs->folders << out.path();
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        qunsetenv("BRUNVELT_WRITE_FAIL");
        qunsetenv("BRUNVELT_WRITE_FAIL_CODE");
        qunsetenv("BRUNVELT_WRITE_FAIL_FROM");
        while (Declaraties::sTaal != "NL")
            m_window->BBtaal_Action();
        QStringList expected;
        for (const QString& row : std::as_const(pageRows))
            expected << "ERROR|HOUT01|" + row;
        expected << finish(counts);
        QCOMPARE(logRows(), expected);
        // One box for the pages, however many failed; then the run's end.
        const qint64 errors = 3 - (from.isEmpty() ? 0 : 1);
        QCOMPARE(m_dialogs->messages,
                 (QStringList{QString(message).replace("%F", workFolder()),
                              QString("Er zijn %1 fouten geconstateerd. Raadpleeg logboek voor "
                                      "details!")
                                  .arg(errors)}));
        QVERIFY(languagecheck::foreignWords(m_dialogs->messages.first(), language).isEmpty());
        QCOMPARE(entries(out.path()),
                 from.isEmpty() ? QStringList() : QStringList{"2026-0042.xml"});
        QVERIFY(!QFileInfo::exists(workFolder()));
    }

    void outputInsideWorkFolderRefused() {
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << kExamplePdf;
        m_dialogs->folders << workfolder::path();
        m_window->PBmeerdere_Action();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages.first().contains("werkmap"));
        QVERIFY(!m_window->folderRunActive());
        QCOMPARE(logRows(), QStringList());
    }

    // While one operation runs, every other is refused with its name, before any dialog.
    void busyRefusal_data() {
        QTest::addColumn<int>("command");
        QTest::newRow("single file") << 0;
        QTest::newRow("folder run") << 1;
        QTest::newRow("split") << 2;
    }
    void busyRefusal() {
        QFETCH(int, command);
        std::optional<busy::BusyToken> other = busy::tryAcquire("een voorbeeldweergave");
        QVERIFY(other);
        if (command == 0)
            m_window->PBenkelbestand_Action();
        else if (command == 1)
            m_window->PBmeerdere_Action();
        else
            m_window->_MENUsplitPDF_Action();
        QCOMPARE(m_dialogs->asked, QStringList());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages.first().contains("een voorbeeldweergave"));
        QCOMPARE(logRows(), QStringList());
    }

    void secondStartDuringRunRefused() {
        const QString in = path("veel");
        QVERIFY(QDir().mkpath(in));
        for (int i = 0; i < 6; ++i)
            QVERIFY(QFile::copy(kExamplePdf, in + QString("/f%1.pdf").arg(i)));
        QTemporaryDir out;
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        QVERIFY(m_window->folderRunActive());
        m_window->PBmeerdere_Action();
        m_window->PBenkelbestand_Action();
        QCOMPARE(m_dialogs->messages.size(), 2);
        QVERIFY(m_dialogs->messages.first().contains("een mapconversie"));
        // Choosing another mask meanwhile changes neither the run nor its FINISH row.
        m_window->MaskSelected("GONE01", false);
        waitForRunEnd();
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        QCOMPARE(logRows(), QStringList{finish("6 files / 0 errors")});
    }

    // Stopped through the close box or "Einde" after two of forty items: the worker ends after
    // the item under way and leaves one row that says so, with what was done.
    void quitDuringRun_data() {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("close box") << false;
        QTest::newRow("Einde") << true;
    }
    void quitDuringRun() {
        QFETCH(bool, viaMenu);
        const QString in = path(QString("lang ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(in));
        for (int i = 0; i < 40; ++i)
            QVERIFY(QFile::copy(kExamplePdf, in + QString("/f%1.pdf").arg(i, 2, 10, QChar('0'))));
        QVERIFY(QFile::copy(path("leeg.pdf"), in + "/a leeg.pdf"));
        QTemporaryDir out;
        std::atomic<bool> reached{false};
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token stop) {
            if (done != 2)
                return;
            reached = true;
            holdUntilStopped(stop);
        });
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 240000);
        QElapsedTimer clock;
        clock.start();
        if (viaMenu)
            m_window->menuEntry("FileQuit")->trigger();
        else
            m_window->close();
        folderconversion::setBetweenItemsForTesting({});
        QVERIFY(clock.elapsed() < 60000);
        QVERIFY(!m_window->folderRunActive());
        QVERIFY(Declaraties::bTRklaar.load());
        QCOMPARE(Declaraties::iTRcount.load(), qint64(2));
        QVERIFY(!busy::isBusy());
        QCOMPARE(logRows(), (QStringList{"ERROR|HOUT01|No invoicenumber / file 1 / a leeg.pdf",
                                         finish("2 of 41 files / 1 errors / stopped")}));
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        // Nothing is said at quitting when every row was written.
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    void pageFileNames_data() {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << qint64(1) << "Pagina0001.pdf";
        QTest::newRow("12") << qint64(12) << "Pagina0012.pdf";
        QTest::newRow("9999") << qint64(9999) << "Pagina9999.pdf";
        QTest::newRow("10000") << qint64(10000) << "Pagina10000.pdf";
    }
    void pageFileNames() {
        QFETCH(qint64, page);
        QFETCH(QString, name);
        QCOMPARE(pagefiles::pageFileName(page), name);
    }

    void pageAnswers_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<QString>("answer");
        QTest::newRow("above the count") << false << "99" << qint64(12) << "12";
        QTest::newRow("the count") << false << "12" << qint64(12) << "12";
        QTest::newRow("a page") << false << "5" << qint64(12) << "5";
        QTest::newRow("leading zeros") << false << "007" << qint64(12) << "007";
        QTest::newRow("empty") << false << "" << qint64(12) << "";
        QTest::newRow("zero") << false << "0" << qint64(12) << "0";
        QTest::newRow("all") << true << "3" << qint64(12) << "ALL";
        QTest::newRow("one page") << false << "5" << qint64(1) << "1";
        QTest::newRow("huge") << false << "99999999999999999999999" << qint64(12) << "12";
    }
    void pageAnswers() {
        QFETCH(bool, all);
        QFETCH(QString, field);
        QFETCH(qint64, pages);
        QFETCH(QString, answer);
        QCOMPARE(WindowPDFsplit::answerFor(all, field, pages), answer);
    }

    void pageDialog() {
        // The protocol: the count comes in through sHuidig, which the dialog empties.
        Declaraties::sHuidig = "12";
        {
            WindowPDFsplit dialog;
            QCOMPARE(dialog.iMaxpag, 12);
            QCOMPARE(Declaraties::sHuidig, QString());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QLineEdit* field = dialog.TFpagnr();
            field->setFocus();
            QTest::keyClicks(field, "1a2 .-");
            QCOMPARE(field->text(), QString("12"));
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Escape);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QTest::keyClick(&dialog, Qt::Key_Enter);
            QVERIFY(dialog.isVisible());
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->text(), QString("1"));
            // Pasted text keeps its digits only.
            QApplication::clipboard()->setText("3x4");
            field->paste();
            QCOMPARE(field->text(), QString("134"));
            QTest::mouseClick(dialog.PBok(), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(Declaraties::sHuidig, QString("12")); // 134 capped
        }
        Declaraties::sHuidig = "12";
        {
            WindowPDFsplit dialog;
            dialog.show();
            QTest::mouseClick(dialog.PBannuleer(), Qt::LeftButton);
            QCOMPARE(Declaraties::sHuidig, QString("**ANUL**"));
        }
        Declaraties::sHuidig = "12";
        {
            WindowPDFsplit dialog;
            dialog.show();
            dialog.close(); // the close box
            QCOMPARE(Declaraties::sHuidig, QString());
            QVERIFY(dialog.TFpagnr()->text().isEmpty() && !dialog.CBsplitall()->isChecked());
        }
    }

    void splitCommand_data() {
        QTest::addColumn<QString>("answer"); // what the page dialog answers
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("folderAsked");
        QStringList all;
        for (int i = 1; i <= 12; ++i)
            all << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
        QTest::newRow("ALL") << "ALL" << all << true;
        QTest::newRow("3") << "3" << QStringList{"Pagina0003.pdf"} << true;
        QTest::newRow("40") << WindowPDFsplit::answerFor(false, "40", 12)
                            << QStringList{"Pagina0012.pdf"} << true;
        QTest::newRow("0") << "0" << QStringList{} << false;
        QTest::newRow("close box") << "" << QStringList{} << false;
        QTest::newRow("Annuleer") << "**ANUL**" << QStringList{} << false;
    }
    void splitCommand() {
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        QFETCH(bool, folderAsked);
        QTemporaryDir out;
        m_dialogs->files << path("twaalf.pdf");
        m_dialogs->pages << answer;
        m_dialogs->folders << out.path();
        m_window->menuEntry("MENUsplitPDF")->trigger();
        waitForRunEnd();
        QCOMPARE(m_dialogs->pageCounts, QList<qint64>{12});
        QCOMPARE(m_dialogs->asked.contains("chooseFolder:Selecteer outputmap|Selecteer outputmap"),
                 folderAsked);
        QCOMPARE(entries(out.path()), files);
        for (const QString& f : files)
            QCOMPARE(pageText(out.filePath(f)), "Blad " + QString::number(f.mid(6, 4).toInt()));
        QCOMPARE(m_dialogs->messages, QStringList());
        QCOMPARE(logRows(), QStringList());
        if (folderAsked)
            QCOMPARE(Declaraties::fNaarmap, out.path());
    }

    // Pages that cannot be written are told in one message once the split has ended: how many,
    // the first names and why, in the window's language; what stands in their way is left as it
    // was. A folder that takes no page at all (read-only, full, gone) ends the split at the first
    // page it refuses. In the messages "%F" stands for the folder, "%P" for the page the split
    // stopped at and "%N" for the pages saved.
    void splitPagesThatCannotBeWritten_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("answer"); // of the page dialog
        QTest::addColumn<QString>("message");
        const auto rows = [](const char* situation, const QString& answer, const QString& nl,
                             const QString& en, const QString& dk) {
            QTest::addRow("%s, NL", situation) << situation << answer << nl;
            QTest::addRow("%s, EN", situation) << situation << answer << en;
            QTest::addRow("%s, DK", situation) << situation << answer << dk;
        };
        rows("a folder at one page's name", "ALL",
             "Opslaan niet gelukt: 1 van de 12 pagina's:\nPagina0002.pdf: Is een map",
             "Saving failed: 1 of 12 pages:\nPagina0002.pdf: Is a directory",
             "Gemning mislykkedes: 1 af 12 sider:\nPagina0002.pdf: Er en mappe");
        rows("one page asked, a folder at its name", "2",
             "Opslaan niet gelukt: Pagina0002.pdf: Is een map",
             "Saving failed: Pagina0002.pdf: Is a directory",
             "Gemning mislykkedes: Pagina0002.pdf: Er en mappe");
        rows("folders and links at seven names", "ALL",
             "Opslaan niet gelukt: 7 van de 12 pagina's:\nPagina0002.pdf: Is een map\n"
             "Pagina0003.pdf is een koppeling\nPagina0005.pdf: Is een map\n"
             "Pagina0007.pdf: Is een map\nPagina0008.pdf: Is een map\n… en nog 2.",
             "Saving failed: 7 of 12 pages:\nPagina0002.pdf: Is a directory\n"
             "Pagina0003.pdf is a link\nPagina0005.pdf: Is a directory\n"
             "Pagina0007.pdf: Is a directory\nPagina0008.pdf: Is a directory\n… and 2 more.",
             "Gemning mislykkedes: 7 af 12 sider:\nPagina0002.pdf: Er en mappe\n"
             "Pagina0003.pdf er et link\nPagina0005.pdf: Er en mappe\n"
             "Pagina0007.pdf: Er en mappe\nPagina0008.pdf: Er en mappe\n… og 2 mere.");
        rows("read-only folder", "ALL",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Alleen-lezen "
             "bestandssysteem. Het splitsen is gestopt bij %P; opgeslagen: %N van de 12 pagina's.",
             "Saving failed: the folder %F cannot take the pages: Read-only file system. The "
             "split stopped at %P; saved: %N of 12 pages.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Skrivebeskyttet "
             "filsystem. Opdelingen stoppede ved %P; gemt: %N af 12 sider.");
        rows("disk full after three pages", "ALL",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Geen ruimte meer op "
             "het apparaat. Het splitsen is gestopt bij %P; opgeslagen: %N van de 12 pagina's.",
             "Saving failed: the folder %F cannot take the pages: No space left on device. The "
             "split stopped at %P; saved: %N of 12 pages.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Ingen plads tilbage på "
             "enheden. Opdelingen stoppede ved %P; gemt: %N af 12 sider.");
        rows("folder gone", "ALL",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Bestand of map "
             "bestaat niet. Het splitsen is gestopt bij %P; opgeslagen: %N van de 12 pagina's.",
             "Saving failed: the folder %F cannot take the pages: No such file or directory. The "
             "split stopped at %P; saved: %N of 12 pages.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Filen eller mappen findes "
             "ikke. Opdelingen stoppede ved %P; gemt: %N af 12 sider.");
        rows("read-only folder, one page asked", "5",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Alleen-lezen "
             "bestandssysteem.",
             "Saving failed: the folder %F cannot take the pages: Read-only file system.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Skrivebeskyttet "
             "filsystem.");
    }
    void splitPagesThatCannotBeWritten() {
        QFETCH(QString, situation);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        const QString language = QString(QTest::currentDataTag()).right(2);
        QTemporaryDir dir;
        QString out = dir.filePath("uit");
        QVERIFY(QDir().mkpath(out));
        QStringList expected; // the names in the folder afterwards
        for (int i = 1; i <= 12; ++i)
            expected << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
        if (answer != "ALL")
            expected = QStringList{pagefiles::pageFileName(answer.toInt())};
        qint64 saved = 0;
        int stoppedAt = 1;
        std::unique_ptr<testsupport::SmallTmpfs> disk;
        const QString own = path("eigen.txt"); // what a link in the folder points to
        QVERIFY(writeFile(own, "van de gebruiker\n"));
        QStringList folders, links; // page names taken by a folder or a link
        if (situation.contains("folder at")) {
            folders << "Pagina0002.pdf";
        } else if (situation.startsWith("folders and links")) {
            folders << "Pagina0002.pdf"
                    << "Pagina0005.pdf"
                    << "Pagina0007.pdf"
                    << "Pagina0008.pdf"
                    << "Pagina0011.pdf";
            links << "Pagina0003.pdf"
                  << "Pagina0010.pdf";
        } else if (situation.startsWith("read-only")) {
            // Root writes into a folder without write permission: a read-only file system
            // refuses root too.
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 256);
            if (!disk->mounted() || !disk->makeReadOnly())
                QSKIP("no file system can be mounted here");
            expected.clear();
        } else if (situation.startsWith("disk full")) {
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 256);
            if (disk->mounted()) {
                // Room for three pages of a memory page each, and no more.
                QVERIFY(writeFile(out + "/ruimte", QByteArray(3 * ::sysconf(_SC_PAGESIZE), 'r')));
                QVERIFY(testsupport::SmallTmpfs::fill(out + "/vol"));
                QVERIFY(QFile::remove(out + "/ruimte"));
                saved = 3;
                stoppedAt = 4;
                expected = expected.mid(0, 3) << "vol";
            } else {
                qInfo("no file system can be mounted here: the writes fail as on a full disk");
                qputenv("BRUNVELT_WRITE_FAIL",
                        QFile::encodeName(QFileInfo(out).canonicalFilePath()));
                expected.clear();
            }
        } else if (situation == "folder gone") {
            QVERIFY(QDir(out).removeRecursively());
            expected.clear();
        }
        for (const QString& name : std::as_const(folders)) {
            QVERIFY(QDir(out).mkdir(name));
            QVERIFY(writeFile(out + "/" + name + "/eigen.txt", "van de gebruiker\n"));
        }
        for (const QString& name : std::as_const(links))
            QVERIFY(QFile::link(own, out + "/" + name));

        while (Declaraties::sTaal != language)
            m_window->BBtaal_Action();
        m_dialogs->files << path("twaalf.pdf");
        m_dialogs->pages << answer;
        m_dialogs->folders << out;
        m_window->_MENUsplitPDF_Action();
        waitForRunEnd();
        qunsetenv("BRUNVELT_WRITE_FAIL");
        while (Declaraties::sTaal != "NL")
            m_window->BBtaal_Action();

        // One message box, however many pages failed.
        QCOMPARE(m_dialogs->messages,
                 QStringList{QString(message)
                                 .replace("%F", out)
                                 .replace("%P", pagefiles::pageFileName(stoppedAt))
                                 .replace("%N", QString::number(saved))});
        if (!QFileInfo(out).isDir())
            return;
        QCOMPARE(entries(out), expected);
        for (const QString& name : std::as_const(expected))
            if (name.startsWith("Pagina") && !folders.contains(name) && !links.contains(name))
                QCOMPARE(pageText(out + "/" + name),
                         "Blad " + QString::number(name.mid(6, 4).toInt()));
        for (const QString& name : std::as_const(folders))
            QCOMPARE(entries(out + "/" + name), QStringList{"eigen.txt"});
        for (const QString& name : std::as_const(links))
            QCOMPARE(QFileInfo(out + "/" + name).symLinkTarget(), own);
        QCOMPARE(readFile(own), QByteArray("van de gebruiker\n"));
    }

    // A disk that fails to keep the outputs' folder: the names of what was written could be lost
    // in a power cut, so the run does not end as if all went well.
    void folderThatCannotBeSynced_data() {
        QTest::addColumn<bool>("split");
        QTest::newRow("folder run") << false;
        QTest::newRow("Split PDF") << true;
    }
    void folderThatCannotBeSynced() {
        QFETCH(bool, split);
        if (!qgetenv("LD_PRELOAD").contains("syncrecorder"))
            QSKIP("needs the sync recorder loaded with LD_PRELOAD, as ctest runs this test");
        QTemporaryDir out;
        const QString folder = QFileInfo(out.path()).canonicalFilePath();
        qputenv("BRUNVELT_SYNC_FAIL", QFile::encodeName(folder));
        if (split) {
            m_dialogs->files << path("twaalf.pdf");
            m_dialogs->pages << "ALL";
            m_dialogs->folders << out.path();
            m_window->_MENUsplitPDF_Action();
        } else {
            const QString in = path("schijf");
            QVERIFY(QDir().mkpath(in));
            for (const char* name : {"a.pdf", "b.pdf"})
                QVERIFY(QFile::copy(kExamplePdf, in + "/" + name));
            m_dialogs->folders << in << out.path();
            m_window->PBmeerdere_Action();
        }
        waitForRunEnd();
        qunsetenv("BRUNVELT_SYNC_FAIL");
        const QString why = folder + ": Input/output error";
        if (split) {
            QCOMPARE(m_dialogs->messages,
                     QStringList{"De map van de pagina's kon niet op schijf worden vastgelegd: " +
                                 why + "."});
            QCOMPARE(entries(out.path()).size(), 12);
        } else {
            QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|Cannot sync folder / " + why,
                                             finish("2 files / 1 errors")}));
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        }
    }

    void splitCommandTellsWhy() {
        m_dialogs->files << path("versleuteld.pdf");
        m_window->_MENUsplitPDF_Action();
        waitForRunEnd();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages.first().startsWith("Deze PDF kan niet gesplitst worden: "));
        QCOMPARE(m_dialogs->asked.size(), 1);
        QVERIFY(!busy::isBusy());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestRuns)
#include "test_runs.moc"
