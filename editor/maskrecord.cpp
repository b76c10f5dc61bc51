#include "editor/maskrecord.h"

#include "core/maskrows.h"
#include "core/settingsdb.h"

namespace maskrecord {

namespace {

SaveResult resultOf(const maskrows::StoreResult& stored) {
    switch (stored.outcome) {
    case maskrows::Outcome::Done:
        return SaveResult{Outcome::Done, stored.id, QString()};
    case maskrows::Outcome::DatabaseUnavailable:
        return SaveResult{Outcome::DatabaseUnavailable, QString(), stored.errorText};
    case maskrows::Outcome::MasksUnreadable:
        return SaveResult{Outcome::MasksUnreadable, QString(), stored.errorText};
    case maskrows::Outcome::Failed:
        break;
    }
    return SaveResult{Outcome::Failed, QString(), stored.errorText};
}

} // namespace

SaveResult save(const QString& currentId, const MaskRecord& mask) {
    const maskrows::MaskRows rows{mask.Naam,      mask.Klantnr, mask.EMAILadmin,
                                  mask.Voorbeeld, mask.INKVERK, mask.commands};
    return resultOf(currentId.isEmpty() ? maskrows::storeNew(rows)
                                        : maskrows::replace(currentId, rows));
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
    return maskrows::remove(id) ? Outcome::Done : Outcome::Failed;
}

} // namespace maskrecord
