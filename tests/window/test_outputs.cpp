// Where the main window's runs write: a folder run into its own input folder (or a link to it)
// converts every invoice once and takes none of its own outputs for an invoice, and a single file
// whose output would take its own name is refused, the file kept. Real conversions, dialogs
// answered through FakeDialogs.

#include "app/Hoofdscherm.h"
#include "app/maskexchange.h"
#include "batch/batchfixture.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/paths.h"
#include "core/startup.h"
#include "fakedialogs.h"
#include "runwindow.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <unistd.h>

using namespace batchfixture;
using namespace std::chrono_literals;

namespace {

const QString kOffice = QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/fixtures/office/");
const QString kFinishTail = " / from: file to: file / HOUT01 - Houtwerk Jansen B.V.";

} // namespace

class TestOutputs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakeDialogs* m_dialogs = nullptr;
    std::unique_ptr<Hoofdscherm> m_window;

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
    }

    void init() {
        clearLog();
        m_window = openRunWindow(&m_dialogs, QString(), 15s);
        QVERIFY(!Declaraties::sGetCom.isEmpty());
    }

    void cleanup() {
        m_window.reset();
        QVERIFY(!busy::isBusy());
    }

    // "Meerdere bestanden" with the input folder chosen as output folder too, by its own name or
    // a link to it: six invoices, six files converted, no error.
    void folderRunIntoItsInputFolder_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the same folder") << false;
        QTest::newRow("a link to it") << true;
    }
    void folderRunIntoItsInputFolder() {
        QFETCH(bool, throughLink);
        const QString folder = m_dir.filePath(throughLink ? "map via link" : "map");
        QVERIFY(QDir().mkpath(folder));
        // Named to sort before the outputs ("2026-....xml"), so the run meets each output later.
        const QStringList sources{kExamplePdf,
                                  kOffice + "factuur-2026-0043.pdf",
                                  kOffice + "varied/a 0101.pdf",
                                  kOffice + "varied/b 0102.pdf",
                                  kOffice + "varied/h 0103.pdf",
                                  kOffice + "varied/f 0101 tweede.pdf"};
        const QStringList invoices{"1a.pdf", "1b.pdf", "1c.pdf", "1d.pdf", "1e.pdf", "1f.pdf"};
        for (qsizetype i = 0; i < sources.size(); ++i)
            QVERIFY(QFile::copy(sources[i], folder + "/" + invoices[i]));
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
        QCOMPARE(logRows(), QStringList{"FINISH|HOUT01|6 files / 0 errors" + kFinishTail});
        QCOMPARE(m_dialogs->messages, QStringList());
        QCOMPARE(Declaraties::iTRcount.load(), qint64(6));
        QCOMPARE(m_window->LBvoortgang()->text(), QString("6 / 6"));
        QCOMPARE(entries(folder),
                 (invoices + QStringList{"2026-0042.xml", "2026-0043.xml", "2026-0101.xml",
                                         "2026-0102.xml", "2026-0103.xml"}));
        QCOMPARE(readFile(folder + "/1a.pdf"), readFile(kExamplePdf));
        QCOMPARE(readFile(folder + "/2026-0042.xml"), readFile(kExampleXml));
    }

    // "Enkel bestand" on a PDF named as its own output would be, in the output folder chosen:
    // the output is refused with its row and the count, the PDF kept as it was.
    void singleFileWhoseOutputWouldReplaceIt() {
        const QString folder = m_dir.filePath("enkel");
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
                              "FINISH|HOUT01|1 files / 1 errors" + kFinishTail}));
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Er zijn 1 fouten geconstateerd. Raadpleeg logboek voor details!"});
        QCOMPARE(readFile(input), readFile(kExamplePdf));
        QCOMPARE(entries(folder), QStringList{"2026-0042.xml"});
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestOutputs)
#include "test_outputs.moc"
