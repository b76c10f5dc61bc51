/*
 * Holds the interface captions in Dutch, English and Danish, keyed by their slot in the text
 * table. fill writes one language's column into the given QStringList, and only into slots the
 * list already has. inLanguage chooses among three texts the caller passes, according to
 * Declaraties::sTaal, and falls back to Dutch.
 */
#include "Declaraties.h"
#include "taalkeuze.h"

namespace teksten {

namespace {

// index is the slot of the table that the texts fill. The three pointers are null-terminated
// UTF-16 literals with static storage.
struct Entry {
    int index;
    const char16_t* nl;
    const char16_t* en;
    const char16_t* dk;
};

// Slots a language fills, in ascending order; every other slot of the table stays "".
constexpr Entry kEntries[] = {
    {1, u"Bestand", u"File", u"Fil"},
    {2, u"Instellingen", u"Setup", u"Indstillinger"},
    {3, u"Maskers", u"Masks", u"Masker"},
    {5, u"Info", u"Info", u"Mere"},
    {6, u"Split PDF", u"Split PDF", u"Splitter pdf"},
    {7, u"Einde", u"Close", u"Ende"},
    {8, u"Bewerk Masker", u"Edit Mask", u"Rediger maske"},
    {9, u"Exporteer Masker", u"Export Mask", u"Eksport maske"},
    {10, u"Importeer Masker", u"Import Mask", u"Import maske"},
    {11, u"Verwijder Masker", u"Delete Mask", u"Fjern masken"},
    {12, u"Email instellingen", u"Email setup", u"E-mail-indstillinger"},
    {14, u"Opties", u"Options", u"Valgmuligheder"},
    {15, u"PDF toevoegen aan email", u"Add PDF to email", u"Tilføj PDF til e-mail"},
    {16, u"Logboek", u"Log", u"Log"},
    {17, u"Start met vaste masker", u"Start with fixed mask", u"Start med fast maske"},
    {50, u"OK", u"OK", u"Okay"},
    {51, u"Annuleren", u"Cancel", u"Afbestille"},
    {52, u"Opslaan", u"Save", u"Gemme"},
    {53, u"Verwijder selectie", u"Delete selected", u"Slet valgte"},
    {54, u"Geen", u"None", u"Ingen"},
    {55, u"Nieuw", u"New", u"Ny"},
    {70, u"Selecteer masker", u"Select Mask", u"Vælg Mask"},
    {71, u"Enkel bestand", u"Single file", u"Enkelt fil"},
    {72, u"Meerdere bestanden", u"Multiple files", u"Flere filer"},
    {75, u"Geselecteerd Masker", u"Selected mask", u"Udvalgt maske"},
    {76, u"E-mail administratie", u"Email bookkeeping", u"E-mail bogføring"},
    {77, u"Verzend E-mailadres", u"Sending Emailadress", u"Afsendelse e-mail"},
    {78, u"E-mail", u"Email", u"E-mail"},
    {79, u"Multi pdf", u"Multi pdf", u"Multi pdf"},
    {80, u"Geen", u"None", u"Ingen"},
    {81, u"Selecteer een folder", u"Select a folder", u"Vælg en mapper"},
    {82, u"Selecteer outputmap", u"Select an output folder", u"Vælg en outputmappe"},
    {83, u"Selecteer een PDF of Word file", u"Select a PDF or Word file",
     u"Vælg en PDF- eller Word-fil"},
    {84, u"Selecteer een PDF file", u"Select a PDF file", u"Vælg en PDF fil"},
    {90, u"Soortbeveiliging", u"Protocol", u"Protokol"},
    {91, u"SMTP adres", u"SMTP address", u"SMTP-adresse"},
    {92, u"Poortnummer", u"Port number", u"Portnummer"},
    {93, u"Gebruikersnaam", u"User name", u"Brugernavn"},
    {94, u"Wachtwoord", u"Password", u"Adgangskode"},
    {95, u"E-mail adres verkoop", u"E-mail address sales", u"E-mail adresse salg"},
    {96, u"E-mail adres ïnkoop", u"E-mail address purchase", u"E-mail-adresse køb"},
    {97, u"Vertraging (ms)", u"Delay (ms)", u"Forsinkelse (ms)"},
    {100, u"Algemene gegevens", u"General data", u"Generelle oplysninger"},
    {101, u"Stuurcodes", u"Control codes", u"Kontrolkoder"},
    {102, u"Variabelen", u"Variables", u"Variabler"},
    {103, u"Naam", u"Name", u"Navn"},
    {104, u"Code", u"Code", u"Kode"},
    {105, u"Administratie nr.", u"Administration no.", u"Administrationsnr."},
    {106, u"Email administratie", u"Email administration", u"Email administration"},
    {107, u"Stuurcode", u"Control code", u"Kontrolkode"},
};

} // namespace

bool fill(QStringList& table, const QString& language) {
    // 0 selects nl, 1 selects en and 2 selects dk. The code is matched ignoring case, so "en" and
    // "En" both give 1.
    int column;
    if (language.compare(u"NL", Qt::CaseInsensitive) == 0)
        column = 0;
    else if (language.compare(u"EN", Qt::CaseInsensitive) == 0)
        column = 1;
    else if (language.compare(u"DK", Qt::CaseInsensitive) == 0)
        column = 2;
    else
        return false;
    // The list never grows. An entry whose slot lies past its end is skipped. For example, with a
    // table of size 50 only the entries up to slot 17 are written, and slot 50 is skipped because
    // 50 >= 50.
    for (const Entry& e : kEntries) {
        if (e.index >= table.size())
            continue;
        const char16_t* text = column == 0 ? e.nl : column == 1 ? e.en : e.dk;
        // The text is converted up to its terminating null, and it overwrites whatever the slot
        // held before.
        table[e.index] = QString::fromUtf16(text);
    }
    // This is true for any known code, even when the table was too short for every entry and
    // nothing was written.
    return true;
}

// Unlike fill, this has no failing case. An empty or unknown sTaal, such as "FR", gives the Dutch
// text. For example, "dk" returns the dk argument.
QString inLanguage(const char16_t* nl, const char16_t* en, const char16_t* dk) {
    const QString& language = Declaraties::sTaal;
    if (language.compare(u"EN", Qt::CaseInsensitive) == 0)
        return QString::fromUtf16(en);
    if (language.compare(u"DK", Qt::CaseInsensitive) == 0)
        return QString::fromUtf16(dk);
    return QString::fromUtf16(nl);
}

} // namespace teksten
