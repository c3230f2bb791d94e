// Qt's own texts (the standard context menus of text fields, key names) in the program's language.
#pragma once

#include <string>

// Installs Qt's translation of its own texts for locale ("de_DE": qtbase_de), from Qt's
// translation folder, in place of the one installed before; false when there is none for the
// locale (Qt then shows its English texts).
bool LoadQtTranslations(const std::string& locale);
// Removes the installed translation.
void UnloadQtTranslations();
