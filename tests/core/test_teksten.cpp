/*
 * Checks the interface texts that Functies::Taalkeuze writes into the shared Declaraties::sTeksten
 * list for the code in Declaraties::sTaal, and the translation of reasons by
 * reasontexts::inLanguage. The cases share global state. init resets sTeksten to 201 empty strings
 * and sets the applier counter to zero, so each case starts with no language loaded. sTaal is not
 * reset, so each case sets it itself. initTestCase first checks that the list really begins empty
 * and installs an applier that only counts its calls. Several cases make real failures in a
 * temporary folder (a FIFO, a missing file, a dangling link, looping links) so that the reasons
 * checked come from the parts themselves and not from typed strings.
 */
#include "app/maskexchange.h"
#include "core/Declaraties.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/reasontexts.h"
#include "core/taalkeuze.h"
#include "languagecheck.h"
#include "pdfsplit/PDFTOOLS.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace {

// The slots a language fills; all others stay "".
const std::set<int>& filledSlots() {
    // Built once, on the first call, by a lambda that is invoked on the spot. Each pair is a
    // closed range: {5, 12} adds 5 through 12, which is eight slots. The eight ranges give 50
    // filled slots in all.
    static const std::set<int> slots = [] {
        std::set<int> s;
        for (auto [from, to] : {std::pair{1, 3},
                                {5, 12},
                                {14, 17},
                                {50, 55},
                                {70, 72},
                                {75, 84},
                                {90, 97},
                                {100, 107}})
            for (int i = from; i <= to; ++i)
                s.insert(i);
        return s;
    }();
    return slots;
}

// What is wrong with reason as a window in language shows it, "" when nothing: something of it
// other than cause left in English (or in the third language), or cause not given as the table
// gives it (in language where the table knows it, else as it is).
QString wrongInLanguage(const QString& language, const QString& reason, const QString& cause) {
    // inLanguage reads the global sTaal, so sTaal is switched for the two lookups and then set
    // back to NL before any check. A failing case therefore never leaves the other language set
    // for the next case.
    Declaraties::sTaal = language;
    const QString shown = reasontexts::inLanguage(reason);
    const QString causeShown = reasontexts::inLanguage(cause);
    Declaraties::sTaal = "NL";
    // A reason that comes back unchanged was not translated at all.
    if (shown == reason)
        return "left as it is: " + shown;
    // The cause is translated on its own and must appear inside the translated reason in exactly
    // that form. For example, "a FIFO" must show up as "een FIFO" inside the Dutch reason.
    if (!shown.contains(causeShown))
        return "without the cause \"" + causeShown + "\": " + shown;
    // Only the text left after the cause is cut out is checked. The cause itself may stay English
    // when the table does not know it, such as a tool's own output.
    QString rest = shown;
    rest.remove(causeShown);
    const QStringList foreign = languagecheck::foreignWords(rest, language);
    // An empty list of foreign words is the only result that passes. Any words found are joined
    // into the failure text, together with the whole shown reason.
    return foreign.isEmpty() ? QString() : foreign.join(", ") + " in: " + shown;
}

} // namespace

// Each slot counts on the globals that init resets. m_applied counts the applier calls since the
// last init.
class TestTeksten : public QObject {
    Q_OBJECT

    int m_applied = 0;

private Q_SLOTS:
    void initTestCase() {
        // Checks the state before any case has touched it: 201 slots, all empty.
        QCOMPARE(Declaraties::sTeksten.size(), 201);
        for (const QString& t : Declaraties::sTeksten)
            QVERIFY(t.isEmpty());
        // The counting applier set here stays for every case. noApplierIsFine is the only case
        // that swaps it out, and it puts it back before it returns.
        Functies::setTaalkeuzeApplier([this] { ++m_applied; });
    }
    void init() {
        // A fresh list of 201 empty strings for each case, so a slot filled by an earlier case
        // cannot pass for one filled by this case.
        Declaraties::sTeksten = QStringList(201);
        m_applied = 0;
    }

    void unknownCodeFirstLeavesAllEmpty() {
        Declaraties::sTaal = "FR";
        // An unknown code on the empty list. Taalkeuze fills nothing but still calls the applier
        // once.
        Functies::Taalkeuze();
        QCOMPARE(m_applied, 1); // the windows still take the (empty) texts
        QCOMPARE(Declaraties::sTeksten, QStringList(201));
    }

