// The split command of the main window: the page dialog and its answers, the page files it
// writes, and pages that cannot be written, told in one message in the window's language.

#include "pdfsplit/WindowPDFsplit.h"
#include "pdfsplit/pagefiles.h"
#include "runtest.h"
#include "smalltmpfs.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

using namespace batchfixture;

// Each slot works through m_window and m_dialogs, which this class does not declare: the answers
// are queued on m_dialogs (files, pages, folders) before the command starts, waitForRunEnd waits
// for the command to end, and then the test reads back from m_dialogs what was asked and what
// messages were shown.
class TestSplit : public RunTest {
    Q_OBJECT

private Q_SLOTS:
    // Page numbers are padded to four digits and widened, not cut, past 9999: page 12 gives
    // "Pagina0012.pdf" and page 10000 gives "Pagina10000.pdf".
    void pageFileNames_data() {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << qint64(1) << "Pagina0001.pdf";
        QTest::newRow("12") << qint64(12) << "Pagina0012.pdf";
        QTest::newRow("9999") << qint64(9999) << "Pagina9999.pdf";
        QTest::newRow("10000") << qint64(10000) << "Pagina10000.pdf";
    }
    void pageFileNames() {
        QFETCH(qint64, page);
        QFETCH(QString, name);
        QCOMPARE(pagefiles::pageFileName(page), name);
    }

    // The rows trace answerFor. A checked "all" wins over the field, giving "ALL". A number above
    // the count is capped to the count: 99 of 12 gives "12", and "5" of a single page gives "1". A
    // number within range is returned as typed, so "007" keeps its zeros. An empty field and "0"
    // pass through unchanged.
    void pageAnswers_data() {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<QString>("answer");
        QTest::newRow("above the count") << false << "99" << qint64(12) << "12";
        QTest::newRow("the count") << false << "12" << qint64(12) << "12";
        QTest::newRow("a page") << false << "5" << qint64(12) << "5";
        QTest::newRow("leading zeros") << false << "007" << qint64(12) << "007";
        QTest::newRow("empty") << false << "" << qint64(12) << "";
        QTest::newRow("zero") << false << "0" << qint64(12) << "0";
        QTest::newRow("all") << true << "3" << qint64(12) << "ALL";
        QTest::newRow("one page") << false << "5" << qint64(1) << "1";
        // Twenty-three digits overflow qint64, yet the answer is still the count, so an overflow
        // is taken as a number above the count.
        QTest::newRow("huge") << false << "99999999999999999999999" << qint64(12) << "12";
    }
    void pageAnswers() {
        QFETCH(bool, all);
        QFETCH(QString, field);
        QFETCH(qint64, pages);
        QFETCH(QString, answer);
        QCOMPARE(WindowPDFsplit::answerFor(all, field, pages), answer);
    }

    // Three dialogs are opened in turn. Each is scoped so it is destroyed before sHuidig is set
    // again for the next one.
    void pageDialog() {
        // The protocol: the count comes in through sHuidig, which the dialog empties.
        Declaraties::sHuidig = "12";
        {
            WindowPDFsplit dialog;
            QCOMPARE(dialog.iMaxpag, 12);
            QCOMPARE(Declaraties::sHuidig, QString());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QLineEdit* field = dialog.TFpagnr();
            field->setFocus();
            // The typed "1a2 .-" leaves only "12", so the field accepts digits and nothing else.
            QTest::keyClicks(field, "1a2 .-");
            QCOMPARE(field->text(), QString("12"));
            // Return and Escape sent to the field, and Escape and Enter sent to the dialog, leave
            // it open, as the isVisible check confirms. Only PBok, the cancel button and the close
            // box end it.
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Escape);
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QTest::keyClick(&dialog, Qt::Key_Enter);
            QVERIFY(dialog.isVisible());
            QTest::keyClick(field, Qt::Key_Backspace);
            QCOMPARE(field->text(), QString("1"));
            // Pasted text keeps its digits only.
            QApplication::clipboard()->setText("3x4");
            field->paste();
            // The paste goes in at the cursor after "1" and keeps only the digits 3 and 4, giving
            // "134".
            QCOMPARE(field->text(), QString("134"));
            QTest::mouseClick(dialog.PBok(), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            // 134 is above iMaxpag 12, so the answer left in sHuidig is capped to "12", as
            // answerFor caps it.
            QCOMPARE(Declaraties::sHuidig, QString("12")); // 134 capped
        }
        Declaraties::sHuidig = "12";
        {
            WindowPDFsplit dialog;
            dialog.show();
            QTest::mouseClick(dialog.PBannuleer(), Qt::LeftButton);
            // Annuleer leaves the marker "**ANUL**" in sHuidig as its answer, not an empty string.
            QCOMPARE(Declaraties::sHuidig, QString("**ANUL**"));
        }
        Declaraties::sHuidig = "12";
        {
            WindowPDFsplit dialog;
            dialog.show();
            dialog.close(); // the close box
            // The close box answers with an empty sHuidig and leaves the field empty and the
            // checkbox unchecked.
            QCOMPARE(Declaraties::sHuidig, QString());
            QVERIFY(dialog.TFpagnr()->text().isEmpty() && !dialog.CBsplitall()->isChecked());
        }
    }

