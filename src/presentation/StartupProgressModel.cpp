/*
 * Turns the start's progress reports into the state and texts of the start window. report()
 * updates the step, the bar and the visibility, then emits changed() so that the view reads the
 * getters again. stopStart() only raises the shared signal: the texts change at once, while the
 * work ends in its own time.
 */
#include "presentation/StartupProgressModel.h"

#include "localization/LocalizationService.h"
#include "platform/Clock.h"
#include "platform/persistence/StopSignal.h"

StartupProgressModel::StartupProgressModel(StopSignal* stop, QObject* parent)
    : QObject(parent)
    , stop_(stop)
{
}

bool StartupProgressModel::stopping() const { return stop_ && stop_->raised(); }

void StartupProgressModel::report(const StartupWorker::Progress& progress)
{
    if (progress.finished) {
        // Hides the window whatever it showed before, and from here on canStop() is false.
        finished_ = true;
        shouldShow_ = false;
        firstReportMs_ = -1;
        emit changed();
        return;
    }
    step_ = progress.step;
    // The start's figures never run backwards; a wait of unknown length
    // shows a moving bar, and the bar keeps the furthest point it reached.
    if (progress.total > 0)
        permille_ = std::max(permille_, int(std::min<qint64>(1000, progress.done * 1000 / progress.total)));
    else if (permille_ <= 0)
        permille_ = -1;
    const qint64 now = Clock::shared().monotonicMs();
    // The delay runs from the first report, not from construction. With a first report at 5000 ms,
    // one at 5299 leaves the window hidden and one at 5300 shows it; once shown, it stays until
    // the finished report.
    if (firstReportMs_ < 0)
        firstReportMs_ = now;
    // Building an index is only ever asked of a large library: no wait.
    shouldShow_ = shouldShow_ || step_ == StartupWorker::Step::indexing || now - firstReportMs_ >= showAfterMs;
    emit changed();
}

QString StartupProgressModel::stepText() const
{
    if (stopping())
        return localized("Der Start wird abgebrochen …");
    switch (step_) {
    case StartupWorker::Step::waiting:
        return localized("Ein anderes Programm hält die Bibliotheksdatei geöffnet. Halvora wartet darauf …");
    case StartupWorker::Step::checking:
        return localized("Die Bibliotheksdatei wird geprüft …");
    case StartupWorker::Step::preparing:
    case StartupWorker::Step::indexing:
        break;
    }
    return localized("Die Bibliothek wird für diese Version vorbereitet …");
}

QString StartupProgressModel::hintText() const
{
    if (step_ == StartupWorker::Step::waiting && !stopping())
        return localized("Sobald das andere Programm die Datei freigibt, startet Halvora von selbst. Gibt es sie nicht frei, kannst du es "
                         "nach dem Beenden des anderen Programms erneut versuchen.");
    return localized("Das kann bei einer großen Bibliothek einige Minuten dauern. Halvora startet danach von selbst.");
}

void StartupProgressModel::stopStart()
{
    // canStop() is false without a signal, which is what makes the dereference below valid.
    if (!canStop() || stopping())
        return;
    stop_->raise();
    emit changed();
}