    // The rows cover each of the three codes, codes in lower and in mixed case, and texts whose
    // odd spelling is pinned exactly as the table has it (the "as spelled" rows).
    void textPerLanguage_data() {
        QTest::addColumn<QString>("taal");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NL 1") << "NL" << 1 << "Bestand";
        QTest::newRow("EN 1") << "EN" << 1 << "File";
        QTest::newRow("DK 1") << "DK" << 1 << "Fil";
        QTest::newRow("nl lower case") << "nl" << 2 << "Instellingen";
        QTest::newRow("En mixed case") << "En" << 7 << "Close";
        QTest::newRow("DK info menu") << "DK" << 5 << "Mere";
        QTest::newRow("DK log like English") << "DK" << 16 << "Log";
        QTest::newRow("DK 15") << "DK" << 15 << "Tilføj PDF til e-mail";
        QTest::newRow("NL 50") << "NL" << 50 << "OK";
        QTest::newRow("DK 50") << "DK" << 50 << "Okay";
        QTest::newRow("NL 55") << "NL" << 55 << "Nieuw";
        QTest::newRow("DK 70") << "DK" << 70 << "Vælg Mask";
        QTest::newRow("EN 77 as spelled") << "EN" << 77 << "Sending Emailadress";
        QTest::newRow("NL 80") << "NL" << 80 << "Geen";
        QTest::newRow("EN 80") << "EN" << 80 << "None";
        QTest::newRow("DK 83") << "DK" << 83 << "Vælg en PDF- eller Word-fil";
        QTest::newRow("EN 84") << "EN" << 84 << "Select a PDF file";
        QTest::newRow("NL 96 as spelled") << "NL" << 96 << "E-mail adres ïnkoop";
        QTest::newRow("DK 96") << "DK" << 96 << "E-mail-adresse køb";
        QTest::newRow("NL 97") << "NL" << 97 << "Vertraging (ms)";
        QTest::newRow("DK 100") << "DK" << 100 << "Generelle oplysninger";
        QTest::newRow("EN 105") << "EN" << 105 << "Administration no.";
        QTest::newRow("DK 106") << "DK" << 106 << "Email administration";
        QTest::newRow("NL 107") << "NL" << 107 << "Stuurcode";
        QTest::newRow("EN 107") << "EN" << 107 << "Control code";
        // Dutch slot 7 is "Einde" with no '&' access-key marker. filledAndEmptySlots checks the
        // same for every slot.
        QTest::newRow("no access-key marker") << "NL" << 7 << "Einde";
    }
    void textPerLanguage() {
        QFETCH(QString, taal);
        QFETCH(int, index);
        QFETCH(QString, expected);
        Declaraties::sTaal = taal;
        Functies::Taalkeuze();
        // One switch gives exactly one applier call, and the list keeps its 201 slots.
        QCOMPARE(m_applied, 1);
        QCOMPARE(Declaraties::sTeksten.size(), 201);
        QCOMPARE(Declaraties::sTeksten[index], expected);
    }

    void filledAndEmptySlots_data() {
        QTest::addColumn<QString>("taal");
        QTest::newRow("NL") << "NL";
        QTest::newRow("EN") << "EN";
        QTest::newRow("DK") << "DK";
    }
    // For each language, every slot listed in filledSlots must hold a text and every other slot
    // must stay empty. The failure message names the slot and its text.
    void filledAndEmptySlots() {
        QFETCH(QString, taal);
        Declaraties::sTaal = taal;
        Functies::Taalkeuze();
        QCOMPARE(Declaraties::sTeksten.size(), 201);
        for (int i = 0; i < 201; ++i) {
            const bool filled = filledSlots().count(i) > 0;
            // isEmpty() != filled holds for a filled slot with text and for an unfilled slot
            // without text. It fails for the two mismatches.
            QVERIFY2(Declaraties::sTeksten[i].isEmpty() != filled,
                     qPrintable(QString("slot %1: \"%2\"").arg(i).arg(Declaraties::sTeksten[i])));
            // No text keeps an '&', which Qt menus and buttons would take as a shortcut marker.
            QVERIFY(!Declaraties::sTeksten[i].contains(u'&'));
        }
    }

