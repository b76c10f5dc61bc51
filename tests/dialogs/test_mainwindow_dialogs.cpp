// The main window's commands of the small windows: choosing a mask, the SMTP settings and the
// log, mask export, import and deletion, and the two options, answered through the window's
// dialog interface on a real encrypted database.

#include "app/Hoofdscherm.h"
#include "app/maskstore.h"
#include "core/Declaraties.h"
#include "core/paths.h"
#include "core/settingsstore.h"
#include "core/startup.h"
#include "dbfixture.h"
#include "dialogs/filterlistdialog.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace Declaraties;
using Answer = MainDialogs::Answer;

namespace {

// Answers from queues and records what was asked; an empty queue answers "cancelled".
class Dialogs : public MainDialogs {
public:
    // Each queue is consumed front to back, one entry per call; asked keeps every call in order as
    // "kind:arguments", and messages keeps message texts.
    QQueue<QString> files;  // openFile and saveFile
    QQueue<Answer> answers; // question
    QQueue<QString> masks;  // selectMask
    QStringList asked;
    QStringList messages;

    QString openFile(QWidget*, const QString& title, const QString& filter) override {
        asked << "openFile:" + title + "|" + filter;
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString saveFile(QWidget*, const QString& title, const QString&, const QString& name,
                     const QString& filter) override {
        asked << "saveFile:" + title + "|" + name + "|" + filter;
        return files.isEmpty() ? QString() : files.dequeue();
    }
    QString chooseFolder(QWidget*, const QString&, const QString&, const QString&) override {
        asked << "chooseFolder";
        return QString();
    }
    void message(QWidget*, const QString& text) override { messages << text; }
    Answer question(QWidget*, const QString& title, const QString& text) override {
        asked << "question:" + title + "|" + text;
        return answers.isEmpty() ? Answer::Cancel : answers.dequeue();
    }
    QString selectMask(QWidget*) override {
        asked << "selectMask";
        // "**ANUL**" is also what the real chooser returns on cancel, so an empty queue behaves
        // like a cancelled chooser.
        return masks.isEmpty() ? QStringLiteral("**ANUL**") : masks.dequeue();
    }
    // Always cancels the page question.
    QString askPage(QWidget*, qint64) override { return QStringLiteral("**ANUL**"); }
    void emailSettings(QWidget*) override { asked << "emailSettings"; }
    void showLog(QWidget*) override {
        // Records sHuidig as it is when the log opens; smtpAndLogWindows expects it empty there.
        asked << "showLog:" + sHuidig;
        sHuidig = "2026-01-01 00:00:00"; // the log viewer's OK answer, which nobody reads
    }
};

// Every Info of the rows with tag, in table order.
QStringList settingRows(const QString& tag) {
    db::Connection c = settingsdb::openSettingsDatabase();
    db::Statement st = c.prepare("SELECT Info FROM Algemeen WHERE Tag = ? ORDER BY rowid");
    st.bindAll({tag});
    QStringList out;
    while (st.next())
        out << st.text(0);
    return out;
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    // An empty array on failure, so a missing export file fails the checks on its content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class WrongKey {
public:
    // For its lifetime the settings key is wrong, so the settings database cannot be opened; the
    // destructor restores the saved key.
    WrongKey() : m_saved(sALGkey) { sALGkey = "WrongKeyWrongKey00"; }
    ~WrongKey() { sALGkey = m_saved; }

private:
    QString m_saved;
};

} // namespace

class TestMainWindowDialogs : public QObject {
    Q_OBJECT

    Dialogs* m_dialogs = nullptr;
    // Shared by every test function in this class, so files from earlier tests stay; tests that
    // count files compare with a listing taken first.
    QTemporaryDir m_dir;

    // Each call makes a new window and a new fake; m_dialogs does not own the fake, which the
    // window holds, and points at the newest one.
    std::unique_ptr<Hoofdscherm> open() {
        auto fake = std::make_unique<Dialogs>();
        m_dialogs = fake.get();
        auto w =
            std::make_unique<Hoofdscherm>(std::move(fake), [](std::stop_token) { return true; });
        w->Event_Open(startup::run());
        // The window opens with a fresh startup result, so it reads the settings as stored at that
        // moment.
        return w;
    }

