#include "startup.h"

#include "Declaraties.h"
#include "database.h"
#include "dbkey.h"
#include "dbproblem.h"
#include "numbers.h"
#include "paths.h"
#include "reasontexts.h"
#include "settingsdb.h"
#include "settingsstore.h"
#include "taalkeuze.h"
#include "tablecheck.h"
#include "textcase.h"
#include "workfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace startup {

namespace {

// Why there is no key, when dbkey could not give one; shown if the database must be created.
QString g_keyError;
// Why the data folder could not be made; the database then cannot be made in it either.
QString g_folderError;

const QString kCreateFailed = QStringLiteral("Fout met aanmaken database. Fout : ");

QString databasePath() {
    return paths::dataFolder() + "/main.sqlite";
}

} // namespace

void setGeneralSettings() {
    Declaraties::sProgvers = QStringLiteral("1.4");
    Declaraties::bAllowDOCX = true;
    // A new key is made only for a database still to be made: one made with a key now lost
    // cannot be opened by another.
    const dbkey::KeyResult key = dbkey::databaseKey(!QFileInfo::exists(databasePath()));
    Declaraties::sALGkey = key.key;
    g_keyError = key.error;
    dbproblem::setKeyError(key.error);
}

void loadCountries() {
    const QString file = paths::resourcesFolder() + "/countryiso.db";
    if (!QFileInfo(file).isFile())
        return;
    db::Connection c = db::Connection::open(file, QString(), db::OpenMode::ReadOnly);
    if (!c)
        return;
    db::Statement st = c.prepare(QStringLiteral("SELECT * FROM 'ISO landen'"));
    QStringList names;
    QStringList codes;
    while (st.next()) {
        names << st.text(0);
        codes << st.text(1);
    }
    // The lists are refilled in place, never replaced.
    Declaraties::sLANDISONAME.clear();
    Declaraties::sLANDISOCODE.clear();
    Declaraties::sLANDISONAME.append(names);
    Declaraties::sLANDISOCODE.append(codes);
}

void prepareDataFolder() {
    Declaraties::fappDATA = paths::dataFolder();
    // A folder that cannot be made shows when the database cannot be created in it.
    g_folderError.clear();
    if (paths::ensurePrivateFolder(Declaraties::fappDATA, &g_folderError)) {
        // It holds the settings, the log and the work copies of invoices: a folder made wider by
        // an older version or by hand is narrowed again.
        ::chmod(QFile::encodeName(Declaraties::fappDATA).constData(), 0700);
        workfolder::removeAbandoned(Declaraties::fappDATA);
    }
}

QString prepareDatabase(QString* cause) {
    Declaraties::DBfolderALG = Declaraties::fappDATA + "/main.sqlite";
    const QString& file = Declaraties::DBfolderALG;
    if (QFileInfo::exists(file))
        return QString();
    auto notCreated = [&](const QString& why) {
        if (cause)
            *cause =
                QStringLiteral("cannot create the database ") + file + QStringLiteral(": ") + why;
        return kCreateFailed + dbproblem::shown(why);
    };
    // The engine would only say that it cannot open the file.
    if (!g_folderError.isEmpty())
        return notCreated(QStringLiteral("cannot create the data folder: ") + g_folderError);
    if (Declaraties::sALGkey.isEmpty())
        return notCreated(g_keyError.isEmpty() ? QStringLiteral("no database key") : g_keyError);

    // Made whole under a name of its own and linked into place, so that processes starting
    // together never open a file another one is still making (each would give it a salt of its
    // own, and all but one would then find it "encrypted or not a database").
    const QString fresh =
        file + ".new" + QString::number(QRandomGenerator::system()->generate(), 16);
    auto giveUp = [&](const QString& why) {
        QFile::remove(fresh);
        QFile::remove(fresh + "-journal");
        return notCreated(why);
    };
    {
        db::Connection c = db::Connection::open(fresh, Declaraties::sALGkey, db::OpenMode::Create);
        if (!c)
            return giveUp(c.errorText());
        // The engine makes the file with the usual 0644; tighten it while it is still empty.
        if (::chmod(QFile::encodeName(fresh).constData(), 0600) != 0)
            return giveUp(QString::fromLocal8Bit(std::strerror(errno)));
        if (!c.begin())
            return giveUp(c.errorText());
        for (const settingsdb::TableDefinition& table : settingsdb::kSchema) {
            if (!c.exec(QString::fromLatin1(table.createStatement)))
                return giveUp(c.errorText());
        }
        if (!c.commit())
            return giveUp(c.errorText());
    }
    const int linked =
        ::link(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData());
    const int linkErrno = errno;
    QFile::remove(fresh);
    if (linked != 0 && linkErrno != EEXIST) // EEXIST: another start made it first
        return notCreated(QString::fromLocal8Bit(std::strerror(linkErrno)));
    return QString();
}

