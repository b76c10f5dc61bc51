// Where the main window's runs write: a folder run into its own input folder (or a link to it)
// converts every invoice once and takes none of its own outputs for an invoice, a later run there
// counts what it takes, and a single file whose output would take its own name is refused, the
// file kept. Real conversions, dialogs answered through FakeDialogs.

#include "batch/batchfixture.h"
#include "batch/variedfolder.h"
#include "core/Declaraties.h"
#include "runtest.h"
#include "smalltmpfs.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <atomic>
#include <memory>
#include <stop_token>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;
using variedfolder::kFiveOutputs;
using variedfolder::kSixInvoices;

class TestOutputs : public RunTest {
    Q_OBJECT

    // The six invoices in folder, their names starting with prefix instead of "1", and the five
    // outputs a batch run into the folder wrote there before; the log emptied after that run.
    static bool invoicesAndEarlierOutputs(const QString& folder, const QString& prefix) {
        if (!variedfolder::sixInvoices(folder))
            return false;
        for (const QString& name : kSixInvoices) {
            const QString renamed = prefix + name.mid(1);
            if (renamed != name && !QFile::rename(folder + "/" + name, folder + "/" + renamed))
                return false;
        }
        const bool made = runFolderHere(folder, folder).items == kSixInvoices.size() &&
                          entries(folder).size() == kSixInvoices.size() + kFiveOutputs.size();
        clearLog();
        return made;
    }

private Q_SLOTS:
    // "Meerdere bestanden" with the input folder chosen as output folder too, by its own name or
    // a link to it: six invoices, six files converted, no error.
    void folderRunIntoItsInputFolder_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the same folder") << false;
        QTest::newRow("a link to it") << true;
    }
    void folderRunIntoItsInputFolder() {
        QFETCH(bool, throughLink);
        const QString folder = path(throughLink ? "map via link" : "map");
        QVERIFY(variedfolder::sixInvoices(folder));
        QString output = folder;
        if (throughLink) {
            output = folder + " link";
            QCOMPARE(::symlink(QFile::encodeName(folder).constData(),
                               QFile::encodeName(output).constData()),
                     0);
        }

        m_dialogs->folders << folder << output;
        m_window->PBmeerdere_Action();
        QCOMPARE(Declaraties::iTRtotal, 6);
        waitForRunEnd();
        QCOMPARE(logRows(), QStringList{finish("6 files / 0 errors")});
        QCOMPARE(m_dialogs->messages, QStringList());
        QCOMPARE(Declaraties::iTRcount.load(), qint64(6));
        QCOMPARE(m_window->LBvoortgang()->text(), QString("6 / 6"));
        QCOMPARE(entries(folder), kSixInvoices + kFiveOutputs);
        QCOMPARE(readFile(folder + "/1a.pdf"), readFile(kExamplePdf));
        QCOMPARE(readFile(folder + "/2026-0042.xml"), readFile(kExampleXml));
    }

    // A later run into the folder it reads meets the XML files of the run before. Those it
    // meets before it has written its own under their names are items like any other file (no
    // invoices: each an error); those it has replaced by then are its own outputs and no items.
    // Its FINISH row and its counter count the items it took, not the entries the folder held
    // when it began; the batch mode takes the same items, with the same rows.
    void laterRunIntoItsInputFolder_data() {
        QTest::addColumn<QString>("prefix"); // of the invoices' names: "1" sorts before the XML
        QTest::addColumn<int>("items");
        QTest::newRow("earlier outputs after the invoices") << "1" << 6;
        QTest::newRow("earlier outputs before the invoices") << "3" << 11;
    }
    void laterRunIntoItsInputFolder() {
        QFETCH(QString, prefix);
        QFETCH(int, items);
        const int errors = items - int(kSixInvoices.size());
        const QString folder = path("later " + prefix);
        QVERIFY(invoicesAndEarlierOutputs(folder, prefix));

        m_dialogs->folders << folder << folder;
        m_window->PBmeerdere_Action();
        QCOMPARE(Declaraties::iTRtotal, 11); // the folder's entries when the run began
        waitForRunEnd();
        const QStringList rows = logRows();
        QCOMPARE(rows.size(), errors + 1);
        QCOMPARE(rows.last(), finish(QString("%1 files / %2 errors").arg(items).arg(errors)));
        QCOMPARE(rows.filter("|No text from PDF / file ").size(), errors);
        QCOMPARE(Declaraties::iTRcount.load(), qint64(items));
        QCOMPARE(m_window->LBvoortgang()->text(), QString("%1 / %1").arg(items));
        QCOMPARE(entries(folder).size(), 11);

        clearLog();
        const batchmode::Outcome again = runFolderHere(folder, folder);
        QCOMPARE(again.items, qint64(items));
        QCOMPARE(again.converted, qint64(kSixInvoices.size()));
        QCOMPARE(logRows(), rows.mid(0, errors));
        QCOMPARE(entries(folder).size(), 11);
    }

    // Stopped after two items, a later run into its input folder counts what it took of what it
    // took and had still to take as the folder stood then: the two, the four invoices after them
    // and the three outputs of the run before that it had not replaced yet (not the two it had
    // replaced). The window and the batch mode say the same.
    void laterRunStopped() {
        const QString inWindow = path("gestopt venster");
        const QString inBatch = path("gestopt batch");
        QVERIFY(invoicesAndEarlierOutputs(inWindow, "1"));
        QVERIFY(invoicesAndEarlierOutputs(inBatch, "1"));
        const QString row = finish("2 of 9 files / 0 errors / stopped");

        std::atomic<bool> reached{false};
        holdAfter(2, reached);
        m_dialogs->folders << inWindow << inWindow;
        m_window->PBmeerdere_Action();
        QTRY_VERIFY_WITH_TIMEOUT(reached.load(), 240000);
        m_window->close();
        folderconversion::setBetweenItemsForTesting({});
        QVERIFY(!m_window->folderRunActive());
        QCOMPARE(logRows(), QStringList{row});

        clearLog();
        std::stop_source stop;
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done == 2)
                stop.request_stop();
        });
        commandline::BatchRequest request;
        request.form = commandline::BatchForm::Folder;
        request.input = inBatch;
        request.maskId = "HOUT01";
        request.target = inBatch;
        const batchmode::Outcome o = batchmode::run(request, stop.get_token());
        folderconversion::setBetweenItemsForTesting({});
        QVERIFY(o.stopped);
        QCOMPARE(o.items, qint64(2));
        QCOMPARE(logRows(), QStringList{row});
    }

    // "Meerdere bestanden" into its input folder, which is put aside for another folder of its
    // name after the second item: every output goes beside the invoices, and the other folder
    // keeps exactly what it had, its own file of an output's name too.
    void folderRunIntoItsInputFolderReplaced() {
        const QString folder = path("vervangen");
        const QString away = path("vervangen elders");
        QVERIFY(variedfolder::sixInvoices(folder));
        std::atomic<bool> replaced{false};
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            replaced = done == 2 && QDir().rename(folder, away) && QDir().mkpath(folder) &&
                       writeFile(folder + "/2026-0101.xml", "van de andere map") &&
                       writeFile(folder + "/2026-0102.xml", "ook van de andere map");
        });
        const auto noHook = qScopeGuard([] { folderconversion::setBetweenItemsForTesting({}); });
        m_dialogs->folders << folder << folder;
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        QVERIFY(replaced.load() || QFileInfo(away).isDir());
        QCOMPARE(entries(folder), QStringList({"2026-0101.xml", "2026-0102.xml"}));
        QCOMPARE(readFile(folder + "/2026-0101.xml"), QByteArray("van de andere map"));
        QCOMPARE(readFile(folder + "/2026-0102.xml"), QByteArray("ook van de andere map"));
        QCOMPARE(entries(away), kSixInvoices + kFiveOutputs);
        QCOMPARE(logRows(), QStringList{finish("6 files / 0 errors")});
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    // The output folder removed (and perhaps made again under its name) or made read-only after
    // the second item: the run ends there with one row that names the folder, the cause and the
    // four items not converted; the FINISH row and the message at the end count them, and the
    // counter shows the two taken of the six. A folder made again under the name gets nothing.
    void folderRunIntoAFolderThatTakesNoMore_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("removed") << "removed";
        QTest::newRow("removed and made again") << "made again";
        QTest::newRow("made read-only") << "read-only";
    }
    void folderRunIntoAFolderThatTakesNoMore() {
        QFETCH(QString, change);
        const QString in = path("zes " + change);
        const QString out = path("uit " + change);
        QVERIFY(variedfolder::sixInvoices(in));
        QVERIFY(QDir().mkpath(out));
        QString cause = "the folder was removed";
        std::unique_ptr<testsupport::SmallTmpfs> disk;
        if (change == "read-only") {
            // Root writes into any folder: only a read-only file system stops it.
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 1024);
            if (!disk->mounted() && ::geteuid() == 0)
                QSKIP("root writes into any folder, and no file system can be mounted here");
            cause = disk->mounted() ? "Read-only file system" : "Permission denied";
            // A file system that holds files without a name open cannot be remounted read-only,
            // and the outputs written ahead are such files: none is written ahead here (no
            // document is made ahead), so that the remount below can be made.
            ReadAhead::setDocumentBytesForTesting(0);
        }
        const auto allDocuments =
            qScopeGuard([] { ReadAhead::setDocumentBytesForTesting(ReadAhead::kDocumentBytes); });
        std::atomic<bool> changed{false};
        folderconversion::setBetweenItemsForTesting([&](qint64 done, std::stop_token) {
            if (done != 2)
                return;
            if (change == "read-only")
                changed = disk->mounted() ? disk->makeReadOnly()
                                          : ::chmod(QFile::encodeName(out).constData(), 0500) == 0;
            else
                changed =
                    QDir(out).removeRecursively() && (change != "made again" || QDir().mkpath(out));
        });
        const auto noHook = qScopeGuard([] { folderconversion::setBetweenItemsForTesting({}); });
        m_dialogs->folders << in << out;
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        ::chmod(QFile::encodeName(out).constData(), 0700);
        QVERIFY(changed.load());
        QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|Cannot write folder / " + out + ": " +
                                             cause + "; 4 items not converted",
                                         finish("6 files / 4 errors")}));
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Er zijn 4 fouten geconstateerd. Raadpleeg logboek voor details!"});
        QCOMPARE(m_window->LBvoortgang()->text(), QString("2 / 6"));
        QCOMPARE(QFileInfo(out).isDir(), change != "removed");
        if (change == "made again")
            QCOMPARE(entries(out), QStringList());
        if (change == "read-only")
            QCOMPARE(entries(out), QStringList({"2026-0042.xml", "2026-0043.xml"}));
    }

    // "Enkel bestand" on a PDF named as its own output would be, in the output folder chosen:
    // the output is refused with its row and the count, the PDF kept as it was.
    void singleFileWhoseOutputWouldReplaceIt() {
        const QString folder = path("enkel");
        QVERIFY(QDir().mkpath(folder));
        const QString input = folder + "/2026-0042.xml";
        QVERIFY(QFile::copy(kExamplePdf, input));
        m_dialogs->files << input;
        m_dialogs->folders << folder;
        m_window->PBenkelbestand_Action();
        waitForRunEnd();
        QCOMPARE(logRows(),
                 QStringList({"ERROR|HOUT01|Cannot write file / file 1 / 2026-0042.xml: " + input +
                                  " is the input file, under this or another name",
                              finish("1 files / 1 errors")}));
        QCOMPARE(m_dialogs->messages, QStringList{kOneError});
        QCOMPARE(readFile(input), readFile(kExamplePdf));
        QCOMPARE(entries(folder), QStringList{"2026-0042.xml"});
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestOutputs)
#include "test_outputs.moc"
