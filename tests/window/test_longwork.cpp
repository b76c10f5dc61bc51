// Long work started from the main window: the cut of a multi-invoice PDF, the split command and a
// single-file run that mails through a slow server. The window must keep answering meanwhile (its
// event loop turns, a click is handled), show that it is busy, and keep the page files of a cut
// private to its process: two programs cutting at once each convert all their own pages, a
// cancelled choice leaves nothing, and a killed program's pages go at the next start. A split
// stopped by quitting leaves only whole page files.
//
// The same executable, started with --multi-invoice-run, is one such program: it runs one
// multi-invoice run in an offscreen window on the home it inherits and ends.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "app/pagecut.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/paths.h"
#include "core/startup.h"
#include "core/workfolder.h"
#include "fakedialogs.h"
#include "mail/Emails.h"
#include "mail/smtppeerfixture.h"
#include "multirun.h"
#include "pdfsplit/pagefiles.h"
#include "runwindow.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <sys/stat.h>

using namespace batchfixture;
using namespace smtppeer;
using namespace std::chrono_literals;

namespace {

const char kChildFlag[] = "--multi-invoice-run";

void startUp() {
    paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
}

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool qpdfChecks(const QString& pdf) {
    return pdffixture::runTool("qpdf", {"--check", pdf});
}

// The page files of the first count pages, Pagina0001.pdf .. , sorted as a folder lists them.
QStringList firstPageFiles(int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << pagefiles::pageFileName(i);
    names.sort();
    return names;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Watches the window while its long work goes on: counts the turns of its event loop (the ticks
// of a timer), looks at the cursor and the counter on each, and on the first clicks button,
// keeping the messages that brought.
class WorkWatcher {
public:
    WorkWatcher(Hoofdscherm& window, FakeDialogs& dialogs, QPushButton* button, int intervalMs) {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [&window, &dialogs, button, this] {
            if (!window.backgroundWorkActive())
                return;
            ++ticks;
            busyCursor = busyCursor && window.cursor().shape() == Qt::BusyCursor;
            if (counts.value(counts.size() - 1) != window.LBvoortgang()->text())
                counts << window.LBvoortgang()->text();
            if (ticks == 1) {
                QTest::mouseClick(button, Qt::LeftButton);
                messagesAfterClick = dialogs.messages;
            }
        });
        m_timer.start(intervalMs);
    }
    void stop() { m_timer.stop(); }

    int ticks = 0;
    bool busyCursor = true;
    QStringList messagesAfterClick;
    QStringList counts; // what the counter showed, each change once

private:
    QTimer m_timer;
};

// The child: one multi-invoice run of pdf into output with mask, in an offscreen window on the
// home of the environment. Exit code 0 once the run has ended.
int runOneMultiInvoiceRun(int argc, char** argv) {
    QApplication app(argc, argv);
    int failure = 0;
    const std::unique_ptr<Hoofdscherm> window = multiInvoiceWindow(app.arguments(), &failure);
    if (!window)
        return failure;
    window->PBmeerdere_Action();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window->backgroundWorkActive() && !window->TimerTR()->isActive() &&
            !window->folderRunActive())
            app.quit();
    });
    poll.start(20);
    app.exec();
    return 0;
}

} // namespace

class TestLongWork : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_certDir;
    QString m_cert, m_key;
    QString m_secondMask;
    FakeDialogs* m_dialogs = nullptr;
    std::unique_ptr<Hoofdscherm> m_window;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The dialogs' answers for a split of all pages of one PDF of many pages (written once)
    // into output.
    static constexpr int kManyPages = 20000;
    bool answerSplitOfAll(const QString& output) {
        const QString pdf = path("splitsen.pdf");
        if (!QFileInfo::exists(pdf) && !pdffixture::write(pdf, pdffixture::sheets(kManyPages)))
            return false;
        m_dialogs->files << pdf;
        m_dialogs->pages << "ALL";
        m_dialogs->folders << output;
        return true;
    }

    void waitForRunEnd() {
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_window->backgroundWorkActive() && !m_window->TimerTR()->isActive(), 240000);
        QVERIFY(!m_window->folderRunActive());
        QVERIFY(!busy::isBusy());
    }

    QProcess* startChild(const QString& pdf, const QString& output, const QString& mask) {
        auto* child = new QProcess(this);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->start(QCoreApplication::applicationFilePath(), {kChildFlag, pdf, output, mask});
        return child;
    }

