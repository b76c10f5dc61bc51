// The mask editor's live preview: the variables and marks a run of the mask gives, long values in
// tooltips, a preview beside a folder run, and costly masks that go on in the background while
// the window answers.

#include "app/conversion.h"
#include "app/folderrun.h"
#include "celltip.h"
#include "core/busyguard.h"
#include "core/previewpicture.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"
#include "editorwindowtest.h"
#include "testsupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>

using namespace editorwindowtest;

class TestWindowEditPreview : public EditorWindowTest {
    Q_OBJECT

private Q_SLOTS:
    void previewFillsListsAndMarks() {
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Factuurnummer: 2026-0042", "Datum 12-03-2026"};
        Declaraties::sGetCom = {"LOOP",
                                "IF|INVNR|EMPTY",
                                "GET|INVNR|RIGHTFROM|Factuurnummer: ",
                                "ENDIF",
                                "SEARCH|Datum",
                                "GET|INVDATE|MID|7|10",
                                "ENDLOOP|X|EQUAL|"};
        QVERIFY(editor->UpdateDemo());
        const QStringList names = columnTexts(editor->LBvariabelen(), 0);
        const QStringList values = columnTexts(editor->LBvariabelen(), 1);
        QVERIFY(names.contains("INVNR"));
        QCOMPARE(values[names.indexOf("INVNR")], QStringLiteral("2026-0042"));
        QCOMPARE(columnTexts(editor->LBcommandos(), 0),
                 (QStringList{"01", "02", "03", "04", "05", "06", "07"}));
        QCOMPARE(columnTexts(editor->LBcommandos(), 1),
                 (QStringList{"LOOP", "  IF|INVNR|EMPTY",
                              "    GET|INVNR|RIGHTFROM|Factuurnummer: ", "  ENDIF",
                              "  SEARCH|Datum", "  GET|INVDATE|MID|7|10", "ENDLOOP|X|EQUAL|"}));
        QVERIFY(editor->LBcommandos()->selectedItems().isEmpty());
        // The canvas shows the marks: red around "Datum" on line index 1, green for the number.
        editor->show();
        const QImage shown = editor->ContainerAnalyse1()->CV()->grab().toImage();
        QCOMPARE(shown.pixelColor(12, 12), red);
        QCOMPARE(shown.pixelColor(12 + 6 * 5 - 1, 23), red);
        QCOMPARE(shown.pixelColor(12 + 6 * 15, 0), green);
        QCOMPARE(Declaraties::PICmain.size(), QSize(6 * 24 + 20, 32));
        QCOMPARE(Declaraties::PICbasis, Declaraties::PICmain);
        // The sample and the lines are left as they were.
        QCOMPARE(Declaraties::sGetCom.size(), 7);
        QCOMPARE(editor->sRegels.size(), 2);
    }

    // The variable list cannot be widened or scrolled sideways: a long value (an item name, an
    // IBAN) is read whole in its cell's tooltip, and so is a long command line.
    void longValuesShowWholeAsTooltips() {
        WindowEDIT* editor = openEditor();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        const QString item = "Eikenhouten vloerdelen, rustiek geborsteld en geolied, 20 x 180 mm, "
                             "lengtes 1800-2400 mm, pak a 1,944 m2, artikel EIK-20180-RG";
        editor->sRegels = {"x"};
        Declaraties::sGetCom = {"SET|ROWDESC|" + item, "SET|SUPLIBAN|NL91ABNA0417164300"};
        QVERIFY(editor->UpdateDemo());
        QTableWidget* vars = editor->LBvariabelen();
        const int row = int(columnTexts(vars, 0).indexOf("ROWDESC"));
        QVERIFY(row >= 0);
        const QModelIndex value = vars->model()->index(row, 1);
        // Cut short in the list...
        QVERIFY(vars->visualRect(value).width() < vars->fontMetrics().horizontalAdvance(item));
        // ...whole in the tooltip.
        QCOMPARE(celltip::shownFor(vars, value), item);
        QCOMPARE(celltip::shownFor(vars, vars->model()->index(row, 0)), QString("ROWDESC"));
        QTableWidget* lines = editor->LBcommandos();
        QCOMPARE(celltip::shownFor(lines, lines->model()->index(0, 1)), "SET|ROWDESC|" + item);
    }

