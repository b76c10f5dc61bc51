/*
 * Turns failures of the settings database into one English cause line, and wraps such causes in
 * window messages chosen by the interface language from three texts each. whyNotOpened, whyNotRead
 * and whyNotChanged build the cause from a failed connection or statement. shown shortens the
 * database path to its file name and translates the cause. The message builders join a heading to
 * that cause through withCause. One piece of state is shared: the key error that setKeyError
 * stores at start-up and whyNotOpened reads later, so setKeyError must run before a failed open is
 * explained. check and maskActionMessage open the database again to find out why it fails now.
 */
#include "dbproblem.h"

#include "Declaraties.h"
#include "inputfile.h"
#include "reasontexts.h"
#include "settingsdb.h"
#include "taalkeuze.h"

#include <QFileInfo>

namespace dbproblem {

namespace {

// Stays empty until setKeyError stores a reason. whyNotOpened reads it only when there is no key,
// and falls back to "no database key" while it is empty.
QString g_keyError;

// Reads Declaraties::DBfolderALG on each call, so every message names the path in effect at the
// time it is built.
QString databaseFile() {
    return Declaraties::DBfolderALG;
}

// The message, then on a line of its own the cause, when there is one.
QString withCause(const QString& message, const QString& why) {
    // With why "" the message stands alone. Otherwise the cause follows on its own line, passed
    // through shown, so it is translated and names only the file. For example, message "M" and
    // cause "C" give "M\nshown(C)".
    return why.isEmpty() ? message : message + QLatin1Char('\n') + shown(why);
}

// Kept in English like the other causes. It is shortened and translated only where it passes
// through withCause or shown.
QString lockedText() {
    return QStringLiteral("the database ") + databaseFile() +
           QStringLiteral(" is locked by another process");
}

// The engine's words for a write refused, said of the database they are about.
QString readOnlyText(const QString& why) {
    // hinderedMessage and notKeptMessage both use this text, so the two name a read-only database
    // in the same words.
    return QStringLiteral("the database ") + databaseFile() +
           QStringLiteral(" cannot be changed: ") + why;
}

} // namespace

// Replaces every occurrence of the full database path in the cause with its file name; a cause
// naming "<folder>/main.sqlite" then reads "main.sqlite". With no path set, the cause is left as
// it is before translation.
QString shown(const QString& why) {
    QString cause = why;
    const QString file = databaseFile();
    // The database is always in the data folder: its name says which file it is.
    if (!file.isEmpty())
        cause.replace(file, QFileInfo(file).fileName());
    return reasontexts::inLanguage(cause);
}

// Overwrites any earlier reason; passing "" makes whyNotOpened use its fallback text again.
void setKeyError(const QString& error) {
    g_keyError = error;
}

// The checks run from the cause that makes the others moot to the one left over. A missing key
// comes first, then a lock and a refused allocation, which say nothing about the key. Next comes
// the file's own first bytes. Only when none of these applies is the failure blamed on the key or
// on damage.
QString whyNotOpened(const db::Connection& failed) {
    const QString file = databaseFile();
    // Without a key no open can succeed, so the stored key error, or the fallback text, is the
    // whole cause.
    if (Declaraties::sALGkey.isEmpty()) {
        const QString why = g_keyError.isEmpty() ? QStringLiteral("no database key") : g_keyError;
        return why + QStringLiteral(" while the database ") + file + QStringLiteral(" exists");
    }
    // A lock held elsewhere ends the wait before any page is read: the key may be right.
    if (failed.lockedOut())
        return lockedText();
    // Nor does a refused allocation: no page may have been read at all.
    if (failed.outOfMemory())
        return QStringLiteral("the database ") + file +
               QStringLiteral(" cannot be opened: out of memory");
    // Read without blocking: the file may be a pipe put in the database's place.
    const inputfile::ReadResult head = inputfile::readStart(file, 16);
    // A file that cannot be read at all is reported with inputfile's reason rather than blamed on
    // the key.
    if (!head.ok)
        return QStringLiteral("the database ") + file + QStringLiteral(" cannot be read: ") +
               head.error;
    // The 16 compared bytes are the standard header of an unencrypted SQLite file, including its
    // trailing zero byte, which the explicit length keeps. A file that starts with them was never
    // encrypted, so no key can open it.
    if (head.data == QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("the database ") + file + QStringLiteral(" is not encrypted");
    // The cipher cannot tell a wrong key from a damaged first page.
    return QStringLiteral("the database key does not open ") + file + QStringLiteral(" (") +
           failed.errorText() + QStringLiteral("): a wrong key, or the file is damaged");
}

// A lock is asked of the statement only when it was prepared. An unprepared statement has no error
// of its own, so the connection's text is used. Any other failure is reported as damage.
QString whyNotRead(const db::Statement& st, const db::Connection& c) {
    if (st.isValid() && st.locked())
        return lockedText();
    return QStringLiteral("the database ") + databaseFile() + QStringLiteral(" is damaged: ") +
           (st.isValid() ? st.errorText() : c.errorText());
}

// Has the same shape as whyNotRead, but the engine's text follows "cannot be changed". That text
// also covers a full disk or a file that may only be read, not only damage.
QString whyNotChanged(const db::Statement& st, const db::Connection& c) {
    if (st.isValid() && st.locked())
        return lockedText();
    return QStringLiteral("the database ") + databaseFile() +
           QStringLiteral(" cannot be changed: ") + (st.isValid() ? st.errorText() : c.errorText());
}

// Each call opens a new connection, which is released on return. hindrance is set even when the
// open succeeds (None). It becomes Busy only for a lock held past the wait and is never ReadOnly
// here.
QString check(Hindrance* hindrance) {
    const db::Connection c = settingsdb::openSettingsDatabase();
    if (hindrance)
        *hindrance = c.lockedOut() ? Hindrance::Busy : Hindrance::None;
    // The connection tests true when it opened; only a failed one is explained.
    return c ? QString() : whyNotOpened(c);
}

// Built as heading, cause on the next line, a blank line, then what is now unavailable. The cause
// passes through shown as it does in withCause.
QString startupMessage(const QString& why) {
    return teksten::inLanguage(u"De instellingendatabase kan niet worden geopend:",
                               u"The settings database cannot be opened:",
                               u"Indstillingsdatabasen kan ikke åbnes:") +
           QLatin1Char('\n') + shown(why) + QStringLiteral("\n\n") +
           teksten::inLanguage(u"Instellingen, maskers en het logboek zijn niet beschikbaar, en "
                               u"er kan niets in worden opgeslagen.",
                               u"Settings, masks and the log are not available, and nothing can "
                               u"be stored in them.",
                               u"Indstillinger, masker og logbogen er ikke tilgængelige, og intet "
                               u"kan gemmes i dem.");
}

// The part picks the heading; the cause is attached in the same way for every part.
QString notDoneMessage(const QString& why, Part part) {
    QString message;
    switch (part) {
    case Part::Masks:
        message = teksten::inLanguage(
            u"Dit kan niet: de maskers in de instellingendatabase kunnen niet worden gelezen. Er "
            u"is niets opgeslagen of gewijzigd.",
            u"This cannot be done: the masks in the settings database cannot be read. Nothing "
            u"was stored or changed.",
            u"Dette kan ikke lade sig gøre: maskerne i indstillingsdatabasen kan ikke læses. "
            u"Intet er gemt eller ændret.");
        break;
    case Part::Log:
        message = teksten::inLanguage(
            u"Dit kan niet: het logboek in de instellingendatabase kan niet worden gelezen. Er is "
            u"niets opgeslagen of gewijzigd.",
            u"This cannot be done: the log in the settings database cannot be read. Nothing was "
            u"stored or changed.",
            u"Dette kan ikke lade sig gøre: logbogen i indstillingsdatabasen kan ikke læses. "
            u"Intet er gemt eller ændret.");
        break;
    case Part::Database:
        message = teksten::inLanguage(
            u"Dit kan niet: de instellingendatabase kan niet worden gebruikt. Er is niets "
            u"opgeslagen of gewijzigd.",
            u"This cannot be done: the settings database cannot be used. Nothing was stored "
            u"or changed.",
            u"Dette kan ikke lade sig gøre: indstillingsdatabasen kan ikke bruges. Intet er "
            u"gemt eller ændret.");
        break;
    }
    return withCause(message, why);
}

// For Busy the given why is not used: lockedText becomes the cause. Every other value, None
// included, gives the read-only heading, with why after the database's name.
QString hinderedMessage(const QString& why, Hindrance hindrance) {
    if (hindrance == Hindrance::Busy)
        // Which process holds it is what the user can act on; the engine's words are only "locked".
        return withCause(teksten::inLanguage(u"Dit kan niet: de instellingendatabase is bezet. Er "
                                             u"is niets opgeslagen of gewijzigd.",
                                             u"This cannot be done: the settings database is busy. "
                                             u"Nothing was stored or changed.",
                                             u"Dette kan ikke lade sig gøre: indstillingsdatabasen "
                                             u"er optaget. Intet er gemt eller ændret."),
                         lockedText());
    return withCause(
        teksten::inLanguage(u"Dit kan niet: de instellingendatabase kan alleen gelezen "
                            u"worden. Er is niets opgeslagen of gewijzigd.",
                            u"This cannot be done: the settings database is read-only. "
                            u"Nothing was stored or changed.",
                            u"Dette kan ikke lade sig gøre: indstillingsdatabasen er "
                            u"skrivebeskyttet. Intet er gemt eller ændret."),
        readOnlyText(why));
}

// Has the same layout as notDoneMessage, with a heading that says the list, not an action, failed.
QString listNotReadMessage(const QString& why, Part part) {
    QString message;
    switch (part) {
    case Part::Masks:
        message = teksten::inLanguage(
            u"De lijst kan niet worden gelezen: de maskers in de instellingendatabase zijn "
            u"onleesbaar.",
            u"The list cannot be read: the masks in the settings database are unreadable.",
            u"Listen kan ikke læses: maskerne i indstillingsdatabasen er ulæselige.");
        break;
    case Part::Log:
        message = teksten::inLanguage(
            u"De lijst kan niet worden gelezen: het logboek in de instellingendatabase is "
            u"onleesbaar.",
            u"The list cannot be read: the log in the settings database is unreadable.",
            u"Listen kan ikke læses: logbogen i indstillingsdatabasen er ulæselig.");
        break;
    case Part::Database:
        message = teksten::inLanguage(u"De lijst kan niet worden gelezen: de "
                                      u"instellingendatabase kan niet worden gebruikt.",
                                      u"The list cannot be read: the settings database cannot "
                                      u"be used.",
                                      u"Listen kan ikke læses: indstillingsdatabasen kan ikke "
                                      u"bruges.");
        break;
    }
    return withCause(message, why);
}

// The given cause follows the heading unchanged apart from shown.
QString notDeletedMessage(const QString& why) {
    return withCause(teksten::inLanguage(u"Er is niets uit het logboek verwijderd.",
                                         u"Nothing was deleted from the log.",
                                         u"Intet er slettet fra logbogen."),
                     why);
}

// The first ten names are listed and the rest are counted. With 13 unusable masks, ten names are
// joined by ", " and " and 3 more" follows (in the chosen language). Exactly ten gives no count.
// An empty list gives the text saying no mask can be used at all.
QString masksNotReadMessage(const QString& why, const QStringList& unusable) {
    if (!unusable.isEmpty()) {
        // A box holds a handful of names; the rest are counted.
        constexpr qsizetype kNamed = 10;
        QString names = unusable.mid(0, kNamed).join(QStringLiteral(", "));
        if (unusable.size() > kNamed)
            names +=
                QLatin1Char(' ') + teksten::inLanguage(u"en nog %1", u"and %1 more", u"og %1 mere")
                                       .arg(unusable.size() - kNamed);
        return teksten::inLanguage(
                   u"Een deel van de maskers in de instellingendatabase kan niet worden gelezen:",
                   u"Some of the masks in the settings database cannot be read:",
                   u"Nogle af maskerne i indstillingsdatabasen kan ikke læses:") +
               QLatin1Char('\n') + shown(why) + QStringLiteral("\n\n") +
               teksten::inLanguage(
                   u"Deze maskers kunnen nu niet worden gebruikt: %1. De andere maskers kunnen "
                   u"worden gekozen, opgeslagen, geëxporteerd en verwijderd. Instellingen en het "
                   u"logboek zijn wel beschikbaar.",
                   u"These masks cannot be used now: %1. The other masks can be chosen, stored, "
                   u"exported and deleted. Settings and the log are available.",
                   u"Disse masker kan ikke bruges nu: %1. De andre masker kan vælges, gemmes, "
                   u"eksporteres og slettes. Indstillinger og logbogen er tilgængelige.")
                   .arg(names);
    }
    return teksten::inLanguage(u"De maskers in de instellingendatabase kunnen niet worden gelezen:",
                               u"The masks in the settings database cannot be read:",
                               u"Maskerne i indstillingsdatabasen kan ikke læses:") +
           QLatin1Char('\n') + shown(why) + QStringLiteral("\n\n") +
           teksten::inLanguage(u"Er kan nu geen masker worden gekozen, opgeslagen, geëxporteerd "
                               u"of verwijderd. Instellingen en het logboek zijn wel beschikbaar.",
                               u"No mask can be chosen, stored, exported or deleted now. Settings "
                               u"and the log are available.",
                               u"Ingen maske kan nu vælges, gemmes, eksporteres eller slettes. "
                               u"Indstillinger og logbogen er tilgængelige.");
}

// For Masks the action's own cause is kept. Otherwise the database is opened again through check.
// If it fails now, check's cause replaces the action's; if it opens, the action's cause is used.
// Each call therefore costs one open.
QString maskActionMessage(const QString& why, Part part) {
    if (part == Part::Masks)
        return notDoneMessage(why, part);
    const QString now = check();
    return notDoneMessage(now.isEmpty() ? why : now, part);
}

// %1 becomes the folder that holds the database, the absolute path of databaseFile's directory, so
// the user is told where main.sqlite lies.
QString maskUnreadForDeleteMessage(const QString& why) {
    // Only what the program itself does: a new database is made at a start that finds none, and
    // masks move into it as mask files.
    return notDoneMessage(why, Part::Masks) + QStringLiteral("\n\n") +
           teksten::inLanguage(
               u"Het programma herstelt een beschadigde database niet. Zo komt u van de schade af: "
               u"exporteer de maskers die nog gelezen kunnen worden, sluit het programma en "
               u"verplaats main.sqlite uit %1 naar een andere map. De volgende start maakt een "
               u"nieuwe, lege database: importeer de maskers daarin (dit masker uit een eerder "
               u"gemaakt maskerbestand, als dat er is) en stel de instellingen opnieuw in; het "
               u"logboek begint leeg. Of zet een kopie van main.sqlite van vóór de schade in de "
               u"plaats.",
               u"The program does not mend a damaged database. To be rid of the damage: export the "
               u"masks that can still be read, close the program and move main.sqlite from %1 to "
               u"another folder. The next start makes a new, empty database: import the masks "
               u"into it (this mask from a mask file made before, if there is one) and enter the "
               u"settings again; the log starts empty. Or put a copy of main.sqlite from before "
               u"the damage in its place.",
               u"Programmet reparerer ikke en beskadiget database. Sådan slipper du af med "
               u"skaden: eksportér de masker, der stadig kan læses, luk programmet, og flyt "
               u"main.sqlite fra %1 til en anden mappe. Næste start opretter en ny, tom database: "
               u"importér maskerne i den (denne maske fra en tidligere lavet maskefil, hvis der er "
               u"en), og angiv indstillingerne igen; logbogen begynder tom. Eller læg en kopi af "
               u"main.sqlite fra før skaden i stedet.")
               .arg(QFileInfo(databaseFile()).absolutePath());
}

// Only ReadOnly gets its own heading and readOnlyText as the cause. Busy and None both say the
// database cannot be used and keep why as it is.
QString notKeptMessage(const QString& why, Hindrance hindrance) {
    if (hindrance == Hindrance::ReadOnly)
        // Named as hinderedMessage names it: the user knows what to mend.
        return withCause(
            teksten::inLanguage(
                u"Deze keuze geldt tot het programma sluit, maar kan niet worden bewaard: de "
                u"instellingendatabase kan alleen gelezen worden.",
                u"This choice holds until the program closes, but it cannot be kept: the "
                u"settings database is read-only.",
                u"Dette valg gælder, indtil programmet lukkes, men det kan ikke gemmes: "
                u"indstillingsdatabasen er skrivebeskyttet."),
            readOnlyText(why));
    return withCause(
        teksten::inLanguage(
            u"Deze keuze geldt tot het programma sluit, maar kan niet worden bewaard: de "
            u"instellingendatabase kan niet worden gebruikt.",
            u"This choice holds until the program closes, but it cannot be kept: the settings "
            u"database cannot be used.",
            u"Dette valg gælder, indtil programmet lukkes, men det kan ikke gemmes: "
            u"indstillingsdatabasen kan ikke bruges."),
        why);
}

// Masks says the masks cannot be read; Database and Log both give the shorter text. The id is
// filled in before the cause is attached, so a "%" inside why is never replaced by arg.
QString maskNotReadMessage(const QString& id, const QString& why, Part part) {
    const QString message =
        part == Part::Masks
            ? teksten::inLanguage(u"Het masker %1 kan niet worden gebruikt: de maskers in de "
                                  u"instellingendatabase kunnen niet worden gelezen. Er is nu "
                                  u"geen masker geselecteerd.",
                                  u"The mask %1 cannot be used: the masks in the settings "
                                  u"database cannot be read. No mask is selected now.",
                                  u"Masken %1 kan ikke bruges: maskerne i indstillingsdatabasen "
                                  u"kan ikke læses. Der er nu ingen maske valgt.")
            : teksten::inLanguage(u"Het masker %1 kan niet worden gelezen. Er is nu geen masker "
                                  u"geselecteerd.",
                                  u"The mask %1 cannot be read. No mask is selected now.",
                                  u"Masken %1 kan ikke læses. Der er nu ingen maske valgt.");
    return withCause(message.arg(id), why);
}

} // namespace dbproblem
