// Runs from the main window with the real conversion service on real PDFs: one file, a folder,
// e-mail mode against a local SMTP server, reading ahead, lost log rows, the busy guard and
// quitting during a run.

#include "app/batchmode.h"
#include "app/folderconversion.h"
#include "core/threadstart.h"
#include "languagecheck.h"
#include "runtest.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace batchfixture;
using namespace smtppeer;
using namespace std::chrono_literals;

namespace {

const QString kNoMask = "Selecteer eerst een Masker bestand";

// While it lives, this process makes no thread: each is refused as the system refuses one it has
// no room or task for (a service's memory or process limit). What else it allocates still fits.
class NoRoomForThreads {
public:
    NoRoomForThreads() { threadstart::refuseAfterForTesting(0); }
    ~NoRoomForThreads() { threadstart::refuseAfterForTesting(-1); }
    NoRoomForThreads(const NoRoomForThreads&) = delete;
    NoRoomForThreads& operator=(const NoRoomForThreads&) = delete;

    bool holds() const { return true; }
};

} // namespace

class TestRuns : public RunTest {
    Q_OBJECT

private Q_SLOTS:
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

    // Where the system makes no thread for a run, the window says why, gives the busy guard back
    // and writes no row; once there is room again, the same run goes.
    void workWithoutAThread_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("one file") << false;
        QTest::newRow("a folder") << true;
    }
    void workWithoutAThread() {
        QFETCH(bool, folder);
        const QString in = path("zonder thread");
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QFile::copy(kExamplePdf, in + "/a.pdf") || QFile::exists(in + "/a.pdf"));
        QTemporaryDir out;
        const auto start = [&] {
            if (folder) {
                m_dialogs->folders << in << out.path();
                m_window->PBmeerdere_Action();
            } else {
                m_dialogs->files << in + "/a.pdf";
                m_dialogs->folders << out.path();
                m_window->PBenkelbestand_Action();
            }
        };
        {
            const NoRoomForThreads noRoom;
            QVERIFY(noRoom.holds());
            start();
        }
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Het werk kon niet beginnen: het systeem maakte er geen thread voor "
                             "(Hulpbron tijdelijk niet beschikbaar). Sluit andere programma's of "
                             "vraag om ruimere limieten, en probeer het opnieuw."});
        QVERIFY(!busy::isBusy());
        QVERIFY(!m_window->TimerTR()->isActive());
        QVERIFY(!m_window->backgroundWorkActive());
        QCOMPARE(logRows(), QStringList());
        QCOMPARE(entries(out.path()), QStringList());

        m_dialogs->messages.clear();
        start();
        waitForRunEnd();
        QCOMPARE(m_dialogs->messages, QStringList());
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        QCOMPARE(logRows(), QStringList{finish("1 files / 0 errors")});
    }

    // A run that cannot go on (an allocation refused outside any one item, here between two) ends
    // with a row for what it did not convert, counted in its FINISH row and its message.
    void runThatCannotGoOn() {
        const QString in = path("afgebroken");
        QVERIFY(QDir().mkpath(in));
        for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"})
            QVERIFY(QFile::copy(kExamplePdf, in + "/" + name) || QFile::exists(in + "/" + name));
        QTemporaryDir out;
        folderconversion::setBetweenItemsForTesting([](qint64 done, std::stop_token) {
            if (done == 1)
                throw std::bad_alloc();
        });
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        folderconversion::setBetweenItemsForTesting({});
        QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|Run ended early / " + in +
                                             ": out of memory; 3 items not converted",
                                         finish("4 files / 3 errors")}));
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Er zijn 3 fouten geconstateerd. Raadpleeg logboek voor details!"});
        QCOMPARE(m_window->LBvoortgang()->text(), QString("1 / 4"));
        QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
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
        holdAfter(2, reached);
        m_dialogs->folders << in << out.path();
        m_window->PBmeerdere_Action();
        QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 240000);
        // The item under way is held until the run is told to stop: a quit that did not tell it
        // would never return.
        if (viaMenu)
            m_window->menuEntry("FileQuit")->trigger();
        else
            m_window->close();
        folderconversion::setBetweenItemsForTesting({});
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
            // The system's words in the window's language, as every other cause there.
            QCOMPARE(m_dialogs->messages,
                     QStringList{"De map van de pagina's kon niet op schijf worden vastgelegd: " +
                                 folder + ": Invoer-/uitvoerfout."});
            QCOMPARE(entries(out.path()).size(), 12);
        } else {
            QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|Cannot sync folder / " + why,
                                             finish("2 files / 1 errors")}));
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(entries(out.path()), QStringList{"2026-0042.xml"});
        }
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestRuns)
#include "test_runs.moc"