    void addVariabelenFromThePreview() {
        WindowEDIT* editor = openEditor();
        editor->CBvariabele()->setEditText("typed");
        editor->ADDvariabelen();
        QCOMPARE(editor->CBvariabele()->count(), 39);
        QCOMPARE(editor->CBvariabele()->currentText(), QStringLiteral("typed"));
        editor->sRegels = {"x"};
        Declaraties::sGetCom = {"SET|OWNA|1", "SET|OWNB|2"};
        editor->UpdateDemo();
        QCOMPARE(editor->CBvariabele()->count(), 39);
        editor->ADDvariabelen();
        QCOMPARE(editor->CBvariabele()->count(), 41);
        QCOMPARE(editor->CBvariabele()->itemText(39), QStringLiteral("OWNA"));
        QCOMPARE(editor->CBvariabele()->itemText(40), QStringLiteral("OWNB"));
        QCOMPARE(editor->CBvariabele2()->count(), 41);
        QCOMPARE(editor->CBvariabele2()->currentIndex(), -1);
    }

    // The preview shares nothing with a folder run: while the run's worker converts a folder,
    // every edit gives a fresh preview, and the run converts with the lines it started with. The
    // sample load, which uses the work files of a conversion, still waits for the run.
    void previewDuringAFolderRun() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils is needed");
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Datum 12-03-2026"};
        Declaraties::sGetCom = {"SET|A|1"};
        QVERIFY(editor->UpdateDemo());

        QTemporaryDir input;
        QTemporaryDir output;
        const QString example = QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/");
        for (int i = 0; i < 6; ++i)
            QVERIFY(QFile::copy(example + "factuur-2026-0042.pdf",
                                input.filePath(QStringLiteral("factuur-%1.pdf").arg(i))));
        Declaraties::sGetCom = exampleMask();
        Declaraties::fNaarmap = output.path();
        Declaraties::iCOUNTfouten = 0;
        Declaraties::iTRcount = 1;
        Declaraties::bTRklaar.store(false);
        FolderRunInput run;
        run.snapshot = conversion::takeSnapshot();
        run.inputFolder = input.path();
        // Taken as the main window takes it for a folder run.
        std::optional<busy::BusyToken> token = busy::tryAcquire("een mapconversie");
        QVERIFY(token);
        FolderRun worker;
        worker.start(std::move(run), std::move(*token));

