// Closing the real window while a multi-invoice PDF of many pages is cut or converted, under a
// virtual X server: the close box (as a window manager sends it) or "Einde" ends the program
// within moments of the item under way, however many pages the PDF has; the run still leaves the
// row that says it was stopped, and its page files go soon after without the program waiting.
//
// The same executable, started with --window-run, is the program: a shown main window on the home
// it inherits that cuts and converts one multi-invoice PDF, tells on stdout what its counter
// shows, and quits through "Einde" when a line arrives on its stdin.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/startup.h"
#include "multirun.h"
#include "testshard.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace batchfixture;

namespace {

const char kChildFlag[] = "--window-run";

QStringList workFolders() {
    return QDir(Declaraties::fappDATA).entryList({"work-*"}, QDir::Dirs | QDir::Hidden);
}

// The child: a shown main window that cuts pdf and converts its pages into output with mask.
// Every 20 ms it writes "<phase> <counter>" to stdout, phase "cut" while the PDF is cut and
// "run" while its pages are converted; a line on stdin makes it quit through "Einde".
int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    int failure = 0;
    const std::unique_ptr<Hoofdscherm> shown = multiInvoiceWindow(app.arguments(), &failure);
    if (!shown)
        return failure;
    Hoofdscherm& window = *shown;
    window.show();
    std::printf("title %s\n", qPrintable(window.windowTitle()));
    std::fflush(stdout);
    window.PBmeerdere_Action();

    QTimer tell;
    QObject::connect(&tell, &QTimer::timeout, &app, [&] {
        const char* phase = window.backgroundWorkActive() ? "cut"
                            : window.folderRunActive()    ? "run"
                                                          : "idle";
        std::printf("%s %s\n", phase, qPrintable(window.LBvoortgang()->text()));
        std::fflush(stdout);
    });
    tell.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            tell.stop();
            window.menuEntry("FileQuit")->trigger();
        }
    });
    return app.exec();
}

} // namespace

class TestClose : public QObject {
    Q_OBJECT

    static constexpr int kPages = 100000;
    // Removing the page files of a PDF this large takes seconds, which the program does not wait
    // for: it ends in a fraction of a second (bench/close_time.sh measures it). The limit only
    // catches a program that does not end at all, even on a machine busy with other work.
    static constexpr qint64 kCloseMs = 60000;

    QTemporaryDir m_dir;
    QString m_pdf;
    QString m_python;

    // What the child's counter showed last, and in which phase.
    struct State {
        QString phase;
        qint64 count = -1;
        qint64 total = -1;
    };
    static State latest(QProcess& child, State last, QStringList* cutCounts) {
        while (child.canReadLine()) {
            const QStringList words = QString::fromUtf8(child.readLine()).trimmed().split(' ');
            if (words.size() != 4 || words[2] != "/")
                continue;
            last = {words[0], words[1].toLongLong(), words[3].toLongLong()};
            if (last.phase == "cut" && cutCounts)
                *cutCounts << words[1] + " / " + words[3];
        }
        return last;
    }

private Q_SLOTS:
    void initTestCase() {
        m_python = QStandardPaths::findExecutable("python3");
        QVERIFY(!m_python.isEmpty());
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        QCOMPARE(maskexchange::importMask(kExampleMask).newId, QString("HOUT01"));
        m_pdf = m_dir.filePath("veel.pdf");
        QVERIFY(pdffixture::write(m_pdf, pdffixture::sheets(kPages)));
    }