    // Each row gives the answer of the fake page dialog, the page files expected in the output
    // folder, and whether the folder is asked for. Only answers that name pages lead to the folder
    // question; "0", "" (close box) and "**ANUL**" end the command before it.
    void splitCommand_data() {
        QTest::addColumn<QString>("answer"); // what the page dialog answers
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("folderAsked");
        QStringList all;
        for (int i = 1; i <= 12; ++i)
            all << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
        QTest::newRow("ALL") << "ALL" << all << true;
        QTest::newRow("3") << "3" << QStringList{"Pagina0003.pdf"} << true;
        // The answer is taken from answerFor itself, so the fake dialog answers "12" just as the
        // real dialog would for 40 of 12, and only the last page is written.
        QTest::newRow("40") << WindowPDFsplit::answerFor(false, "40", 12)
                            << QStringList{"Pagina0012.pdf"} << true;
        QTest::newRow("0") << "0" << QStringList{} << false;
        QTest::newRow("close box") << "" << QStringList{} << false;
        QTest::newRow("Annuleer") << "**ANUL**" << QStringList{} << false;
    }
    void splitCommand() {
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        QFETCH(bool, folderAsked);
        QTemporaryDir out;
        // The queued answers are used in order: the file dialog gets twaalf.pdf, the page dialog
        // the row's answer, and the folder dialog out.
        m_dialogs->files << path("twaalf.pdf");
        m_dialogs->pages << answer;
        m_dialogs->folders << out.path();
        m_window->menuEntry("MENUsplitPDF")->trigger();
        waitForRunEnd();
        // The page dialog is given the count 12 of twaalf.pdf in every row, even when its answer
        // ends the command.
        QCOMPARE(m_dialogs->pageCounts, QList<qint64>{12});
        QCOMPARE(m_dialogs->asked.contains("chooseFolder:Selecteer outputmap|Selecteer outputmap"),
                 folderAsked);
        QCOMPARE(entries(out.path()), files);
        for (const QString& f : files)
            QCOMPARE(pageText(out.filePath(f)), "Blad " + QString::number(f.mid(6, 4).toInt()));
        QCOMPARE(m_dialogs->messages, QStringList());
        // A split that succeeds shows no message and writes no log rows.
        QCOMPARE(logRows(), QStringList());
        // fNaarmap takes the chosen folder only in rows where the folder was asked for.
        if (folderAsked)
            QCOMPARE(Declaraties::fNaarmap, out.path());
    }