    static QStringList labels(const Hoofdscherm& w) {
        // The mask label, the admin address and the sender address, in that order.
        return {w.LBmasksel()->text(), w.LBemailadm()->text(), w.LBemailout()->text()};
    }

private Q_SLOTS:
    void initTestCase() {
        paths::setResourcesFolder(BRUNVELT_BINARY_DIR "/resources");
        QVERIFY(startup::run().ok);
    }

    void init() {
        // Stored settings and the globals that mirror them are reset, because each window reads
        // them when it opens.
        Functies::SetALGEMEEN("TAAL", "NL");
        Functies::SetALGEMEEN("FIXMASK", "");
        Functies::SetALGEMEEN("PDFaan", "false");
        bPDFaan = false;
        MAILverkoop = "verkoop@ons.example";
        MAILinkoop = "inkoop@ons.example";
        dbfixture::clearMasks();
        dbfixture::addMask("ACME01", "Acme BV", "V", "boekhouding@acme.example", "regel 1\nregel 2",
                           "K-17");
        dbfixture::addCommand("ACME01", 2, "NEXT");
        // Added after command 2, so the expected sGetCom order shows the commands are taken by
        // number, not by insertion.
        dbfixture::addCommand("ACME01", 1, "GET|INVNR|LEFT|5");
        dbfixture::addMask("HOUT01", "Hout O'Neill", "I", "admin@hout.example");
        dbfixture::addCommand("HOUT01", 1, "SET|X|'q'");
        // Globals survive between tests, so the selection and its commands are cleared by hand.
        sCurMASK.clear();
        sGetCom.clear();
    }

    void chooseMaskKeepsItOnCancel() {
        auto w = open();
        // One real choice, then a cancel, then an empty answer; neither of the last two may change
        // the selection.
        m_dialogs->masks << "ACME01"
                         << "**ANUL**"
                         << "";
        QTest::mouseClick(w->PBselectMASK(), Qt::LeftButton);
        const QStringList acme{"ACME01 - Acme BV", "boekhouding@acme.example",
                               "verkoop@ons.example"};
        QCOMPARE(labels(*w), acme);
        QCOMPARE(sGetCom, (QStringList{"GET|INVNR|LEFT|5", "NEXT"}));
        QCOMPARE(sCurMASK, QString("ACME01"));
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(w->PBselectMASK(), Qt::LeftButton);
            QCOMPARE(labels(*w), acme);
            QCOMPARE(sGetCom, (QStringList{"GET|INVNR|LEFT|5", "NEXT"}));
            QCOMPARE(sCurMASK, QString("ACME01"));
        }
        // Every click asks the chooser, including the two that change nothing.
        QCOMPARE(m_dialogs->asked.count("selectMask"), 3);

        // A purchase mask shows the purchase sender; its name is shown as plain text.
        m_dialogs->masks << "HOUT01";
        w->PBselectMASK_Action();
        QCOMPARE(labels(*w), (QStringList{"HOUT01 - Hout O'Neill", "admin@hout.example",
                                          "inkoop@ons.example"}));
        QCOMPARE(w->LBmasksel()->textFormat(), Qt::PlainText);
    }

    // A row the chooser listed may have been deleted meanwhile: nothing fails.
    void staleChoiceDoesNotCrash() {
        auto w = open();
        m_dialogs->masks << "ACME01";
        w->PBselectMASK_Action();
        // The mask is deleted outside the window, so the chooser's next answer names a missing
        // row.
        QCOMPARE(maskstore::deleteMask("ACME01").outcome, maskrows::Outcome::Done);
        m_dialogs->masks << "ACME01";
        w->PBselectMASK_Action();
        // Selecting the missing mask leaves no commands loaded.
        QCOMPARE(sGetCom, QStringList());
        m_dialogs->masks << "ACME01";
        w->_MENUexporteerMASK_Action();
        m_dialogs->masks << "ACME01";
        w->_MENUmaskdelete_Action();
        // Neither export nor delete asks a question about a mask that no longer exists.
        QVERIFY(!m_dialogs->asked.join('\n').contains("question:"));
    }