    // The time from the close to the end of the program, far into the cut and early in the run
    // (when every page file is still there). While the PDF is cut the counter shows the pages
    // cut of the page count.
    void closeDuringLongWork_data() {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("viaMenu");
        // Each case takes minutes on a busy machine: CTest runs them side by side.
        testshard::Rows share;
        if (share.take())
            QTest::newRow("cut, close box") << "cut" << false;
        if (share.take())
            QTest::newRow("run, close box") << "run" << false;
        if (share.take())
            QTest::newRow("run, Einde") << "run" << true;
    }
    void closeDuringLongWork() {
        TESTSHARD_SKIP_WITHOUT_ROWS();
        QFETCH(QString, phase);
        QFETCH(bool, viaMenu);
        clearLog();
        const QStringList before = workFolders();
        QTemporaryDir out;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildFlag, m_pdf, out.path(), "HOUT01"});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(60000));
        const QString title = QString::fromUtf8(child.readLine()).trimmed().mid(6);
        QVERIFY(title.startsWith("Brunvelt"));

        // The close box's message is ready to go before the moment comes.
        QProcess closeBox;
        if (!viaMenu) {
            closeBox.start(m_python, {QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/window/xclose.py"),
                                      title, "30", "--on-line"});
            QVERIFY(closeBox.waitForReadyRead(60000));
            QCOMPARE(closeBox.readLine().trimmed(), QByteArray("found"));
        }

        State state;
        QStringList cutCounts;
        const auto reached = [&] {
            if (phase == "cut")
                return state.phase == "cut" && state.count >= kPages * 9 / 10;
            // Until the run's first count the counter shows where the cut ended.
            return state.phase == "run" && state.count >= 3 && state.count < kPages;
        };
        // A cut of this size takes seconds alone and minutes on a busy machine; the limit only
        // catches a child that stopped counting.
        QElapsedTimer wait;
        wait.start();
        while (!reached() && child.state() == QProcess::Running && wait.elapsed() < 480000) {
            child.waitForReadyRead(1000);
            state = latest(child, state, &cutCounts);
        }
        QVERIFY2(reached(), qPrintable(state.phase + " " + QString::number(state.count)));

        // The counter followed the cut: pages cut of the page count, never going back.
        const QStringList counted = cutCounts.filter(QRegularExpression("^\\d+ / 100000$"));
        QVERIFY2(counted.size() >= 2, qPrintable(cutCounts.join(", ")));
        QVERIFY(
            std::is_sorted(counted.begin(), counted.end(), [](const QString& a, const QString& b) {
                return a.section(' ', 0, 0).toLongLong() < b.section(' ', 0, 0).toLongLong();
            }));

        QElapsedTimer clock;
        if (viaMenu) {
            clock.start();
            child.write("quit\n");
        } else {
            clock.start();
            closeBox.write("\n");
            QVERIFY(closeBox.waitForFinished(60000));
            QCOMPARE(closeBox.exitCode(), 0);
        }
        QVERIFY(child.waitForFinished(2 * kCloseMs));
        const qint64 ms = clock.elapsed();
        qInfo("%lld ms from the close to the end of the program", ms);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(ms < kCloseMs, qPrintable(QString::number(ms)));

        // One row says the run was stopped, after the rows of the pages it converted.
        const QStringList rows = logRows();
        QVERIFY(!rows.isEmpty());
        const QRegularExpression stopped("^FINISH\\|HOUT01\\|(\\d+) of 100000 files / (\\d+) "
                                         "errors / stopped / from: file to: file / HOUT01 - ");
        const QRegularExpressionMatch m = stopped.match(rows.last());
        QVERIFY2(m.hasMatch(), qPrintable(rows.last()));
        QCOMPARE(rows.filter("FINISH|").size(), 1);
        const qint64 converted = m.captured(1).toLongLong();
        QCOMPARE(m.captured(2).toLongLong(), converted); // no page has an invoice number
        QCOMPARE(rows.size(), converted + 1);
        if (phase == "cut")
            QCOMPARE(converted, 0);
        else
            QVERIFY2(converted >= 3 && converted < kPages, qPrintable(rows.last()));

        // The pages go by themselves soon after, with the folders that held them.
        QTRY_COMPARE_WITH_TIMEOUT(pageFilesBelow(Declaraties::fappDATA), QStringList(), 120000);
        QTRY_COMPARE_WITH_TIMEOUT(workFolders(), before, 120000);
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kChildFlag) == 0)
        return runWindow(argc, argv);
    testsupport::PrivateHome home;
    QApplication app(argc, argv);
    TestClose tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_close.moc"
