#include "maskrows.h"

#include "settingsdb.h"
#include "settingsstore.h"
#include "tablecheck.h"

#include <optional>

namespace maskrows {

namespace {

StoreResult failed(const QString& why) {
    return StoreResult{Outcome::Failed, QString(), why};
}

bool deleteRows(db::Connection& c, const QString& id) {
    return c.exec(QStringLiteral("DELETE FROM Maskers WHERE ID = ?"), {id}) &&
           c.exec(QStringLiteral("DELETE FROM Commando WHERE ID = ?"), {id});
}

bool insertRows(db::Connection& c, const QString& id, const MaskRows& mask) {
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

// Runs write inside a write transaction taken at once (BEGIN IMMEDIATE): what it reads cannot
// change before it commits. write answers the ID it wrote, nothing on failure, setting why when
// the connection's own error would not tell.
template <typename Write> StoreResult inWriteTransaction(Write write) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return StoreResult{Outcome::DatabaseUnavailable, QString(), c.errorText(),
                           c.lockedOut() ? dbproblem::Hindrance::Busy : dbproblem::Hindrance::None};
    // Told as what keeps the change, before the rollback takes the connection's last error.
    const auto hindrance = [&c] {
        return c.lastFailureLocked()     ? dbproblem::Hindrance::Busy
               : c.lastFailureReadOnly() ? dbproblem::Hindrance::ReadOnly
                                         : dbproblem::Hindrance::None;
    };
    if (!c.beginWrite()) {
        StoreResult result = failed(c.errorText());
        result.hindrance = hindrance();
        return result;
    }
    QString why;
    const std::optional<QString> id = write(c, &why);
    if (id && c.commit())
        return StoreResult{Outcome::Done, *id, QString()};
    if (why.isEmpty())
        why = c.errorText();
    if (const dbproblem::Hindrance h = hindrance(); h != dbproblem::Hindrance::None) {
        c.rollback();
        StoreResult result = failed(why);
        result.hindrance = h;
        return result;
    }
    c.rollback();
    // Whichever step met it first, masks that cannot be read are told as start-up and the mask
    // chooser tell it, and a database of which nothing reads as the lists tell it (it cannot be
    // used): the engine's words for the step would only hide why.
    if (const tablecheck::MasksUnread masks = tablecheck::masksUnread(c); !masks.why.isEmpty())
        return StoreResult{masks.alone ? Outcome::MasksUnreadable : Outcome::DatabaseUnavailable,
                           QString(), masks.why};
    return failed(why);
}

} // namespace

StoreResult storeNew(const MaskRows& mask) {
    return inWriteTransaction([&mask](db::Connection& c, QString* why) -> std::optional<QString> {
        const QString id = Functies::sUniekID(
            c, mask.Naam, QString::fromLatin1(settingsdb::kMaskers), QStringLiteral("ID"));
        if (id == QLatin1String("NIL")) {
            *why = QStringLiteral("no free mask ID could be had: ") + c.errorText();
            return std::nullopt;
        }
        // The ID has no mask row, so these lines belong to no mask; they must not join this one.
        if (!c.exec(QStringLiteral("DELETE FROM Commando WHERE ID = ?"), {id}) ||
            !insertRows(c, id, mask))
            return std::nullopt;
        return id;
    });
}

StoreResult replace(const QString& id, const MaskRows& mask) {
    return inWriteTransaction([&id, &mask](db::Connection& c, QString*) -> std::optional<QString> {
        if (!deleteRows(c, id) || !insertRows(c, id, mask))
            return std::nullopt;
        return id;
    });
}

StoreResult remove(const QString& id) {
    return inWriteTransaction([&id](db::Connection& c, QString*) -> std::optional<QString> {
        if (!deleteRows(c, id))
            return std::nullopt;
        return id;
    });
}

} // namespace maskrows
