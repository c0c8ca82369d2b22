#include "app/AppDelegate.h"

#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "app/analysis/PaidCallHold.h"
#include "core/AppVersion.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "platform/ActivationPolicy.h"
#include "platform/Clock.h"
#include "platform/WindowRegistry.h"
#include "platform/AppLogger.h"
#include "platform/UserDefaults.h"
#include "services/store/DebugExportService.h"
#include "services/analysis/AnalysisCalls.h"
#include "services/analysis/MeetingSummaryStarter.h"
#include "services/cloud/AssemblyAIService.h"
#include "services/cloud/CloudAuthService.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace {
constexpr auto kLogSource = "Halvora/AppDelegate";
constexpr auto kAppLogSource = "Halvora/HalvoraApp";
}

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , exportDatabaseDump(&DebugExportService::exportDatabaseDumpInBackground)
    , terminate([](int code) { QCoreApplication::exit(code); })
{
    // A new start: no quit is being asked, no start waits for its answer.
    PaidCallHold::reset();
}

AppState* AppDelegate::appState() const { return appState_; }

void AppDelegate::setAppState(AppState* state) { appState_ = state; }

void AppDelegate::applicationDidFinishLaunching()
{
    AppLogger::shared().info(QStringLiteral("App launched, build ") + AppVersion::build(), kAppLogSource);
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry::shared().activateApplication();
    createBuiltInPromptsIfNeeded();
    // A confirmed speaker assignment hands its meeting to the summary job.
    // The start is queued with a plain pointer: only the state this delegate still
    // knows is alive may be handed on.
    QPointer<AppDelegate> self(this);
    MeetingSummaryStarter::setHandler([self](const QUuid& id, AppState* state) {
        if (!self || !state || self->appState_ != state)
            return;
        MeetingSummaryService::performConfirmedSummary(id, DatabaseService::shared().modelContext(), state);
    });
    // A paid analysis the last run's end interrupted is said, not left "being made".
    if (DatabaseService::isStarted())
        AnalysisCalls::endLeftoversAtStart(DatabaseService::shared().modelContext());
    startSummariesDueAtQuit();
    showMainWindow(1);
}

void AppDelegate::startSummariesDueAtQuit()
{
    if (!DatabaseService::isStarted())
        return;
    ModelContext& context = DatabaseService::shared().modelContext();
    if (context.waitsToRead(Transcription::entityDescription().index))
        return;
    // Confirmed while the last quit was asked, their summary never went
    // out: still "analyzing", with no call's mark (one the quit interrupted
    // was ended just before). Asked once signed in; the job's own checks
    // (a summary there, a lost call) hold as for any confirmation.
    QList<QUuid> due;
    for (const auto& t : context.fetch<Transcription>([](const Transcription& t) {
             return t.status() == TranscriptionStatus::analyzing && !t.isSummaryInProgress();
         }))
        due << t->id();
    if (due.isEmpty())
        return;
    QPointer<AppDelegate> self(this);
    const auto start = [self, due] {
        if (!self || !self->appState_ || !DatabaseService::isStarted())
            return;
        AppLogger::shared().info(QStringLiteral("%1 summary(ies) confirmed while the last quit was asked are asked now").arg(due.size()),
            kLogSource);
        for (const QUuid& id : due)
            MeetingSummaryService::performConfirmedSummary(id, DatabaseService::shared().modelContext(), self->appState_);
    };
    if (CloudAuthService::shared().isLoggedIn())
        return start();
    auto* once = new QObject(this);
    connect(&CloudAuthService::shared(), &CloudAuthService::isLoggedInChanged, once, [start, once](bool in) {
        if (!in)
            return;
        once->deleteLater();
        start();
    });
}

void AppDelegate::createBuiltInPromptsIfNeeded()
{
    // Any built-in prompt counts, not these two titles: the store seeds its
    // people-profile template first, so a normal start creates nothing.
    DatabaseService& store = DatabaseService::shared();
    ModelContext& context = store.modelContext();
    if (context.fetchCount<CustomPrompt>([](const CustomPrompt& p) { return p.isBuiltIn(); }) > 0)
        return;
    context.insert(CustomPrompt::create(QStringLiteral("Action Items"),
        QStringLiteral("Liste alle Action Items und To-Dos aus dem Meeting auf. Formatiere als nummerierte Liste mit "
                       "Verantwortlichem in Klammern."),
        true));
    context.insert(CustomPrompt::create(QStringLiteral("Entscheidungen"),
        QStringLiteral("Fasse alle im Meeting getroffenen Entscheidungen zusammen. Liste sie chronologisch auf."), true));
    store.save();
    AppLogger::shared().info(QStringLiteral("Built-in prompts created"), kLogSource);
}

