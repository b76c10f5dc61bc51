/*
 * Keeps the one language applier the GUI registers and a list of window listeners, each tied to
 * its owner through a QPointer. Taalkeuze refills the text table for the current language, runs
 * the applier, and then calls each listener whose owner still exists.
 */
#include "taalkeuze.h"

#include "Declaraties.h"

#include <QPointer>
#include <vector>

namespace Functies {

namespace {

std::function<void()>& applier() {
    static std::function<void()> f;
    return f;
}

struct Listener {
    QPointer<const QObject> owner;
    std::function<void()> call;
};

std::vector<Listener>& listeners() {
    static std::vector<Listener> list;
    return list;
}

} // namespace

void addTaalkeuzeListener(const QObject* owner, std::function<void()> listener) {
    // A null owner or an empty function is dropped without notice, so Taalkeuze never calls an
    // empty function.
    if (owner && listener)
        listeners().push_back({owner, std::move(listener)});
}

void setTaalkeuzeApplier(std::function<void()> f) {
    applier() = std::move(f);
}

void Taalkeuze() {
    teksten::fill(Declaraties::sTeksten, Declaraties::sTaal);
    if (applier())
        applier()();
    auto& list = listeners();
    // A QPointer turns null once its owner is destroyed. Pruning here keeps the list from growing
    // with closed windows.
    std::erase_if(list, [](const Listener& l) { return l.owner.isNull(); });
    // A listener may open or close a window; call a copy so the list can change meanwhile.
    const std::vector<Listener> current = list;
    for (const Listener& l : current)
        if (!l.owner.isNull())
            l.call();
}

} // namespace Functies
