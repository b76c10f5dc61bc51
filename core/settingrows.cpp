#include "settingrows.h"

#include "dbproblem.h"
#include "settingsdb.h"

namespace settingrows {

Result store(const QList<Row>& rows) {
    db::Connection c = settingsdb::openSettingsDatabase();
    // Why, said now: asking the database again would wait for a lock a second time.
    if (!c.isOpen())
        return {Status::DatabaseUnavailable, dbproblem::whyNotOpened(c)};

    const auto fail = [&c] {
        // Asked before the rollback takes the connection's last error.
        Result r{Status::Failed, c.errorText(),
                 c.lastFailureReadOnly() ? dbproblem::Hindrance::ReadOnly
                                         : dbproblem::Hindrance::None};
        c.rollback();
        return r;
    };
    if (!c.begin())
        return fail();
    for (const Row& row : rows) {
        if (!c.exec(QStringLiteral("DELETE FROM Algemeen WHERE Tag = ?"), {row.tag}))
            return fail();
        if (!c.exec(QStringLiteral("INSERT INTO Algemeen(Tag, Info) VALUES (?, ?)"),
                    {row.tag, row.info}))
            return fail();
    }
    if (!c.commit())
        return fail();
    return {};
}

} // namespace settingrows
