#include "services/cloud/AssemblyAIError.h"

#include "localization/LocalizationService.h"

QString AssemblyAIError::description() const
{
    switch (case_) {
    case Case::uploadFailed:
        return QStringLiteral("Audio-Upload fehlgeschlagen (HTTP %1)").arg(number_);
    case Case::transcriptionFailed:
        return QStringLiteral("Transkription fehlgeschlagen: ") + message_;
    case Case::networkInterrupted:
        return QStringLiteral("Netzwerkverbindung nach %1 Versuchen verloren").arg(number_);
    case Case::noAPIKey:
        return localized("Nicht angemeldet. Bitte melde dich in den Einstellungen an.");
    case Case::unauthorized:
        return localized("Sitzung abgelaufen. Bitte erneut anmelden.");
    case Case::pollingFailed:
        return localized("Verbindung zum Server verloren");
    case Case::pollingTimeout:
        return localized("Transkription dauert zu lange (über 30 Minuten ohne Fortschritt)");
    case Case::invalidResponse:
        return localized("Ungültige Antwort vom Server");
    }
    return {};
}
