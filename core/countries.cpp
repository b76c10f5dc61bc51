#include "Declaraties.h"
#include "filefunctions.h"
#include "textcase.h"

#include <utility>

namespace Functies {

// Read by documents made on several threads at once: the lists are filled at start-up and only
// read afterwards, and read as constants, so that no read can make a list copy its data.
QString sISOcountryNAME(const QString& code) {
    const QStringList& names = std::as_const(Declaraties::sLANDISONAME);
    const qsizetype i = textcase::indexInList(Declaraties::sLANDISOCODE, code);
    if (i < 0 || i >= names.size())
        return QString();
    return names.at(i);
}

} // namespace Functies
