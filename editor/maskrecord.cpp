#include "editor/maskrecord.h"

#include "core/maskrows.h"
#include "core/settingsdb.h"
#include "core/tablecheck.h"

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

// A read of the mask that failed, st the last statement open on c: told as start-up tells it when
// the masks cannot be read, or as the lists tell it when nothing in the database can be;
// otherwise the engine's words.
OpenResult readFailure(db::Statement st, db::Connection& c) {
    OpenResult result;
    result.outcome = Outcome::Failed;
    result.errorText = st.isValid() ? st.errorText() : c.errorText();
    if (const tablecheck::MasksUnread masks = tablecheck::afterFailedRead(std::move(st), c);
        !masks.why.isEmpty()) {
        result.outcome = masks.alone ? Outcome::MasksUnreadable : Outcome::DatabaseUnavailable;
        result.errorText = masks.why;
    }
    return result;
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
    row.bindAll({id});
    if (!row.next()) {
        if (!row.isValid() || row.failed())
            return readFailure(std::move(row), c);
        result.outcome = Outcome::NotFound;
        return result;
    }
    MaskRecord& m = result.mask;
    m.ID = row.text(0);
    m.Naam = row.text(1);
    m.Klantnr = row.text(2);
    m.EMAILadmin = row.text(3);
    m.Voorbeeld = row.text(4);
    m.INKVERK = row.text(5);
    // Its read ends here: left open, a damaged page among the lines would keep the engine from
    // reading anything more on c, and so from telling why.
    row = db::Statement();

    db::Statement lines =
        c.prepare(QStringLiteral("SELECT Commando FROM Commando WHERE ID = ? ORDER BY Nr, rowid"));
    lines.bindAll({id});
    while (lines.next())
        m.commands.append(lines.text(0));
    if (!lines.isValid() || lines.failed())
        return readFailure(std::move(lines), c);
    result.outcome = Outcome::Done;
    return result;
}

Outcome remove(const QString& id, QString* why, dbproblem::Hindrance* hindrance) {
    const maskrows::StoreResult removed = maskrows::remove(id);
    if (why)
        *why = removed.errorText;
    if (hindrance)
        *hindrance = removed.hindrance;
    return resultOf(removed).outcome;
}

} // namespace maskrecord
