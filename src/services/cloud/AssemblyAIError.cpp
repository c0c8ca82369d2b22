/*
 * Builds the user's sentence for a failure: case_ picks the German text that localized() looks up,
 * and number_ or message_ fills the placeholder where there is one.
 */
#include "services/cloud/AssemblyAIError.h"

#include "localization/LocalizationService.h"

QString AssemblyAIError::description() const
{
    switch (case_) {
    case Case::uploadFailed:
        // The number goes in after the lookup, so one text serves every status: 500 gives "(HTTP
        // 500)".
        return localized("Audio-Upload fehlgeschlagen (HTTP %@)").replace(QStringLiteral("%@"), QString::number(number_));
    case Case::transcriptionFailed:
        return localized("Transkription fehlgeschlagen: %@").replace(QStringLiteral("%@"), message_);
    case Case::networkInterrupted:
        // Here number_ is a count of attempts, not an HTTP status.
        return localized("Netzwerkverbindung nach %@ Versuchen verloren").replace(QStringLiteral("%@"), QString::number(number_));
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
    case Case::uploadPreparationFailed:
        return message_;
    case Case::serverTrouble:
        return localized("Der Server hat gerade ein Problem. Bitte versuche es später erneut.");
    }
    // Reached only if case_ holds a value outside the enum.
    return {};
}
