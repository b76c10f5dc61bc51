#include "settingsdb.h"

#include "Declaraties.h"

namespace settingsdb {

db::Connection openSettingsDatabase() {
    if (Declaraties::sALGkey.isEmpty())
        return db::Connection();
    return db::Connection::open(Declaraties::DBfolderALG, Declaraties::sALGkey,
                                db::OpenMode::ReadWrite);
}

} // namespace settingsdb
