#include "Declaraties.h"
#include "filefunctions.h"
#include "textcase.h"

namespace Functies {

QString sISOcountryNAME(const QString& code) {
    const qsizetype i = textcase::indexInList(Declaraties::sLANDISOCODE, code);
    if (i < 0 || i >= Declaraties::sLANDISONAME.size())
        return QString();
    return Declaraties::sLANDISONAME[i];
}

} // namespace Functies
