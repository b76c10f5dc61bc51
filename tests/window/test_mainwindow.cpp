// The main window: its controls and menus as designed and in each language, the counter, the
// language button, the options and the fixed mask at start, Qt's own dialogs in the window's
// language, and where the folder choosers start.

#include "dialogs/captionfit.h"
#include "dialogs/shapewidgets.h"
#include "mainwindowtest.h"
#include "testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Tests the main window by opening a fresh one per check with open() and reading its widgets,
// menus, timers and a grabbed image of its form. A test that needs a language calls setLanguage()
// before open(), so the window is built in that language; BBtaal_Action() or a click on BBtaal
// then switches it in place. Answers for the window's dialogs are queued in the lists of m_dialogs
// before an action runs, and what the dialogs recorded, such as messages and start folders, is
// read back afterwards. Settings and globals such as FIXMASK, PDFaan and Declaraties::sGetCom are
// set before open() because the window reads them while it is built.
class TestMainWindow : public MainWindowTest {
    Q_OBJECT

private Q_SLOTS:
    // Each row holds an object name, its design geometry and its captions in NL, EN and DK order;
    // a row given no texts checks only the geometry.
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QStringList>("texts"); // NL, EN, DK; empty: no language text
        const auto row = [](const char* name, QRect r, QStringList t = {}) {
            QTest::newRow(name) << QString(name) << r << t;
        };
        row("PBenkelbestand", {557, 71, 147, 22}, {"Enkel bestand", "Single file", "Enkelt fil"});
        row("CheckBox1", {415, 46, 100, 20}, {"E-mail", "Email", "E-mail"});
        row("LBmaskergeselect", {31, 29, 135, 20},
            {"Geselecteerd Masker", "Selected mask", "Udvalgt maske"});
        row("PBmeerdere", {557, 105, 147, 22},
            {"Meerdere bestanden", "Multiple files", "Flere filer"});
        row("CBmultipdf", {415, 78, 141, 20}, {"Multi pdf", "Multi pdf", "Multi pdf"});
        row("PBselectMASK", {557, 37, 147, 22}, {"Selecteer masker", "Select Mask", "Vælg Mask"});
        row("RoundRectangleTeller", {403, 199, 301, 93});
        row("LBvoortgang", {424, 207, 267, 65});
        row("RectangleBodem", {0, 375, 724, 31});
        row("LBbodem", {128, 381, 468, 20});
        row("LBmasksel", {178, 29, 225, 20}, {"Geen", "None", "Ingen"});
        row("LBemailad", {31, 55, 119, 20},
            {"E-mail administratie", "Email bookkeeping", "E-mail bogføring"});
        row("LBemailadm", {178, 55, 225, 20}, {"Geen", "None", "Ingen"});
        row("LBemailverzend", {31, 80, 135, 20},
            {"Verzend E-mailadres", "Sending Emailadress", "Afsendelse e-mail"});
        row("LBemailout", {178, 80, 213, 20}, {"Geen", "None", "Ingen"});
        row("BBtaal", {634, 313, 70, 50});
    }
    // The window is opened again for every language, because the language is taken when the window
    // is built, not when it is already open.
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QStringList, texts);
        const QStringList codes = {"NL", "EN", "DK"};
        // Index i picks both the language code and its expected caption, so texts must follow the
        // same NL, EN, DK order as codes.
        for (int i = 0; i < codes.size(); ++i) {
            setLanguage(codes[i]);
            auto w = open();
            auto* control = w->form()->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            // A control must be a direct child of the form, not nested in another widget, for its
            // position to be compared in form coordinates.
            QCOMPARE(control->parentWidget(), w->form());
            // A caption that needs more than its design width grows into the free room beside
            // it; nothing else moves or changes size.
            QCOMPARE(control->pos(), geometry.topLeft());
            QCOMPARE(control->height(), geometry.height());
            // Only the width may differ from the design, and only by growing: a width of 100 may
            // become 120 if captionfit::freeWidth allows at least 120.
            QVERIFY(control->width() >= geometry.width());
            if (control->width() > geometry.width())
                QVERIFY(control->width() <= captionfit::freeWidth(control));
            // Only buttons and labels give a caption; any other widget leaves text empty, which
            // matters only for rows that carry texts.
            QString text;
            if (auto* b = qobject_cast<QAbstractButton*>(control))
                text = b->text();
            else if (auto* l = qobject_cast<QLabel*>(control))
                text = l->text();
            if (!texts.isEmpty())
                QCOMPARE(text, texts[i]);
        }
    }

    // The counter's figure is read whole however far a run counts: its font shrinks as far as the
    // text needs and no further, and a short count keeps the full size.
    void counterFits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fullSize");
        QTest::newRow("9 / 9") << "9 / 9" << true;
        QTest::newRow("1000 / 1000") << "1000 / 1000" << false;
        QTest::newRow("99999 / 99999") << "99999 / 99999" << false;
        // The pages of a cut: a PDF may hold millions.
        QTest::newRow("100000 / 100000") << "100000 / 100000" << false;
        QTest::newRow("1234567 / 1234567") << "1234567 / 1234567" << false;
    }
    // The font from fittedFont() must fit the label's text room both by drawn width and by
    // advance, and for shrunken rows one pixel larger must overflow, which proves it is the
    // largest size that fits.
    void counterFits() {
        QFETCH(QString, text);
        QFETCH(bool, fullSize);
        auto w = open();
        w->show();
        auto* counter = qobject_cast<CounterLabel*>(w->LBvoortgang());
        QVERIFY(counter);
        counter->setText(text);
        const QFont font = counter->fittedFont();
        const int room = captionfit::textRoom(counter);
        // Measured by what the glyphs draw, which in some fonts reaches beyond the advance.
        const auto drawn = [&text](const QFont& f) {
            return captionfit::drawnWidth(QFontMetricsF(f), text, Qt::AlignHCenter);
        };
        QVERIFY2(drawn(font) <= room,
                 qPrintable(QString("%1 px in %2").arg(drawn(font)).arg(room)));
        QVERIFY(QFontMetrics(font).horizontalAdvance(text) <= room);
        // A pixel size of 60 is the counter's full size; fullSize says whether the fitted font
        // kept it.
        QCOMPARE(font.pixelSize() == 60, fullSize);
        if (!fullSize) {
            // No smaller than needed: a pixel more would not fit.
            QFont larger = font;
            larger.setPixelSize(font.pixelSize() + 1);
            QVERIFY(drawn(larger) > room);
        }
        // The figure stays where it was designed, on its panel, and what is drawn keeps clear of
        // the label's edges: the text is dark on the light cyan panel.
        QCOMPARE(counter->geometry(), QRect(424, 207, 267, 65));
        // When BRUNVELT_SCREENSHOT_DIR is set, the grab is saved under the count's first word, so
        // "1000 / 1000" gives counter-1000.png.
        const QImage form = w->form()->grab().toImage();
        if (const QString dir = qEnvironmentVariable("BRUNVELT_SCREENSHOT_DIR"); !dir.isEmpty())
            form.save(QDir(dir).filePath("counter-" + text.section(' ', 0, 0) + ".png"));
        // Counts the pixels in one column that have a lightness below 128, over the label's 65
        // rows from y 207 to 271.
        const auto darkInColumn = [&form](int x) {
            int dark = 0;
            for (int y = 207; y < 207 + 65; ++y)
                dark += form.pixelColor(x, y).lightness() < 128;
            return dark;
        };
        int darkInside = 0;
        for (int x = 424; x < 424 + 267; ++x)
            darkInside += darkInColumn(x);
        // More than 50 dark pixels across the label show that the figure was actually drawn.
        QVERIFY(darkInside > 50);
        // The label spans x 424 to 690, so these are its two leftmost columns and, on the next
        // line, its two rightmost ones (689 and 690), which must stay free of any dark pixel.
        QCOMPARE(darkInColumn(424) + darkInColumn(425), 0);
        QCOMPARE(darkInColumn(424 + 265) + darkInColumn(424 + 266), 0);
    }

    // Equal minimum and maximum sizes fix the window's size, and with the minimize and maximize
    // hints removed only the close button stays in the title bar.
    void windowAsDesigned() {
        auto w = open();
        w->show();
        // The grab below needs the window painted on screen first, so the test waits until it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->form()->size(), QSize(724, 406));
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->windowTitle(), QString("Brunvelt 1.4"));
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!w->CheckBox1()->isChecked());
        QVERIFY(!w->CBmultipdf()->isChecked());
        QCOMPARE(w->LBvoortgang()->text(), QString("0 / 0"));
        QCOMPARE(w->LBvoortgang()->alignment(), Qt::AlignCenter);
        QCOMPARE(w->LBmasksel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // No push button may be a default or auto-default button, so Enter presses none of them.
        for (QPushButton* b : w->form()->findChildren<QPushButton*>())
            QVERIFY(!b->isDefault() && !b->autoDefault());
        QCOMPARE(w->TimerTR()->interval(), 500);
        QCOMPARE(w->TimerUpdate()->interval(), 1000);
        // The 500 ms timer must not run before any work has started.
        QVERIFY(!w->TimerTR()->isActive());

        // Colours at chosen pixels: the panels, their borders, no box behind the texts.
        const QImage picture = w->form()->grab().toImage();
        // Sample points: 410,285 lies on the counter's rounded panel outside the label, 550,199 on
        // the panel's top border, 5,375 on the footer's top border, and 723,405 is the last pixel
        // of the 724 by 406 form.
        QCOMPARE(picture.pixelColor(410, 285), QColor(128, 255, 255));
        QCOMPARE(picture.pixelColor(430, 210), QColor(128, 255, 255)); // inside the counter label
        QCOMPARE(picture.pixelColor(550, 199), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(5, 390), QColor(187, 187, 187));
        QCOMPARE(picture.pixelColor(130, 383), QColor(187, 187, 187)); // inside the footer label
        QCOMPARE(picture.pixelColor(5, 375), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(723, 405), QColor(Qt::black));
    }

    // Walks the focus chain once round, from PBenkelbestand back to it, keeping only widgets that
    // accept Tab focus; the chain is circular, so the loop ends, and labels drop out because they
    // take no Tab focus.
    void tabOrder() {
        auto w = open();
        QStringList order;
        QWidget* start = w->PBenkelbestand();
        QWidget* c = start;
        do {
            if (c->focusPolicy() & Qt::TabFocus)
                order << c->objectName();
            c = c->nextInFocusChain();
        } while (c != start);
        QCOMPARE(order, QStringList({"PBenkelbestand", "CheckBox1", "PBmeerdere", "CBmultipdf",
                                     "PBselectMASK", "BBtaal"}));
    }

    // texts[0] is the text as MainMenuBar builds it, mnemonic included; texts[1] to texts[3] are
    // the NL, EN and DK texts after the window has set its language.
    void menuTree_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("texts"); // as built, NL, EN, DK
        const auto row = [](const char* name, const char* parent, QStringList t) {
            QTest::newRow(name) << QString(name) << QString(parent) << t;
        };
        row("FileMenu", "MainMenuBar", {"&Bestand", "Bestand", "File", "Fil"});
        row("MENUsplitPDF", "FileMenu", {"Split PDF", "Split PDF", "Split PDF", "Splitter pdf"});
        row("FileQuit", "FileMenu", {"&Einde", "Einde", "Close", "Ende"});
        row("MENUmaskers", "MainMenuBar", {"Maskers", "Maskers", "Masks", "Masker"});
        row("MENUeditMASK", "MENUmaskers",
            {"Bewerk Masker", "Bewerk Masker", "Edit Mask", "Rediger maske"});
        row("UntitledSeparator", "MENUmaskers", {"", "", "", ""});
        row("MENUexporteerMASK", "MENUmaskers",
            {"Exporteer Masker", "Exporteer Masker", "Export Mask", "Eksport maske"});
        row("MENUimportMASK", "MENUmaskers",
            {"Importeer Masker", "Importeer Masker", "Import Mask", "Import maske"});
        row("MENUmaskdelete", "MENUmaskers",
            {"Verwijder Masker", "Verwijder Masker", "Delete Mask", "Fjern masken"});
        row("MENUsetup", "MainMenuBar",
            {"&Instellingen", "Instellingen", "Setup", "Indstillinger"});
        row("MENUemail", "MENUsetup",
            {"Email instellingen", "Email instellingen", "Email setup", "E-mail-indstillinger"});
        row("MENUopties", "MENUsetup", {"Opties", "Opties", "Options", "Valgmuligheder"});
        row("MENUaddPDF", "MENUopties",
            {"PDF toevoegen aan email", "PDF toevoegen aan email", "Add PDF to email",
             "Tilføj PDF til e-mail"});
        row("Mstartfixedmask", "MENUopties",
            {"Start met vaste masker", "Start met vaste masker", "Start with fixed mask",
             "Start med fast maske"});
        row("UntitledSeparator0", "MENUsetup", {"", "", "", ""});
        row("MENUlogboek", "MENUsetup", {"Logboek", "Logboek", "Log", "Log"});
        row("MENUinfoHoofd", "MainMenuBar", {"Info", "Info", "Info", "Mere"});
        row("MemuInfo", "MENUinfoHoofd", {"Info", "Info", "Info", "Mere"});
    }
    // The block first checks a bare MainMenuBar without a window, then checks each language
    // through a freshly opened window.
    void menuTree() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QStringList, texts);
        {
            MainMenuBar built;
            QAction* a = built.entry(name);
            QVERIFY(a);
            QCOMPARE(a->text(), texts[0]);
            QVERIFY(a->shortcut().isEmpty());
            QVERIFY(a->isVisible() && a->isEnabled());
            QCOMPARE(a->isSeparator(), name.startsWith("UntitledSeparator"));
            // MENUaddPDF and Mstartfixedmask are the only entries that may be checkable.
            QCOMPARE(a->isCheckable(), name == "MENUaddPDF" || name == "Mstartfixedmask");
            QVERIFY(!a->isChecked());
            // The entry sits in its parent's list of actions.
            if (parent == "MainMenuBar")
                QVERIFY(built.actions().contains(a));
            else
                QVERIFY(built.menu(parent)->actions().contains(a));
        }
        const QStringList codes = {"NL", "EN", "DK"};
        for (int i = 0; i < codes.size(); ++i) {
            setLanguage(codes[i]);
            auto w = open();
            // Separator rows have empty texts and skip this compare.
            if (!texts[i + 1].isEmpty())
                QCOMPARE(w->menuEntry(name)->text(), texts[i + 1]);
        }
    }

    void menuOrder() {
        MainMenuBar bar;
        QStringList menus;
        for (QAction* a : bar.actions())
            menus << a->objectName();
        QCOMPARE(menus, QStringList({"FileMenu", "MENUmaskers", "MENUsetup", "MENUinfoHoofd"}));
        QStringList setup;
        for (QAction* a : bar.menu("MENUsetup")->actions())
            setup << a->objectName();
        QCOMPARE(setup,
                 QStringList({"MENUemail", "MENUopties", "UntitledSeparator0", "MENUlogboek"}));
        // With QuitRole, Qt may move FileQuit into the application menu on platforms that have
        // one.
        QCOMPARE(bar.entry("FileQuit")->menuRole(), QAction::QuitRole);
    }

    // Both settings are stored before startup::run() is repeated, so the window opened next starts
    // with them already in force.
    void checkMarksAndMaskSurviveSwitch() {
        Functies::SetALGEMEEN("PDFaan", "true");
        Functies::SetALGEMEEN("FIXMASK", "ACME01");
        startup::run();
        auto w = open();
        QVERIFY(w->menuEntry("MENUaddPDF")->isChecked());
        QVERIFY(w->menuEntry("Mstartfixedmask")->isChecked());
        QCOMPARE(w->LBmasksel()->text(), QString("ACME01 - Acme BV"));
        // Three presses take the language once round its cycle, so after the loop the File menu is
        // back in Dutch ("Bestand").
        for (int press = 0; press < 3; ++press) {
            w->BBtaal_Action();
            QVERIFY(w->menuEntry("MENUaddPDF")->isChecked());
            QVERIFY(w->menuEntry("Mstartfixedmask")->isChecked());
            QCOMPARE(w->LBmasksel()->text(), QString("ACME01 - Acme BV"));
            QCOMPARE(w->LBemailadm()->text(), QString("boekhouding@acme.example"));
            QCOMPARE(w->LBemailout()->text(), QString("verkoop@ons.example"));
        }
        QCOMPARE(w->menuEntry("FileMenu")->text(), QString("Bestand"));
    }

    // The stored code sets the flag shown at start; codes and flags list the expected language and
    // flag after each successive press.
    void languageButton_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("firstFlag");
        QTest::addColumn<QStringList>("codes"); // after each press
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("three presses from NL")
            << "NL"
            << "Netherlands_flat" << QStringList{"EN", "DK", "NL"}
            << QStringList{"UnitedKingdom_flat", "Denmark_flat", "Netherlands_flat"};
        QTest::newRow("stored EN")
            << "EN"
            << "UnitedKingdom_flat" << QStringList{"DK"} << QStringList{"Denmark_flat"};
        // A stored FR starts with the Dutch flag and steps to NL and then EN, while the unknown XX
        // of the next row keeps XX on every press.
        QTest::newRow("stored FR") << "FR"
                                   << "Netherlands_flat" << QStringList{"NL", "EN"}
                                   << QStringList{"Netherlands_flat", "UnitedKingdom_flat"};
        QTest::newRow("unknown code stays") << "XX"
                                            << "Netherlands_flat" << QStringList{"XX", "XX"}
                                            << QStringList{"Netherlands_flat", "Netherlands_flat"};
    }
    // Each press is a real mouse click, and both the global Declaraties::sTaal and the stored TAAL
    // setting must follow it.
    void languageButton() {
        QFETCH(QString, stored);
        QFETCH(QString, firstFlag);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, flags);
        setLanguage(stored);
        auto w = open();
        QCOMPARE(Declaraties::sTaal, stored);
        QCOMPARE(w->BBtaal()->property("flag").toString(), firstFlag);
        QVERIFY(!w->BBtaal()->icon().isNull());
        const QString before = w->PBenkelbestand()->text();
        for (int i = 0; i < codes.size(); ++i) {
            QTest::mouseClick(w->BBtaal(), Qt::LeftButton);
            QCOMPARE(Declaraties::sTaal, codes[i]);
            QCOMPARE(Functies::sGetALGEMEEN("TAAL"), codes[i]);
            QCOMPARE(w->BBtaal()->property("flag").toString(), flags[i]);
        }
        // An unknown code leaves the texts as they were.
        if (stored == "XX")
            QCOMPARE(w->PBenkelbestand()->text(), before);
    }

    // commands is the expected size of Declaraties::sGetCom after opening; only a stored mask that
    // exists adds one entry and fills the label.
    void fixedMaskAtStart_data() {
        QTest::addColumn<QString>("fixmask");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qsizetype>("commands");
        QTest::newRow("stored mask") << "ACME01" << true << "ACME01 - Acme BV" << qsizetype(1);
        // A stored mask that cannot be found keeps the menu check but shows "Geen" and adds no
        // command.
        QTest::newRow("missing mask") << "GONE01" << true << "Geen" << qsizetype(0);
        QTest::newRow("none") << "" << false << "Geen" << qsizetype(0);
    }
    void fixedMaskAtStart() {
        QFETCH(QString, fixmask);
        QFETCH(bool, checked);
        QFETCH(QString, label);
        QFETCH(qsizetype, commands);
        // Both globals are emptied first, so entries left over from earlier tests are not counted.
        Declaraties::sGetCom.clear();
        Declaraties::sCurMASK.clear();
        Functies::SetALGEMEEN("FIXMASK", fixmask);
        auto w = open();
        QCOMPARE(w->menuEntry("Mstartfixedmask")->isChecked(), checked);
        QCOMPARE(w->LBmasksel()->text(), label);
        QCOMPARE(Declaraties::sGetCom.size(), commands);
        // The stored code ends up in sCurMASK even when that mask is missing.
        QCOMPARE(Declaraties::sCurMASK, fixmask);
        QVERIFY(!w->menuEntry("MENUaddPDF")->isChecked());
    }

    // Qt's own dialogs speak the interface language and switch with the language button: the
    // buttons of a question box, a box that is already open, and the file chooser's labels.
    void qtDialogsFollowTheLanguage() {
        const auto buttonsOf = [](const QMessageBox& box) {
            return QStringList{box.button(QMessageBox::Yes)->text(),
                               box.button(QMessageBox::No)->text(),
                               box.button(QMessageBox::Cancel)->text()};
        };
        const auto newBox = [] {
            return std::make_unique<QMessageBox>(QMessageBox::NoIcon, "Brunvelt", "?",
                                                 QMessageBox::Yes | QMessageBox::No |
                                                     QMessageBox::Cancel);
        };
        auto w = open(); // Dutch, as stored
        // This box is made while the window is Dutch and stays open through every switch; from
        // this line on, the local name open hides the open() method.
        auto open = newBox();
        QCOMPARE(buttonsOf(*open), (QStringList{"&Ja", "&Nee", "Annuleren"}));
        w->BBtaal_Action();
        QCOMPARE(Declaraties::sTaal, QString("EN"));
        QCOMPARE(buttonsOf(*newBox()), (QStringList{"&Yes", "&No", "Cancel"}));
        w->BBtaal_Action();
        QCOMPARE(Declaraties::sTaal, QString("DK"));
        QCOMPARE(buttonsOf(*newBox()), (QStringList{"&Ja", "&Nej", "Annuller"}));
        // A box that was open all the while took each language in turn.
        QTRY_COMPARE(buttonsOf(*open), (QStringList{"&Ja", "&Nej", "Annuller"}));
        QFileDialog chooser;
        // A non-native dialog is asked for, so that its Qt widgets, such as lookInLabel, exist for
        // findChild to find.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto* lookIn = chooser.findChild<QLabel*>("lookInLabel");
        QVERIFY(lookIn);
        // The chooser is created while the language is DK, so its label starts in Danish before
        // the next press switches it to Dutch.
        QTRY_COMPARE(lookIn->text(), QString("Kig i:"));
        w->BBtaal_Action();
        QCOMPARE(Declaraties::sTaal, QString("NL"));
        QTRY_COMPARE(lookIn->text(), QString("Zoeken in:"));
        // Looks up Qt's own three-line message directly and keeps only its second line, which must
        // be in Dutch now.
        QCOMPARE(QCoreApplication::translate("QFileDialog",
                                             "%1\nDirectory not found.\nPlease verify the "
                                             "correct directory name was given.")
                     .section('\n', 1, 1),
                 QString("Map niet gevonden."));
    }

    // A reason the program adds to a message is given in the window's language, as the message
    // is; the log keeps its English.
    void splitReasonInTheWindowsLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("NL") << "NL"
                            << "Deze PDF kan niet gesplitst worden: het bestand is geen PDF.";
        QTest::newRow("EN") << "EN"
                            << "This PDF cannot be split: the file is not a PDF.";
        QTest::newRow("DK") << "DK"
                            << "Denne PDF kan ikke deles: filen er ikke en PDF.";
    }
    // A text file named factuur.pdf is queued as the file chooser's answer, so the split fails
    // with the reason "not a PDF".
    void splitReasonInTheWindowsLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        setLanguage(language);
        auto w = open();
        QTemporaryDir dir;
        QFile notPdf(dir.filePath("factuur.pdf"));
        QVERIFY(notPdf.open(QIODevice::WriteOnly));
        notPdf.write("Dit is een tekst, geen PDF.\n");
        notPdf.close();
        m_dialogs->files << notPdf.fileName();
        QVERIFY(w->menuEntry("MENUsplitPDF"));
        w->menuEntry("MENUsplitPDF")->trigger();
        // The PDF is read off the window's thread; the message follows.
        QTRY_VERIFY_WITH_TIMEOUT(!w->backgroundWorkActive(), 60000);
        QCOMPARE(m_dialogs->messages, QStringList{message});
    }

    // The folder choosers start in the documents folder, or in the home folder when there is
    // none: a chooser given a folder that is not there offers only its name to type over.
    void chooserStartFolder_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("with Documents") << true;
        QTest::newRow("without Documents") << false;
    }
    // HOME points at a temporary folder, with or without a Documents folder in it, so the
    // choosers' start folder is decided by this test alone.
    void chooserStartFolder() {
        QFETCH(bool, documents);
        QTemporaryDir home;
        if (documents)
            QVERIFY(QDir(home.path()).mkdir("Documents"));
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        auto w = open();
        // A mask is picked before the single file, and the file run is then left with no folder
        // answer, so it stops at the output-folder chooser.
        m_dialogs->masks << "ACME01";
        w->PBselectMASK_Action();
        m_dialogs->files << home.filePath("factuur.pdf");
        w->PBenkelbestand_Action(); // cancelled at the output folder
        m_dialogs->masks << "ACME01";
        w->_MENUexporteerMASK_Action(); // cancelled at the file
        // HOME is put back before the compare, so a failing compare cannot leave it pointing at
        // the temporary folder.
        qputenv("HOME", savedHome);
        // Exactly two start folders must be recorded, both the Documents folder if it exists and
        // otherwise the home folder itself.
        const QString expected = documents ? home.filePath("Documents") : home.path();
        QCOMPARE(m_dialogs->startFolders, (QStringList{expected, expected}));
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
