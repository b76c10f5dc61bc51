// The main window: its controls and menus as designed, the language button, the start-up steps
// of the window (options, fixed mask, update notice), the About window and a clean quit.

#include "app/Hoofdscherm.h"
#include "app/dbfixture.h"
#include "core/Declaraties.h"
#include "core/dbproblem.h"
#include "core/paths.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "core/taalkeuze.h"
#include "core/updatecheck.h"
#include "dialogs/Updatebeschikbaar.h"
#include "dialogs/aboutgeometry.h"
#include "dialogs/captionfit.h"
#include "dialogs/info.h"
#include "dialogs/shapewidgets.h"
#include "fakedialogs.h"
#include "languagecheck.h"
#include "lockholder.h"
#include "mail/WINDemailSETUP.h"
#include "systemlocale.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// One canned HTTP reply to every request.
class HttpReply : public QObject {
public:
    explicit HttpReply(const QByteArray& body) {
        m_reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    m_seen += s->readAll();
                    if (m_seen.contains("\r\n\r\n")) {
                        s->write(m_reply);
                        s->disconnectFromHost();
                    }
                });
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const {
        return QString("http://127.0.0.1:%1/update/Brunvelt.txt").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QByteArray m_reply;
    QByteArray m_seen;
};

UpdateThread::Check checkAgainst(const QString& url) {
    return [url](std::stop_token stop) {
        updatecheck::Request request;
        request.url = url;
        request.timeout = 60s;
        request.stop = std::move(stop);
        return Functies::Uptodate(request);
    };
}

// How long an action of the window may take to say that another program holds the database. The
// window's thread sleeps 1 s in the engine's wait for a lock before it answers; a run's thread
// sleeps 5 s, and the language button used to do that twice. The bound leaves three seconds for a
// busy machine and still fails any answer that waits out a run's time-out.
constexpr qint64 kAnswerBoundMs = 4000;

UpdateThread::Check upToDate() {
    return [](std::stop_token) { return true; };
}

// The fake dialogs, with the real SMTP settings window: its field typed in, its save pressed,
// what it reported kept, and then closed.
class SavingSmtpSettings : public FakeDialogs {
public:
    QString typed;
    QStringList reported;
    bool stayedOpen = false;
    void emailSettings(QWidget* parent) override {
        asked << "emailSettings";
        WINDemailSETUP window(parent);
        window.setErrorReporter([this](QWidget*, const QString& m) { reported << m; });
        window.show();
        window.findChild<QLineEdit*>("TFsmtp")->setText(typed);
        window.PBok_Action();
        stayedOpen = window.isVisible();
        window.close();
    }
};

// The Algemeen rows of tag, read with the database's own key.
QStringList settingRows(const QString& tag) {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = c.prepare("SELECT Info FROM Algemeen WHERE Tag = ?");
    st.bindAll({tag});
    QStringList out;
    while (st.next())
        out << st.text(0);
    return out;
}

QList<QWidget*> openWindows(const QString& objectName) {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName && w->isVisible())
            found << w;
    return found;
}

void closeWindows(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == objectName)
            w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void record(const QUrl& url) { urls << url; }
};

class TestMainWindow : public QObject {
    Q_OBJECT

    FakeDialogs* m_dialogs = nullptr;
    UrlRecorder m_recorder;

    std::unique_ptr<Hoofdscherm> open(UpdateThread::Check check = upToDate()) {
        auto fake = std::make_unique<FakeDialogs>();
        m_dialogs = fake.get();
        auto w = std::make_unique<Hoofdscherm>(std::move(fake), std::move(check));
        w->Event_Open(startup::run());
        return w;
    }

