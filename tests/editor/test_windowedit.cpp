// The mask editor window offscreen: its form per language, opening and closing, a new mask, the
// sample on the grid, the live preview, clicks and the wheel on the analysis view, the menu
// command, and the busy guard.

#include "app/Hoofdscherm.h"
#include "app/conversion.h"
#include "app/folderrun.h"
#include "celltip.h"
#include "core/Declaraties.h"
#include "core/busyguard.h"
#include "core/inputfile.h"
#include "core/paths.h"
#include "core/previewpicture.h"
#include "core/taalkeuze.h"
#include "core/workfolder.h"
#include "dialogs/captionfit.h"
#include "editor/CommandTable.h"
#include "editor/ContainerAnalyse.h"
#include "editor/WindowEDIT.h"
#include "editor/previewrun.h"
#include "interpreter/textpieces.h"
#include "testsupport.h"
#include "tools/pdffixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <sys/stat.h>

namespace {

// Answers the editor's dialogs: the file to open, and a record of every message.
struct FakeDialogs : EditorDialogs {
    QString answer;
    QString title;
    QString filter;
    QStringList messages;
    QString chooseOpenFile(QWidget*, const QString& t, const QString& f, const QString&) override {
        title = t;
        filter = f;
        return answer;
    }
    void message(QWidget*, const QString& text) override { messages << text; }
};

const QColor red(255, 0, 9);
const QColor green(5, 255, 13);

QStringList columnTexts(const QTableWidget* table, int column) {
    QStringList texts;
    for (int i = 0; i < table->rowCount(); ++i)
        texts << (table->item(i, column) ? table->item(i, column)->text() : QString());
    return texts;
}

// The work files of this process that still hold a copy of the invoice.
QStringList workCopies() {
    const QDir work(workfolder::path());
    QStringList left = work.entryList({"test.pdf", "test.txt", "input.txt"}, QDir::Files);
    for (const QString& made : QDir(work.filePath("singlepdf")).entryList(QDir::Files))
        left << "singlepdf/" + made;
    return left;
}

// The lines of the example mask.
QStringList exampleMask() {
    QFile file(QStringLiteral(BRUNVELT_SOURCE_DIR "/examples/HOUT01.mask"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).remove(u'\r').split(u'\n');
    return lines.mid(7, lines.value(6).toInt());
}

// Mask lines that make V a value of 1 Mi or 4 Mi characters (the most a value may hold), without
// digits.
QStringList largeValue(bool fourMebi) {
    QStringList lines = {"SET|V|abc defgh ijklm "}; // 16 characters
    for (int i = 0; i < 5; ++i)
        lines << "SET|V|[V][V][V][V][V][V][V][V]";
    lines << (fourMebi ? "SET|V|[V][V][V][V][V][V][V][V]" : "SET|V|[V][V]");
    return lines;
}

void closeAndDelete(WindowEDIT* editor) {
    if (!editor)
        return;
    QPointer<WindowEDIT> guard(editor);
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
}

} // namespace

class TestWindowEdit : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;
    FakeDialogs* m_dialogs = nullptr;

    WindowEDIT* openEditor() {
        WindowEDIT* editor = WindowEDIT::showFromMenu();
        auto dialogs = std::make_unique<FakeDialogs>();
        m_dialogs = dialogs.get();
        editor->setDialogs(std::move(dialogs));
        return editor;
    }

    // Starts the preview of a mask that tests a value of 4 Mi characters in loops that never end,
    // which goes on in the background; the Runner that runs it (null when it did not start).
    previewrun::Runner* startRunawayPreview(WindowEDIT* editor) {
        editor->sRegels = {"Factuur 1", "regel 2"};
        Declaraties::sGetCom = largeValue(true);
        Declaraties::sGetCom << "LOOP"
                             << "LOOP"
                             << "IF|V|CONTAINS|zz"
                             << "ENDIF"
                             << "SET|OLD|yes"
                             << "ENDLOOP|V|CONTAINS|zz"
                             << "ENDLOOP|V|CONTAINS|zz";
        if (editor->UpdateDemo())
            return nullptr;
        auto* runner = editor->findChild<previewrun::Runner*>("previewRunner");
        return runner && runner->isRunning() ? runner : nullptr;
    }

