// The mask editor's sample: a real PDF, a Word or OpenDocument file through LibreOffice, and what
// a conversion refuses, on the character grid of the analysis view; clicks and the wheel on that
// view, and its bars.

#include "core/busyguard.h"
#include "core/inputfile.h"
#include "core/previewpicture.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"
#include "editorwindowtest.h"
#include "interpreter/textpieces.h"
#include "testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QWheelEvent>
#include <sys/stat.h>

using namespace editorwindowtest;

class TestWindowEditSample : public EditorWindowTest {
    Q_OBJECT

    // The editor with an old sample shown, a search previewed in it; picture is what it shows.
    WindowEDIT* editorWithOldSample(QImage* picture) {
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Oud voorbeeld"};
        editor->sREGdata = "Oud voorbeeld";
        Declaraties::sGetCom = {"SEARCH|Oud"};
        editor->UpdateDemo();
        *picture = Declaraties::PICmain;
        return editor;
    }

    // The old sample still shown as it was, nothing left busy and no copy of the file kept.
    static void oldSampleKept(const WindowEDIT* editor, const QImage& picture) {
        QCOMPARE(editor->sRegels, QStringList{"Oud voorbeeld"});
        QCOMPARE(editor->sREGdata, QStringLiteral("Oud voorbeeld"));
        QCOMPARE(Declaraties::PICmain, picture);
        QVERIFY(!busy::isBusy());
        QCOMPARE(workCopies(), QStringList());
    }

