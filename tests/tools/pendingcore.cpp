// Stand-ins for core functions that are declared but not yet built. Weak, so the real ones win
// as soon as they are linked in.

#include "core/filefunctions.h"
#include "core/settingsstore.h"

#include <QDir>
#include <QStringList>

namespace pendingcore {
QStringList logged; // "soort|masker|info" per ADDlog call
}

namespace Functies {

__attribute__((weak)) void ADDlog(const QString& soort, const QString& masker,
                                  const QString& info) {
    pendingcore::logged << soort + '|' + masker + '|' + info;
}

__attribute__((weak)) int DeleteEntireFolder(const QString& folder, bool) {
    return QDir(folder).removeRecursively() ? 0 : 1;
}

} // namespace Functies
