/*
 * Returns, before any window is made, why the window cannot open under the memory limit, or ""
 * when there is no limit or kWindowNeeds fits in it.
 */
#include "app/windowroom.h"

#include "core/Declaraties.h"
#include "core/memoryroom.h"
#include "core/startup.h"
#include "core/taalkeuze.h"

namespace windowroom {

QString missing() {
    const qint64 limit = memoryroom::limit();
    if (limit == 0 || memoryroom::fits(kWindowNeeds))
        return QString();
    // The free room is the limit minus what is in use, floored at 0. Both numbers are shown in MiB
    // by shifting right by 20, so 52428800 bytes shows as 50.
    const qint64 free = std::max<qint64>(0, limit - memoryroom::inUse());
    // The language is taken from the system here, because runWindow asks this before startup::run.
    Declaraties::sTaal = startup::systemLanguage();
    return teksten::inLanguage(
               u"het venster kan niet worden geopend: de geheugenlimiet laat het te weinig ruimte "
               u"(%1 MiB vrij, het heeft er ongeveer %2 nodig). Vraag om een ruimere limiet, en "
               u"probeer het opnieuw.",
               u"the window cannot open: its memory limit leaves it too little room (%1 MiB "
               u"free, it needs about %2). Ask for a wider limit, and try again.",
               u"vinduet kan ikke åbnes: hukommelsesgrænsen giver det for lidt plads (%1 MiB "
               u"fri, det har brug for omkring %2). Bed om en større grænse, og prøv igen.")
        .arg(free >> 20)
        .arg(kWindowNeeds >> 20);
}

} // namespace windowroom
