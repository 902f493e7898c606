#pragma once
// Qt's own texts of its built-in controls (the buttons of its dialogs, the
// context menu of a text field) in the interface language, from the
// translations Debian ships with Qt (qt6-translations-l10n).

#include "l10n/l10n.h"

namespace shell {

// Replaces the installed Qt translation; false when none was found for the
// language (Qt's English texts then stay).
bool useQtTranslations(l10n::AppLanguage language);

}  // namespace shell