    static void setLanguage(const QString& code) { Functies::SetALGEMEEN("TAAL", code); }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
        dbfixture::clearMasks();
        dbfixture::addMask("ACME01", "Acme BV", "V", "boekhouding@acme.example");
        dbfixture::addCommand("ACME01", 1, "GET|INVNR|LEFT|5");
    }

    void init() {
        setLanguage("NL");
        Functies::SetALGEMEEN("FIXMASK", "");
        Functies::SetALGEMEEN("PDFaan", "false");
        Declaraties::MAILverkoop = "verkoop@ons.example";
    }

    void cleanup() {
        closeWindows("info");
        closeWindows("Updatebeschikbaar");
        QDesktopServices::unsetUrlHandler("https");
    }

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
    void controls() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QStringList, texts);
        const QStringList codes = {"NL", "EN", "DK"};
        for (int i = 0; i < codes.size(); ++i) {
            setLanguage(codes[i]);
            auto w = open();
            auto* control = w->form()->findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            QCOMPARE(control->parentWidget(), w->form());
            // A caption that needs more than its design width grows into the free room beside
            // it; nothing else moves or changes size.
            QCOMPARE(control->pos(), geometry.topLeft());
            QCOMPARE(control->height(), geometry.height());
            QVERIFY(control->width() >= geometry.width());
            if (control->width() > geometry.width())
                QVERIFY(control->width() <= captionfit::freeWidth(control));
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
        const QImage form = w->form()->grab().toImage();
        if (const QString dir = qEnvironmentVariable("BRUNVELT_SCREENSHOT_DIR"); !dir.isEmpty())
            form.save(QDir(dir).filePath("counter-" + text.section(' ', 0, 0) + ".png"));
        const auto darkInColumn = [&form](int x) {
            int dark = 0;
            for (int y = 207; y < 207 + 65; ++y)
                dark += form.pixelColor(x, y).lightness() < 128;
            return dark;
        };
        int darkInside = 0;
        for (int x = 424; x < 424 + 267; ++x)
            darkInside += darkInColumn(x);
        QVERIFY(darkInside > 50);
        QCOMPARE(darkInColumn(424) + darkInColumn(425), 0);
        QCOMPARE(darkInColumn(424 + 265) + darkInColumn(424 + 266), 0);
    }

    void windowAsDesigned() {
        auto w = open();
        w->show();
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
        for (QPushButton* b : w->form()->findChildren<QPushButton*>())
            QVERIFY(!b->isDefault() && !b->autoDefault());
        QCOMPARE(w->TimerTR()->interval(), 500);
        QCOMPARE(w->TimerUpdate()->interval(), 1000);
        QVERIFY(!w->TimerTR()->isActive());

        // Colours at chosen pixels: the panels, their borders, no box behind the texts.
        const QImage picture = w->form()->grab().toImage();
        QCOMPARE(picture.pixelColor(410, 285), QColor(128, 255, 255));
        QCOMPARE(picture.pixelColor(430, 210), QColor(128, 255, 255)); // inside the counter label
        QCOMPARE(picture.pixelColor(550, 199), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(5, 390), QColor(187, 187, 187));
        QCOMPARE(picture.pixelColor(130, 383), QColor(187, 187, 187)); // inside the footer label
        QCOMPARE(picture.pixelColor(5, 375), QColor(Qt::black));
        QCOMPARE(picture.pixelColor(723, 405), QColor(Qt::black));
    }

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
        QCOMPARE(bar.entry("FileQuit")->menuRole(), QAction::QuitRole);
    }

    void checkMarksAndMaskSurviveSwitch() {
        Functies::SetALGEMEEN("PDFaan", "true");
        Functies::SetALGEMEEN("FIXMASK", "ACME01");
        startup::run();
        auto w = open();
        QVERIFY(w->menuEntry("MENUaddPDF")->isChecked());
        QVERIFY(w->menuEntry("Mstartfixedmask")->isChecked());
        QCOMPARE(w->LBmasksel()->text(), QString("ACME01 - Acme BV"));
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
        QTest::newRow("stored FR") << "FR"
                                   << "Netherlands_flat" << QStringList{"NL", "EN"}
                                   << QStringList{"Netherlands_flat", "UnitedKingdom_flat"};
        QTest::newRow("unknown code stays") << "XX"
                                            << "Netherlands_flat" << QStringList{"XX", "XX"}
                                            << QStringList{"Netherlands_flat", "Netherlands_flat"};
    }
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

    void fixedMaskAtStart_data() {
        QTest::addColumn<QString>("fixmask");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qsizetype>("commands");
        QTest::newRow("stored mask") << "ACME01" << true << "ACME01 - Acme BV" << qsizetype(1);
        QTest::newRow("missing mask") << "GONE01" << true << "Geen" << qsizetype(0);
        QTest::newRow("none") << "" << false << "Geen" << qsizetype(0);
    }
    void fixedMaskAtStart() {
        QFETCH(QString, fixmask);
        QFETCH(bool, checked);
        QFETCH(QString, label);
        QFETCH(qsizetype, commands);
        Declaraties::sGetCom.clear();
        Declaraties::sCurMASK.clear();
        Functies::SetALGEMEEN("FIXMASK", fixmask);
        auto w = open();
        QCOMPARE(w->menuEntry("Mstartfixedmask")->isChecked(), checked);
        QCOMPARE(w->LBmasksel()->text(), label);
        QCOMPARE(Declaraties::sGetCom.size(), commands);
        QCOMPARE(Declaraties::sCurMASK, fixmask);
        QVERIFY(!w->menuEntry("MENUaddPDF")->isChecked());
    }

    void updateNotice_data() {
        QTest::addColumn<QByteArray>("published"); // empty: nobody answers
        QTest::addColumn<bool>("shown");
        QTest::newRow("newer") << QByteArray("1.5|Nieuw:/nregel twee") << true;
        QTest::newRow("equal") << QByteArray("1.4|niets") << false;
        QTest::newRow("offline") << QByteArray() << false;
    }
    void updateNotice() {
        QFETCH(QByteArray, published);
        QFETCH(bool, shown);
        QString url = "http://127.0.0.1:9/update/Brunvelt.txt"; // discard port: refused
        std::unique_ptr<HttpReply> server;
        if (!published.isEmpty()) {
            server = std::make_unique<HttpReply>(published);
            url = server->url();
        }
        auto w = open(checkAgainst(url));
        QVERIFY(w->TimerUpdate()->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!w->TimerUpdate()->isActive(), 60000);
        QTest::qWait(1200); // one more period: nothing shows twice
        const QList<QWidget*> notices = openWindows("Updatebeschikbaar");
        QCOMPARE(notices.size(), shown ? 1 : 0);
        if (shown) {
            auto* notice = static_cast<Updatebeschikbaar*>(notices.first());
            QCOMPARE(notice->TAupdate()->toPlainText(), QString("Nieuw:\nregel twee"));
            QCOMPARE(notice->windowTitle(), QString("Nieuwe versie"));
        }
    }

    void noticeButtons() {
        UrlRecorder& recorder = m_recorder;
        recorder.urls.clear();
        QDesktopServices::setUrlHandler("https", &recorder, "record");
        Updatebeschikbaar::showNotes("notes");
        Updatebeschikbaar* notice = Updatebeschikbaar::instance();
        QTest::mouseClick(notice->Button1(), Qt::LeftButton);
        QTest::mouseClick(notice->Button1(), Qt::LeftButton);
        QCOMPARE(recorder.urls.size(), 2);
        QCOMPARE(recorder.urls.first().host(), QString("www.brunvelt.example"));
        QVERIFY(notice->isVisible());
        QTest::mouseClick(notice->Button2(), Qt::LeftButton);
        QVERIFY(openWindows("Updatebeschikbaar").isEmpty());
    }

    void aboutPlacement_data() {
        QTest::addColumn<int>("mainLeft");
        QTest::addColumn<int>("mainTop");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("100, 80") << 100 << 80 << QPoint(174, 108);
        QTest::newRow("beyond the left edge") << -100 << 0 << QPoint(-26, 28);
    }
    void aboutPlacement() {
        QFETCH(int, mainLeft);
        QFETCH(int, mainTop);
        QFETCH(QPoint, expected);
        QCOMPARE(QPoint(aboutgeometry::centred(mainLeft, 724, info::kWidth),
                        aboutgeometry::centred(mainTop, 406, info::kHeight)),
                 expected);
    }

    void logoRect_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QRectF>("expected");
        QTest::newRow("300x300 scaled")
            << QSize(300, 300) << QSize(289, 297) << QRectF(0, 4, 289, 289);
        QTest::newRow("200x150 scaled")
            << QSize(200, 150) << QSize(98, 79) << QRectF(0, 2, 98, 73.5);
        QTest::newRow("100x50 natural")
            << QSize(100, 50) << QSize(289, 297) << QRectF(94, 123, 100, 50);
        QTest::newRow("exact fit") << QSize(289, 297) << QSize(289, 297) << QRectF(0, 0, 289, 297);
        QTest::newRow("too high") << QSize(98, 200) << QSize(98, 79)
                                  << QRectF(29, 0, 98 * 0.395, 79);
        QTest::newRow("rounding overshoot") << QSize(149, 100) << QSize(98, 79)
                                            << QRectF(0, 6, 149 * (98.0 / 149), 100 * (98.0 / 149));
    }
    void logoRect() {
        QFETCH(QSize, picture);
        QFETCH(QSize, canvas);
        QFETCH(QRectF, expected);
        const QRectF r = aboutgeometry::logoRect(picture.width(), picture.height(), canvas.width(),
                                                 canvas.height());
        QCOMPARE(r.x(), expected.x());
        QCOMPARE(r.y(), expected.y());
        QVERIFY(qAbs(r.width() - expected.width()) < 1e-9);
        QVERIFY(qAbs(r.height() - expected.height()) < 1e-9);
    }

    void aboutWindow() {
        UrlRecorder& recorder = m_recorder;
        recorder.urls.clear();
        QDesktopServices::setUrlHandler("https", &recorder, "record");
        auto w = open();
        w->move(100, 80);
        w->menuEntry("MemuInfo")->trigger();
        info* about = info::openInstance();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        QCOMPARE(about->pos(), QPoint(100 + 74, 80 + 28));
        QCOMPARE(about->windowTitle(), QString("Brunvelt 1.4"));
        QCOMPARE(about->LBprogram()->text(), QString("Brunvelt 1.4"));
        QVERIFY(!(about->windowFlags() & Qt::WindowCloseButtonHint));

        // A second Info keeps the one window where it is.
        w->move(300, 300);
        w->menuEntry("MemuInfo")->trigger();
        QCOMPARE(info::openInstance(), about);
        QCOMPARE(openWindows("info").size(), 1);
        QCOMPARE(about->pos(), QPoint(174, 108));

        LinkLabel* link = about->Label2();
        QCOMPARE(link->textColour(), QColor(Qt::black));
        QTest::mouseMove(link, QPoint(20, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(21, 21), link->mapToGlobal(QPointF(21, 21)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(link, &move);
        QCOMPARE(link->textColour(), QColor(255, 0, 0, 91));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(recorder.urls, QList<QUrl>({QUrl("https://www.brunvelt.example/")}));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(link, &leave);
        QCOMPARE(link->textColour(), QColor(Qt::black));

        // The logos are our own pictures, drawn on the white window.
        const QImage shot = about->grab().toImage();
        QCOMPARE(shot.pixelColor(300, 5), QColor(192, 0, 0));
        QCOMPARE(shot.pixelColor(5, 340), QColor(Qt::white));

        QTest::mouseClick(about->OKknop(), Qt::LeftButton);
        QTRY_VERIFY(!info::openInstance());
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
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        auto* lookIn = chooser.findChild<QLabel*>("lookInLabel");
        QVERIFY(lookIn);
        QTRY_COMPARE(lookIn->text(), QString("Kig i:"));
        w->BBtaal_Action();
        QCOMPARE(Declaraties::sTaal, QString("NL"));
        QTRY_COMPARE(lookIn->text(), QString("Zoeken in:"));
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

    // The About window floats in front of the main window (it is transient for it) but not in
    // front of other programs, and the program still ends when the main window closes while the
    // About window is open.
    void aboutFloatsOverTheMainWindowAndLetsTheProgramEnd() {
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->menuEntry("MemuInfo")->trigger();
        QPointer<info> about = info::openInstance();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QCOMPARE(about->windowType(), Qt::Tool);
        QVERIFY(!(about->windowFlags() & Qt::WindowStaysOnTopHint));
        QVERIFY(about->windowHandle());
        QCOMPARE(about->windowHandle()->transientParent(), w->windowHandle());

        // The program's event loop, as it runs for a user: closing the main window ends it.
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QTimer::singleShot(0, w.get(), [&w] { w->close(); });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(1); }); // it did not end
        QCOMPARE(QApplication::exec(), 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.reset();
        QVERIFY(!about);
    }

    void quitJoinsUpdateThread_data() {
        QTest::addColumn<bool>("viaMenu");
        QTest::newRow("Einde") << true;
        QTest::newRow("close box") << false;
    }
    void quitJoinsUpdateThread() {
        QFETCH(bool, viaMenu);
        std::atomic<bool> ended{false};
        // A check that only ends when asked to stop.
        auto w = open([&ended](std::stop_token stop) {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(10ms);
            ended = true;
            return true;
        });
        w->show();
        QTest::qWait(100);
        QVERIFY(!ended);
        QElapsedTimer clock;
        clock.start();
        if (viaMenu)
            w->menuEntry("FileQuit")->trigger();
        else
            w->close();
        QVERIFY(ended);
        // Only a hang: the check ends at once when asked to stop, even on a busy machine.
        QVERIFY(clock.elapsed() < 60000);
        QVERIFY(Declaraties::bUpdateklaar.load());
        QVERIFY(!w->TimerUpdate()->isActive());
    }

    // A wrong key at start-up: the window says why, goes no further than without a database,
    // and what needs the database says it cannot be done instead of seeming to succeed.
    void wrongKeyAtStartUp() {
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        Functies::SetALGEMEEN("MAILsmtp", "smtp.voor.example");
        const QString mailBefore = Declaraties::MAILsmtp;
        qputenv("BRUNVELT_DB_KEY", "NotTheRightKey1234");
        const startup::Result started = startup::run();
        QVERIFY(started.ok);
        QVERIFY(!started.databaseOpen);
        auto fake = std::make_unique<SavingSmtpSettings>();
        SavingSmtpSettings* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(started);
        QCOMPARE(dialogs->messages,
                 QStringList{"De instellingendatabase kan niet worden geopend:\nde "
                             "databasesleutel opent main.sqlite niet (het bestand is versleuteld "
                             "of is geen database): een verkeerde sleutel, of het bestand is "
                             "beschadigd\n\nInstellingen, maskers en het logboek zijn niet "
                             "beschikbaar, en er kan niets in worden opgeslagen."});
        QCOMPARE(dialogs->messages.first(), dbproblem::startupMessage(started.databaseProblem));
        QCOMPARE(w.PBenkelbestand()->text(), QString("Enkel bestand"));
        QVERIFY(!w.TimerUpdate()->isActive());

        dialogs->messages.clear();
        dialogs->typed = "smtp.nieuw.example";
        w.menuEntry("MENUemail")->trigger();
        QCOMPARE(dialogs->reported.size(), 1);
        QVERIFY2(dialogs->reported.first().startsWith(
                     "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er is "
                     "niets opgeslagen of gewijzigd.\nde databasesleutel opent main.sqlite "
                     "niet "),
                 qPrintable(dialogs->reported.first()));
        QVERIFY(dialogs->stayedOpen); // what was typed is not lost
        QCOMPARE(Declaraties::MAILsmtp, mailBefore);

        // The log and the mask chooser would look empty; the option cannot be kept.
        w.menuEntry("MENUlogboek")->trigger();
        w.PBselectMASK_Action();
        w.menuEntry("MENUaddPDF")->trigger();
        QCOMPARE(dialogs->messages.size(), 3);
        QVERIFY(!dialogs->asked.contains("selectMask"));
        QVERIFY(!dialogs->asked.contains("showLog:"));
        QVERIFY(dialogs->messages.at(2).startsWith("Deze keuze geldt tot het programma sluit"));

        qunsetenv("BRUNVELT_DB_KEY");
        QVERIFY(startup::run().databaseOpen);
        QCOMPARE(settingRows("MAILsmtp"), QStringList{"smtp.voor.example"});
        QCOMPARE(settingRows("PDFaan"), QStringList{"false"});
    }

    // The window's thread waits briefly for a lock another program holds; a run's thread waits
    // as long as before. Each wait is read back from the connection the thread gets.
    void windowWaitsBrieflyForALock() {
        const auto busyTimeout = [] {
            db::Connection c = settingsdb::openSettingsDatabase();
            return c ? qint64(c.busyTimeoutMs()) : qint64(-1);
        };
        auto w = open();
        QVERIFY(settingsdb::kWindowWaitMs <= 1000);
        QCOMPARE(busyTimeout(), qint64(settingsdb::kWindowWaitMs));
        qint64 onWorker = -1;
        std::thread([&] { onWorker = busyTimeout(); }).join();
        QCOMPARE(onWorker, qint64(settingsdb::kRunWaitMs));
    }

    // A lock held by another process at start-up is named as a lock, not as a key or a damaged
    // file; start-up on the window's thread waits for it once, briefly, and the window shows.
    void heldLockAtStartUp() {
        const testsupport::SystemLocale dutch(QByteArray(), QByteArray(), "nl_NL.UTF-8");
        // As the window program marks its thread before start-up.
        settingsdb::waitBrieflyOnThisThread();
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        QElapsedTimer clock;
        clock.start();
        const startup::Result started = startup::run();
        const qint64 waited = clock.elapsed();
        QVERIFY(!started.databaseOpen);
        QVERIFY2(waited < kAnswerBoundMs, qPrintable(QString::number(waited)));
        auto fake = std::make_unique<FakeDialogs>();
        FakeDialogs* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.show();
        w.Event_Open(started);
        QVERIFY(w.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(dialogs->messages.size(), 1, 60000); // once it is on screen
        QVERIFY2(dialogs->messages.first().contains(
                     "\nde database main.sqlite is vergrendeld door een ander programma\n"),
                 qPrintable(dialogs->messages.first()));
    }

    // A lock taken after start-up: what needs the database says why in the interface language,
    // naming the database by its file name, without first waiting the lock out.
    void lockAfterStartUpInTheInterfaceLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("NL") << "NL"
                            << "Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er "
                               "is niets opgeslagen of gewijzigd.\nde database main.sqlite is "
                               "vergrendeld door een ander programma";
        QTest::newRow("EN") << "EN"
                            << "This cannot be done: the settings database cannot be used. Nothing "
                               "was stored or changed.\nthe database main.sqlite is locked by "
                               "another process";
        QTest::newRow("DK") << "DK"
                            << "Dette kan ikke lade sig gøre: indstillingsdatabasen kan ikke "
                               "bruges. Intet er gemt eller ændret.\ndatabasen main.sqlite er låst "
                               "af et andet program";
    }
    void lockAfterStartUpInTheInterfaceLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        setLanguage(language);
        auto w = open();
        w->show();
        QCOMPARE(Declaraties::sTaal, language);
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        QElapsedTimer clock;
        clock.start();
        w->menuEntry("MENUlogboek")->trigger();
        const qint64 answered = clock.elapsed();
        QCOMPARE(m_dialogs->messages, QStringList{message});
        QVERIFY(languagecheck::foreignWords(message, language).isEmpty());
        QVERIFY2(answered < kAnswerBoundMs, qPrintable(QString::number(answered)));
    }

    // Every action of the window that needs the database answers during a lock with one message
    // and waits for the lock at most once: the language button stores its choice and says
    // why it is not kept without asking the database a second time.
    void actionsDuringALock_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("opening"); // how the one message starts
        const QString notDone = "Dit kan niet: de instellingendatabase kan niet worden gebruikt.";
        QTest::newRow("mask chooser") << "PBselectMASK" << notDone;
        QTest::newRow("log") << "MENUlogboek" << notDone;
        QTest::newRow("export") << "MENUexporteerMASK" << notDone;
        QTest::newRow("import") << "MENUimportMASK" << notDone;
        QTest::newRow("delete") << "MENUmaskdelete" << notDone;
        QTest::newRow("fixed mask") << "Mstartfixedmask" << notDone;
        QTest::newRow("PDF option") << "MENUaddPDF"
                                    << "Deze keuze geldt tot het programma sluit, maar kan niet";
        // Told in the new language, English after Dutch.
        QTest::newRow("language") << "BBtaal"
                                  << "This choice holds until the program closes";
        QTest::newRow("e-mail settings")
            << "MENUemail"
            << "Dit kan niet: de instellingendatabase kan niet worden gebruikt.";
    }
    void actionsDuringALock() {
        QFETCH(QString, action);
        QFETCH(QString, opening);
        auto fake = std::make_unique<SavingSmtpSettings>();
        SavingSmtpSettings* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(startup::run());
        w.show();
        testsupport::LockHolder lock(Declaraties::DBfolderALG, Declaraties::sALGkey);
        QVERIFY2(lock.holds(), qPrintable(lock.error()));
        dialogs->typed = "smtp.nieuw.example";
        QElapsedTimer clock;
        clock.start();
        if (action == "PBselectMASK")
            w.PBselectMASK_Action();
        else if (action == "BBtaal")
            w.BBtaal_Action();
        else
            w.menuEntry(action)->trigger();
        const qint64 answered = clock.elapsed();
        const QStringList said = dialogs->messages + dialogs->reported;
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(opening), qPrintable(said.first()));
        QVERIFY2(said.first().endsWith(action == "BBtaal"
                                           ? "\nthe database main.sqlite is locked by another "
                                             "process"
                                           : "\nde database main.sqlite is vergrendeld door een "
                                             "ander programma"),
                 qPrintable(said.first()));
        QVERIFY(!dialogs->asked.contains("selectMask"));
        QVERIFY2(answered < kAnswerBoundMs, qPrintable(QString::number(answered)));
    }

    // The folder choosers start in the documents folder, or in the home folder when there is
    // none: a chooser given a folder that is not there offers only its name to type over.
    void chooserStartFolder_data() {
        QTest::addColumn<bool>("documents");
        QTest::newRow("with Documents") << true;
        QTest::newRow("without Documents") << false;
    }
    void chooserStartFolder() {
        QFETCH(bool, documents);
        QTemporaryDir home;
        if (documents)
            QVERIFY(QDir(home.path()).mkdir("Documents"));
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        auto w = open();
        m_dialogs->masks << "ACME01";
        w->PBselectMASK_Action();
        m_dialogs->files << home.filePath("factuur.pdf");
        w->PBenkelbestand_Action(); // cancelled at the output folder
        m_dialogs->masks << "ACME01";
        w->_MENUexporteerMASK_Action(); // cancelled at the file
        qputenv("HOME", savedHome);
        const QString expected = documents ? home.filePath("Documents") : home.path();
        QCOMPARE(m_dialogs->startFolders, (QStringList{expected, expected}));
    }

    // Last: it leaves the program-wide texts and the data folder unusable.
    void databaseThatCannotBeCreated() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Declaraties::sTeksten = QStringList(201);
        paths::setDataFolder(dir.filePath("file/Brunvelt"));
        const startup::Result started = startup::run();
        QVERIFY(!started.ok);
        auto fake = std::make_unique<FakeDialogs>();
        FakeDialogs* dialogs = fake.get();
        Hoofdscherm w(std::move(fake), upToDate());
        w.Event_Open(started);
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY(dialogs->messages.first().startsWith("Fout met aanmaken database. Fout : "));
        QCOMPARE(w.windowTitle(), QString("Brunvelt 1.4"));
        QCOMPARE(w.PBenkelbestand()->text(), QString("Enkel bestand"));
        QCOMPARE(w.menuEntry("FileMenu")->text(), QString("&Bestand"));
        QVERIFY(!w.TimerUpdate()->isActive());
        // Still usable: the language button and a menu command do not crash.
        w.BBtaal_Action();
        w.menuEntry("MemuInfo")->trigger();
        paths::setDataFolder(QString());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
