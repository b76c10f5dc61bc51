/*
 * Turns a reason text, whichever of Dutch, English or Danish it was written in, into the language
 * Declaraties::sTaal names. Each table entry holds one reason in the three languages; on first use
 * every text is compiled into an anchored pattern whose %n placeholders become captures. translate
 * tries every form of every entry, keeps the match with the most text of its own, translates each
 * captured argument in turn and fills them into the chosen language's text. inLanguage adds a
 * fallback for reasons the table does not know, and known only asks whether one matches.
 */
#include "reasontexts.h"

#include "Declaraties.h"

#include <QRegularExpression>
#include <array>
#include <optional>
#include <vector>

namespace reasontexts {

namespace {

// One reason in its three languages, in the columns languageColumn and textOf number 0, 1 and 2.
// All three texts are compiled and matched, so a reason that came in Danish is recognised as well
// as one in English and is then given in whichever column is asked for. The pointers are to string
// literals, which live for the whole run.
struct Entry {
    const char16_t* nl;
    const char16_t* en;
    const char16_t* dk;
};

// %1 and %2 stand for an argument: a number, a name, or a reason of its own.
constexpr Entry kReasons[] = {
    // What a file turned out to be.
    {u"een FIFO", u"a FIFO", u"en FIFO"},
    {u"een socket", u"a socket", u"en socket"},
    {u"een tekenapparaat", u"a character device", u"en tegnenhed"},
    {u"een blokapparaat", u"a block device", u"en blokenhed"},
    {u"geen gewoon bestand", u"not a regular file", u"ikke en almindelig fil"},
    {u"een kring van koppelingen", u"a loop of links", u"en løkke af links"},
    {u"een koppeling naar niets", u"a link to nothing", u"et link til ingenting"},
    {u"een map", u"a folder", u"en mappe"},
    {u"%1 bytes, meer dan %2", u"%1 bytes, more than %2", u"%1 bytes, mere end %2"},
    {u"%1 bytes, hoogstens %2", u"%1 bytes, at most %2", u"%1 bytes, højst %2"},
    {u"groeide tijdens het lezen tot boven %1 bytes", u"grew beyond %1 bytes while it was read",
     u"voksede til over %1 bytes, mens den blev læst"},
    // The system's own words for the commonest failures.
    {u"Bestand of map bestaat niet", u"No such file or directory",
     u"Filen eller mappen findes ikke"},
    {u"Toegang geweigerd", u"Permission denied", u"Adgang nægtet"},
    {u"Geen ruimte meer op het apparaat", u"No space left on device",
     u"Ingen plads tilbage på enheden"},
    {u"Schijfquotum overschreden", u"Disk quota exceeded", u"Diskkvote overskredet"},
    {u"Alleen-lezen bestandssysteem", u"Read-only file system", u"Skrivebeskyttet filsystem"},
    {u"Invoer-/uitvoerfout", u"Input/output error", u"Inddata-/uddatafejl"},
    {u"Is een map", u"Is a directory", u"Er en mappe"},
    {u"Te veel niveaus van symbolische koppelingen", u"Too many levels of symbolic links",
     u"For mange niveauer af symbolske links"},
    {u"Bestandsnaam te lang", u"File name too long", u"Filnavnet er for langt"},
    {u"Is geen map", u"Not a directory", u"Er ikke en mappe"},
    {u"Bestand te groot", u"File too large", u"Filen er for stor"},
    {u"Bewerking niet toegestaan", u"Operation not permitted", u"Handlingen er ikke tilladt"},
    {u"Bestand bestaat al", u"File exists", u"Filen findes allerede"},
    {u"Apparaat of hulpbron is bezet", u"Device or resource busy",
     u"Enhed eller ressource er optaget"},
    {u"Verlopen bestandsverwijzing", u"Stale file handle", u"Forældet filhåndtag"},
    {u"Te veel koppelingen", u"Too many links", u"For mange links"},
    // What a limit of the machine or of a service refuses.
    {u"te weinig geheugen", u"out of memory", u"for lidt hukommelse"},
    {u"Kan geen geheugen reserveren", u"Cannot allocate memory", u"Kan ikke allokere hukommelse"},
    {u"Hulpbron tijdelijk niet beschikbaar", u"Resource temporarily unavailable",
     u"Ressourcen er midlertidigt utilgængelig"},
    {u"Te veel open bestanden", u"Too many open files", u"For mange åbne filer"},
    // What stood where a file was to be written, or what became of it.
    {u"is een koppeling", u"is a link", u"er et link"},
    {u"is geen gewoon bestand (%1)", u"is not a regular file (%1)",
     u"er ikke en almindelig fil (%1)"},
    {u"is geschreven, maar de map ervan kan niet op schijf worden vastgelegd",
     u"was written, but its folder cannot be synced",
     u"blev skrevet, men dens mappe kan ikke gemmes på disken"},
    {u"is het invoerbestand, onder deze of een andere naam",
     u"is the input file, under this or another name",
     u"er inputfilen, under dette eller et andet navn"},
    {u"heeft een naam die voor tijdelijke bestanden gereserveerd is",
     u"has a name reserved for temporary files",
     u"har et navn, der er forbeholdt midlertidige filer"},
    // The work folder.
    {u"geen gegevensmap", u"no data folder", u"ingen datamappe"},
    {u"kan geen werkmap maken in %1: %2", u"cannot create a work folder in %1: %2",
     u"kan ikke oprette en arbejdsmappe i %1: %2"},
    {u"kan de werkmap niet vergrendelen: %1", u"cannot lock the work folder: %1",
     u"kan ikke låse arbejdsmappen: %1"},
    {u"kan geen werkmap maken: %1", u"cannot create a work folder: %1",
     u"kan ikke oprette en arbejdsmappe: %1"},
    // Reading a PDF's text.
    {u"input.txt kan niet verwijderd worden", u"input.txt cannot be deleted",
     u"input.txt kan ikke slettes"},
    {u"een oude test.txt kan niet verwijderd worden", u"an old test.txt cannot be deleted",
     u"en gammel test.txt kan ikke slettes"},
    {u"de PDF kan niet gelezen worden: %1", u"the PDF cannot be read: %1",
     u"PDF'en kan ikke læses: %1"},
    {u"de PDF kan niet naar de werkmap gekopieerd worden: %1",
     u"the PDF cannot be copied to the work folder: %1",
     u"PDF'en kan ikke kopieres til arbejdsmappen: %1"},
    {u"pdftotext is niet geïnstalleerd", u"pdftotext is not installed",
     u"pdftotext er ikke installeret"},
    {u"pdfinfo is niet geïnstalleerd", u"pdfinfo is not installed", u"pdfinfo er ikke installeret"},
    {u"de tekst kan niet in de werkmap geschreven worden: %1",
     u"the text cannot be written to the work folder: %1",
     u"teksten kan ikke skrives i arbejdsmappen: %1"},
    {u"%1 kon niet gestart worden", u"%1 could not be started", u"%1 kunne ikke startes"},
    {u"%1 was niet op tijd klaar", u"%1 did not finish in time", u"%1 blev ikke færdig i tide"},
    {u"%1 is vastgelopen", u"%1 crashed", u"%1 gik ned"},
    {u"%1 is gestopt: het programma wordt afgesloten", u"%1 was stopped: the program is ending",
     u"%1 blev stoppet: programmet lukkes"},
    {u"%1 stopte met foutcode %2", u"%1 failed with exit code %2", u"%1 stoppede med fejlkode %2"},
    // Turning a document into a PDF.
    {u"de werkmap kan niet gemaakt worden", u"the work folder cannot be created",
     u"arbejdsmappen kan ikke oprettes"},
    {u"LibreOffice (soffice) is niet geïnstalleerd", u"LibreOffice (soffice) is not installed",
     u"LibreOffice (soffice) er ikke installeret"},
    {u"geen tijdelijke map", u"no temporary folder", u"ingen midlertidig mappe"},
    {u"LibreOffice maakte geen PDF", u"LibreOffice made no PDF", u"LibreOffice lavede ingen PDF"},
    {u"LibreOffice maakte geen PDF: %1", u"LibreOffice made no PDF: %1",
     u"LibreOffice lavede ingen PDF: %1"},
    {u"de PDF kan niet naar de werkmap verplaatst worden",
     u"the PDF cannot be moved into the work folder", u"PDF'en kan ikke flyttes til arbejdsmappen"},
    // The settings database, in the database's own words.
    {u"de database is bezet", u"database is locked", u"databasen er låst"},
    {u"een tabel van de database is bezet", u"database table is locked",
     u"en tabel i databasen er låst"},
    {u"de database of de schijf is vol", u"database or disk is full",
     u"databasen eller disken er fuld"},
    {u"het databasebestand is beschadigd", u"database disk image is malformed",
     u"databasefilen er beskadiget"},
    {u"het bestand is geen database, of de sleutel past niet", u"file is not a database",
     u"filen er ikke en database, eller nøglen passer ikke"},
    {u"de database kan alleen gelezen worden", u"attempt to write a readonly database",
     u"databasen er skrivebeskyttet"},
    {u"lees- of schrijffout op de schijf", u"disk I/O error", u"læse- eller skrivefejl på disken"},
    {u"het databasebestand kan niet geopend worden", u"unable to open database file",
     u"databasefilen kan ikke åbnes"},
    {u"onvoldoende geheugen", u"out of memory", u"ikke nok hukommelse"},
    {u"de tabel %1 ontbreekt", u"no such table: %1", u"tabellen %1 findes ikke"},
    {u"de kolom %1 ontbreekt", u"no such column: %1", u"kolonnen %1 findes ikke"},
    {u"geen databasebestand opgegeven", u"no database file given", u"ingen databasefil angivet"},
    // The settings database and its key, as start-up and the windows name their causes.
    {u"%1 terwijl de database %2 bestaat", u"%1 while the database %2 exists",
     u"%1, selvom databasen %2 findes"},
    {u"geen databasesleutel", u"no database key", u"ingen databasenøgle"},
    {u"de database %1 is vergrendeld door een ander programma",
     u"the database %1 is locked by another process", u"databasen %1 er låst af et andet program"},
    {u"de database %1 kan niet gelezen worden: %2", u"the database %1 cannot be read: %2",
     u"databasen %1 kan ikke læses: %2"},
    {u"de database %1 kan niet geopend worden: %2", u"the database %1 cannot be opened: %2",
     u"databasen %1 kan ikke åbnes: %2"},
    {u"de database %1 is niet versleuteld", u"the database %1 is not encrypted",
     u"databasen %1 er ikke krypteret"},
    {u"de databasesleutel opent %1 niet (%2): een verkeerde sleutel, of het bestand is beschadigd",
     u"the database key does not open %1 (%2): a wrong key, or the file is damaged",
     u"databasenøglen åbner ikke %1 (%2): en forkert nøgle, eller filen er beskadiget"},
    {u"de database %1 is beschadigd: %2", u"the database %1 is damaged: %2",
     u"databasen %1 er beskadiget: %2"},
    {u"de database %1 kan niet gewijzigd worden: %2", u"the database %1 cannot be changed: %2",
     u"databasen %1 kan ikke ændres: %2"},
    {u"de database %1 kan niet gemaakt worden: %2", u"cannot create the database %1: %2",
     u"databasen %1 kan ikke oprettes: %2"},
    {u"de gegevensmap kan niet gemaakt worden: %1", u"cannot create the data folder: %1",
     u"datamappen kan ikke oprettes: %1"},
    {u"de map %1 kan niet gemaakt worden", u"cannot create folder %1",
     u"mappen %1 kan ikke oprettes"},
    {u"%1 bestaat al en is geen map", u"%1 exists and is not a folder",
     u"%1 findes allerede og er ikke en mappe"},
    {u"geen map opgegeven", u"no folder given", u"ingen mappe angivet"},
    {u"%1 is geen gewoon bestand (%2)", u"%1 is not a regular file (%2)",
     u"%1 er ikke en almindelig fil (%2)"},
    {u"het sleutelbestand %1 kan niet gelezen worden: %2", u"cannot read key file %1: %2",
     u"nøglefilen %1 kan ikke læses: %2"},
    {u"het sleutelbestand %1 is leeg", u"key file %1 is empty", u"nøglefilen %1 er tom"},
    {u"het sleutelbestand %1 ontbreekt", u"the key file %1 is missing", u"nøglefilen %1 mangler"},
    {u"de configuratiemap kan niet gemaakt worden: %1", u"cannot create the config folder: %1",
     u"konfigurationsmappen kan ikke oprettes: %1"},
    {u"het sleutelbestand kan niet gemaakt worden: %1", u"cannot create key file: %1",
     u"nøglefilen kan ikke oprettes: %1"},
    {u"het sleutelbestand kan niet geschreven worden: %1", u"cannot write key file: %1",
     u"nøglefilen kan ikke skrives: %1"},
    // A key handed on to the window program that did not arrive.
    {u"BRUNVELT_KEY_FD noemt geen descriptor van 3 of hoger",
     u"BRUNVELT_KEY_FD names no descriptor of 3 or above",
     u"BRUNVELT_KEY_FD angiver ingen deskriptor på 3 eller derover"},
    {u"descriptor %1 is niet open", u"descriptor %1 is not open", u"deskriptor %1 er ikke åben"},
    {u"descriptor %1 kan niet gelezen worden: %2", u"descriptor %1 cannot be read: %2",
     u"deskriptor %1 kan ikke læses: %2"},
    {u"descriptor %1 is geen socket", u"descriptor %1 is not a socket",
     u"deskriptor %1 er ikke en socket"},
    {u"descriptor %1 is een socket van een ander proces",
     u"descriptor %1 is a socket of another process",
     u"deskriptor %1 er en socket fra en anden proces"},
    {u"descriptor %1 bevat geen sleutel", u"descriptor %1 holds no key",
     u"deskriptor %1 indeholder ingen nøgle"},
    {u"descriptor %1 bevat geen volledige sleutel", u"descriptor %1 holds no whole key",
     u"deskriptor %1 indeholder ingen hel nøgle"},
    {u"descriptor %1 bevat meer dan %2 bytes", u"descriptor %1 holds more than %2 bytes",
     u"deskriptor %1 indeholder mere end %2 bytes"},
    {u"het bestand is versleuteld of is geen database", u"file is encrypted or is not a database",
     u"filen er krypteret eller er ikke en database"},
    {u"geen toegang tot de database", u"access permission denied", u"ingen adgang til databasen"},
    {u"fout in de database-opdracht, of de database ontbreekt",
     u"SQL logic error or missing database", u"fejl i databasekommandoen, eller databasen mangler"},
    {u"fout in de database-opdracht", u"SQL logic error", u"fejl i databasekommandoen"},
    {u"de database kon niet vergrendeld worden", u"locking protocol",
     u"databasen kunne ikke låses"},
    // A file the user chose (a mask exchange file, a PDF to split) that cannot be read.
    {u"het bestand \"%1\" kan niet gelezen worden: %2", u"the file \"%1\" cannot be read: %2",
     u"filen \"%1\" kan ikke læses: %2"},
    // Masks in an exchange file.
    {u"er is geen opgeslagen masker met de ID \"%1\"", u"no stored mask has the ID \"%1\"",
     u"der er ingen gemt maske med ID'et \"%1\""},
    {u"het bestand \"%1\" kan niet geschreven worden", u"the file \"%1\" cannot be written",
     u"filen \"%1\" kan ikke skrives"},
    {u"het bestand \"%1\" kan niet geschreven worden: %2", u"the file \"%1\" cannot be written: %2",
     u"filen \"%1\" kan ikke skrives: %2"},
    {u"het bestand \"%1\" is een koppeling", u"the file \"%1\" is a link",
     u"filen \"%1\" er et link"},
    {u"het bestand \"%1\" heeft een naam die voor tijdelijke bestanden gereserveerd is",
     u"the file \"%1\" has a name reserved for temporary files",
     u"filen \"%1\" har et navn, der er forbeholdt midlertidige filer"},
    {u"het bestand \"%1\" is geen gewoon bestand (%2)",
     u"the file \"%1\" is not a regular file (%2)", u"filen \"%1\" er ikke en almindelig fil (%2)"},
    {u"het bestand \"%1\" is geschreven, maar de map ervan kan niet op schijf worden "
     u"vastgelegd: %2",
     u"the file \"%1\" was written, but its folder cannot be synced: %2",
     u"filen \"%1\" blev skrevet, men dens mappe kan ikke gemmes på disken: %2"},
    {u"er is geen vrije masker-ID te vinden: %1", u"no free mask ID could be had: %1",
     u"der kunne ikke findes et ledigt maske-ID: %1"},
    {u"een veld van het masker bevat een regeleinde (CR LF)",
     u"a field of the mask holds a line break (CR LF)",
     u"et felt i masken indeholder et linjeskift (CR LF)"},
    // Splitting a PDF into pages.
    {u"het bestand kan niet gelezen worden", u"the file cannot be read", u"filen kan ikke læses"},
    {u"het bestand is geen PDF", u"the file is not a PDF", u"filen er ikke en PDF"},
    {u"de PDF is versleuteld", u"the PDF is encrypted", u"PDF'en er krypteret"},
    {u"de PDF gebruikt iets wat niet gesplitst kan worden",
     u"the PDF uses something that cannot be split", u"PDF'en bruger noget, der ikke kan deles"},
    {u"de PDF is beschadigd", u"the PDF is damaged", u"PDF'en er beskadiget"},
    {u"er zijn geen pagina's gevonden", u"no pages found", u"der blev ikke fundet nogen sider"},
    {u"de PDF heeft geen pagina's", u"the PDF has no pages", u"PDF'en har ingen sider"},
    // What runs at the moment (the busy guard names it).
    {u"een conversie", u"a conversion", u"en konvertering"},
    {u"een mapconversie", u"a folder conversion", u"en mappekonvertering"},
    {u"het splitsen van een PDF", u"the splitting of a PDF", u"opdelingen af en PDF"},
    {u"het voorbeeld", u"the preview", u"forhåndsvisningen"},
    {u"het laden van een voorbeeld", u"the loading of a sample", u"indlæsningen af et eksempel"},
};

// One language's form of an entry as a pattern: the text itself, its arguments captured.
struct Form {
    QRegularExpression pattern;
    std::vector<int> argumentOrder; // the %n of each capture, in the order they appear
    qsizetype literalLength = 0;    // the characters of the text that are no argument
};

// Builds the pattern of one text. Example: "%1 bytes, more than %2" becomes ^(.+?) bytes, more
// than (.+?)$ once its literal parts are escaped, with argumentOrder {1, 2} and literalLength 22 -
// 4 = 18, the length of " bytes, more than ". A text without placeholders becomes an exact match
// of itself.
Form formOf(const char16_t* text) {
    const QString t = QString::fromUtf16(text);
    // Only %1 to %9, one digit each: argumentOrder then holds 1 to 9, which always fits the
    // ten-slot arguments array of translate, and a digit after it, as in %10, stays literal text.
    static const QRegularExpression placeholder(QStringLiteral("%([1-9])"));
    Form form;
    QString pattern = QStringLiteral("^");
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text before this placeholder, escaped so that brackets, quotes, dots and the like in
        // a reason match themselves and not as pattern syntax.
        pattern += QRegularExpression::escape(t.mid(at, m.capturedStart() - at));
        // At least one character per argument; lazy, so where the text after a placeholder also
        // occurs inside the argument, the argument ends at the first place that still lets the
        // rest of the pattern match up to $.
        pattern += QStringLiteral("(.+?)");
        form.argumentOrder.push_back(m.captured(1).toInt());
        at = m.capturedEnd();
    }
    // The anchors make a form match only a whole reason, never one that merely contains its text.
    pattern += QRegularExpression::escape(t.mid(at)) + QStringLiteral("$");
    // Arguments may hold line breaks (a system message, a file name), and the dot must take them
    // too.
    form.pattern = QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
    // Each placeholder is two characters, so what remains is the form's own text; translate
    // prefers the form with the most of it.
    form.literalLength = t.size() - 2 * qsizetype(form.argumentOrder.size());
    return form;
}

// An entry with its three compiled forms, in the same column order as the entry.
struct CompiledEntry {
    const Entry* entry;
    std::array<Form, 3> forms;
};

// Compiled once, on first use; a function-local static is initialised once even when threads call
// at the same time, and kReasons is static, so the entry pointers stay valid for the run.
const std::vector<CompiledEntry>& table() {
    static const std::vector<CompiledEntry> compiled = [] {
        std::vector<CompiledEntry> out;
        for (const Entry& e : kReasons)
            out.push_back({&e, {formOf(e.nl), formOf(e.en), formOf(e.dk)}});
        return out;
    }();
    return compiled;
}

// Any sTaal other than EN or DK (in any case), the empty one included, falls to the Dutch column
// 0.
int languageColumn() {
    const QString& language = Declaraties::sTaal;
    if (language.compare(u"EN", Qt::CaseInsensitive) == 0)
        return 1;
    if (language.compare(u"DK", Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

// The text of column; any column other than 1 or 2 gives the Dutch text, as languageColumn's
// default does.
const char16_t* textOf(const Entry& e, int column) {
    return column == 1 ? e.en : column == 2 ? e.dk : e.nl;
}

// The reason in column's language when the table knows it; arguments are translated in turn.
// Where forms of several entries match, the one with the most text of its own is the reason: a
// general form ("%1 is not a regular file (%2)") would otherwise take the place of one that knows
// more of it ("the file \"%1\" is not a regular file (%2)") and leave that part untranslated.
std::optional<QString> translate(const QString& reason, int column, int depth) {
    // Each argument is translated by a call one level deeper; past depth 8 it stops, so nesting
    // stays bounded. An empty reason is reported as unknown at once.
    if (depth > 8 || reason.isEmpty())
        return std::nullopt;
    // best, bestForm and bestMatch change together; bestForm points into the static table, so it
    // stays valid after the loop.
    const CompiledEntry* best = nullptr;
    const Form* bestForm = nullptr;
    QRegularExpressionMatch bestMatch;
    // Every form of every entry is tried, Dutch, English and Danish alike, so the reason's own
    // language need not be known; this is done on each call and again for each argument.
    for (const CompiledEntry& c : table()) {
        for (const Form& form : c.forms) {
            // A form no longer than the best so far cannot win, so it is not even matched. On a
            // tie the earlier one stays: English "out of memory" appears in two entries, and the
            // first, whose Dutch is "te weinig geheugen", is the one used.
            if (bestForm && form.literalLength <= bestForm->literalLength)
                continue;
            QRegularExpressionMatch m = form.pattern.match(reason);
            if (!m.hasMatch())
                continue;
            // Replaces the earlier pick only because this form was longer, as the test above
            // ensures; the match is moved, keeping its captures for the arguments below.
            best = &c;
            bestForm = &form;
            bestMatch = std::move(m);
        }
    }
    // No form matches the whole reason: the caller decides what to show.
    if (!best)
        return std::nullopt;
    // Indexed by the placeholder's digit, 1 to 9; slot 0 and any number the form lacks stay empty.
    std::array<QString, 10> arguments;
    for (std::size_t i = 0; i < bestForm->argumentOrder.size(); ++i) {
        // Capture i+1 is the (i+1)-th placeholder in the matched text; argumentOrder says which %n
        // it stood for, so the arguments land by number even where the target text orders them
        // otherwise.
        const QString argument = bestMatch.captured(int(i) + 1);
        // An argument the table knows is given in the target language too; one it does not know,
        // such as a file name or a number, is kept as captured. Example, Dutch: "the database
        // main.sqlite cannot be read: disk I/O error" gives "de database main.sqlite kan niet
        // gelezen worden: lees- of schrijffout op de schijf".
        arguments[std::size_t(bestForm->argumentOrder[i])] =
            translate(argument, column, depth + 1).value_or(argument);
    }
    // One pass, so an argument that holds "%2" stays as it is.
    const QString text = QString::fromUtf16(textOf(*best->entry, column));
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A % followed by 1 to 9 takes the argument of that number; any other % is copied as it
        // stands.
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            out += arguments[std::size_t(text[i + 1].unicode() - u'0')];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// The reason in the language sTaal names, or a fallback where no form matches it.
QString inLanguage(const QString& reason, const QString& unknown) {
    const int column = languageColumn();
    // Translated whenever a form matches, in any of the three languages; a reason already in the
    // target language is rebuilt from its own entry.
    if (std::optional<QString> shown = translate(reason, column, 0))
        return *shown;
    // Not in the table: in English the reason comes back as it was; in Dutch or Danish the
    // caller's unknown text is shown instead, unless it is empty. Example, Danish: "Permission
    // denied" gives "Adgang nægtet", while a reason no form matches gives unknown.
    if (column == 1 || unknown.isEmpty())
        return reason;
    return unknown;
}

// Whether any form of any entry matches the whole reason; column 0 is passed only because
// translate needs one, as the match does not depend on it and the text it builds is dropped.
bool known(const QString& reason) {
    return translate(reason, 0, 0).has_value();
}

} // namespace reasontexts
