#include "startup.h"

#include "Declaraties.h"
#include "database.h"
#include "dbkey.h"
#include "numbers.h"
#include "paths.h"
#include "settingsdb.h"
#include "settingsstore.h"
#include "taalkeuze.h"
#include "textcase.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace startup {

namespace {

// Why there is no key, when dbkey could not give one; shown if the database must be created.
QString g_keyError;

const QString kCreateFailed = QStringLiteral("Fout met aanmaken database. Fout : ");

} // namespace

void setGeneralSettings() {
    Declaraties::sProgvers = QStringLiteral("1.4");
    Declaraties::bAllowDOCX = true;
    const dbkey::KeyResult key = dbkey::databaseKey();
    Declaraties::sALGkey = key.key;
    g_keyError = key.error;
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
    paths::ensurePrivateFolder(Declaraties::fappDATA);
}

QString prepareDatabase() {
    Declaraties::DBfolderALG = Declaraties::fappDATA + "/main.sqlite";
    const QString& file = Declaraties::DBfolderALG;
    if (QFileInfo::exists(file))
        return QString();
    if (Declaraties::sALGkey.isEmpty())
        return kCreateFailed +
               (g_keyError.isEmpty() ? QStringLiteral("no database key") : g_keyError);
    db::Connection c = db::Connection::open(file, Declaraties::sALGkey, db::OpenMode::Create);
    if (!c) {
        const QString why = c.errorText();
        if (QFileInfo(file).size() == 0)
            QFile::remove(file);
        return kCreateFailed + why;
    }
    // The engine makes the file with the usual 0644; tighten it while it is still empty.
    if (::chmod(QFile::encodeName(file).constData(), 0600) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        c.close();
        QFile::remove(file);
        return kCreateFailed + why;
    }
    return QString();
}

bool openSchemaAndLoadSettings() {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return false;

    const QStringList existing = c.tableNames();
    c.begin();
    for (const settingsdb::TableDefinition& table : settingsdb::kSchema) {
        if (textcase::indexInList(existing, QString::fromLatin1(table.name)) < 0)
            c.exec(QString::fromLatin1(table.createStatement));
    }
    c.commit();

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

void applyLanguage() {
    Declaraties::sTaal = Functies::sGetALGEMEEN(QStringLiteral("TAAL"));
    if (Declaraties::sTaal.isEmpty()) {
        Declaraties::sTaal = QStringLiteral("NL");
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

Result run() {
    Result result;
    setGeneralSettings();
    loadCountries();
    prepareDataFolder();
    const QString failure = prepareDatabase();
    if (!failure.isEmpty()) {
        result.ok = false;
        result.message = failure;
        result.flag = flagFor(QString());
        return result;
    }
    result.databaseOpen = openSchemaAndLoadSettings();
    setFileTypes();
    applyLanguage();
    result.flag = flagFor(Declaraties::sTaal);
    return result;
}

} // namespace startup