    void setLanguage(const QString& code) {
        Declaraties::sTaal = code;
        Functies::Taalkeuze();
    }

    QString makePdf(const QString& name, const QList<pdffixture::Page>& pages) {
        const QString path = QDir(m_data.path()).filePath(name);
        if (!pdffixture::write(path, pdffixture::make(pages)))
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(QStringLiteral(BRUNVELT_SOURCE_DIR "/resources/pictures"));
        Declaraties::fappDATA = m_data.path();
        Declaraties::bAllowDOCX = true;
        Declaraties::PDFfiletype = FileType{"PDF bestand", {"pdf"}, "PDF "};
        Declaraties::FACTfiletype =
            FileType{"PDF en WORD bestanden", {"pdf", "doc", "docx", "odt"}, {}};
    }

    void init() { setLanguage("NL"); }

    void cleanup() {
        closeAndDelete(WindowEDIT::openInstance());
        Declaraties::sGetCom.clear();
    }

    void controlTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("nl");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("dk");
        const auto row = [](const char* name, QRect r, bool hidden, QString nl, QString en = {},
                            QString dk = {}) {
            QTest::newRow(name) << QString(name) << r << hidden << nl << (en.isNull() ? nl : en)
                                << (dk.isNull() ? nl : dk);
        };
        row("PBvoorbeeld", {948, 599, 114, 20}, false, "Voorbeeld pdf");
        row("PBannuleren", {948, 759, 116, 20}, false, "Annuleren", "Cancel", "Afbestille");
        row("ContainerAnalyse1", {0, 0, 572, 814}, false, {});
        row("LBvariabelen", {584, 583, 339, 211}, false, {});
        row("LBcode", {932, 37, 48, 20}, false, "Code", "Code", "Kode");
        row("TFcode", {984, 35, 80, 22}, false, "");
        row("LBnaam", {584, 36, 48, 20}, false, "Naam", "Name", "Navn");
        row("TFnaam", {708, 36, 215, 22}, false, "");
        row("LBklant", {584, 62, 104, 28}, false, "Administratie nr.", "Administration no.",
            "Administrationsnr.");
        row("TFadmnr", {708, 66, 356, 22}, false, "");
        row("LBcode1", {584, 97, 140, 20}, false, "Email administratie", "Email administration",
            "Email administration");
        row("TFmail", {708, 96, 253, 22}, false, "");
        row("LBalgemeen", {584, 5, 150, 20}, false, "Algemene gegevens", "General data",
            "Generelle oplysninger");
        row("LBvars", {584, 551, 150, 20}, false, "Variabelen", "Variables", "Variabler");
        row("LBcomm", {584, 139, 150, 20}, false, "Stuurcodes", "Control codes", "Kontrolkoder");
        row("LBcommandos", {584, 363, 433, 164}, false, {});
        row("PMcode", {708, 171, 160, 20}, false, "SET");
        row("PBadd", {584, 331, 104, 20}, false, "Toevoegen");
        // The fields of SET, the command the editor opens on, stand in its rows.
        row("CBvariabele", {708, 203, 160, 22}, false, "");
        row("LBcodenaam", {584, 172, 70, 20}, false, "Stuurcode", "Control code", "Kontrolkode");
        row("LBvar1", {584, 203, 70, 20}, false, "Variabele");
        row("LBtext", {584, 235, 70, 20}, false, "Inhoud");
        row("TFtext", {708, 235, 233, 22}, false, "");
        row("LBsubcode", {584, 270, 70, 20}, true, "Subcode");
        row("PMsubcode", {708, 269, 160, 22}, true, "");
        row("TFgetal1", {708, 297, 88, 22}, true, "");
        row("TFgetal2", {935, 297, 88, 22}, true, "");
        row("LBgetal1", {584, 298, 70, 20}, true, "Getal1");
        row("LBgetal2", {833, 298, 70, 20}, true, "Getal2");
        row("LBvar2", {584, 222, 70, 20}, true, "Variabele");
        row("CBvariabele2", {708, 221, 160, 22}, true, "");
        row("LBtext2", {584, 254, 70, 20}, true, "Inhoud");
        row("TFtext2", {708, 253, 233, 22}, true, "");
        row("BBup", {1019, 379, 66, 63}, false, "");
        row("BBdown", {1019, 464, 66, 63}, false, "");
        row("PBopslaan", {948, 727, 116, 20}, false, "Opslaan", "Save", "Gemme");
        row("PBopen", {948, 631, 116, 20}, false, "Open masker");
        row("PMinkoopverkoop", {973, 96, 89, 22}, false, "Verkoop");
        row("PBnieuw", {948, 663, 116, 20}, false, "Nieuw", "New", "Ny");
        row("PBverwijder", {948, 695, 116, 20}, true, "Verwijder");
        row("PBnwcode", {717, 331, 104, 20}, false, "Nieuw", "New", "Ny");
        row("PBeditor", {857, 331, 104, 20}, false, "Editor");
    }
    void controlTable() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(bool, hidden);
        QFETCH(QString, nl);
        QFETCH(QString, en);
        QFETCH(QString, dk);
        for (const QString& language :
             {QStringLiteral("NL"), QStringLiteral("EN"), QStringLiteral("DK")}) {
            setLanguage(language);
            WindowEDIT* editor = openEditor();
            QCOMPARE(editor->windowTitle(), QStringLiteral("Masker edit"));
            QCOMPARE(editor->size(), QSize(1092, 814));
            auto* control = editor->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            QCOMPARE(control->parentWidget(), editor);
            // A caption that needs more than its design width grows into the free room beside
            // it; nothing else moves or changes size.
            QCOMPARE(control->pos(), geometry.topLeft());
            QCOMPARE(control->height(), geometry.height());
            QVERIFY(control->width() >= geometry.width());
            if (control->width() > geometry.width())
                QVERIFY(control->width() <= captionfit::freeWidth(control));
            QCOMPARE(control->isHidden(), hidden);
            QString text;
            if (auto* b = qobject_cast<QPushButton*>(control))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(control))
                text = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(control))
                text = e->text();
            else if (auto* c = qobject_cast<QComboBox*>(control))
                text = c->currentText();
            const QString expected = language == "NL" ? nl : language == "EN" ? en : dk;
            QCOMPARE(text, expected);
            closeAndDelete(editor);
        }
    }

    void initialState() {
        Declaraties::sGetCom = {"SET|INVNR|1"};
        WindowEDIT* editor = openEditor();
        QVERIFY(Declaraties::sGetCom.isEmpty());
        QVERIFY(!editor->TFcode()->isEnabled());
        QCOMPARE(editor->PMcode()->count(), 20);
        QCOMPARE(editor->PMcode()->itemText(19), QStringLiteral("RESETIF"));
        QCOMPARE(editor->PMinkoopverkoop()->count(), 2);
        QCOMPARE(editor->PMinkoopverkoop()->itemText(1), QStringLiteral("Inkoop"));
        QCOMPARE(editor->PMsubcode()->count(), 0);
        QVERIFY(editor->CBvariabele()->isEditable());
        QVERIFY(!editor->CBvariabele()->completer());
        QCOMPARE(editor->LBcommandos()->rowCount(), 0);
        QCOMPARE(editor->LBvariabelen()->rowCount(), 0);
        QCOMPARE(editor->LBvariabelen()->horizontalHeaderItem(0)->text(), QStringLiteral("Naam"));
        QCOMPARE(editor->LBvariabelen()->horizontalHeaderItem(1)->text(), QStringLiteral("Inhoud"));
        QCOMPARE(editor->LBcommandos()->horizontalHeaderItem(0)->text(), QStringLiteral("NR"));
        QCOMPARE(editor->LBcommandos()->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Stuurcode"));
        QCOMPARE(editor->LBcommandos()->dragDropMode(), QAbstractItemView::InternalMove);
        QCOMPARE(Declaraties::PICmain.size(), QSize(100, 100));
        QCOMPARE(Declaraties::PICbasis.size(), QSize(100, 100));
        QCOMPARE(editor->iSelregel, qint64(-1));
        QVERIFY(!editor->bWijzig);
        QVERIFY(editor->sRegels.isEmpty());
        QCOMPARE(editor->ContainerAnalyse1()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(editor->ContainerAnalyse1()->CV()->focusPolicy(), Qt::NoFocus);
        // Enter presses no button.
        for (QPushButton* b : editor->findChildren<QPushButton*>()) {
            QVERIFY(!b->autoDefault());
            QVERIFY(!b->isDefault());
        }
        QVERIFY(!editor->BBup()->icon().isNull());
        QVERIFY(!editor->BBdown()->icon().isNull());
    }

    // The editor opens on SET with its fields shown, and "Toevoegen" adds what they hold; the
    // next opening shows them again, whatever was chosen before.
    void opensWithTheFieldsOfItsCommand_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("NL") << "NL";
        QTest::newRow("EN") << "EN";
        QTest::newRow("DK") << "DK";
    }
    void opensWithTheFieldsOfItsCommand() {
        QFETCH(QString, language);
        setLanguage(language);
        for (int opening = 0; opening < 2; ++opening) {
            WindowEDIT* editor = openEditor();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
            QCOMPARE(editor->PMcode()->currentText(), QStringLiteral("SET"));
            for (QWidget* shown : std::initializer_list<QWidget*>{
                     editor->LBvar1(), editor->CBvariabele(), editor->LBtext(), editor->TFtext()})
                QVERIFY2(shown->isVisible(), qPrintable(shown->objectName()));
            for (QWidget* hidden : std::initializer_list<QWidget*>{
                     editor->PMsubcode(), editor->CBvariabele2(), editor->TFtext2(),
                     editor->TFgetal1(), editor->TFgetal2()})
                QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
            QCOMPARE(editor->LBvar1()->y(), editor->CBvariabele()->y());
            QCOMPARE(editor->TFtext()->y(), editor->PMcode()->y() + 64);
            editor->CBvariabele()->setFocus();
            QTest::keyClicks(editor->CBvariabele(), "INVNR");
            editor->TFtext()->setFocus();
            QTest::keyClicks(editor->TFtext(), "2026-0042");
            QTest::mouseClick(editor->PBadd(), Qt::LeftButton);
            QCOMPARE(Declaraties::sGetCom, QStringList{"SET|INVNR|2026-0042"});
            QCOMPARE(columnTexts(editor->LBcommandos(), 1), QStringList{"SET|INVNR|2026-0042"});
            // Another command chosen before the window closes is not what the next one opens on.
            editor->PMcode()->setCurrentIndex(editor->PMcode()->findText("NEXT"));
            QVERIFY(!editor->TFtext()->isVisible());
            QCOMPARE(m_dialogs->messages, QStringList());
            closeAndDelete(editor);
        }
    }

    void languageSwitchRelabelsOpenEditor() {
        WindowEDIT* editor = openEditor();
        setLanguage("EN");
        QCOMPARE(editor->LBalgemeen()->text(), QStringLiteral("General data"));
        QCOMPARE(editor->PBnwcode()->text(), QStringLiteral("New"));
        QCOMPARE(editor->PBvoorbeeld()->text(), QStringLiteral("Voorbeeld pdf"));
        QCOMPARE(editor->LBcommandos()->horizontalHeaderItem(0)->text(), QStringLiteral("NR"));
    }

    void resizeKeepsTheRightColumnOnTheRightEdge() {
        WindowEDIT* editor = openEditor();
        editor->resize(1192, 914);
        QCOMPARE(editor->ContainerAnalyse1()->geometry(), QRect(0, 0, 672, 914));
        QCOMPARE(editor->PBopslaan()->geometry(), QRect(1048, 727, 116, 20));
        QCOMPARE(editor->LBcommandos()->geometry(), QRect(684, 363, 433, 164));
        QCOMPARE(editor->TFgetal2()->geometry(), QRect(1035, 297, 88, 22));
        // The analysis view's own controls follow its size.
        ContainerAnalyse* view = editor->ContainerAnalyse1();
        QCOMPARE(view->CV()->geometry(), QRect(0, 0, 652, 894));
        QCOMPARE(view->SBvert()->geometry(), QRect(653, 0, 16, 914));
        QCOMPARE(view->SBhorz()->geometry(), QRect(0, 898, 644, 16));
        editor->resize(1092, 814);
        QCOMPARE(view->CV()->geometry(), QRect(0, 0, 552, 794));
        QCOMPARE(view->SBvert()->geometry(), QRect(553, 0, 16, 814));
        QCOMPARE(view->SBhorz()->geometry(), QRect(0, 798, 544, 16));
        QCOMPARE(editor->PBopslaan()->geometry(), QRect(948, 727, 116, 20));
    }

    void nieuwEmptiesTheMask() {
        WindowEDIT* editor = openEditor();
        editor->TFnaam()->setText("Hout");
        editor->TFcode()->setText("HOUT01");
        editor->TFadmnr()->setText("12");
        editor->TFmail()->setText("a@b.example");
        editor->PMinkoopverkoop()->setCurrentIndex(1);
        editor->sRegels = {"Factuur 12"};
        editor->sREGdata = "Factuur 12";
        editor->bWijzig = true;
        editor->PBadd()->setText("Wijzigen");
        Declaraties::sGetCom = {"SET|INVNR|12"};
        QTest::mouseClick(editor->PBnieuw(), Qt::LeftButton);
        for (QLineEdit* e :
             {editor->TFnaam(), editor->TFcode(), editor->TFadmnr(), editor->TFmail()})
            QVERIFY(e->text().isEmpty());
        QVERIFY(editor->sRegels.isEmpty());
        QVERIFY(editor->sREGdata.isEmpty());
        QVERIFY(Declaraties::sGetCom.isEmpty());
        QCOMPARE(columnTexts(editor->LBvariabelen(), 0), (QStringList{"INVDATE", "INVDUEDATE"}));
        QCOMPARE(columnTexts(editor->LBvariabelen(), 1), (QStringList{"", ""}));
        QCOMPARE(editor->LBcommandos()->rowCount(), 0);
        QCOMPARE(Declaraties::PICmain.size(), QSize(20, 8));
        // Kind and change mode stay.
        QCOMPARE(editor->PMinkoopverkoop()->currentIndex(), 1);
        QVERIFY(editor->bWijzig);
        QCOMPARE(editor->PBadd()->text(), QStringLiteral("Wijzigen"));
        QTest::mouseClick(editor->PBnwcode(), Qt::LeftButton);
        QVERIFY(!editor->bWijzig);
        QCOMPARE(editor->PBadd()->text(), QStringLiteral("Toevoegen"));
    }

    void closingEmptiesTheCommandLines_data() {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Annuleren") << true;
        QTest::newRow("close box") << false;
    }
    void closingEmptiesTheCommandLines() {
        QFETCH(bool, byButton);
        QPointer<WindowEDIT> editor = openEditor();
        Declaraties::sGetCom = {"SET|INVNR|1", "NEXT"};
        editor->TFnaam()->setText("Hout");
        if (byButton)
            QTest::mouseClick(editor->PBannuleren(), Qt::LeftButton);
        else
            editor->close();
        QVERIFY(Declaraties::sGetCom.isEmpty());
        QVERIFY(!WindowEDIT::openInstance());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
        // The next editor starts from the beginning.
        WindowEDIT* again = openEditor();
        QVERIFY(again->TFnaam()->text().isEmpty());
    }

    // Choosing "Bewerk Masker" again brings the open editor forward with its lines.
    void menuTwiceKeepsTheLines() {
        WindowEDIT* first = openEditor();
        Declaraties::sGetCom = {"SET|INVNR|1", "NEXT"};
        first->UpdateDemo();
        first->lower();
        WindowEDIT* second = WindowEDIT::showFromMenu();
        QCOMPARE(second, first);
        QCOMPARE(Declaraties::sGetCom, (QStringList{"SET|INVNR|1", "NEXT"}));
        QCOMPARE(columnTexts(first->LBcommandos(), 1), Declaraties::sGetCom);
        QVERIFY(second->isVisible());
    }

    // The same through the main window's menu item "Bewerk Masker".
    void menuItemOfTheMainWindow() {
        Hoofdscherm main;
        QAction* item = main.menuEntry("MENUeditMASK");
        QVERIFY(item);
        Declaraties::sGetCom = {"SET|INVNR|7"};
        item->trigger();
        QPointer<WindowEDIT> editor = WindowEDIT::openInstance();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QVERIFY(Declaraties::sGetCom.isEmpty());
        Declaraties::sGetCom = {"SET|INVNR|8", "NEXT"};
        item->trigger();
        QCOMPARE(WindowEDIT::openInstance(), editor.data());
        QCOMPARE(Declaraties::sGetCom, (QStringList{"SET|INVNR|8", "NEXT"}));
        closeAndDelete(editor);
        QVERIFY(Declaraties::sGetCom.isEmpty());
    }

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
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Oud voorbeeld"};
        editor->sREGdata = "Oud voorbeeld";
        Declaraties::sGetCom = {"SEARCH|Oud"};
        editor->UpdateDemo();
        const QImage before = Declaraties::PICmain;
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
        QCOMPARE(editor->sRegels, QStringList{"Oud voorbeeld"});
        QCOMPARE(editor->sREGdata, QStringLiteral("Oud voorbeeld"));
        QCOMPARE(Declaraties::PICmain, before);
        QVERIFY(!busy::isBusy());
        QCOMPARE(workCopies(), QStringList());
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
        WindowEDIT* editor = openEditor();
        editor->sRegels = {"Oud voorbeeld"};
        editor->sREGdata = "Oud voorbeeld";
        Declaraties::sGetCom = {"SEARCH|Oud"};
        editor->UpdateDemo();
        const QImage before = Declaraties::PICmain;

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
        QCOMPARE(editor->sRegels, QStringList{"Oud voorbeeld"});
        QCOMPARE(editor->sREGdata, QStringLiteral("Oud voorbeeld"));
        QCOMPARE(Declaraties::PICmain, before);
        QVERIFY(!busy::isBusy());
        QCOMPARE(workCopies(), QStringList());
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

    void clickGivesColumnAndLine() {
        WindowEDIT* editor = openEditor();
        editor->show();
        editor->sRegels = QStringList(70, QString(80, 'x'));
        editor->UpdateDemo();
        ContainerAnalyse* view = editor->ContainerAnalyse1();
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
        WindowEDIT* editor = openEditor();
        editor->show();
        const QString line = QStringLiteral("\U0001F600 Nr: 42");
        editor->sRegels = {line};
        editor->UpdateDemo();
        ContainerAnalyse* view = editor->ContainerAnalyse1();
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
        WindowEDIT* editor = openEditor();
        editor->show();
        editor->sRegels = QStringList(70, QString(80, 'x'));
        editor->UpdateDemo();
        ContainerAnalyse* view = editor->ContainerAnalyse1();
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

BRUNVELT_WIDGETS_TEST_MAIN(TestWindowEdit)
#include "test_windowedit.moc"
