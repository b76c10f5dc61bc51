#pragma once

// Qt's own texts (file and folder choosers, Yes / No / Cancel, "Directory not found") in the
// interface language, from Qt's translations as the system installs them (Debian:
// qt6-translations-l10n), so that a window never speaks two languages.

#include <QString>

namespace qttexts {

// Replaces the translator of Qt's texts by the one of language: "NL" Dutch, "DK" Danish, "EN"
// none (Qt speaks English); letter case ignored. Another code leaves the texts as they are.
// False when the translation for the language is not installed: Qt then speaks English.
bool follow(const QString& language);

} // namespace qttexts
