#include "taalkeuze.h"

#include "Declaraties.h"

namespace Functies {

namespace {

std::function<void()>& applier() {
    static std::function<void()> f;
    return f;
}

} // namespace

void setTaalkeuzeApplier(std::function<void()> f) {
    applier() = std::move(f);
}

void Taalkeuze() {
    teksten::fill(Declaraties::sTeksten, Declaraties::sTaal);
    if (applier())
        applier()();
}

} // namespace Functies