void AppDelegate::showMainWindow(int attempt)
{
    if (attempt > 5)
        return;
    // The window may not exist yet right after launch; look again a little later each time.
    Clock::shared().singleShot(qint64(attempt) * 200, this, [this, attempt] {
        WindowRegistry& windows = WindowRegistry::shared();
        if (const auto main = windows.mainWindow()) {
            windows.bringToFront(main->handle);
            windows.activateApplication();
            return;
        }
        showMainWindow(attempt + 1);
    });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (hasVisibleWindows)
        return true;
    WindowRegistry& windows = WindowRegistry::shared();
    if (const auto main = windows.mainWindow()) {
        windows.bringToFront(main->handle);
        ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
        windows.activateApplication();
        return true;
    }
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    if (appState_)
        appState_->setShouldOpenMainWindow(true);
    // Resetting the request makes the next reopen change it again.
    Clock::shared().singleShot(500, this, [this] {
        if (appState_)
            appState_->setShouldOpenMainWindow(false);
    });
    return true;
}

bool AppDelegate::unsavedChangesLetQuit()
{
    if (!DatabaseService::isStarted())
        return true;
    DatabaseService& store = DatabaseService::shared();
    // A damaged library, or one not read whole, has told the user already
    // that nothing more is saved.
    while (!terminating_ && store.modelContext().hasChanges() && !store.writesStopped() && !store.save()) {
        // The question waits in an event loop of its own: a second quit by the
        // user meanwhile is the same one; the system's still ends the program.
        const QScopedValueRollback asking(askingAboutChanges_, true);
        switch (askAboutUnsavedChanges ? askAboutUnsavedChanges() : UnsavedChangesAnswer::quitAnyway) {
        case UnsavedChangesAnswer::retry:
            continue;
        case UnsavedChangesAnswer::quitAnyway:
            AppLogger::shared().warning(QStringLiteral("Quitting without the changes that could not be saved"), kLogSource);
            return true;
        case UnsavedChangesAnswer::stay:
            AppLogger::shared().info(QStringLiteral("User cancelled quit - changes could not be saved"), kLogSource);
            return false;
        }
    }
    return true;
}

