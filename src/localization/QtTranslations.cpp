/*
 * Swaps Qt's German translator in and out as the interface language changes. A static pointer
 * holds the translator now installed; apply first takes that one out, then loads a new one if the
 * language is "de". followInterfaceLanguage runs apply at once and ties it to the language signal.
 */
#include "localization/QtTranslations.h"

#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
constexpr auto kLogSource = "Halvora/QtTranslations";

QTranslator*& installed()
{
    static QTranslator* translator = nullptr;
    return translator;
}
}

bool QtTranslations::apply(const QString& language)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    // Removal comes before the load, so after a failed load the pointer is null and no earlier
    // catalogue stays in use.
    if (QTranslator*& current = installed()) {
        QCoreApplication::removeTranslator(current);
        delete current;
        current = nullptr;
    }
    if (language != QLatin1String("de"))
        return true;
    auto* translator = new QTranslator(app);
    // "qt" is the catalogue of every Qt module's texts.
    if (!translator->load(QLocale(QLocale::German), QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        AppLogger::shared().warning(QStringLiteral("Qt's German texts not found in %1")
                                        .arg(QLibraryInfo::path(QLibraryInfo::TranslationsPath)),
            kLogSource);
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed() = translator;
    return true;
}

void QtTranslations::followInterfaceLanguage()
{
    LocalizationService& service = LocalizationService::shared();
    apply(service.currentLanguage());
    // Later calls apply the language again but add no second connection, which would run apply
    // twice for each change.
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(&service, &LocalizationService::currentLanguageChanged, QCoreApplication::instance(),
        [](const QString& language) { apply(language); });
}
