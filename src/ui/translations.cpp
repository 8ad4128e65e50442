#include "ui/translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace zr80::ui {

namespace {
QString germanQt() {
    return QStringLiteral("qtbase_de");
}
}  // namespace

QString qtTranslationsPath() {
    // Beside the program where it brings them along (the folder of the
    // program for Windows, whose Qt is linked in), else Qt's own.
    const QString beside = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(beside + u'/' + germanQt() + QStringLiteral(".qm"))) return beside;
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installGermanTranslations(QCoreApplication& app) {
    // Owned by the application, which keeps it as long as it runs.
    auto* translator = new QTranslator(&app);
    if (!translator->load(germanQt(), qtTranslationsPath())) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace zr80::ui