    // Pages that cannot be written are told in one message once the split has ended: how many,
    // the first names and why, in the window's language; what stands in their way is left as it
    // was. A folder that takes no page at all (read-only, full, gone) ends the split at the first
    // page it refuses. In the messages "%F" stands for the folder, "%P" for the page the split
    // stopped at and "%N" for the pages saved.
    void splitPagesThatCannotBeWritten_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("answer"); // of the page dialog
        QTest::addColumn<QString>("message");
        // Each situation becomes three rows whose tags end in NL, EN and DK. The test reads the
        // language back from the last two characters of the tag.
        const auto rows = [](const char* situation, const QString& answer, const QString& nl,
                             const QString& en, const QString& dk) {
            QTest::addRow("%s, NL", situation) << situation << answer << nl;
            QTest::addRow("%s, EN", situation) << situation << answer << en;
            QTest::addRow("%s, DK", situation) << situation << answer << dk;
        };
        // Only Pagina0002.pdf is blocked, so 1 of 12 fails and is listed with the system's reason.
        // The other eleven are written.
        rows("a folder at one page's name", "ALL",
             "Opslaan niet gelukt: 1 van de 12 pagina's:\nPagina0002.pdf: Is een map",
             "Saving failed: 1 of 12 pages:\nPagina0002.pdf: Is a directory",
             "Gemning mislykkedes: 1 af 12 sider:\nPagina0002.pdf: Er en mappe");
        // When a single page is asked, the message leaves out the count and gives just the name
        // and the reason.
        rows("one page asked, a folder at its name", "2",
             "Opslaan niet gelukt: Pagina0002.pdf: Is een map",
             "Saving failed: Pagina0002.pdf: Is a directory",
             "Gemning mislykkedes: Pagina0002.pdf: Er en mappe");
        // Seven names are taken: five by folders and two by links. The message lists the first
        // five in page order (2, 3, 5, 7, 8) and counts the rest (10 and 11) as "2 more". A link
        // is told as a link, not with a system error text.
        rows("folders and links at seven names", "ALL",
             "Opslaan niet gelukt: 7 van de 12 pagina's:\nPagina0002.pdf: Is een map\n"
             "Pagina0003.pdf is een koppeling\nPagina0005.pdf: Is een map\n"
             "Pagina0007.pdf: Is een map\nPagina0008.pdf: Is een map\n… en nog 2.",
             "Saving failed: 7 of 12 pages:\nPagina0002.pdf: Is a directory\n"
             "Pagina0003.pdf is a link\nPagina0005.pdf: Is a directory\n"
             "Pagina0007.pdf: Is a directory\nPagina0008.pdf: Is a directory\n… and 2 more.",
             "Gemning mislykkedes: 7 af 12 sider:\nPagina0002.pdf: Er en mappe\n"
             "Pagina0003.pdf er et link\nPagina0005.pdf: Er en mappe\n"
             "Pagina0007.pdf: Er en mappe\nPagina0008.pdf: Er en mappe\n… og 2 mere.");
        rows("read-only folder", "ALL",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Alleen-lezen "
             "bestandssysteem. Het splitsen is gestopt bij %P; opgeslagen: %N van de 12 pagina's.",
             "Saving failed: the folder %F cannot take the pages: Read-only file system. The "
             "split stopped at %P; saved: %N of 12 pages.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Skrivebeskyttet "
             "filsystem. Opdelingen stoppede ved %P; gemt: %N af 12 sider.");
        rows("disk full after three pages", "ALL",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Geen ruimte meer op "
             "het apparaat. Het splitsen is gestopt bij %P; opgeslagen: %N van de 12 pagina's.",
             "Saving failed: the folder %F cannot take the pages: No space left on device. The "
             "split stopped at %P; saved: %N of 12 pages.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Ingen plads tilbage på "
             "enheden. Opdelingen stoppede ved %P; gemt: %N af 12 sider.");
        rows("folder gone", "ALL",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Bestand of map "
             "bestaat niet. Het splitsen is gestopt bij %P; opgeslagen: %N van de 12 pagina's.",
             "Saving failed: the folder %F cannot take the pages: No such file or directory. The "
             "split stopped at %P; saved: %N of 12 pages.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Filen eller mappen findes "
             "ikke. Opdelingen stoppede ved %P; gemt: %N af 12 sider.");
        // With one page asked, the message says only that the folder cannot take the pages. It has
        // no stopped-at page and no saved count.
        rows("read-only folder, one page asked", "5",
             "Opslaan niet gelukt: de map %F kan de pagina's niet opnemen: Alleen-lezen "
             "bestandssysteem.",
             "Saving failed: the folder %F cannot take the pages: Read-only file system.",
             "Gemning mislykkedes: mappen %F kan ikke modtage siderne: Skrivebeskyttet "
             "filsystem.");
    }
    void splitPagesThatCannotBeWritten() {
        QFETCH(QString, situation);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        const QString language = QString(QTest::currentDataTag()).right(2);
        QTemporaryDir dir;
        // The pages go into the subfolder "uit", so "folder gone" can remove it and a small file
        // system can be mounted on it while dir itself stays.
        QString out = dir.filePath("uit");
        QVERIFY(QDir().mkpath(out));
        QStringList expected; // the names in the folder afterwards
        for (int i = 1; i <= 12; ++i)
            expected << QString("Pagina%1.pdf").arg(i, 4, 10, QChar('0'));
        // A single-page answer expects only that page's file: "2" gives Pagina0002.pdf. Folders
        // and links at page names stay and are listed under those names.
        if (answer != "ALL")
            expected = QStringList{pagefiles::pageFileName(answer.toInt())};
        // These defaults describe a folder that refuses the very first page: nothing saved, and
        // the split stopped at Pagina0001.pdf.
        qint64 saved = 0;
        int stoppedAt = 1;
        std::unique_ptr<testsupport::SmallTmpfs> disk;
        const QString own = path("eigen.txt"); // what a link in the folder points to
        QVERIFY(writeFile(own, "van de gebruiker\n"));
        QStringList folders, links; // page names taken by a folder or a link
        // "folder at" matches both the all-pages row and the one-page row that put a folder at
        // Pagina0002.pdf.
        if (situation.contains("folder at")) {
            folders << "Pagina0002.pdf";
        } else if (situation.startsWith("folders and links")) {
            folders << "Pagina0002.pdf"
                    << "Pagina0005.pdf"
                    << "Pagina0007.pdf"
                    << "Pagina0008.pdf"
                    << "Pagina0011.pdf";
            links << "Pagina0003.pdf"
                  << "Pagina0010.pdf";
        } else if (situation.startsWith("read-only")) {
            // Root writes into a folder without write permission: a read-only file system
            // refuses root too.
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 256);
            if (!disk->mounted() || !disk->makeReadOnly())
                QSKIP("no file system can be mounted here");
            expected.clear();
        } else if (situation.startsWith("disk full")) {
            disk = std::make_unique<testsupport::SmallTmpfs>(out, 256);
            if (disk->mounted()) {
                // Room for three pages of a memory page each, and no more.
                QVERIFY(writeFile(out + "/ruimte", QByteArray(3 * ::sysconf(_SC_PAGESIZE), 'r')));
                QVERIFY(testsupport::SmallTmpfs::fill(out + "/vol"));
                QVERIFY(QFile::remove(out + "/ruimte"));
                saved = 3;
                stoppedAt = 4;
                expected = expected.mid(0, 3) << "vol";
            } else {
                qInfo("no file system can be mounted here: the writes fail as on a full disk");
                // Without a mount, BRUNVELT_WRITE_FAIL is set to out's canonical path so that
                // writes there fail. saved and stoppedAt keep 0 and 1, and no entries are
                // expected.
                qputenv("BRUNVELT_WRITE_FAIL",
                        QFile::encodeName(QFileInfo(out).canonicalFilePath()));
                expected.clear();
            }
        } else if (situation == "folder gone") {
            // The folder dialog still gives the path of the folder removed here.
            QVERIFY(QDir(out).removeRecursively());
            expected.clear();
        }
        for (const QString& name : std::as_const(folders)) {
            QVERIFY(QDir(out).mkdir(name));
            QVERIFY(writeFile(out + "/" + name + "/eigen.txt", "van de gebruiker\n"));
        }
        for (const QString& name : std::as_const(links))
            QVERIFY(QFile::link(own, out + "/" + name));

        // BBtaal_Action steps the window to its next language, so it is pressed until the row's
        // language is set. After the run it is pressed back to NL so that later tests start in NL.
        while (Declaraties::sTaal != language)
            m_window->BBtaal_Action();
        m_dialogs->files << path("twaalf.pdf");
        m_dialogs->pages << answer;
        m_dialogs->folders << out;
        m_window->_MENUsplitPDF_Action();
        waitForRunEnd();
        // The variable is cleared straight after the run so that later rows and tests write
        // normally.
        qunsetenv("BRUNVELT_WRITE_FAIL");
        while (Declaraties::sTaal != "NL")
            m_window->BBtaal_Action();

        // One message box, however many pages failed.
        QCOMPARE(m_dialogs->messages,
                 QStringList{QString(message)
                                 .replace("%F", out)
                                 .replace("%P", pagefiles::pageFileName(stoppedAt))
                                 .replace("%N", QString::number(saved))});
        // Only "folder gone" leaves no folder, and then there is nothing to inspect.
        if (!QFileInfo(out).isDir())
            return;
        QCOMPARE(entries(out), expected);
        for (const QString& name : std::as_const(expected))
            if (name.startsWith("Pagina") && !folders.contains(name) && !links.contains(name))
                QCOMPARE(pageText(out + "/" + name),
                         "Blad " + QString::number(name.mid(6, 4).toInt()));
        // What stood in the split's way is left as it was: each folder keeps only its eigen.txt,
        // each link still points at own, and own keeps its text.
        for (const QString& name : std::as_const(folders))
            QCOMPARE(entries(out + "/" + name), QStringList{"eigen.txt"});
        for (const QString& name : std::as_const(links))
            QCOMPARE(QFileInfo(out + "/" + name).symLinkTarget(), own);
        QCOMPARE(readFile(own), QByteArray("van de gebruiker\n"));
    }

    // The PDF split is never written over by its own pages, whatever name leads to it: the page
    // that would take its place is not written and is told, in the window's language; the other
    // pages are written, and the input keeps its bytes and every name it had.
    void splitNeverWritesOverItsInput_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("answer");  // of the page dialog
        QTest::addColumn<QString>("refused"); // the page file that is the input
        QTest::addColumn<QString>("message");
        // The refused page name fills %1 in each language's text, giving three rows per situation.
        const auto rows = [](const char* situation, const QString& answer, const QString& refused,
                             const QString& nl, const QString& en, const QString& dk) {
            QTest::addRow("%s, NL", situation) << situation << answer << refused << nl.arg(refused);
            QTest::addRow("%s, EN", situation) << situation << answer << refused << en.arg(refused);
            QTest::addRow("%s, DK", situation) << situation << answer << refused << dk.arg(refused);
        };
        const QString nl = "Opslaan niet gelukt: 1 van de 3 pagina's:\n%1 is het invoerbestand, "
                           "onder deze of een andere naam";
        const QString en = "Saving failed: 1 of 3 pages:\n%1 is the input file, under this or "
                           "another name";
        const QString dk = "Gemning mislykkedes: 1 af 3 sider:\n%1 er inputfilen, under dette "
                           "eller et andet navn";
        // The input is out/Pagina0001.pdf itself, and the folder is given as out, through a
        // symbolic link to out, or as a path with "//./" and "..". In the link rows, the input
        // lives elsewhere and a hard or symbolic link to it takes a page's name.
        rows("a page file split into its own folder", "ALL", "Pagina0001.pdf", nl, en, dk);
        rows("its folder through a link", "ALL", "Pagina0001.pdf", nl, en, dk);
        rows("its folder spelled otherwise", "ALL", "Pagina0001.pdf", nl, en, dk);
        rows("a hard link to it at a page's name", "ALL", "Pagina0002.pdf", nl, en, dk);
        rows("a symbolic link to it at a page's name", "ALL", "Pagina0003.pdf", nl, en, dk);
        rows("the one page asked", "1", "Pagina0001.pdf",
             "Opslaan niet gelukt: %1 is het invoerbestand, onder deze of een andere naam",
             "Saving failed: %1 is the input file, under this or another name",
             "Gemning mislykkedes: %1 er inputfilen, under dette eller et andet navn");
    }
    void splitNeverWritesOverItsInput() {
        QFETCH(QString, situation);
        QFETCH(QString, answer);
        QFETCH(QString, refused);
        QFETCH(QString, message);
        const QString language = QString(QTest::currentDataTag()).right(2);
        QTemporaryDir dir;
        const QString out = dir.filePath("uit");
        QVERIFY(QDir().mkpath(out));
        // A three-page PDF, so the messages count 3 pages.
        const QByteArray pdf = pdffixture::sheets(3);
        QString input = out + "/Pagina0001.pdf";
        QString chosen = out; // the folder as the dialog gives it
        if (situation.contains("link to it")) {
            input = dir.filePath("bron.pdf");
            const QByteArray at = QFile::encodeName(out + "/" + refused);
            QVERIFY(pdffixture::write(input, pdf));
            if (situation.contains("hard"))
                QCOMPARE(::link(QFile::encodeName(input).constData(), at.constData()), 0);
            else
                QCOMPARE(::symlink(QFile::encodeName(input).constData(), at.constData()), 0);
        } else {
            QVERIFY(pdffixture::write(input, pdf));
        }
        if (situation.contains("through a link")) {
            chosen = dir.filePath("uit-link");
            QVERIFY(QFile::link(out, chosen));
        } else if (situation.contains("spelled otherwise")) {
            // "dir//./uit/../uit/" resolves to the same folder as out.
            chosen = dir.path() + "//./uit/../uit/";
        }
        struct stat before;
        // stat follows symbolic links, so before and after both describe the input file, whichever
        // name leads to it.
        QCOMPARE(::stat(QFile::encodeName(input).constData(), &before), 0);

        while (Declaraties::sTaal != language)
            m_window->BBtaal_Action();
        m_dialogs->files << input;
        m_dialogs->pages << answer;
        m_dialogs->folders << chosen;
        m_window->_MENUsplitPDF_Action();
        waitForRunEnd();
        while (Declaraties::sTaal != "NL")
            m_window->BBtaal_Action();

        // There is exactly one message, and it names the refused page.
        QCOMPARE(m_dialogs->messages, QStringList{message});
        QStringList expected;
        if (answer == "ALL")
            expected << "Pagina0001.pdf"
                     << "Pagina0002.pdf"
                     << "Pagina0003.pdf";
        else
            expected << pagefiles::pageFileName(answer.toInt());
        QCOMPARE(entries(out), expected);
        for (const QString& name : std::as_const(expected)) {
            if (name == refused)
                continue;
            // The pages that were written must pass qpdf --check and carry their own "Blad" text.
            // The refused name is skipped because it still is the input.
            QVERIFY(pdffixture::runTool("qpdf", {"--check", out + "/" + name}));
            QCOMPARE(pageText(out + "/" + name), "Blad " + QString::number(name.mid(6, 4).toInt()));
        }
        // The input as it was: the same file, its bytes and its names.
        QCOMPARE(readFile(input), pdf);
        struct stat after;
        QCOMPARE(::stat(QFile::encodeName(out + "/" + refused).constData(), &after), 0);
        // The same device and inode mean the refused name still leads to the input and was not
        // replaced. The unchanged link count means no name was added or removed; a hard link keeps
        // 2.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_dev, before.st_dev);
        QCOMPARE(after.st_nlink, before.st_nlink);
        // A symbolic link at the page's name stays a link, and a plain name stays plain.
        QCOMPARE(QFileInfo(out + "/" + refused).isSymLink(), situation.contains("symbolic"));
    }

    // A PDF that cannot be split ends the command with one message that starts with the Dutch
    // reason prefix, since the window is in NL.
    void splitCommandTellsWhy() {
        m_dialogs->files << path("versleuteld.pdf");
        m_window->_MENUsplitPDF_Action();
        waitForRunEnd();
        QCOMPARE(m_dialogs->messages.size(), 1);
        QVERIFY(m_dialogs->messages.first().startsWith("Deze PDF kan niet gesplitst worden: "));
        // asked holds a single entry, so no question follows after the split is refused.
        QCOMPARE(m_dialogs->asked.size(), 1);
        // The busy state is cleared after the refused split.
        QVERIFY(!busy::isBusy());
    }
};

BRUNVELT_WIDGETS_TEST_MAIN(TestSplit)
#include "test_split.moc"
