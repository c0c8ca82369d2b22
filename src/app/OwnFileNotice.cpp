#include "app/OwnFileNotice.h"

#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"

namespace OwnFileNotice {

std::optional<QString> atStart(const UserDefaults& settings, const QString& logProblem, const QString& logPath)
{
    QStringList parts;
    if (const auto& unusable = settings.unusable()) {
        QString what;
        switch (unusable->refusal) {
        case OutsideFile::Refusal::notRegular:
            what = localized("Die Einstellungsdatei %@ ist keine gewöhnliche Datei und wird nicht gelesen.");
            break;
        case OutsideFile::Refusal::tooLarge:
            what = localized("Die Einstellungsdatei %@ ist zu groß für Einstellungen und wird nicht gelesen.");
            break;
        default:
            what = localized("Die Einstellungsdatei %@ kann nicht gelesen werden.");
            break;
        }
        parts << what.replace(QStringLiteral("%@"), settings.path())
            + QLatin1Char(' ')
            + localized("Halvora arbeitet bis zum Beenden mit Standardeinstellungen und speichert keine Änderungen daran. Ersetze oder entferne die Datei und starte Halvora dann erneut.");
    }
    if (!logProblem.isEmpty())
        parts << localized("Die Protokolldatei %@ ist keine gewöhnliche Datei. Halvora schreibt das Protokoll erst wieder, wenn sie entfernt ist.")
                     .replace(QStringLiteral("%@"), logPath);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}
}
