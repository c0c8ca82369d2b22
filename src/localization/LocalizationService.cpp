/*
 * Keeps the interface language and turns German source texts into it. The constructor, setLanguage
 * and the test reset end in apply, which writes the language string and, beside it, the German
 * flag; locale and localized read only the flag and so take no lock for it. Listeners are told by
 * signal after both are written.
 */
#include "localization/LocalizationService.h"
#include "core/SettingsKeys.h"

#include "localization/Translations.h"
#include "platform/UserDefaults.h"

namespace {
const QString kLanguageKey = SettingsKeys::appLanguage;
}

LocalizationService& LocalizationService::shared()
{
    // Allocated once and not deleted here, so the reference stays usable even while the program's
    // statics are destroyed.
    static LocalizationService* instance = new LocalizationService();
    return *instance;
}

LocalizationService::LocalizationService()
{
    applyStartupLanguage();
}

void LocalizationService::applyStartupLanguage()
{
    const std::optional<QString> stored = UserDefaults::standard().string(kLanguageKey);
    // A missing setting arrives as a null string, which resolve treats like "system".
    apply(resolve(stored.value_or(QString()), systemLocaleName()));
}

void LocalizationService::resetForTesting()
{
    LocalizationService& service = shared();
    const QString before = service.currentLanguage();
    service.applyStartupLanguage();
    // Whatever outlived the last test and shows texts follows along.
    const QString now = service.currentLanguage();
    if (now != before)
        emit service.currentLanguageChanged(now);
}

QString LocalizationService::currentLanguage() const
{
    QMutexLocker lock(&mutex_);
    return currentLanguage_;
}

QString LocalizationService::systemLocaleName()
{
    // LC_ALL, LC_MESSAGES and LANG decide the language of messages, in that order.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray v = qgetenv(var);
        // A variable that is set but empty counts as unset, and the next one is asked.
        if (!v.isEmpty())
            return QString::fromLocal8Bit(v);
    }
    return QString();
}

QString LocalizationService::systemLanguage(const QString& systemLocaleName)
{
    // "de_AT.UTF-8@euro" -> "de"; "C.UTF-8" and "POSIX" name no language at all.
    QString code = systemLocaleName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // "pt-BR" leaves "pt" here and ends as "en"; "DE_at" leaves "de" through the lower-casing.
    code = code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).trimmed().toLower();
    if (code.isEmpty() || code == QLatin1String("c") || code == QLatin1String("posix"))
        return QStringLiteral("de");
    return code == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
}

QString LocalizationService::resolve(const QString& setting, const QString& systemLocaleName)
{
    if (setting.isNull() || setting == QLatin1String("system"))
        return systemLanguage(systemLocaleName);
    return setting;
}

void LocalizationService::apply(const QString& language)
{
    QMutexLocker lock(&mutex_);
    currentLanguage_ = language;
    german_.store(language == QLatin1String("de"), std::memory_order_relaxed);
}

void LocalizationService::setLanguage(const QString& value)
{
    UserDefaults::standard().setString(kLanguageKey, value);
    const QString language = value == QLatin1String("system") ? systemLanguage(systemLocaleName()) : value;
    // apply has released the mutex by the time the signal goes out, so a slot may call
    // currentLanguage and reads the new value.
    apply(language);
    // Observers rebuild on every call, even when the language did not change.
    emit currentLanguageChanged(language);
}

QString localized(const QString& german)
{
    if (LocalizationService::shared().isGerman())
        return german;
    const QString* english = Translations::english(german);
    return english ? *english : german;
}

QLocale LocalizationService::locale() const
{
    return QLocale(isGerman() ? QLocale::German : QLocale::English);
}