bool AppDelegate::analysesOutLetQuit()
{
    // A call whose meeting is gone loses nothing a meeting would keep.
    if (!DatabaseService::isStarted() || AnalysisCalls::namesInFlight(DatabaseService::shared().modelContext()).isEmpty())
        return true;
    const QStringList what = AnalysisCalls::namesInFlight(DatabaseService::shared().modelContext());
    // A quit asked again while the question is open is the same one.
    const QScopedValueRollback asking(askingAboutQuit_, true);
    if (confirmQuitWhileAnalysisOut && !confirmQuitWhileAnalysisOut(what)) {
        AppLogger::shared().info(QStringLiteral("User cancelled quit - a paid analysis awaits its answer"), kLogSource);
        return false;
    }
    // What is out at the moment of the answer, not when the question opened.
    const QStringList left = AnalysisCalls::namesInFlight(DatabaseService::shared().modelContext());
    if (left.isEmpty()) {
        AppLogger::shared().info(QStringLiteral("The awaited analysis answers arrived while the quit asked; the quit goes on"), kLogSource);
        return true;
    }
    AppLogger::shared().info(QStringLiteral("User chose to quit while a paid analysis awaits its answer: %1").arg(left.join(QStringLiteral("; "))),
        kLogSource);
    return true;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(QuitSource source)
{
    // A paid analysis on its way is charged whether or not its answer is
    // taken: a quit drops that answer, so the user decides, knowing it. The
    // system is not asked; the next start says what the quit interrupted.
    if (source == QuitSource::User && !analysesOutLetQuit())
        return TerminateReply::Cancel;
    // A recording in the save form is asked about as one that runs: the
    // quit would leave it unsaved. The system is not asked (a signal, the
    // session's end): its file stays marked, offered at the next start.
    if (source == QuitSource::User && appState_ && !appState_->isRecording() && appState_->pendingWavURL()) {
        const QScopedValueRollback asking(askingAboutQuit_, true);
        if (confirmQuitWhileRecording && !confirmQuitWhileRecording()) {
            AppLogger::shared().info(QStringLiteral("User cancelled quit - recording waits for its save"), kLogSource);
            return TerminateReply::Cancel;
        }
        AppLogger::shared().info(QStringLiteral("User chose to quit with a recording unsaved"), kLogSource);
    }
    if (appState_ && appState_->isRecording()) {
        // A quit asked again while the question is open (Ctrl+Q in it) is the same one.
        const QScopedValueRollback asking(askingAboutQuit_, true);
        const bool stop = confirmQuitWhileRecording ? confirmQuitWhileRecording() : true;
        if (!stop) {
            AppLogger::shared().info(QStringLiteral("User cancelled quit - recording continues"), kLogSource);
            return TerminateReply::Cancel;
        }
        AppLogger::shared().info(QStringLiteral("User chose to stop recording and quit"), kLogSource);
        appState_->stopRecording();
        // The WAV stays where the recorder wrote it; the recovery scan offers it at the next start.
        Clock::shared().singleShot(500, this, [this] { finishTermination(); });
        return TerminateReply::Later;
    }
    // A job's start that went out is ours from then on: its answer names the
    // job, which the meeting keeps, so the next start continues it instead
    // of paying for a second one.
    if (appState_ && appState_->assemblyAI().hasStartOnItsWay()) {
        AppLogger::shared().info(QStringLiteral("App terminating once the job's start is answered"), kLogSource);
        endAfterStartAnswers();
        return TerminateReply::Later;
    }
    AppLogger::shared().info(QStringLiteral("App terminating"), kLogSource);
    AppLogger::shared().flush();
    beginEnd();
    return TerminateReply::Now;
}

void AppDelegate::endAfterStartAnswers()
{
    connect(&appState_->assemblyAI(), &AssemblyAIService::startsAnswered, this, [this] { finishTermination(); },
        Qt::SingleShotConnection);
    Clock::shared().singleShot(startAnswerQuitWaitMs, this, [this] {
        if (!ended_)
            AppLogger::shared().warning(QStringLiteral("Quit without the answer to a job's start: the meeting says so"), kLogSource);
        finishTermination();
    });
    // The window still shows the upload: it says what the quit waits for.
    appState_->setFlashToastMessage(localized("Beenden wartet kurz auf die Antwort des Servers zur gestarteten Transkription …"));
    // The quit is decided: the work beside the user stops now, beside the
    // wait, not after it.
    beginEnd();
}

void AppDelegate::finishTermination()
{
    if (std::exchange(ended_, true))
        return;
    AppLogger::shared().flush();
    beginEnd();
    if (terminate)
        terminate(0);
}

void AppDelegate::beginEnd()
{
    if (std::exchange(endBegun_, true))
        return;
    if (appState_)
        emit appState_->quitDecided();
    if (stopWorkAtQuit)
        stopWorkAtQuit();
    dumpAtQuit();
}

void AppDelegate::dumpAtQuit()
{
    // The settings toggle promises the dump at quit; switched off, none is written.
    if (exportDatabaseDump && UserDefaults::standard().boolOr(SettingsKeys::debugEnabled, true))
        exportDatabaseDump();
}

void AppDelegate::requestQuit(QuitSource source)
{
    if (terminating_)
        return;
    if (source == QuitSource::System && appState_ && appState_->isRecording()) {
        terminating_ = true;
        AppLogger::shared().info(QStringLiteral("Quit requested by the system - stopping recording"), kLogSource);
        appState_->stopRecording();
        Clock::shared().singleShot(500, this, [this] { finishTermination(); });
        return;
    }
    // Only a user can be asked; on a system quit the save at the end is the last try.
    if (source == QuitSource::User && (askingAboutChanges_ || askingAboutQuit_))
        return;
    // From the moment the quit is asked nothing paid starts: the question
    // names what is out, and what started meanwhile would be lost unnamed.
    PaidCallHold::hold();
    // A system quit that came while the question stood has ended the
    // program and left the question unanswered: no quit was called off,
    // and nothing held may start as the program ends.
    const auto callOff = [this] {
        if (!terminating_)
            PaidCallHold::release();
    };
    if (source == QuitSource::User && !unsavedChangesLetQuit())
        return callOff();
    if (terminating_)
        return;
    switch (applicationShouldTerminate(source)) {
    case TerminateReply::Now:
        terminating_ = true;
        if (terminate)
            terminate(0);
        break;
    case TerminateReply::Later:
        terminating_ = true;
        break;
    case TerminateReply::Cancel:
        callOff();
        break;
    }
}

void AppDelegate::handleOpenUrl(const QString& url)
{
    // QUrl lower-cases schemes, so the exact, case-sensitive test reads the raw text.
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0 || url.left(colon) != QLatin1String("halvora"))
        return;
    if (!oauthCallbackHandler)
        return;
    QPointer<AppDelegate> self(this);
    oauthCallbackHandler(url, [self](std::optional<QString> error) {
        if (!error || !self)
            return;
        AppLogger::shared().error(QStringLiteral("onOpenURL OAuth-Handler: ") + *error, kAppLogSource);
        if (self->appState_)
            self->appState_->setLastError(*error);
    });
}

void AppDelegate::handCallbacksToGoogleSignIn()
{
    oauthCallbackHandler = [](const QString& url, std::function<void(std::optional<QString>)> done) {
        CloudAuthService::shared().handleOAuthCallback(url, nullptr, [done](CloudResult<void> r) {
            done(r ? std::nullopt : std::optional<QString>(r.error().description()));
        });
    };
}

void AppDelegate::mainWindowDidAppear(AppState* state)
{
    ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Regular);
    WindowRegistry::shared().activateApplication();
    appState_ = state;
}

void AppDelegate::mainWindowDidDisappear()
{
    Clock::shared().singleShot(100, this, [] {
        if (WindowRegistry::shared().isMainWindowVisible())
            return;
        ActivationPolicy::shared().setPolicy(ActivationPolicy::Policy::Accessory);
    });
}