private Q_SLOTS:
    void initTestCase() {
        startUp();
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        m_secondMask = maskexchange::importMask(kExampleMask).newId;
        QVERIFY(!m_secondMask.isEmpty() && m_secondMask != "HOUT01");
        QVERIFY(makeCertificate(m_certDir.path(), &m_cert, &m_key));
    }

    void init() {
        clearLog();
        m_window = openRunWindow(&m_dialogs, m_cert, 120s);
        QVERIFY(!Declaraties::sGetCom.isEmpty());
    }

    void cleanup() {
        // A test that failed half-way leaves its programs running: their rows are not the next
        // test's.
        for (QProcess* child : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
            child->kill();
            child->waitForFinished(30000);
            child->deleteLater();
        }
        m_window.reset();
        QVERIFY(!busy::isBusy());
    }

    // While a PDF of many pages is cut, the window's timers fire, a click is answered (here by
    // the refusal of a second run), the busy cursor shows, and the counter shows the pages cut of
    // the page count until the run's own count takes over. The pages go into the process's own
    // folder, readable by this user alone.
    void cutLeavesWindowAnswering() {
        const int pageCount = 20000;
        QVERIFY(pdffixture::write(path("veel.pdf"), pdffixture::sheets(pageCount)));
        QTemporaryDir out;
        m_window->LBvoortgang()->setText("7 / 7");
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path("veel.pdf");
        m_dialogs->folders << out.path();

        WorkWatcher watcher(*m_window, *m_dialogs, m_window->PBenkelbestand(), 5);
        m_window->PBmeerdere_Action();
        QVERIFY(m_window->backgroundWorkActive()); // the handler returned while the cut goes on
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->backgroundWorkActive(), 240000);
        watcher.stop();
        QVERIFY2(watcher.ticks >= 2, qPrintable(QString::number(watcher.ticks)));
        QVERIFY(watcher.busyCursor);
        QCOMPARE(watcher.messagesAfterClick.size(), 1);
        QVERIFY(watcher.messagesAfterClick.first().contains("een mapconversie"));
        QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
        // Until the PDF has been read its page count is not known: the counter keeps what it
        // showed; then it counts the pages cut, and ends with all of them.
        const QStringList counted = watcher.counts.filter(QRegularExpression("^\\d+ / 20000$"));
        QVERIFY2(counted.size() >= 2, qPrintable(watcher.counts.join(", ")));
        QCOMPARE(watcher.counts.mid(watcher.counts.size() - counted.size()), counted);
        for (const QString& before : watcher.counts.mid(0, watcher.counts.size() - counted.size()))
            QCOMPARE(before, QString("7 / 7"));
        for (qsizetype i = 1; i < counted.size(); ++i)
            QVERIFY2(counted[i - 1].section(' ', 0, 0).toInt() <
                         counted[i].section(' ', 0, 0).toInt(),
                     qPrintable(counted.join(", ")));

        // The folder run converts the pages now; they are this process's alone.
        QVERIFY(m_window->folderRunActive());
        QCOMPARE(Declaraties::iTRtotal, pageCount);
        const QString pages = pagecut::pagesFolder();
        QVERIFY(pages.startsWith(workfolder::path() + "/"));
        QCOMPARE(modeOf(workfolder::path()), mode_t(0700));
        QCOMPARE(modeOf(pages), mode_t(0700));
        QCOMPARE(modeOf(pages + "/Pagina20000.pdf"), mode_t(0600));
        QCOMPARE(pageFilesBelow(Declaraties::fappDATA).size(), pageCount);
        QVERIFY(pageFilesBelow(Declaraties::fappDATA).first().startsWith(pages + "/"));

        // Stopped, the run leaves the pages it did not get to for a remover of their own: they
        // are out of the work folder at once and gone soon after.
        m_window->stopWorkers();
        QVERIFY(!QFileInfo::exists(pages));
        QTRY_COMPARE_WITH_TIMEOUT(pageFilesBelow(Declaraties::fappDATA), QStringList(), 60000);
    }

    // While a PDF of many pages is read and split, the window's timers fire, a second conversion
    // is refused with the name of the split, and the busy cursor shows; the page dialog follows
    // the reading. Every page is written, each holding its own page.
    void splitLeavesWindowAnswering() {
        QTemporaryDir out;
        QVERIFY(answerSplitOfAll(out.path()));

        WorkWatcher watcher(*m_window, *m_dialogs, m_window->PBenkelbestand(), 5);
        m_window->menuEntry("MENUsplitPDF")->trigger();
        QVERIFY(m_window->backgroundWorkActive()); // the handler returned while the PDF is read
        QCOMPARE(m_dialogs->pageCounts, QList<qint64>());
        QTRY_COMPARE_WITH_TIMEOUT(m_dialogs->pageCounts, QList<qint64>{kManyPages}, 240000);
        QVERIFY(m_window->backgroundWorkActive()); // the pages are written now
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->backgroundWorkActive(), 480000);
        watcher.stop();
        QVERIFY(!busy::isBusy());
        QVERIFY2(watcher.ticks >= 2, qPrintable(QString::number(watcher.ticks)));
        QVERIFY(watcher.busyCursor);
        QCOMPARE(watcher.messagesAfterClick.size(), 1);
        QVERIFY(watcher.messagesAfterClick.first().contains("het splitsen van een PDF"));
        QCOMPARE(m_dialogs->messages, watcher.messagesAfterClick); // nothing failed
        QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(m_dialogs->asked,
                 (QStringList{"openFile:Selecteer een PDF file|PDF bestand (*.pdf)", "askPage",
                              "chooseFolder:Selecteer outputmap|Selecteer outputmap"}));
        QCOMPARE(Declaraties::fNaarmap, out.path());

        const QStringList written = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), kManyPages);
        QCOMPARE(written, firstPageFiles(kManyPages));
        for (const int page : {1, 2, 9999, 10000, 12345, kManyPages}) {
            const QString file = out.filePath(pagefiles::pageFileName(page));
            QVERIFY2(qpdfChecks(file), qPrintable(file));
            QCOMPARE(pdfText(file), "Blad " + QString::number(page));
        }
    }

    // Quitting while a split writes its pages stops it after the page under way: the pages
    // written so far are whole, nothing else is left in the folder, and nothing more is said.
    void quitDuringSplit_data() {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("close box") << false;
        QTest::newRow("Einde") << true;
    }
    void quitDuringSplit() {
        QFETCH(bool, viaMenu);
        QTemporaryDir out;
        QVERIFY(answerSplitOfAll(out.path()));
        m_window->menuEntry("MENUsplitPDF")->trigger();
        const auto writtenSoFar = [&] { return QDir(out.path()).entryList(QDir::Files).size(); };
        QTRY_VERIFY_WITH_TIMEOUT(writtenSoFar() >= 20 || !m_window->backgroundWorkActive(), 240000);
        QVERIFY(m_window->backgroundWorkActive());
        if (viaMenu)
            m_window->menuEntry("FileQuit")->trigger();
        else
            m_window->close();
        QVERIFY(!m_window->backgroundWorkActive());
        QVERIFY(!busy::isBusy());

        const QStringList left =
            QDir(out.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY2(left.size() >= 20 && left.size() < kManyPages,
                 qPrintable(QString::number(left.size())));
        QCOMPARE(left, firstPageFiles(int(left.size())));
        const QString last = out.filePath(pagefiles::pageFileName(left.size()));
        QVERIFY(qpdfChecks(last));
        QCOMPARE(pdfText(last), "Blad " + QString::number(left.size()));
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    // A server that keeps the message's data waiting: the handler returns at once, the window
    // answers while the transfer goes on, and the run ends with its mail delivered and its row.
    void slowMailLeavesWindowAnswering() {
        PeerOptions options;
        options.holdData = true;
        SmtpPeer peer(options, m_cert, m_key);
        QVERIFY(peer.port() > 0);
        Declaraties::MAILsmtp = QString("127.0.0.1:%1").arg(peer.port());
        Declaraties::MAILgebruiker = serverUser;
        Declaraties::MAILww = serverPassword;
        m_window->MaskSelected("HOUT01", false);
        m_window->CheckBox1()->setChecked(true);
        m_window->LBvoortgang()->setText("7 / 7");
        m_dialogs->files << kExamplePdf;

        WorkWatcher watcher(*m_window, *m_dialogs, m_window->PBmeerdere(), 20);
        m_window->PBenkelbestand_Action();
        // The work still going on shows the action did not wait for the server.
        QVERIFY(m_window->backgroundWorkActive());
        QCOMPARE(m_window->LBvoortgang()->text(), QString("7 / 7"));
        QVERIFY2(QTest::qWaitFor([&] { return peer.holding(); }, 120000),
                 "the message's data did not reach the server");
        // Far more than a handful of turns while the server has not answered.
        const int before = watcher.ticks;
        QVERIFY(QTest::qWaitFor([&] { return watcher.ticks >= before + 10; }, 120000));
        QVERIFY(peer.holding());
        QVERIFY(peer.release());
        waitForRunEnd();
        watcher.stop();
        QVERIFY(watcher.busyCursor);
        QCOMPARE(watcher.messagesAfterClick.size(), 1);
        QVERIFY(watcher.messagesAfterClick.first().contains("een conversie"));
        QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);

        QCOMPARE(peer.messages().size(), 1);
        QCOMPARE(m_window->LBvoortgang()->text(), QString("1 / 1"));
        QCOMPARE(logRows(), QStringList{"FINISH|HOUT01|1 files / 0 errors / from: "
                                        "inkoop@ons.example to: administratie@example.com / "
                                        "HOUT01 - Houtwerk Jansen B.V."});
        QCOMPARE(m_dialogs->messages, watcher.messagesAfterClick); // nothing more at the end
    }

    // The output folder is asked before anything is cut: cancelled, no page file exists anywhere.
    void cancelledOutputLeavesNoPages() {
        QVERIFY(pdffixture::write(path("drie.pdf"), pdffixture::sheets(3)));
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path("drie.pdf");
        m_window->PBmeerdere_Action();
        QCOMPARE(m_dialogs->asked.size(), 2);
        QVERIFY(!m_window->backgroundWorkActive());
        QVERIFY(!busy::isBusy());
        QCOMPARE(pageFilesBelow(Declaraties::fappDATA), QStringList());
        QVERIFY(!QFileInfo::exists(Declaraties::fappDATA + "/singlepdf"));
        QCOMPARE(logRows(), QStringList());
    }

    // Two programs on the same data folder cut and convert at once; each converts every page of
    // its own PDF, and none of them leaves a page file behind.
    void twoProgramsAtOnce() {
        const int first = 120, second = 40;
        QVERIFY(pdffixture::write(path("eerste.pdf"), pdffixture::sheets(first)));
        QVERIFY(pdffixture::write(path("tweede.pdf"), pdffixture::sheets(second)));
        QTemporaryDir out1, out2;
        QProcess* a = startChild(path("eerste.pdf"), out1.path(), "HOUT01");
        // The second starts once the first converts its pages: its cut falls in that run.
        QTRY_VERIFY_WITH_TIMEOUT(logRowCount() >= 3 || a->state() == QProcess::NotRunning, 120000);
        QVERIFY(a->state() != QProcess::NotRunning);
        QProcess* b = startChild(path("tweede.pdf"), out2.path(), m_secondMask);
        QVERIFY(a->waitForFinished(300000) && b->waitForFinished(300000));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);

        const QStringList rows = logRows();
        const auto pagesOf = [&](const QString& mask) {
            QStringList files;
            const QRegularExpression error("^ERROR\\|" + mask +
                                           "\\|No invoicenumber / file \\d+ / (Pagina\\d+\\.pdf)$");
            for (const QString& row : rows)
                if (const QRegularExpressionMatch m = error.match(row); m.hasMatch())
                    files << m.captured(1);
            files.sort();
            return files;
        };
        const auto expected = [](int count) {
            QStringList files;
            for (int i = 1; i <= count; ++i)
                files << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
            return files;
        };
        QCOMPARE(pagesOf("HOUT01"), expected(first));
        QCOMPARE(pagesOf(m_secondMask), expected(second));
        QCOMPARE(rows.filter("FINISH|HOUT01|").size(), 1);
        QVERIFY2(rows.filter("FINISH|HOUT01|")
                     .first()
                     .startsWith(QString("FINISH|HOUT01|%1 files / %1 errors / ").arg(first)),
                 qPrintable(rows.filter("FINISH|HOUT01|").first()));
        QVERIFY(
            rows.filter("FINISH|" + m_secondMask + "|")
                .first()
                .startsWith(
                    QString("FINISH|%1|%2 files / %2 errors / ").arg(m_secondMask).arg(second)));
        QCOMPARE(rows.size(), first + second + 2);
        QCOMPARE(pageFilesBelow(Declaraties::fappDATA), QStringList());
    }

    // A program killed while it converts its pages leaves them in its work folder; the next
    // start removes that folder.
    void killedProgramsPagesGoAtNextStart() {
        QVERIFY(pdffixture::write(path("lang.pdf"), pdffixture::sheets(400)));
        QTemporaryDir out;
        const QStringList before = QDir(Declaraties::fappDATA).entryList({"work-*"}, QDir::Dirs);
        QProcess* child = startChild(path("lang.pdf"), out.path(), "HOUT01");
        QTRY_VERIFY_WITH_TIMEOUT(logRowCount() >= 2 || child->state() == QProcess::NotRunning,
                                 120000);
        QVERIFY(child->state() != QProcess::NotRunning);
        child->kill();
        QVERIFY(child->waitForFinished(30000));
        const QStringList left = pageFilesBelow(Declaraties::fappDATA);
        QVERIFY(!left.isEmpty());
        QVERIFY(left.first().contains("/work-"));

        // A grandchild the killed program was just starting (a pdftotext of the read-ahead) holds
        // the work folder's lock until it has become pdftotext, so a start in that moment leaves
        // the folder to the next one.
        QVERIFY(startup::run().ok);
        QTRY_VERIFY_WITH_TIMEOUT(
            startup::run().ok && pageFilesBelow(Declaraties::fappDATA).isEmpty(), 120000);
        QCOMPARE(QDir(Declaraties::fappDATA).entryList({"work-*"}, QDir::Dirs), before);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runOneMultiInvoiceRun(argc, argv);
    testsupport::PrivateHome home;
    QApplication app(argc, argv);
    TestLongWork tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_longwork.moc"