bool openSchemaAndLoadSettings(QString* problem, QString* masksProblem,
                               QStringList* unusableMasks) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c) {
        if (problem)
            *problem = dbproblem::whyNotOpened(c);
        return false;
    }

    // Immediate: two starts completing an older database at once must not both create a table.
    if (c.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        const QStringList existing = c.tableNames();
        for (const settingsdb::TableDefinition& table : settingsdb::kSchema) {
            if (textcase::indexInList(existing, QString::fromLatin1(table.name)) < 0)
                c.exec(QString::fromLatin1(table.createStatement));
        }
        c.commit();
    }

    using namespace Declaraties;
    db::Statement st = c.prepare(QStringLiteral("SELECT * FROM Algemeen"));
    while (st.next()) {
        const QString tag = st.text(QStringLiteral("Tag"));
        const QString info = st.text(QStringLiteral("Info"));
        if (textcase::equals(tag, "MAILsmtp"))
            MAILsmtp = info;
        else if (textcase::equals(tag, "MAILgebruiker"))
            MAILgebruiker = info;
        else if (textcase::equals(tag, "MAILww"))
            MAILww = info;
        else if (textcase::equals(tag, "MAILinkoop"))
            MAILinkoop = info;
        else if (textcase::equals(tag, "MAILverkoop"))
            MAILverkoop = info;
        else if (textcase::equals(tag, "MAILpoort"))
            MAILpoort = numbers::readWhole(info);
        else if (textcase::equals(tag, "MAILsleep"))
            MAILsleep = numbers::readWhole(info);
        else if (textcase::equals(tag, "MAILmode"))
            MAILmode = numbers::readWhole(info);
        else if (textcase::equals(tag, "PDFaan"))
            bPDFaan = textcase::equals(info.trimmed(), "true") || numbers::readWhole(info) != 0;
    }
    if (!st.isValid() || st.failed()) {
        if (problem)
            *problem = dbproblem::whyNotRead(st, c);
        return false;
    }
    if (masksProblem) {
        const tablecheck::MasksCheck masks = tablecheck::checkMasks(c);
        *masksProblem = masks.why;
        if (unusableMasks)
            *unusableMasks = masks.masks;
    }
    return true;
}

void setFileTypes() {
    Declaraties::PDFfiletype =
        FileType{QStringLiteral("PDF bestand"), {QStringLiteral("pdf")}, QStringLiteral("PDF ")};
    Declaraties::FACTfiletype = FileType{QStringLiteral("PDF en WORD bestanden"),
                                         {QStringLiteral("pdf"), QStringLiteral("doc"),
                                          QStringLiteral("docx"), QStringLiteral("odt")},
                                         QString()};
    Declaraties::MASKfiletype =
        FileType{QStringLiteral("Masker bestanden"), {QStringLiteral("mask")}, QString()};
}

QString systemLanguage() {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name);
        if (!locale.isEmpty())
            break;
    }
    if (locale.startsWith(u"en", Qt::CaseInsensitive))
        return QStringLiteral("EN");
    if (locale.startsWith(u"da", Qt::CaseInsensitive))
        return QStringLiteral("DK");
    return QStringLiteral("NL");
}

// A database that did not open is not asked again: a lock held elsewhere would only make start-up
// wait its whole time-out once more for each setting. Its messages then speak the language the
// user's system asks for, since the choice stored in it is out of reach.
void applyLanguage(bool databaseOpen) {
    Declaraties::sTaal =
        databaseOpen ? Functies::sGetALGEMEEN(QStringLiteral("TAAL")) : systemLanguage();
    if (Declaraties::sTaal.isEmpty()) {
        Declaraties::sTaal = QStringLiteral("NL");
        if (databaseOpen)
            Functies::SetALGEMEEN(QStringLiteral("TAAL"), Declaraties::sTaal);
    }
    Functies::Taalkeuze();
}

