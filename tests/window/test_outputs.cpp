// Where the main window's runs write: a folder run into its own input folder (or a link to it)
// converts every invoice once and takes none of its own outputs for an invoice, and a single file
// whose output would take its own name is refused, the file kept. Real conversions, dialogs
// answered through FakeDialogs.

#include "batch/batchfixture.h"
#include "batch/variedfolder.h"
#include "core/Declaraties.h"
#include "runtest.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <unistd.h>

using namespace batchfixture;
using variedfolder::kFiveOutputs;
using variedfolder::kSixInvoices;

class TestOutputs : public RunTest {
    Q_OBJECT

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