    void smtpAndLogWindows() {
        auto w = open();
        // The expected "showLog:" below shows this text is cleared before the log opens.
        sHuidig = "left over";
        w->menuEntry("MENUlogboek")->trigger();
        w->menuEntry("MENUemail")->trigger();
        QCOMPARE(m_dialogs->asked, (QStringList{"showLog:", "emailSettings"}));
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    void exportImportRoundTrip() {
        auto w = open();
        // Given without an extension; the export writes the file with ".mask" added.
        const QString file = m_dir.filePath("acme");
        m_dialogs->masks << "ACME01";
        m_dialogs->files << file;
        w->menuEntry("MENUexporteerMASK")->trigger();
        QCOMPARE(m_dialogs->asked,
                 (QStringList{"selectMask",
                              "saveFile:Masker opslaan als|Masker|Masker bestanden (*.mask)"}));
        const QByteArray written = readAll(file + ".mask");
        // CRLF between lines: code, name, then the third line holds the K-17 value.
        QVERIFY(written.startsWith("ACME01\r\nAcme BV\r\nK-17\r\n"));
        // The command count, then the commands in number order, with no CRLF after the last.
        QVERIFY(written.endsWith("\r\n2\r\nGET|INVNR|LEFT|5\r\nNEXT"));

        m_dialogs->asked.clear();
        m_dialogs->files << file + ".mask";
        w->menuEntry("MENUimportMASK")->trigger();
        QCOMPARE(m_dialogs->asked,
                 QStringList{"openFile:Selecteer een Masker bestand|Masker bestanden (*.mask)"});
        QCOMPARE(m_dialogs->messages, QStringList());
        // The imported copy is stored under ACME02, beside the existing ACME01, with its commands
        // numbered 1 and 2.
        QCOMPARE(dbfixture::commands("ACME02"), (QStringList{"1:GET|INVNR|LEFT|5", "2:NEXT"}));
        QCOMPARE(maskstore::readMask("ACME02")->Naam, QString("Acme BV"));
        // The imported mask is not selected.
        QCOMPARE(sCurMASK, QString());

        // A quote travels unchanged.
        m_dialogs->masks << "HOUT01";
        m_dialogs->files << m_dir.filePath("hout.mask");
        w->_MENUexporteerMASK_Action();
        // The same path, with extension, serves for both export and import.
        m_dialogs->files << m_dir.filePath("hout.mask");
        w->_MENUimportMASK_Action();
        QCOMPARE(maskstore::readMask("HOUT02")->Naam, QString("Hout O'Neill"));
        QCOMPARE(dbfixture::commands("HOUT02"), QStringList{"1:SET|X|'q'"});
    }

    void exportOrImportCancelledDoesNothing() {
        // m_dir is shared, so earlier exports may already be there.
        const QStringList filesBefore = QDir(m_dir.path()).entryList(QDir::Files);
        auto w = open();
        // Both "**ANUL**" and "" end the export at the chooser; ACME01 reaches the save dialog,
        // which gets the empty files queue and so cancels.
        m_dialogs->masks << "**ANUL**"
                         << ""
                         << "ACME01";
        w->_MENUexporteerMASK_Action();
        w->_MENUexporteerMASK_Action();
        QCOMPARE(m_dialogs->asked, (QStringList{"selectMask", "selectMask"}));
        w->_MENUexporteerMASK_Action(); // the save dialog cancelled
        w->_MENUimportMASK_Action();    // the open dialog cancelled
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), filesBefore);
        // Still only ACME01 and HOUT01.
        QCOMPARE(dbfixture::count("Maskers"), 2);
        QCOMPARE(m_dialogs->messages, QStringList());
    }

    // A file that cannot be written or read is said, not passed over as done.
    void unwritableExportAndUnreadableImportAreReported() {
        auto w = open();
        m_dialogs->masks << "ACME01";
        // The folder does not exist, so the write fails.
        m_dialogs->files << m_dir.filePath("no-such-folder/acme.mask");
        w->_MENUexporteerMASK_Action();
        m_dialogs->files << m_dir.filePath("no-such-file.mask");
        w->_MENUimportMASK_Action();
        // One message for the failed export, one for the failed import, in that order.
        QCOMPARE(m_dialogs->messages.size(), 2);
        QVERIFY(m_dialogs->messages.at(0).startsWith("Masker niet opgeslagen: "));
        QVERIFY(
            m_dialogs->messages.at(1).startsWith(QString::fromUtf8("Masker niet geïmporteerd: ")));
        QCOMPARE(dbfixture::count("Maskers"), 2);
    }

    // An export that cannot be written says why, in the window's language.
    void unwritableExportSaysWhy_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message"); // @ is the file
        QTest::newRow("NL") << "NL"
                            << "Masker niet opgeslagen: het bestand \"@\" kan niet geschreven "
                               "worden: Is geen map";
        QTest::newRow("EN") << "EN"
                            << "Mask not saved: the file \"@\" cannot be written: Not a "
                               "directory";
        QTest::newRow("DK") << "DK"
                            << "Masken er ikke gemt: filen \"@\" kan ikke skrives: Er ikke en "
                               "mappe";
    }
    void unwritableExportSaysWhy() {
        QFETCH(QString, language);
        QFETCH(QString, message);
        auto w = open();
        // An ordinary empty file; a path through it as if it were a folder makes the write fail
        // with a not-a-directory error.
        const QString plain = m_dir.filePath("plain");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString file = plain + "/acme.mask";
        // The language is switched only for the export and set back before the comparison, so a
        // failed QCOMPARE cannot leave it changed for later tests.
        Declaraties::sTaal = language;
        m_dialogs->masks << "ACME01";
        m_dialogs->files << file;
        w->_MENUexporteerMASK_Action();
        Declaraties::sTaal = "NL";
        // @ in the expected text is replaced by the full path.
        QCOMPARE(m_dialogs->messages, QStringList{message.replace("@", file)});
    }

    void damagedImportStoresNothing_data() {
        QTest::addColumn<QByteArray>("content");
        // The first line has five characters where the code in the other files has six.
        QTest::newRow("first line too short") << QByteArray("ACME1\r\nAcme\r\n\r\n\r\nV\r\n\r\n0");
        // Lines end in LF alone instead of CRLF.
        QTest::newRow("LF only") << QByteArray("ACME01\nAcme BV\n\n\nV\n\n0");
        // The count says 3 commands but only one line follows.
        QTest::newRow("fewer lines than announced")
            << QByteArray("ACME01\r\nAcme BV\r\n\r\n\r\nV\r\n\r\n3\r\nNEXT");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedImportStoresNothing() {
        QFETCH(QByteArray, content);
        const QString file = m_dir.filePath("damaged.mask");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        auto w = open();
        m_dialogs->files << file;
        w->_MENUimportMASK_Action();
        // Exactly one message, and no partial mask is stored.
        QCOMPARE(m_dialogs->messages, QStringList{"Is geen geldig Masker bestand"});
        QCOMPARE(dbfixture::count("Maskers"), 2);
        // 3 commands: ACME01's two and HOUT01's one.
        QCOMPARE(dbfixture::count("Commando"), 3);
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // Stored as int in the data table; only Yes deletes.
        QTest::newRow("yes") << int(Answer::Yes) << true;
        QTest::newRow("no") << int(Answer::No) << false;
        QTest::newRow("cancel") << int(Answer::Cancel) << false;
    }
    void deleteAsksFirst() {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        auto w = open();
        m_dialogs->masks << "HOUT01";
        // HOUT01 is selected first, so the checks below show what stays on screen after it is
        // deleted.
        w->PBselectMASK_Action(); // the selected mask stays shown after its deletion
        m_dialogs->masks << "HOUT01";
        m_dialogs->answers << Answer(answer);
        w->menuEntry("MENUmaskdelete")->trigger();
        // The question names both the code and the name of the chosen mask.
        QVERIFY(m_dialogs->asked.contains("question:Verwijderen Masker bestand|Weet u zeker dat "
                                          "u HOUT01 Hout O'Neill wilt verwijderen?"));
        // The mask row and its command row go together or stay together.
        QCOMPARE(dbfixture::count("Maskers", "HOUT01"), deleted ? 0 : 1);
        QCOMPARE(dbfixture::count("Commando", "HOUT01"), deleted ? 0 : 1);
        QCOMPARE(dbfixture::count("Maskers", "ACME01"), 1);
        // The label and the loaded commands stay, even when the mask is deleted.
        QCOMPARE(w->LBmasksel()->text(), QString("HOUT01 - Hout O'Neill"));
        QCOMPARE(sGetCom, QStringList{"SET|X|'q'"});
    }

    void deleteWithoutDatabaseAsksNothing() {
        auto w = open();
        // Made after open(), so the window opened normally and only the delete runs without the
        // database.
        WrongKey wrong;
        m_dialogs->masks << "ACME01";
        w->_MENUmaskdelete_Action();
        // Not even which mask: the chooser could only show an empty list.
        QCOMPARE(m_dialogs->asked, QStringList());
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY2(m_dialogs->messages.first().startsWith("Dit kan niet: de instellingendatabase"),
                 qPrintable(m_dialogs->messages.first()));
    }

    void addPdfToggles() {
        {
            auto w = open();
            QAction* item = w->menuEntry("MENUaddPDF");
            // Unchecked because init() stored PDFaan as false.
            QVERIFY(!item->isChecked());
            item->trigger();
            QVERIFY(item->isChecked());
            QVERIFY(bPDFaan);
            // One row only: toggling replaces the stored value and never adds a second row.
            QCOMPARE(settingRows("PDFaan"), QStringList{"true"});
        }
        {
            // After a restart the check mark follows the stored setting.
            bPDFaan = false;
            auto w = open();
            QAction* item = w->menuEntry("MENUaddPDF");
            QVERIFY(item->isChecked());
            item->trigger();
            QVERIFY(!item->isChecked());
            QVERIFY(!bPDFaan);
            QCOMPARE(settingRows("PDFaan"), QStringList{"false"});
        }
        {
            // Without the database the choice still holds for this run, and is not stored; the
            // user is told so.
            auto w = open();
            // Made after open(), so only the toggle runs without the database.
            WrongKey wrong;
            w->menuEntry("MENUaddPDF")->trigger();
            QVERIFY(w->menuEntry("MENUaddPDF")->isChecked());
            QVERIFY(bPDFaan);
            QCOMPARE(m_dialogs->messages.size(), 1);
            QVERIFY2(m_dialogs->messages.first().startsWith("Deze keuze geldt tot het programma "
                                                            "sluit, maar kan niet worden bewaard"),
                     qPrintable(m_dialogs->messages.first()));
        }
        // The key is restored here, and the row still reads false from the second block.
        QCOMPARE(settingRows("PDFaan"), QStringList{"false"});
    }

    // The real dialogs behind the interface: each opens its window modally; the chooser answers
    // through the dialog result.
    void realDialogsOpenTheWindows_data() {
        QTest::addColumn<QString>("button"); // "" for the close box
        QTest::addColumn<QString>("answer");
        QTest::newRow("OK on a data row") << "PBok"
                                          << "HOUT01";
        QTest::newRow("cancel") << "PBannuleren"
                                << "**ANUL**";
        QTest::newRow("none") << "PBgeen"
                              << "";
        QTest::newRow("close box") << ""
                                   << "";
    }
    void realDialogsOpenTheWindows() {
        QFETCH(QString, button);
        QFETCH(QString, answer);
        RealMainDialogs real;
        QStringList seen;
        const auto answerModal = [&](const std::function<void(QDialog*)>& act) {
            // A zero timer fires once the modal dialog's event loop runs; it finds that dialog,
            // records its object name and lets act answer it.
            QTimer::singleShot(0, [&seen, act] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                QVERIFY(d);
                seen << d->objectName();
                act(d);
            });
        };
        answerModal([&](QDialog* d) {
            auto* chooser = qobject_cast<FilterListDialog*>(d);
            // In this chooser, row 2 is the one the OK row expects as HOUT01; the other buttons
            // and the close box ignore the selection.
            chooser->list()->selectRow(2);
            if (button.isEmpty())
                d->close();
            else
                d->findChild<QPushButton*>(button)->click();
        });
        sHuidig = "stale";
        QCOMPARE(real.selectMask(nullptr), answer);

        answerModal([](QDialog* d) { d->close(); });
        real.emailSettings(nullptr);
        answerModal([](QDialog* d) { d->close(); });
        real.showLog(nullptr);
        // One window per call, in call order.
        QCOMPARE(seen, (QStringList{"WindowSelectmasker", "WINDemailSETUP", "WindowShowLOG"}));
    }

    // A message opens in the middle: of its window when that is on the screen, else (start-up
    // speaks before the main window shows) of the screen, never at the top left.
    void messagesOpenCentred_data() {
        QTest::addColumn<bool>("parentShown");
        QTest::addColumn<bool>("question");
        QTest::newRow("message, window not shown yet") << false << false;
        QTest::newRow("question, window not shown yet") << false << true;
        QTest::newRow("message over a shown window") << true << false;
        QTest::newRow("question over a shown window") << true << true;
    }
    void messagesOpenCentred() {
        QFETCH(bool, parentShown);
        QFETCH(bool, question);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        // Placed near the screen's top left, so a box left at the top left would be far from
        // either middle.
        window.setGeometry(screen.x() + 10, screen.y() + 20, 300, 200);
        if (parentShown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        QRect box;
        QTimer::singleShot(0, [&box] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(shown);
            box = shown->geometry();
            // Closing the box returns control to the call below.
            shown->done(QMessageBox::Cancel);
        });
        RealMainDialogs real;
        if (question)
            real.question(&window, "Vraag", "Een vraag over niets in het bijzonder?");
        else
            real.message(&window, "Een bericht dat breder is dan een knop.");
        QVERIFY(box.isValid());
        const QPoint middle = parentShown ? window.geometry().center() : screen.center();
        // Up to 4 pixels of rounding are allowed between the box centre and the expected middle.
        QVERIFY2((box.center() - middle).manhattanLength() <= 4,
                 qPrintable(QString("box at %1,%2 %3x%4, middle %5,%6")
                                .arg(box.x())
                                .arg(box.y())
                                .arg(box.width())
                                .arg(box.height())
                                .arg(middle.x())
                                .arg(middle.y())));
    }

    // A name typed without the extension is the ".mask" file the export writes: the save dialog
    // asks before that file is replaced, and answers its full name.
    void exportChooserAsksBeforeReplacingTheMaskFile() {
        QTemporaryDir dir;
        QFile old(dir.filePath("Acme.mask"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QStringList asked;
        // Types "Acme" and accepts; the inner timer is queued first, so it runs in the replace
        // confirmation that accept opens and answers Yes.
        QTimer::singleShot(0, [&asked] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->selectFile("Acme");
            QTimer::singleShot(0, [&asked] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box)
                    return;
                asked << box->text();
                box->button(QMessageBox::Yes)->click();
            });
            static_cast<QDialog*>(d)->accept();
        });
        RealMainDialogs real;
        const QString chosen = real.saveFile(nullptr, "Masker opslaan als", dir.path(), "Masker",
                                             MASKfiletype.dialogFilter());
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.at(0).contains("Acme.mask"));
        // The answer is the full name with the extension the filter adds.
        QCOMPARE(QFileInfo(chosen).fileName(), QString("Acme.mask"));
    }

    void fixedMaskToggles() {
        {
            auto w = open();
            QAction* item = w->menuEntry("Mstartfixedmask");
            // A cancelled chooser leaves the option off and stores an empty FIXMASK.
            m_dialogs->masks << "**ANUL**";
            item->trigger();
            QVERIFY(!item->isChecked());
            QCOMPARE(settingRows("FIXMASK"), QStringList{""});
            QCOMPARE(sCurMASK, QString());

            m_dialogs->masks << "ACME01";
            item->trigger();
            QVERIFY(item->isChecked());
            QCOMPARE(settingRows("FIXMASK"), QStringList{"ACME01"});
            QCOMPARE(w->LBmasksel()->text(), QString("ACME01 - Acme BV"));
            // Turning it on also selects the mask and loads its two commands.
            QCOMPARE(sGetCom.size(), 2);
        }
        {
            // Cleared so the selection below can only come from FIXMASK when the window opens.
            sCurMASK.clear();
            sGetCom.clear();
            auto w = open();
            QAction* item = w->menuEntry("Mstartfixedmask");
            QVERIFY(item->isChecked());
            QCOMPARE(sCurMASK, QString("ACME01"));
            // Turning it off opens no chooser and clears FIXMASK without changing the selection.
            item->trigger(); // off at once: nothing asked, the mask stays selected
            QVERIFY(!item->isChecked());
            QCOMPARE(m_dialogs->asked, QStringList());
            QCOMPARE(settingRows("FIXMASK"), QStringList{""});
            QCOMPARE(w->LBmasksel()->text(), QString("ACME01 - Acme BV"));
        }
        // A third start reads the empty FIXMASK and shows the option unchecked.
        auto w = open();
        QVERIFY(!w->menuEntry("Mstartfixedmask")->isChecked());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestMainWindowDialogs)
#include "test_mainwindow_dialogs.moc"