QString flagFor(const QString& taal) {
    if (textcase::equals(taal, "EN"))
        return QStringLiteral("UnitedKingdom_flat");
    if (textcase::equals(taal, "DK"))
        return QStringLiteral("Denmark_flat");
    return QStringLiteral("Netherlands_flat");
}

namespace {

void refuseUnreadableName(const paths::UnreadableName& bad, Result& result) {
    result.ok = false;
    result.folderNameUnreadable = true;
    result.cause = QStringLiteral("the name of the %1 folder in %2 is not valid UTF-8: %3")
                       .arg(bad.folder, bad.variable, bad.shown);
    Declaraties::sTaal = systemLanguage();
    const bool data = bad.folder == u"data";
    result.message =
        (data ? teksten::inLanguage(
                    u"De naam van de gegevensmap in %1 is geen geldige UTF-8: %2\nBrunvelt maakt "
                    u"geen map met een andere naam en stopt.",
                    u"The name of the data folder in %1 is not valid UTF-8: %2\nBrunvelt makes no "
                    u"folder of another name and stops.",
                    u"Navnet på datamappen i %1 er ikke gyldig UTF-8: %2\nBrunvelt opretter ingen "
                    u"mappe med et andet navn og stopper.")
              : teksten::inLanguage(
                    u"De naam van de instellingenmap in %1 is geen geldige UTF-8: %2\nBrunvelt "
                    u"maakt geen map met een andere naam en stopt.",
                    u"The name of the configuration folder in %1 is not valid UTF-8: %2\nBrunvelt "
                    u"makes no folder of another name and stops.",
                    u"Navnet på konfigurationsmappen i %1 er ikke gyldig UTF-8: %2\nBrunvelt "
                    u"opretter ingen mappe med et andet navn og stopper."))
            .arg(bad.variable, bad.shown);
    result.flag = flagFor(Declaraties::sTaal);
}

void refuseMissingKey(const QString& why, Result& result) {
    result.ok = false;
    result.keyNotHandedOn = true;
    result.cause = QStringLiteral("the database key handed on did not arrive: ") + why;
    Declaraties::sTaal = systemLanguage();
    result.message =
        teksten::inLanguage(u"De doorgegeven databasesleutel is niet aangekomen:",
                            u"The database key handed on did not arrive:",
                            u"Den videregivne databasenøgle kom ikke frem:") +
        QLatin1Char('\n') + reasontexts::inLanguage(why) + QStringLiteral("\n\n") +
        teksten::inLanguage(
            u"Zonder die sleutel maakt Brunvelt geen sleutelbestand en geen database, en stopt.",
            u"Without that key Brunvelt makes no key file and no database, and stops.",
            u"Uden den nøgle opretter Brunvelt hverken nøglefil eller database og stopper.");
    result.flag = flagFor(Declaraties::sTaal);
}

} // namespace

Result run() {
    Result result;
    // Before anything is made: a name read with replacement characters is another folder.
    if (const paths::UnreadableName bad = paths::unreadableFolderName(); bad.found()) {
        refuseUnreadableName(bad, result);
        return result;
    }
    // Before a key file is read or made: the key the user gave is the one the database is for.
    if (const QString why = dbkey::handOverFailure(); !why.isEmpty()) {
        refuseMissingKey(why, result);
        return result;
    }
    setGeneralSettings();
    loadCountries();
    prepareDataFolder();
    const QString failure = prepareDatabase(&result.cause);
    if (!failure.isEmpty()) {
        result.ok = false;
        result.message = failure;
        result.flag = flagFor(QString());
        return result;
    }
    result.databaseOpen = openSchemaAndLoadSettings(&result.databaseProblem, &result.masksProblem,
                                                    &result.unusableMasks);
    setFileTypes();
    applyLanguage(result.databaseOpen);
    result.flag = flagFor(Declaraties::sTaal);
    return result;
}

} // namespace startup
