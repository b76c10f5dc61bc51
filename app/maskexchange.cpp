#include "app/maskexchange.h"

#include "app/maskfile.h"
#include "core/dbproblem.h"
#include "core/filefunctions.h"
#include "core/inputfile.h"
#include "core/maskrows.h"
#include "core/settingsdb.h"
#include "core/tablecheck.h"

namespace maskexchange {

namespace {

ExportData exportFailure(Status status, const QString& detail) {
    ExportData r;
    r.status = status;
    r.detail = detail;
    return r;
}

// A read of the mask that failed, st the last statement open on c: told as start-up tells it when
// the masks cannot be read, or as the lists tell it when nothing in the database can be; otherwise
// the read's own cause.
ExportData readFailure(db::Statement st, db::Connection& c) {
    const QString why = dbproblem::whyNotRead(st, c);
    if (const tablecheck::MasksUnread masks = tablecheck::afterFailedRead(std::move(st), c);
        !masks.why.isEmpty())
        return exportFailure(masks.alone ? Status::MasksUnreadable : Status::DatabaseUnavailable,
                             masks.why);
    return exportFailure(Status::DatabaseError, why);
}

ImportResult importFailure(Status status, const QString& detail) {
    ImportResult r;
    r.status = status;
    r.detail = detail;
    return r;
}

} // namespace

ExportData composeExport(const QString& id) {
    db::Connection c = settingsdb::openSettingsDatabase();
    if (!c)
        return exportFailure(Status::DatabaseUnavailable, c.errorText());

    db::Statement row = c.prepare(QStringLiteral(
        "SELECT Naam, Klantnr, EMAILadmin, INKVERK, Voorbeeld FROM Maskers WHERE ID = ?"));
    row.bindAll({id});
    if (!row.next()) {
        // A row that cannot be read is not a mask that is not there.
        if (!row.isValid() || row.failed())
            return readFailure(std::move(row), c);
        return exportFailure(Status::MaskNotFound,
                             QStringLiteral("no stored mask has the ID \"%1\"").arg(id));
    }
    maskfile::MaskRecord mask;
    mask.ID = id;
    mask.Naam = row.text(0);
    mask.Klantnr = row.text(1);
    mask.EMAILadmin = row.text(2);
    mask.INKVERK = row.text(3);
    mask.Voorbeeld = row.text(4);
    // Its read ends here: left open, a damaged page among the lines would keep the engine from
    // reading anything more on c, and so from telling why.
    row = db::Statement();

    db::Statement lines =
        c.prepare(QStringLiteral("SELECT Commando FROM Commando WHERE ID = ? ORDER BY Nr, rowid"));
    lines.bindAll({id});
    while (lines.next())
        mask.Commando.append(lines.text(0));
    if (!lines.isValid() || lines.failed())
        return readFailure(std::move(lines), c);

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
    Functies::SaveError refused;
    if (!Functies::bOpslaanFile(file, r.data, &refused)) {
        QString detail =
            QStringLiteral("the file \"%1\" %2")
                .arg(file, refused.refusal.isEmpty() ? QStringLiteral("cannot be written")
                                                     : refused.refusal);
        if (!refused.cause.isEmpty())
            detail += QStringLiteral(": ") + refused.cause;
        return exportFailure(Status::FileError, detail);
    }
    return r;
}

ImportResult importMaskData(const QByteArray& data) {
    const maskfile::DecodeResult decoded = maskfile::decode(data);
    if (!decoded.ok())
        return importFailure(Status::InvalidFile, decoded.error);

    const maskfile::MaskRecord& mask = decoded.mask;
    const maskrows::StoreResult stored = maskrows::storeNew(
        {mask.Naam, mask.Klantnr, mask.EMAILadmin, mask.Voorbeeld, mask.INKVERK, mask.Commando});
    switch (stored.outcome) {
    case maskrows::Outcome::Done:
        break;
    case maskrows::Outcome::DatabaseUnavailable:
        return importFailure(Status::DatabaseUnavailable, stored.errorText);
    case maskrows::Outcome::Failed:
        return importFailure(Status::DatabaseError, stored.errorText);
    case maskrows::Outcome::MasksUnreadable:
        return importFailure(Status::MasksUnreadable, stored.errorText);
    }
    ImportResult r;
    r.newId = stored.id;
    return r;
}

ImportResult importMask(const QString& file) {
    // Read as invoices are: a pipe would block the window, a device would be read for ever.
    const inputfile::ReadResult read = inputfile::readRegular(file, maskfile::kMaxFileBytes);
    if (!read.ok)
        return importFailure(
            Status::FileError,
            QStringLiteral("the file \"%1\" cannot be read: %2").arg(file, read.error));
    return importMaskData(read.data);
}

} // namespace maskexchange
