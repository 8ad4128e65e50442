#pragma once

class QCoreApplication;
class QString;

namespace zr80::ui {

// Qt's own German texts for the standard dialogs and buttons (file dialogs,
// Ja/Nein/Abbrechen), so that the whole window speaks German whatever the
// system's language. False when they are not installed; Qt's English stays.
bool installGermanTranslations(QCoreApplication& app);

// Where Qt's translations are looked for: the program's folder when they
// are there, else where Qt has them.
QString qtTranslationsPath();

}  // namespace zr80::ui