    // The analysis view of the editor shown with lines as its sample.
    ContainerAnalyse* viewOfSample(const QStringList& lines) {
        WindowEDIT* editor = openEditor();
        editor->show();
        editor->sRegels = lines;
        editor->UpdateDemo();
        return editor->ContainerAnalyse1();
    }

private Q_SLOTS:
    void sampleFromARealPdf() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils is needed");
        WindowEDIT* editor = openEditor();
        Declaraties::sGetCom = {"SEARCH|Factuurnummer", "GET|INVNR|RIGHTFROM|Factuurnummer "};
        m_dialogs->answer = makePdf(
            "sample.pdf", {{{50, 800, "Factuurnummer 2026-0042"}, {50, 780, "Datum 12-03-2026"}},
                           {{50, 800, "Pagina twee"}}});
        QVERIFY(!m_dialogs->answer.isEmpty());
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        QCOMPARE(m_dialogs->title, QStringLiteral("Selecteer factuur bestanden"));
        QCOMPARE(m_dialogs->filter,
                 QStringLiteral("PDF en WORD bestanden (*.pdf *.doc *.docx *.odt)"));
        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->messages.join('\n')));
        QVERIFY(editor->sRegels.size() >= 3);
        QCOMPARE(editor->sREGdata, editor->sRegels.join('\n'));
        int numberLine = -1;
        for (int j = 0; j < editor->sRegels.size(); ++j)
            if (editor->sRegels[j].contains("Factuurnummer"))
                numberLine = j;
        QVERIFY(numberLine >= 0);
        const int column = int(editor->sRegels[numberLine].indexOf("Factuurnummer")) + 1;
        qsizetype longest = 0;
        for (const QString& line : editor->sRegels)
            longest = qMax(longest, line.size());
        QCOMPARE(Declaraties::PICmain.size(),
                 QSize(int(6 * longest + 20), int(12 * (editor->sRegels.size() - 1) + 20)));
        // The search's red frame sits exactly on the word's cells.
        const int left = 12 + 6 * (column - 1);
        QCOMPARE(Declaraties::PICmain.pixelColor(left, 12 * numberLine), red);
        QCOMPARE(Declaraties::PICmain.pixelColor(left + 6 * 13 - 1, 12 * numberLine + 11), red);
        QCOMPARE(Declaraties::PICmain.pixelColor(left - 1, 12 * numberLine), QColor(Qt::white));
        const QStringList names = columnTexts(editor->LBvariabelen(), 0);
        QCOMPARE(columnTexts(editor->LBvariabelen(), 1).value(names.indexOf("INVNR")),
                 QStringLiteral("2026-0042"));
        // The lines are all the editor keeps of the invoice.
        QCOMPARE(workCopies(), QStringList());
    }

    // A PDF whose font puts a CR inside a text line: the grid shows the lines a conversion
    // reads, the CR a blank in its place, so the columns after it stay where they are.
    void sampleWithACrInsideALine() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("poppler-utils is needed");
        WindowEDIT* editor = openEditor();
        m_dialogs->answer =
            QStringLiteral(BRUNVELT_SOURCE_DIR "/tests/tools/fixtures/crinline.pdf");
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->messages.join('\n')));
        const qsizetype iban = editor->sRegels.indexOf(QRegularExpression("^IBAN:.*"));
        QVERIFY(iban >= 0);
        const QString gap = QString::fromUtf8("\t  \u00a0");
        QCOMPARE(editor->sRegels[iban], "IBAN:" + gap + "DE34" + gap + "5019" + gap + "0000" + gap +
                                            "0000" + gap + "0000" + gap + "00   BIC: ABCDDEFF");
        QCOMPARE(editor->sRegels[iban].indexOf("BIC"), editor->sRegels[iban + 1].indexOf("EUR"));
        QVERIFY(!editor->sREGdata.contains(u'\r'));
        QCOMPARE(workCopies(), QStringList());
    }

    // A Word or OpenDocument sample goes through LibreOffice first; one it cannot convert is
    // refused with a message.
    void documentSample_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("OpenDocument") << "odt";
        QTest::newRow("broken docx") << "broken";
    }
    void documentSample() {
        QFETCH(QString, kind);
        if (QStandardPaths::findExecutable("soffice").isEmpty() ||
            QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("LibreOffice and poppler-utils are needed");
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Oud"};
        QString file;
        if (kind == "odt") {
            // Made by LibreOffice from a short invoice text
            // (tests/fixtures/office/make_office.sh).
            file = QDir(m_data.path()).filePath("brief.odt");
            QFile::remove(file);
            QVERIFY(QFile::copy(BRUNVELT_SOURCE_DIR "/tests/fixtures/office/factuur.odt", file));
        } else {
            file = QDir(m_data.path()).filePath("kapot.docx");
            QVERIFY(pdffixture::write(file, "PK\x03\x04 geen document"));
        }
        m_dialogs->answer = file;
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        if (kind == "odt") {
            QVERIFY2(m_dialogs->messages.isEmpty(), qPrintable(m_dialogs->messages.join('\n')));
            QVERIFY(editor->sREGdata.contains("Factuurnummer D-2026-7"));
        } else {
            QCOMPARE(m_dialogs->messages.size(), 1);
            QCOMPARE(editor->sRegels, QStringList{"Oud"});
        }
        QVERIFY(!busy::isBusy());
        QCOMPARE(workCopies(), QStringList());
    }

    void unreadableSampleLeavesTheEditor_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a PDF") << "text";
        QTest::newRow("damaged PDF") << "damaged";
        QTest::newRow("copy-protected PDF") << "protected";
        QTest::newRow("missing file") << "missing";
    }
    void unreadableSampleLeavesTheEditor() {
        QFETCH(QString, kind);
        if (QStandardPaths::findExecutable("pdftotext").isEmpty() ||
            QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("poppler-utils and qpdf are needed");
        QImage before;
        WindowEDIT* editor = editorWithOldSample(&before);
        const QString plain = makePdf("plain.pdf", {{{50, 800, "Geheime tekst"}}});
        QString file = QDir(m_data.path()).filePath(kind + ".pdf");
        if (kind == "text") {
            QVERIFY(pdffixture::write(file, "Dit is geen PDF\n"));
        } else if (kind == "damaged") {
            QVERIFY(pdffixture::write(file, pdffixture::make({{{50, 800, "x"}}}).left(60)));
        } else if (kind == "protected") {
            QVERIFY(pdffixture::runTool(
                "qpdf", {"--encrypt", "", "eigenaar", "256", "--extract=n", "--", plain, file}));
        }
        m_dialogs->answer = file;
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        QCOMPARE(m_dialogs->messages.size(), 1);
        if (kind == "protected")
            QVERIFY(m_dialogs->messages[0].contains("beveiligd tegen het kopieren"));
        oldSampleKept(editor, before);
    }

    // What a conversion refuses is refused before anything reads it or LibreOffice sees it: a
    // pipe would block the window, a device would be read until memory runs out.
    // The message and its reason are in the window's language.
    void refusedSampleEndsAtOnce_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("said");
        const auto row = [](const char* title, const char* kind, const char* name,
                            const char* language, const QString& said) {
            QTest::newRow(title) << kind << name << language << said;
        };
        row("FIFO as PDF", "fifo", "pijp.pdf", "NL", "(een FIFO)");
        row("FIFO as PDF, Danish", "fifo", "pijp.pdf", "DK",
            "Den valgte fil er ikke en almindelig fil; eksemplet er ikke indlæst. (en FIFO)");
        row("FIFO as PDF, English", "fifo", "pijp.pdf", "EN", "(a FIFO)");
        row("FIFO as Word document", "fifo", "pijp.docx", "NL", "(een FIFO)");
        row("link to /dev/zero as PDF", "zero", "nul.pdf", "NL", "(een tekenapparaat)");
        row("link to /dev/zero as document", "zero", "nul.odt", "NL", "(een tekenapparaat)");
        row("link to nothing", "dangling", "weg.pdf", "NL", "(een koppeling naar niets)");
        row("link to nothing, Danish", "dangling", "weg.pdf", "DK", "(et link til ingenting)");
        row("folder", "folder", "map.pdf", "NL", "is een map");
        row("larger than the cap", "large", "groot.pdf", "NL",
            QString("te groot; het voorbeeld is niet geladen. (%1 bytes, hoogstens %2)")
                .arg(inputfile::kMaxInputBytes + 1)
                .arg(inputfile::kMaxInputBytes));
        row("larger than the cap, Danish", "large", "groot.pdf", "DK",
            QString("(%1 bytes, højst %2)")
                .arg(inputfile::kMaxInputBytes + 1)
                .arg(inputfile::kMaxInputBytes));
    }
    void refusedSampleEndsAtOnce() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, said);
        setLanguage(language);
        QImage before;
        WindowEDIT* editor = editorWithOldSample(&before);

        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(name);
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", file));
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(QDir(dir.path()).filePath("nergens.pdf"), file));
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(file));
        } else {
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(inputfile::kMaxInputBytes + 1)); // sparse: no disk used
        }
        m_dialogs->answer = file;
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY2(m_dialogs->messages[0].contains(said), qPrintable(m_dialogs->messages[0]));
        const QMap<QString, QString> notLoaded{{"NL", "het voorbeeld is niet geladen"},
                                               {"EN", "the sample has not been loaded"},
                                               {"DK", "eksemplet er ikke indlæst"}};
        QVERIFY(m_dialogs->messages[0].contains(notLoaded[language]));
        oldSampleKept(editor, before);
        if (QTest::currentTestFailed())
            return;
        // A pipe must not be read as the lines either.
        if (kind == "fifo")
            QVERIFY(!editor->LeesRegels(file));
        QCOMPARE(editor->sRegels, QStringList{"Oud voorbeeld"});
    }

    void cancelledSampleDialogChangesNothing() {
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Oud"};
        m_dialogs->answer.clear();
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        QCOMPARE(editor->sRegels, QStringList{"Oud"});
        QVERIFY(m_dialogs->messages.isEmpty());
    }

    void pdfOnlyDialogWithoutDocuments() {
        WindowEDIT* editor = openEditor();
        Declaraties::bAllowDOCX = false;
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        Declaraties::bAllowDOCX = true;
        QCOMPARE(m_dialogs->title, QStringLiteral("Selecteer een pdf bestand"));
        QCOMPARE(m_dialogs->filter, QStringLiteral("PDF bestand (*.pdf)"));
    }

    void clickGivesColumnAndLine() {
        ContainerAnalyse* view = viewOfSample(QStringList(70, QString(80, 'x')));
        QSignalSpy spy(view, &ContainerAnalyse::CVclick);
        QTest::mouseClick(view->CV(), Qt::LeftButton, {}, QPoint(12, 0));
        QTest::mouseClick(view->CV(), Qt::LeftButton, {}, QPoint(18, 12));
        QTest::mouseClick(view->CV(), Qt::LeftButton, {}, QPoint(5, 30));
        // 848 pixels high on a canvas of 794: the bar's travel moves the picture by 54.
        QCOMPARE(view->CV()->height(), 794);
        view->SBvert()->setValue(50);
        QCOMPARE(view->YScroll, qint64(-27));
        QCOMPARE(view->TScroll, qint64(0));
        QTest::mouseClick(view->CV(), Qt::LeftButton, {}, QPoint(12, 0));
        // Press here, release there: the release counts.
        QTest::mousePress(view->CV(), Qt::LeftButton, {}, QPoint(12, 0));
        QTest::mouseRelease(view->CV(), Qt::LeftButton, {}, QPoint(30, 0));
        QCOMPARE(spy.size(), 5);
        const auto at = [&spy](int i) {
            return QPair<qint64, qint64>(spy[i][0].toLongLong(), spy[i][1].toLongLong());
        };
        QCOMPARE(at(0), (QPair<qint64, qint64>(1, 1)));
        QCOMPARE(at(1), (QPair<qint64, qint64>(2, 2)));
        QCOMPARE(at(2), (QPair<qint64, qint64>(-1, 3)));
        QCOMPARE(at(3), (QPair<qint64, qint64>(1, 3)));
        QCOMPARE(at(4), (QPair<qint64, qint64>(4, 3)));
    }

    // After an emoji a click on a character gives the column the interpreter counts it in.
    void clickAfterAnEmojiGivesTheCharacterColumn() {
        const QString line = QStringLiteral("\U0001F600 Nr: 42");
        ContainerAnalyse* view = viewOfSample({line});
        QSignalSpy spy(view, &ContainerAnalyse::CVclick);
        const qint64 column = textpieces::columnOf(line, line.indexOf("42"));
        QCOMPARE(column, qint64(7));
        QTest::mouseClick(view->CV(), Qt::LeftButton, {},
                          QPoint(int(12 + 6 * (column - 1) + 3), 5));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toLongLong(), column);
        QCOMPARE(textpieces::midChars(line, column, 2), QStringLiteral("42"));
        // The picture is as wide as the line has characters.
        QCOMPARE(Declaraties::PICmain.width(), int(6 * textpieces::charCount(line) + 20));
    }

    void wheelMovesTheBarsOneStep() {
        ContainerAnalyse* view = viewOfSample(QStringList(70, QString(80, 'x')));
        const auto wheel = [view](QPoint delta) {
            QWheelEvent event(QPointF(50, 50), QPointF(50, 50), QPoint(), delta, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->CV(), &event);
        };
        wheel(QPoint(0, -360)); // a big turn toward the user: down, one step
        QCOMPARE(view->SBvert()->value(), 1);
        QCOMPARE(view->YScroll, qint64(0)); // 1 % of 54 pixels, toward zero
        wheel(QPoint(0, 120));
        QCOMPARE(view->SBvert()->value(), 0);
        QCOMPARE(view->YScroll, qint64(0));
        wheel(QPoint(-120, -120)); // both: vertical first, then horizontal
        QCOMPARE(view->SBvert()->value(), 1);
        QCOMPARE(view->SBhorz()->value(), 1);
        QCOMPARE(view->TScroll, qint64(0)); // the horizontal axis moved last, from 0
        view->SBvert()->setValue(100);
        wheel(QPoint(0, -120));
        QCOMPARE(view->SBvert()->value(), 100);
        QCOMPARE(view->YScroll, qint64(-(848 - 794)));
    }

    // A bar's full travel brings the far edge of the sample to the canvas's edge, so its last
    // line and its last column can be shown and picked; a sample smaller than the canvas does not
    // move. A new picture takes the offsets the bars stand for at once.
    void barsReachTheWholeSample() {
        WindowEDIT* editor = openEditor();
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        ContainerAnalyse* view = editor->ContainerAnalyse1();
        QCOMPARE(view->CV()->size(), QSize(552, 794));
        // Twenty pages: 1,111 lines, the last one of 200 characters ending in "#".
        QStringList tall(1110, QStringLiteral("regel"));
        tall << QString(199, u' ') + u'#';
        const QStringList shortSample(10, QStringLiteral("kort"));
        editor->sRegels = tall;
        editor->UpdateDemo();
        QCOMPARE(Declaraties::PICmain.size(), QSize(6 * 200 + 20, 12 * 1110 + 20));
        QSignalSpy clicks(view, &ContainerAnalyse::CVclick);

        view->SBvert()->setValue(100);
        view->SBhorz()->setValue(100);
        QCOMPARE(view->YScroll, qint64(794 - (12 * 1110 + 20)));
        QCOMPARE(view->XScroll, qint64(552 - (6 * 200 + 20)));
        // The "#" of the last line is on the canvas, and a click on it names it.
        const QPoint hash(int(12 + 6 * 199 + 3 + view->XScroll),
                          int(12 * 1110 + 6 + view->YScroll));
        QVERIFY(view->CV()->rect().contains(hash));
        const QImage shown = view->CV()->grab().toImage();
        int dark = 0;
        for (int x = hash.x() - 3; x < hash.x() + 3; ++x)
            for (int y = hash.y() - 6; y < hash.y() + 6; ++y)
                dark += shown.pixelColor(x, y).lightness() < 128;
        QVERIFY(dark > 0);
        QTest::mouseClick(view->CV(), Qt::LeftButton, {}, hash);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks[0][0].toLongLong(), qint64(200));
        QCOMPARE(clicks[0][1].toLongLong(), qint64(1111));

        // A shorter sample loaded while scrolled down is in view at once; the bars stay.
        editor->sRegels = shortSample;
        editor->UpdateDemo();
        QCOMPARE(view->SBvert()->value(), 100);
        QCOMPARE(view->YScroll, qint64(0));
        QCOMPARE(view->XScroll, qint64(0));
        // And the long one again, at the place the bars stand for.
        editor->sRegels = tall;
        editor->UpdateDemo();
        QCOMPARE(view->YScroll, qint64(794 - (12 * 1110 + 20)));
        view->SBvert()->setValue(50);
        QCOMPARE(view->YScroll, qint64(-(12 * 1110 + 20 - 794) / 2));

        // A window made larger shows more: the far edge stays on the canvas's edge.
        view->SBvert()->setValue(100);
        editor->resize(editor->width(), editor->height() + 100);
        QCOMPARE(view->CV()->height(), 894);
        QCOMPARE(view->YScroll, qint64(894 - (12 * 1110 + 20)));
    }

    // With BRUNVELT_SCREENSHOT_DIR set, the editor with a sample and a previewed mask is saved as
    // "editor.png" there, for a person to look at.
    void screenshot() {
        const QString folder = qEnvironmentVariable("BRUNVELT_SCREENSHOT_DIR");
        if (folder.isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("set BRUNVELT_SCREENSHOT_DIR for a picture");
        WindowEDIT* editor = openEditor();
        editor->show();
        Declaraties::sGetCom = {"SEARCH|Factuurnummer",
                                "GET|INVNR|RIGHTFROM|Factuurnummer ",
                                "SEARCH|Datum",
                                "GET|INVDATE|RIGHTFROM|Datum ",
                                "LOOP",
                                "IF|ROWDESC|EMPTY",
                                "GET|ROWDESC|LEFT|20",
                                "ENDIF",
                                "NEXT",
                                "ENDLOOP|ROWDESC|CONTAINS|Totaal"};
        m_dialogs->answer = makePdf("screenshot.pdf", {{{50, 800, "Houthandel De Eik B.V."},
                                                        {50, 786, "Industrieweg 12, 1234 AB Dorp"},
                                                        {350, 740, "Factuurnummer 2026-0042"},
                                                        {350, 726, "Datum 12-03-2026"},
                                                        {50, 680, "Omschrijving"},
                                                        {400, 680, "Bedrag"},
                                                        {50, 664, "Eiken plank 20 x 200"},
                                                        {400, 664, "123,40"},
                                                        {50, 650, "Schroeven 4 x 40"},
                                                        {400, 650, "12,50"},
                                                        {50, 620, "Totaal"},
                                                        {400, 620, "135,90"}}});
        QTest::mouseClick(editor->PBvoorbeeld(), Qt::LeftButton);
        QVERIFY(editor->grab().save(QDir(folder).filePath("editor.png")));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEditSample)
#include "test_windowedit_sample.moc"
