#include "localization/LocalizationService.h"

#include "localization/Translations.h"
#include "platform/UserDefaults.h"

#include <QLocale>

namespace {
QString systemLocaleName()
{
    // LC_ALL, LC_MESSAGES and LANG decide the language of messages, in that order.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray v = qgetenv(var);
        if (!v.isEmpty())
            return QString::fromLocal8Bit(v);
    }
    return QString();
}
}

LocalizationService& LocalizationService::shared()
{
    static LocalizationService* instance = new LocalizationService();
    return *instance;
}

LocalizationService::LocalizationService()
{
    const QString setting = UserDefaults::standard().stringOr(QStringLiteral("app.language"), QStringLiteral("system"));
    currentLanguage_ = resolve(setting, systemLocaleName());
}

QString LocalizationService::resolve(const QString& setting, const QString& systemLocaleName)
{
    if (setting == QLatin1String("de") || setting == QLatin1String("en"))
        return setting;
    // "system": the language code of the system locale; a locale without one
    // (unset, "C", "POSIX") is not German.
    QString code = systemLocaleName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    code = code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    return code == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
}

void LocalizationService::setLanguage(const QString& value)
{
    UserDefaults::standard().setString(QStringLiteral("app.language"), value);
    const QString resolved = resolve(value, systemLocaleName());
    if (resolved == currentLanguage_)
        return;
    currentLanguage_ = resolved;
    emit currentLanguageChanged(currentLanguage_);
}

QString localized(const QString& german)
{
    if (LocalizationService::shared().isGerman())
        return german;
    const auto& table = Translations::en();
    const auto it = table.constFind(german);
    return it == table.constEnd() ? german : it.value();
}
