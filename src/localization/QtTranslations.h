#pragma once

#include <QString>

// Qt's own texts (field context menus, standard buttons, network errors such as
// "Connection refused") in the interface language. Qt ships them in English;
// the German catalogue comes from the system's Qt translations.
namespace QtTranslations {
// Installs Qt's German catalogue for "de" and removes it for every other
// language. False when German is asked for and no catalogue could be loaded.
bool apply(const QString& language);
// Applies the interface language now and at every change of it.
void followInterfaceLanguage();
}