        int previews = 0;
        int previewsDuringTheRun = 0;
        while (!Declaraties::bTRklaar.load(std::memory_order_acquire) || previews < 3) {
            ++previews;
            if (!Declaraties::bTRklaar.load(std::memory_order_acquire))
                ++previewsDuringTheRun;
            Declaraties::sGetCom = {"SEARCH|Datum", QStringLiteral("SET|B|%1").arg(previews)};
            QVERIFY(editor->UpdateDemo());
            QCOMPARE(columnTexts(editor->LBvariabelen(), 0).mid(0, 2),
                     (QStringList{"SEARCHFOUND", "B"}));
            QCOMPARE(columnTexts(editor->LBvariabelen(), 1).value(1), QString::number(previews));
            QCOMPARE(columnTexts(editor->LBcommandos(), 1), Declaraties::sGetCom);
            QCOMPARE(Declaraties::PICmain.pixelColor(12, 0), red);
            if (previews == 1) {
                // Not the sample load: it needs the work files the run is using.
                m_dialogs->answer = QDir(m_data.path()).filePath("any.pdf");
                QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
                QCOMPARE(m_dialogs->messages.size(), 1);
                QVERIFY(m_dialogs->messages[0].contains("een mapconversie"));
                QCOMPARE(editor->sRegels, QStringList{"Datum 12-03-2026"});
                QVERIFY(busy::isBusy());
            }
            QTest::qWait(20);
        }
        worker.finish();
        QVERIFY(previewsDuringTheRun > 0);
        QVERIFY(!busy::isBusy());
        QCOMPARE(m_dialogs->messages.size(), 1);
        // The run converted every copy with the mask it started with.
        QCOMPARE(Declaraties::iCOUNTfouten.load(), qint64(0));
        QCOMPARE(QDir(output.path()).entryList(QDir::Files), QStringList{"2026-0042.xml"});
    }

    // A mask that needs long goes on in the background: the window's event loop turns
    // meanwhile, and the variables and marks come when the run ends.
    void costlyPreviewRunsApart() {
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Factuur 1", "regel 2"};
        Declaraties::sGetCom = {"SET|A|1"};
        QVERIFY(editor->UpdateDemo());
        QStringList mask = largeValue(false);
        mask << "GET|FIRST|ALL"
             << "SET|N|"
             << "LOOP"
             << "SET|N|[N]x"
             << "IF|V|CONTAINS|zz"
             << "ENDIF"
             << "ENDLOOP|N|EQUAL|xxxxxxxxxxxx"
             << "SET|DONE|yes";
        Declaraties::sGetCom = mask;
        int ticksWhileRunning = 0;
        previewrun::Runner* runner = nullptr;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            if (runner && runner->isRunning())
                ++ticksWhileRunning;
        });
        timer.start(5);
        QVERIFY(!editor->UpdateDemo());
        runner = editor->findChild<previewrun::Runner*>("previewRunner");
        QVERIFY(runner);
        QVERIFY(runner->isRunning());
        // Until then: the lines, the plain sample and the variables of the last preview.
        QCOMPARE(editor->LBcommandos()->rowCount(), mask.size());
        QCOMPARE(columnTexts(editor->LBvariabelen(), 0).first(), QStringLiteral("A"));
        QCOMPARE(Declaraties::PICmain.pixelColor(12, 0), QColor(Qt::white));
        QCOMPARE(editor->cursor().shape(), Qt::BusyCursor);
        QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), 60000);
        QVERIFY(ticksWhileRunning > 0);
        QCOMPARE(editor->cursor().shape(), Qt::ArrowCursor);
        const QStringList names = columnTexts(editor->LBvariabelen(), 0);
        QCOMPARE(names.mid(0, 3), (QStringList{"V", "FIRST", "N"}));
        QCOMPARE(columnTexts(editor->LBvariabelen(), 1).value(names.indexOf("DONE")),
                 QStringLiteral("yes"));
        QCOMPARE(Declaraties::PICmain.pixelColor(12, 0), green);
        QCOMPARE(Declaraties::PICbasis, Declaraties::PICmain);
    }

    // A newer edit overtakes a preview that still runs: the old run is stopped and nothing of it
    // is shown; the window answered all along.
    void costlyPreviewOvertakenByANewerEdit() {
        WindowEDIT* editor = openEditor();
        previewrun::Runner* runner = startRunawayPreview(editor);
        QVERIFY(runner);
        QSignalSpy dropped(runner, &previewrun::Runner::dropped);
        int ticksWhileRunning = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] {
            if (runner->isRunning())
                ++ticksWhileRunning;
        });
        timer.start(5);
        QTRY_VERIFY_WITH_TIMEOUT(ticksWhileRunning >= 3, 60000);
        QVERIFY(runner->isRunning());

        Declaraties::sGetCom = {"SEARCH|regel", "SET|NEW|yes"};
        QVERIFY(editor->UpdateDemo());
        QVERIFY(!runner->isRunning());
        QCOMPARE(editor->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(columnTexts(editor->LBvariabelen(), 0).mid(0, 2),
                 (QStringList{"SEARCHFOUND", "NEW"}));
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 60000);
        QCOMPARE(dropped[0][0].toBool(), true); // stopped before its end
        QCOMPARE(columnTexts(editor->LBvariabelen(), 0).mid(0, 2),
                 (QStringList{"SEARCHFOUND", "NEW"}));
        QCOMPARE(Declaraties::PICmain.pixelColor(12, 12), red);
    }

    // Closing the editor stops the preview that still runs.
    void closingStopsACostlyPreview() {
        WindowEDIT* editor = openEditor();
        previewrun::Runner* runner = startRunawayPreview(editor);
        QVERIFY(runner);
        QSignalSpy dropped(runner, &previewrun::Runner::dropped);
        // The close handler (the window deletes itself right after it, and its run with it).
        editor->Event_Close();
        QVERIFY(!runner->isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 60000);
        QCOMPARE(dropped[0][0].toBool(), true);
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEditPreview)
#include "test_windowedit_preview.moc"
