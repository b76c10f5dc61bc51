#pragma once

// The interface language. Taalkeuze fills the text table Declaraties::sTeksten for
// Declaraties::sTaal and then lets the windows take the new texts through the applier that the
// GUI registers; the core itself never touches a window.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace Functies {

// Fills sTeksten with the texts of sTaal ("NL", "EN" or "DK", letter case ignored); any other
// code leaves the table as it is. Then, in every case, calls the registered applier.
void Taalkeuze();

// The GUI registers the function that puts sTeksten on the menus and the main window's
// controls; an empty function removes it. Taalkeuze runs on the main thread only.
void setTaalkeuzeApplier(std::function<void()> applier);

// Every other open window re-labels itself through a listener tied to its own life: Taalkeuze
// calls it (after the applier) until owner is destroyed. Main thread only.
void addTaalkeuzeListener(const QObject* owner, std::function<void()> listener);

} // namespace Functies

namespace teksten {

// Writes the texts of language (letter case ignored) into the slots of table that the language
// fills, leaving every other slot alone. False, with table unchanged, for an unknown code.
bool fill(QStringList& table, const QString& language);

// A text the program adds to what a window says (a message of its own, not a caption of the
// table), in the interface language Declaraties::sTaal: nl for "NL" and whenever no known
// language is set, en for "EN", dk for "DK". Log rows and the command line keep their English.
QString inLanguage(const char16_t* nl, const char16_t* en, const char16_t* dk);

} // namespace teksten
