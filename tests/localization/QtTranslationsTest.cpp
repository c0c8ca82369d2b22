/*
 * Checks that the texts Qt shows by itself switch along with the interface language:
 * `followInterfaceLanguage` is called once, and from then on `setLanguage` alone must change what
 * `QCoreApplication::translate` returns. Qt's source texts are English, so the expected English is
 * the source string itself.
 */
#include "localization/LocalizationService.h"
#include "localization/QtTranslations.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(QtTranslationsTest, QtsOwnTextsFollowTheInterfaceLanguage)
{
    // Texts Qt itself shows: a standard button, a field's context menu, a socket error.
    const struct {
        const char* context;
        const char* source;
        const char* german;
    } texts[] = {
        { "QPlatformTheme", "Cancel", "Abbrechen" },
        { "QLineEdit", "&Copy", "&Kopieren" },
        { "QNativeSocketEngine", "Connection refused", "Verbindung verweigert" },
    };
    const auto shown = [](const auto& t) { return QCoreApplication::translate(t.context, t.source); };

    QtTranslations::followInterfaceLanguage();
    // "de" comes a second time after "en" to show that the German texts return after a switch
    // away.
    for (const char* language : { "de", "en", "de", "system" }) {
        LocalizationService::shared().setLanguage(QString::fromLatin1(language));
        // The test home's system locale is German.
        const bool german = LocalizationService::shared().isGerman();
        for (const auto& t : texts)
            EXPECT_EQ(shown(t), QString::fromUtf8(german ? t.german : t.source)) << language << " " << t.source;
    }
    // The loop ended on "system", German here, so this is a real switch back to English.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    for (const auto& t : texts)
        EXPECT_EQ(shown(t), QString::fromUtf8(t.source));
}
