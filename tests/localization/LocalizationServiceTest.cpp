// Language resolution, the stored setting and the text lookup.
// Every case starts with the environment and settings of a fresh process; a
// case that stores or exports something first looks at the service as a
// process starting now would find it.
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// The key under which `setLanguage` stores the choice. The cases write and read it directly
// through UserDefaults, so it has to match the key the service uses.
const QString kKey = QStringLiteral("app.language");
QString u(const char* s) { return QString::fromUtf8(s); }

// Resets the service and fetches it again, so that it starts from the environment and the stored
// setting as they are at this moment. A case has to call setenv, unsetenv or setString before
// this, not after.
LocalizationService& startedService()
{
    LocalizationService::resetForTesting();
    return LocalizationService::shared();
}
}

TEST(LocalizationServiceTest, SystemLocaleResolution)
{
    struct Case {
        const char* setting; // nullptr: nothing stored
        const char* locale;
        const char* expected;
    };
    // A stored "de", "en" or even "fr" wins over the locale, and "fr" is handed back unchanged.
    // With "system" or nothing stored the locale decides: de_AT gives "de", fr_FR falls back to
    // "en", while C, POSIX and an empty locale name no language and give "de".
    const Case cases[] = {
        {"system", "de_DE.UTF-8", "de"},
        {"system", "de_AT.UTF-8", "de"},
        {"system", "de_CH", "de"},
        {"system", "de_DE@euro", "de"},
        {"system", "en_US.UTF-8", "en"},
        {"system", "fr_FR.UTF-8", "en"},
        {"system", "C", "de"},
        {"system", "C.UTF-8", "de"},
        {"system", "POSIX", "de"},
        {"system", "", "de"},
        {nullptr, "en_GB.UTF-8", "en"},
        {nullptr, "", "de"},
        {"de", "en_US.UTF-8", "de"},
        {"en", "de_DE.UTF-8", "en"},
        {"fr", "de_DE.UTF-8", "fr"},
    };
    for (const Case& c : cases) {
        const QString setting = c.setting ? u(c.setting) : QString();
        EXPECT_EQ(LocalizationService::resolve(setting, u(c.locale)), u(c.expected))
            << (c.setting ? c.setting : "(missing)") << " on " << c.locale;
    }
}

TEST(LocalizationServiceTest, StartsFromTheSystemLocaleWhenNothingIsStored)
{
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(startedService().currentLanguage(), QStringLiteral("en"));
    EXPECT_FALSE(LocalizationService::shared().isGerman());
}

TEST(LocalizationServiceTest, LcAllOverridesLang)
{
    setenv("LANG", "en_US.UTF-8", 1);
    // LANG still says English, so a German result shows that LC_ALL was the one obeyed.
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    EXPECT_EQ(startedService().currentLanguage(), QStringLiteral("de"));
}

TEST(LocalizationServiceTest, StartsGermanOnALocaleWithoutLanguage)
{
    unsetenv("LANG");
    EXPECT_EQ(startedService().currentLanguage(), QStringLiteral("de"));
}

TEST(LocalizationServiceTest, AnUnknownStoredLanguageMeansEnglish)
{
    UserDefaults::standard().setString(kKey, QStringLiteral("fr"));
    // The stored "fr" stays the current language, yet the texts come from the English table
    // because the service is not German.
    auto& service = startedService();
    EXPECT_EQ(service.currentLanguage(), QStringLiteral("fr"));
    EXPECT_FALSE(service.isGerman());
    EXPECT_EQ(localized("Abbrechen"), QStringLiteral("Cancel"));
}

TEST(LocalizationServiceTest, SetLanguageStoresTheChoiceAndAlwaysNotifies)
{
    auto& service = LocalizationService::shared();
    ASSERT_EQ(service.currentLanguage(), QStringLiteral("de")); // LANG=de_DE.UTF-8
    QStringList notified;
    // The service outlives this case: the receiver ends with it.
    QObject receiver;
    // The lambda writes into `notified` by reference. `receiver` is declared after the list and so
    // destroyed before it, which cuts the connection while the list still exists.
    QObject::connect(&service, &LocalizationService::currentLanguageChanged, &receiver,
        [&notified](const QString& language) { notified << language; });

    setenv("LANG", "en_US.UTF-8", 1);
    // LANG changed after the service started, and choosing "system" resolves it anew: the setting
    // keeps the word "system" while the current language becomes "en".
    service.setLanguage(QStringLiteral("system"));
    EXPECT_EQ(UserDefaults::standard().string(kKey), QStringLiteral("system"));
    EXPECT_EQ(service.currentLanguage(), QStringLiteral("en"));

    service.setLanguage(QStringLiteral("de"));
    // Choosing the current language again still notifies, so the list ends as en, de, de. Its
    // first entry is the resolved "en", not the stored "system".
    service.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(UserDefaults::standard().string(kKey), QStringLiteral("de"));
    EXPECT_EQ(notified, QStringList({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("de")}));
}

TEST(LocalizationServiceTest, LocalizedFollowsTheLanguage)
{
    auto& service = LocalizationService::shared();
    struct Case {
        const char* german;
        const char* english;
    };
    // Two German texts may share one English text, as "Hauptkunde" and "Hauptfirma" do. "Abbrechen
    // " finds no row because the lookup does not trim the trailing space.
    const Case cases[] = {
        {"Abbrechen", "Cancel"},
        {"Offen", "Not processed"},
        {"Richtig", "Correct-side"},
        {"Mitarbeiter von", "Team at"},
        {"Keine Treffer", "No results"},
        {"Guthaben: %@", "Balance: %@"},
        {"Hauptkunde", "Primary Company"},
        {"Hauptfirma", "Primary Company"},
        {"Workshop", "Workshop"},
        // Not in the table: stays German in both languages.
        {"Diesen Text gibt es nicht", "Diesen Text gibt es nicht"},
        {"Abbrechen ", "Abbrechen "},
        {"", ""},
    };
    service.setLanguage(QStringLiteral("de"));
    for (const Case& c : cases)
        EXPECT_EQ(localized(c.german), u(c.german)) << c.german;
    service.setLanguage(QStringLiteral("en"));
    for (const Case& c : cases)
        EXPECT_EQ(localized(c.german), u(c.english)) << c.german;
    service.setLanguage(QStringLiteral("de"));
    EXPECT_EQ(localized("Abbrechen"), QStringLiteral("Abbrechen"));
}