    // The three languages run one after another with no init in between. Each switch must
    // therefore overwrite every text of the previous language, not only fill empty slots.
    void switchingReplacesEveryText() {
        Declaraties::sTaal = "NL";
        Functies::Taalkeuze();
        const QStringList dutch = Declaraties::sTeksten;
        Declaraties::sTaal = "EN";
        Functies::Taalkeuze();
        const QStringList english = Declaraties::sTeksten;
        Declaraties::sTaal = "DK";
        Functies::Taalkeuze();
        const QStringList danish = Declaraties::sTeksten;
        // Texts that the languages share are the same in all three.
        QCOMPARE(english[79], dutch[79]);
        // Danish slot 6 keeps "pdf" in lower case, while the rest of the text is Danish.
        QCOMPARE(danish[6], QString("Splitter pdf"));
        // Back to English gives exactly the English table again.
        Declaraties::sTaal = "en";
        // Lower-case "en" after Danish must give back the whole English list, so no Danish text
        // may survive in any slot.
        Functies::Taalkeuze();
        QCOMPARE(Declaraties::sTeksten, english);
    }

    void unknownCodeKeepsThePreviousLanguage() {
        Declaraties::sTaal = "DK";
        Functies::Taalkeuze();
        const QStringList danish = Declaraties::sTeksten;
        // These are an unknown code, the empty string, a code that is too long and one with a
        // leading space. None of them matches NL, so none may replace the Danish texts.
        for (const char* code : {"FR", "", "NLD", " NL"}) {
            Declaraties::sTaal = code;
            Functies::Taalkeuze();
            QCOMPARE(Declaraties::sTeksten, danish);
        }
        // The applier is still called for each rejected code: once for DK plus once for each of
        // the four codes gives 5.
        QCOMPARE(m_applied, 5);
    }

    void noApplierIsFine() {
        // An empty applier. Taalkeuze must still fill the texts and must call nothing, so the
        // counter stays at 0.
        Functies::setTaalkeuzeApplier({});
        Declaraties::sTaal = "EN";
        Functies::Taalkeuze();
        QCOMPARE(Declaraties::sTeksten[3], QString("Masks"));
        QCOMPARE(m_applied, 0);
        Functies::setTaalkeuzeApplier([this] { ++m_applied; });
    }

    // Open windows hear every switch until they are gone; a destroyed one is never called.
    void listenersFollowTheirOwners() {
        // first and second count the calls that each listener receives.
        int first = 0, second = 0;
        auto owner1 = std::make_unique<QObject>();
        auto owner2 = std::make_unique<QObject>();
        Functies::addTaalkeuzeListener(owner1.get(), [&] { ++first; });
        Functies::addTaalkeuzeListener(owner2.get(), [&] {
            ++second;
            // The second listener destroys the first listener's owner while a switch is running.
            owner1.reset(); // a listener that closes another window
        });
        Declaraties::sTaal = "NL";
        Functies::Taalkeuze();
        // Both listeners ran once on the first switch, so the first listener was called before the
        // second one destroyed its owner.
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
        Functies::Taalkeuze();
        // owner1 is gone, so only the second listener runs on this switch.
        QCOMPARE(first, 1);
        QCOMPARE(second, 2);
        owner2.reset();
        // With both owners destroyed, no listener is left and second stays at 2.
        Functies::Taalkeuze();
        QCOMPARE(second, 2);
    }

