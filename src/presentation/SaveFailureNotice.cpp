/*
 * Puts a failed save of the model context into words and lets the user try again. It stores no
 * failure of its own: each text is worked out from what the context reports at that moment, and
 * the context's change signal is passed on as changed(). The context may be null, and then nothing
 * is shown.
 */
#include "presentation/SaveFailureNotice.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"

namespace {
constexpr auto kLogSource = "Halvora/MainWindowView";
}

SaveFailureNotice::SaveFailureNotice(ModelContext* context, QObject* parent)
    : QObject(parent)
    , context_(context)
{
    if (context)
        connect(context, &ModelContext::saveFailureChanged, this, &SaveFailureNotice::changed);
}

// The texts check this first, as both the context and its failure are dereferenced after it.
bool SaveFailureNotice::isShown() const { return context_ && context_->saveFailure(); }

QString SaveFailureNotice::headline() const { return isShown() ? headline(*context_->saveFailure()) : QString(); }

QString SaveFailureNotice::reason() const
{
    if (!isShown())
        return QString();
    return cause(context_->saveFailure()->kind) + QLatin1Char(' ') + localized("Halvora behält sie und versucht es weiter.");
}

void SaveFailureNotice::retry()
{
    if (!context_)
        return;
    AppLogger::shared().info(QStringLiteral("Saving again at the user's request"), kLogSource);
    QString error;
    // A renewed failure is only logged here; whether the notice stays depends on what the context
    // then reports.
    if (!context_->save(&error))
        AppLogger::shared().error(QStringLiteral("Save failed again: %1").arg(error), kLogSource);
}

QString SaveFailureNotice::headline(const ModelContext::SaveFailure& failure)
{
    return L10n::unsavedChangesSince(failure.unsavedSince, Clock::shared().now());
}

QString SaveFailureNotice::cause(ModelContext::SaveFailure::Kind kind)
{
    using Kind = ModelContext::SaveFailure::Kind;
    switch (kind) {
    case Kind::diskFull:
        return localized("Auf dem Datenträger der Bibliothek ist kein Platz mehr frei.");
    case Kind::ioError:
        return localized("Der Datenträger der Bibliothek meldet einen Ein-/Ausgabefehler.");
    case Kind::readOnly:
        return localized("Die Bibliothek kann nicht beschrieben werden: Datei oder Ordner sind schreibgeschützt.");
    case Kind::locked:
        return localized("Ein anderes Programm sperrt die Bibliothek.");
    // Leaves the switch for the general sentence below, which names no cause.
    case Kind::other:
        break;
    }
    return localized("Die Bibliothek konnte nicht geschrieben werden.");
}
