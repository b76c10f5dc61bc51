#include "app/maskexchange.h"

#include "app/maskfile.h"
#include "core/filefunctions.h"
#include "core/settingsdb.h"
#include "core/settingsstore.h"

#include <QFile>

namespace maskexchange {

namespace {

ExportData exportFailure(Status status, const QString& detail) {
    ExportData r;
    r.status = status;
    r.detail = detail;
    return r;
}

ImportResult importFailure(Status status, const QString& detail) {
    ImportResult r;
    r.status = status;
    r.detail = detail;
    return r;
}

bool storeMask(db::Connection& c, const QString& newId, const maskfile::MaskRecord& mask) {
    // Command rows left under the new ID without a mask row would otherwise join the new mask.
    if (!c.exec(QStringLiteral("DELETE FROM Maskers WHERE ID = ?"), {newId}) ||
        !c.exec(QStringLiteral("DELETE FROM Commando WHERE ID = ?"), {newId}))
        return false;
    if (!c.exec(QStringLiteral("INSERT INTO Maskers (ID, Naam, Klantnr, EMAILadmin, Voorbeeld, "
                               "INKVERK) VALUES (?, ?, ?, ?, ?, ?)"),
                {newId, mask.Naam, mask.Klantnr, mask.EMAILadmin, mask.Voorbeeld, mask.INKVERK}))
        return false;
    db::Statement insert =
        c.prepare(QStringLiteral("INSERT INTO Commando (ID, Nr, Commando) VALUES (?, ?, ?)"));
    for (qsizetype i = 0; i < mask.Commando.size(); ++i) {
        insert.reset();
        if (!insert.bindAll({newId, qint64(i + 1), mask.Commando.at(i)}) || !insert.exec())
            return false;
    }
    return true;
}

} // namespace

ExportData composeExport(const QString& id) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return exportFailure(Status::DatabaseUnavailable, c.errorText());

    db::Statement row = c.prepare(QStringLiteral(
        "SELECT Naam, Klantnr, EMAILadmin, INKVERK, Voorbeeld FROM Maskers WHERE ID = ?"));
    row.bindAll({id});
    if (!row.next())
        return exportFailure(Status::MaskNotFound,
                             QStringLiteral("no stored mask has the ID \"%1\"").arg(id));
    maskfile::MaskRecord mask;
    mask.ID = id;
    mask.Naam = row.text(0);
    mask.Klantnr = row.text(1);
    mask.EMAILadmin = row.text(2);
    mask.INKVERK = row.text(3);
    mask.Voorbeeld = row.text(4);

    db::Statement lines =
        c.prepare(QStringLiteral("SELECT Commando FROM Commando WHERE ID = ? ORDER BY Nr, rowid"));
    lines.bindAll({id});
    while (lines.next())
        mask.Commando.append(lines.text(0));
    if (lines.failed())
        return exportFailure(Status::DatabaseError, lines.errorText());

    const maskfile::EncodeResult encoded = maskfile::encode(mask);
    if (!encoded.ok())
        return exportFailure(Status::NotExportable, encoded.error);
    ExportData r;
    r.data = encoded.data;
    return r;
}

ExportData exportMask(const QString& id, const QString& file) {
    ExportData r = composeExport(id);
    if (r.status != Status::Ok)
        return r;
    if (!Functies::bOpslaanFile(file, r.data))
        return exportFailure(Status::FileError,
                             QStringLiteral("the file \"%1\" cannot be written").arg(file));
    return r;
}

ImportResult importMaskData(const QByteArray& data) {
    const maskfile::DecodeResult decoded = maskfile::decode(data);
    if (!decoded.ok())
        return importFailure(Status::InvalidFile, decoded.error);

    const QString newId =
        Functies::sUniekID(decoded.mask.Naam, QStringLiteral("Maskers"), QStringLiteral("ID"));
    if (newId == QLatin1String("NIL"))
        return importFailure(Status::DatabaseUnavailable,
                             QStringLiteral("no free mask ID could be had"));
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return importFailure(Status::DatabaseUnavailable, c.errorText());

    if (!c.begin())
        return importFailure(Status::DatabaseError, c.errorText());
    if (!storeMask(c, newId, decoded.mask) || !c.commit()) {
        const QString why = c.errorText();
        c.rollback();
        return importFailure(Status::DatabaseError, why);
    }
    ImportResult r;
    r.newId = newId;
    return r;
}

ImportResult importMask(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return importFailure(Status::FileError, f.errorString());
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return importFailure(Status::FileError, f.errorString());
    return importMaskData(data);
}

} // namespace maskexchange