    // The program's own messages follow the interface language; without one they are Dutch.
    void ownMessagesFollowTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // The expected column shows which of the three given texts is picked. NL, the empty code
        // and an unknown code all give the first (Dutch) text. EN gives the second text. DK gives
        // the third text in any letter case.
        QTest::newRow("NL") << "NL"
                            << "ja";
        QTest::newRow("EN") << "EN"
                            << "yes";
        QTest::newRow("DK lower case") << "dk"
                                       << "ja!";
        QTest::newRow("none") << ""
                              << "ja";
        QTest::newRow("unknown") << "FR"
                                 << "ja";
    }
    void ownMessagesFollowTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        Declaraties::sTaal = language;
        // The third text "ja!" differs from the Dutch "ja", so a Danish pick can be told apart
        // from a Dutch fallback.
        QCOMPARE(teksten::inLanguage(u"ja", u"yes", u"ja!"), expected);
    }

    // A reason added to a window's message is given in the window's language; reasons inside
    // reasons too, arguments as they are. Log rows keep the English the parts wrote.
    void reasonsFollowTheLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<QString>("expected");
        // unknown comes last so that most rows can leave it out. It is passed as inLanguage's
        // second argument: the text to show for a reason the table does not know.
        const auto row = [](const char* name, const char* language, const QString& reason,
                            const QString& expected, const QString& unknown = QString()) {
            // The lambda takes expected before unknown, but the columns are language, reason,
            // unknown, expected, so the values are put in column order here.
            QTest::newRow(name) << QString(language) << reason << unknown << expected;
        };
        row("NL not a PDF", "NL", "the file is not a PDF", "het bestand is geen PDF");
        row("DK not a PDF", "DK", "the file is not a PDF", "filen er ikke en PDF");
        row("EN not a PDF", "EN", "the file is not a PDF", "the file is not a PDF");
        row("NL nested", "NL", "the PDF cannot be read: a FIFO",
            "de PDF kan niet gelezen worden: een FIFO");
        // The numbers inside a nested reason stay as they are; only the words around them are
        // translated.
        row("DK nested", "DK", "the PDF cannot be read: 70000000 bytes, more than 67108864",
            "PDF'en kan ikke læses: 70000000 bytes, mere end 67108864");
        row("DK tool", "DK", "pdftotext failed with exit code 1: Syntax Error",
            "pdftotext stoppede med fejlkode 1: Syntax Error");
        row("NL database", "NL", "database or disk is full", "de database of de schijf is vol");
        // A "%2" inside the quoted argument must come through the translation unchanged.
        row("DK argument kept", "DK", "the file \"/tmp/%2 x.mask\" cannot be written",
            "filen \"/tmp/%2 x.mask\" kan ikke skrives");
        // The quoted ID reads like the known reason "a FIFO", and the expected text has it
        // translated too, as "een FIFO" inside the quotes.
        row("NL argument that reads as a reason", "NL", "no stored mask has the ID \"a FIFO\"",
            "er is geen opgeslagen masker met de ID \"een FIFO\"");
        // What runs is named in Dutch by the busy guard.
        row("EN from Dutch", "EN", "het splitsen van een PDF", "the splitting of a PDF");
        row("DK from Dutch", "DK", "een conversie", "en konvertering");
        row("NL unknown", "NL", "object 12 cannot be parsed", "object 12 cannot be parsed");
        // An unknown reason with a general text supplied. In Dutch the general text replaces the
        // reason. In English (next row) the reason itself is kept.
        row("NL unknown, general", "NL", "object 12 cannot be parsed", "de PDF is beschadigd",
            "de PDF is beschadigd");
        row("EN unknown, general", "EN", "object 12 cannot be parsed", "object 12 cannot be parsed",
            "the PDF is damaged");
        // An empty reason gives an empty text.
        row("empty", "DK", "", "");
        row("NL refused save", "NL", "is not a regular file (a FIFO)",
            "is geen gewoon bestand (een FIFO)");
        row("DK export with its cause", "DK",
            "the file \"/tmp/x.mask\" cannot be written: No space left on device",
            "filen \"/tmp/x.mask\" kan ikke skrives: Ingen plads tilbage på enheden");
        row("NL export refused", "NL", "the file \"/tmp/x.mask\" is a link",
            "het bestand \"/tmp/x.mask\" is een koppeling");
        // The variable name and the number 3 stay as they are; only the words around them become
        // Danish.
        row("DK key not handed on", "DK", "BRUNVELT_KEY_FD names no descriptor of 3 or above",
            "BRUNVELT_KEY_FD angiver ingen deskriptor på 3 eller derover");
        // In Dutch, "descriptor" and "socket" stay as they are, while Danish spells the first one
        // "deskriptor" (next row).
        row("NL key descriptor", "NL", "descriptor 7 is a socket of another process",
            "descriptor 7 is een socket van een ander proces");
        row("DK key descriptor", "DK", "descriptor 12 holds more than 65536 bytes",
            "deskriptor 12 indeholder mere end 65536 bytes");
    }
    void reasonsFollowTheLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, unknown);
        QFETCH(QString, expected);
        Declaraties::sTaal = language;
        QCOMPARE(reasontexts::inLanguage(reason, unknown), expected);
    }

    // Every reason with a cause (the system's or the engine's words, a tool's output, a file, a
    // tool) that the parts give and a window shows: in Dutch and Danish nothing of it is left in
    // English but the cause, and the cause is translated where the table knows it.
    void reasonsWithACauseLeaveOnlyTheCause_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("cause");
        // Paths are spliced into several reasons so that each of those reasons is checked with a
        // path inside it.
        const QString db = "/home/u/.local/share/Brunvelt/main.sqlite";
        const QString key = "/home/u/.config/Brunvelt/main.key";
        // The second of each pair is the cause, the one part of the reason that may stay
        // untranslated. In the two "was stopped" reasons the cause is the tool's name.
        const QList<std::pair<QString, QString>> reasons{
            // Storing a mask: the import and the editor's save.
            {"no free mask ID could be had: database disk image is malformed",
             "database disk image is malformed"},
            {"no free mask ID could be had: X-17", "X-17"},
            // Mask exchange files, and a PDF to split.
            {"the file \"/tmp/x.mask\" cannot be read: No such file or directory",
             "No such file or directory"},
            {"the file \"/tmp/x.mask\" cannot be read: 70000 bytes, more than 65536",
             "70000 bytes, more than 65536"},
            {"the file \"/tmp/f.pdf\" cannot be read: a socket", "a socket"},
            {"the file \"/tmp/x.mask\" cannot be written: No space left on device",
             "No space left on device"},
            {"the file \"/tmp/x.mask\" is not a regular file (a FIFO)", "a FIFO"},
            {"the file \"/tmp/x.mask\" was written, but its folder cannot be synced: "
             "Input/output error",
             "Input/output error"},
            {"is not a regular file (a block device)", "a block device"},
            // Reading a PDF's text, and turning a document into a PDF.
            {"the PDF cannot be read: grew beyond 67108864 bytes while it was read",
             "grew beyond 67108864 bytes while it was read"},
            {"the PDF cannot be copied to the work folder: Disk quota exceeded",
             "Disk quota exceeded"},
            {"the text cannot be written to the work folder: No space left on device",
             "No space left on device"},
            {"pdftotext failed with exit code 1: Syntax Error: Couldn't find trailer dictionary",
             "Syntax Error: Couldn't find trailer dictionary"},
            {"pdfinfo was stopped: the program is ending", "pdfinfo"},
            {"LibreOffice was stopped: the program is ending", "LibreOffice"},
            {"LibreOffice made no PDF: Error: source file could not be loaded",
             "Error: source file could not be loaded"},
            // The work folder.
            {"cannot create a work folder in /home/u/.local/share/Brunvelt: Permission denied",
             "Permission denied"},
            {"cannot lock the work folder: Resource temporarily unavailable",
             "Resource temporarily unavailable"},
            {"cannot create a work folder: No space left on device", "No space left on device"},
            // The settings database and its key.
            {"the database " + db + " is damaged: database disk image is malformed",
             "database disk image is malformed"},
            {"the database " + db + " is damaged: no such column: ID", "no such column: ID"},
            {"the database " + db + " cannot be changed: database or disk is full",
             "database or disk is full"},
            {"the database " + db + " cannot be read: a FIFO", "a FIFO"},
            {"the database key does not open " + db +
                 " (file is not a database): a wrong key, or the file is damaged",
             "file is not a database"},
            {"cannot create the database " + db + ": unable to open database file",
             "unable to open database file"},
            {"cannot create the data folder: cannot create folder /home/u/.local/share",
             "cannot create folder /home/u/.local/share"},
            {"cannot read key file " + key + ": Permission denied", "Permission denied"},
            {"cannot read key file " + key + ": Permission denied while the database " + db +
                 " exists",
             "Permission denied"},
            {"cannot create the config folder: /home/u/.config exists and is not a folder",
             "/home/u/.config exists and is not a folder"},
            {"cannot create key file: Read-only file system", "Read-only file system"},
            {"cannot write key file: No space left on device", "No space left on device"},
            {"descriptor 7 cannot be read: Input/output error", "Input/output error"},
        };
        // Every pair runs once in Dutch and once in Danish. The row name joins the language and
        // the reason, so a failure points straight at the reason.
        for (const char* language : {"NL", "DK"})
            for (const auto& [reason, cause] : reasons)
                QTest::addRow("%s: %s", language, qPrintable(reason))
                    << QString(language) << reason << cause;
    }
    void reasonsWithACauseLeaveOnlyTheCause() {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        QFETCH(QString, cause);
        const QString wrong = wrongInLanguage(language, reason, cause);
        // An empty string from wrongInLanguage passes. Any other string is shown as the failure
        // message.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // The same for the reasons that real failures give, as the parts make them.
    void reasonsOfRealFailuresLeaveOnlyTheCause() {
        // A missing name and a FIFO named like a mask file make the mask import and the PDF reader
        // give their own reasons.
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo.mask");
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        PDFTOOLS tools;
        // The FIFO is opened as a PDF so that read() below gives the reader's reason for it.
        tools.OpenPDF(fifo);
        const QList<std::pair<QString, QString>> reasons{
            {maskexchange::importMask(dir.filePath("missing.mask")).detail,
             inputfile::errorText(ENOENT)},
            {maskexchange::importMask(fifo).detail, "a FIFO"},
            {tools.read().reason, "a FIFO"},
        };
        for (const char* language : {"NL", "DK"})
            for (const auto& [reason, cause] : reasons) {
                // First checks that the real reason holds the cause at all, so the language check
                // never runs on a reason that lacks it.
                QVERIFY2(reason.contains(cause), qPrintable(reason));
                const QString wrong = wrongInLanguage(language, reason, cause);
                QVERIFY2(wrong.isEmpty(), qPrintable(language + QString(": ") + wrong));
            }
    }

    // The reasons a window can be given for a file it refuses are all in the table.
    void reasonsForOddFilesAreKnown() {
        QTemporaryDir dir;
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
        // QFile::link takes the target first. "dangling" points to "nothing", which is never made.
        QVERIFY(QFile::link(dir.filePath("nothing"), dir.filePath("dangling")));
        // loop1 and loop2 point to each other, so resolving either name never ends.
        QVERIFY(QFile::link(dir.filePath("loop2"), dir.filePath("loop1")));
        QVERIFY(QFile::link(dir.filePath("loop1"), dir.filePath("loop2")));
        // Only loop1 of the pair is examined, since one name is enough to meet the loop.
        for (const char* name : {"fifo", "dangling", "loop1"}) {
            const inputfile::Examined item = inputfile::examine(dir.filePath(name));
            QVERIFY2(reasontexts::known(item.description), qPrintable(item.description));
        }
        // /dev/null, a device and not a regular file, must also give a description that the table
        // knows.
        QVERIFY(reasontexts::known(inputfile::examine("/dev/null").description));
        // Reading either the FIFO or the device must fail. The error must be known once it is put
        // after the prefix that a refused PDF read uses.
        for (const QString& path : QStringList{dir.filePath("fifo"), "/dev/null"}) {
            const inputfile::ReadResult read = inputfile::readRegular(path);
            QVERIFY(!read.ok);
            QVERIFY2(reasontexts::known("the PDF cannot be read: " + read.error),
                     qPrintable(read.error));
        }
    }

    // Why a file could not be saved is told in the window's language: the system's words for
    // what can stop a save, and what stood in its way.
    void reasonsForFailedSavesAreKnown() {
        // Sixteen errno values that can stop a save. The system's words for each must be in the
        // table.
        for (const int code : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM, ENOTDIR, EISDIR, ENOENT,
                               ENAMETOOLONG, EIO, EFBIG, ELOOP, EEXIST, EBUSY, ESTALE, EMLINK})
            QVERIFY2(reasontexts::known(inputfile::errorText(code)),
                     qPrintable(inputfile::errorText(code)));
        // All four texts are made in Danish, and sTaal is set back to NL before any comparison, so
        // a failing compare cannot leave Danish set for later cases.
        Declaraties::sTaal = "DK";
        // An empty first part with only the system's words gives the file name, a colon and the
        // translated words.
        const QString shown =
            Functies::SaveError{"", inputfile::errorText(ENOSPC)}.describeInLanguage("x.xml");
        // A refusal with no system words gives the file name and then the translated refusal, with
        // no colon.
        const QString refused = Functies::SaveError{"is a link", ""}.describeInLanguage("x.xml");
        // Both parts given: the file name, the translated text, a colon, then the translated
        // system words.
        const QString unsynced = Functies::SaveError{"was written, but its folder cannot be synced",
                                                     inputfile::errorText(EIO)}
                                     .describeInLanguage("x.xml");
        // For a folder, the text is the folder path, a colon and the translated system words.
        const QString unsyncedFolder =
            Functies::UnsyncedFolder{"/tmp/out", inputfile::errorText(EIO)}.describeInLanguage();
        Declaraties::sTaal = "NL";
        QCOMPARE(unsyncedFolder, QString::fromUtf8("/tmp/out: Inddata-/uddatafejl"));
        QCOMPARE(shown, QString::fromUtf8("x.xml: Ingen plads tilbage på enheden"));
        QCOMPARE(refused, QString("x.xml er et link"));
        QCOMPARE(unsynced, QString::fromUtf8("x.xml blev skrevet, men dens mappe kan ikke gemmes "
                                             "på disken: Inddata-/uddatafejl"));
    }
};

// The moc include after it is needed because this .cpp file defines a class with Q_OBJECT.
BRUNVELT_TEST_MAIN(TestTeksten)
#include "test_teksten.moc"
