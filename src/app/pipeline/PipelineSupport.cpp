#include "app/pipeline/PipelineSupport.h"

#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "platform/UserDefaults.h"
#include "services/cloud/CloudAuthService.h"

#include <QPointer>

namespace PipelineSupport {

QString resolvedLanguage(const std::optional<QString>& language)
{
    if (language)
        return *language;
    if (const std::optional<QString> stored = UserDefaults::standard().string(SettingsKeys::assemblyAIDefaultLanguage))
        return *stored;
    return QStringLiteral("de");
}

void markCancelled(Transcription& record)
{
    record.setStatus(TranscriptionStatus::failed);
    record.setErrorMessage(localized("Manuell abgebrochen"));
    // A job the backend started goes on there and is charged whatever we do
    // here (there is no call that stops it): the record keeps it, so the
    // retry fetches its result instead of paying for a second one.
}

QString euros(qint64 cents) { return L10n::euros(cents); }

QString signedOutText()
{
    return localized("Deine Anmeldung ist abgelaufen, die Transkription wurde nicht gestartet. Melde dich erneut an und "
                     "starte sie dann mit „Erneut versuchen“.");
}

void failSignedOut(Transcription& record)
{
    record.setStatus(TranscriptionStatus::failed);
    record.setErrorMessage(signedOutText());
}

void withRefreshedBalance(QObject* context, std::function<void(std::optional<qint64>)> next)
{
    QPointer<QObject> alive(context);
    CloudAuthService::shared().refreshBalance([alive, next = std::move(next)] {
        if (!alive)
            return;
        CloudAuthService& auth = CloudAuthService::shared();
        next(auth.isLoggedIn() ? std::optional<qint64>(auth.balanceCents()) : std::nullopt);
    });
}

void later(QObject* context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
}
