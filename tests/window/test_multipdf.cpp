// Multi-invoice PDFs from the main window: the PDF is cut into pages in the work folder and each
// page is converted as an invoice of its own; a PDF that cannot be cut and pages that cannot be
// written are counted and told.

#include "languagecheck.h"
#include "runtest.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <cerrno>

using namespace batchfixture;

class TestMultiPdf : public RunTest {
    Q_OBJECT

private Q_SLOTS:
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

    // The output folder removed after the first page: the pages after it are not converted, and
    // are counted in the one row for the folder, not once more as pages gone; the counter shows
    // the one page taken of the three.
    void multiInvoicePdfIntoARemovedFolder() {
        const QString out = path("uit weg");
        QVERIFY(QDir().mkpath(out));
        folderconversion::setBetweenItemsForTesting([out](qint64 done, std::stop_token) {
            if (done == 1)
                QDir(out).removeRecursively();
        });
        const auto noHook = qScopeGuard([] { folderconversion::setBetweenItemsForTesting({}); });
        m_window->CBmultipdf()->setChecked(true);
        m_dialogs->files << path("drie.pdf");
        m_dialogs->folders << out;
        m_window->PBmeerdere_Action();
        waitForRunEnd();
        QCOMPARE(logRows(), QStringList({"ERROR|HOUT01|Cannot write folder / " + out +
                                             ": the folder was removed; 2 items not converted",
                                         finish("3 files / 2 errors")}));
        QCOMPARE(m_dialogs->messages,
                 QStringList{"Er zijn 2 fouten geconstateerd. Raadpleeg logboek voor details!"});
        QCOMPARE(m_window->LBvoortgang()->text(), QString("1 / 3"));
        QVERIFY(!QFileInfo::exists(out));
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
};

BRUNVELT_WIDGETS_TEST_MAIN(TestMultiPdf)
#include "test_multipdf.moc"
