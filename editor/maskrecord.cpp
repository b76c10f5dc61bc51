#include "editor/maskrecord.h"

#include "app/maskstore.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"

namespace maskrecord {

namespace {

const QString kNoId = QStringLiteral("NIL");

SaveResult failed(const QString& why) {
    return SaveResult{Outcome::Failed, QString(), why};
}

// Writes the mask under id on c inside the caller's transaction.
bool writeMask(db::Connection& c, const QString& id, const MaskRecord& mask) {
    if (!c.exec(QStringLiteral("DELETE FROM Maskers WHERE ID = ?"), {id}) ||
        !c.exec(QStringLiteral("DELETE FROM Commando WHERE ID = ?"), {id}))
        return false;
    if (!c.exec(QStringLiteral("INSERT INTO Maskers (ID, Naam, Klantnr, EMAILadmin, Voorbeeld, "
                               "INKVERK) VALUES (?, ?, ?, ?, ?, ?)"),
                {id, mask.Naam, mask.Klantnr, mask.EMAILadmin, mask.Voorbeeld, mask.INKVERK}))
        return false;
    db::Statement insert =
        c.prepare(QStringLiteral("INSERT INTO Commando (ID, Nr, Commando) VALUES (?, ?, ?)"));
    if (!insert.isValid())
        return false;
    for (qsizetype i = 0; i < mask.commands.size(); ++i) {
        if (!insert.reset() || !insert.bindAll({id, qint64(i + 1), mask.commands.at(i)}) ||
            !insert.exec())
            return false;
    }
    return true;
}

} // namespace

SaveResult save(const QString& currentId, const MaskRecord& mask) {
    const QString id =
        currentId.isEmpty()
            ? Functies::sUniekID(mask.Naam, QString::fromLatin1(settingsdb::kMaskers), "ID")
            : currentId;

    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return SaveResult{Outcome::DatabaseUnavailable, QString(), c.errorText()};
    if (id == kNoId)
        return failed(QStringLiteral("no free mask ID could be made"));
    if (!c.begin())
        return failed(c.errorText());
    if (!writeMask(c, id, mask)) {
        const QString why = c.errorText();
        c.rollback();
        return failed(why);
    }
    if (!c.commit()) {
        const QString why = c.errorText();
        c.rollback();
        return failed(why);
    }
    return SaveResult{Outcome::Done, id, QString()};
}

OpenResult open(const QString& id) {
    OpenResult result;
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c) {
        result.outcome = Outcome::DatabaseUnavailable;
        return result;
    }
    db::Statement row = c.prepare(QStringLiteral(
        "SELECT ID, Naam, Klantnr, EMAILadmin, Voorbeeld, INKVERK FROM Maskers WHERE ID = ?"));
    if (!row.isValid()) {
        result.outcome = Outcome::Failed;
        result.errorText = c.errorText();
        return result;
    }
    row.bindAll({id});
    if (!row.next()) {
        result.outcome = row.failed() ? Outcome::Failed : Outcome::NotFound;
        if (row.failed())
            result.errorText = row.errorText();
        return result;
    }
    MaskRecord& m = result.mask;
    m.ID = row.text(0);
    m.Naam = row.text(1);
    m.Klantnr = row.text(2);
    m.EMAILadmin = row.text(3);
    m.Voorbeeld = row.text(4);
    m.INKVERK = row.text(5);

    db::Statement lines =
        c.prepare(QStringLiteral("SELECT Commando FROM Commando WHERE ID = ? ORDER BY Nr, rowid"));
    lines.bindAll({id});
    while (lines.next())
        m.commands.append(lines.text(0));
    if (!lines.isValid() || lines.failed()) {
        result.mask = MaskRecord{};
        result.outcome = Outcome::Failed;
        result.errorText = c.errorText();
        return result;
    }
    result.outcome = Outcome::Done;
    return result;
}

Outcome remove(const QString& id) {
    if (!settingsdb::openSettingsDatabase())
        return Outcome::DatabaseUnavailable;
    return maskstore::deleteMask(id) ? Outcome::Done : Outcome::Failed;
}

} // namespace maskrecord
