#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/QuitSequence.h"
#include "app/WindowIdentifiers.h"
#include "localization/LocalizationService.h"
#include "platform/ChildProcesses.h"
#include "platform/Clock.h"
#include "platform/SingleInstance.h"
#include "platform/WindowRegistry.h"
#include "platform/AppLogger.h"
#include "platform/LibrarySideFiles.h"
#include "platform/SessionBusProbe.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/WorkPool.h"
#include "platform/audio/SoundServerClientFiles.h"
#include "platform/audio/SoundServerIdentity.h"
#include "platform/persistence/StopSignal.h"
#include "services/store/DatabaseService.h"
#include "services/store/DebugExportService.h"
#include "views/HalvoraApp.h"
#include "views/StartupProgressWindow.h"
#include "views/StoreStartupFailure.h"
#include "views/shared/Theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
// How long a later start waits for the first instance to answer.
constexpr int kHandOverMs = 10000;
// How long the store's upkeep waits for the main window's first frame.
constexpr int kUpkeepWithoutFrameMs = 1000;
}

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(shell);
    SoundServerIdentity::install();
    SoundServerClientFiles::guard();
    // On X11 the recorder's pulses (the bar's dot, the pause card's symbol,
    // the tray icon) repaint small patches ten times a second for as long as
    // a recording runs. Through shared memory, the connection first waits
    // for the X server to let go of each patch: a round trip that wakes two
    // of our threads and the server every time, most of what a paused
    // recording costs. Sending the few pixels over the connection waits for
    // nothing; a full repaint of a large window costs more that way (the same
    // at 1000×700, 2 to 3 ms more at 2560×1440 and above), still well within
    // a frame, and rare next to hours of pulsing. A choice of the user's own
    // stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Halvora"));
    QApplication::setApplicationVersion(QStringLiteral(HALVORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("halvora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/shell/halvora.svg")));
    LibrarySideFiles::guardQtSettings();
    // Before the first widget: a session bus that takes the connection and
    // never answers would hold it, and the window with it, for good.
    SessionBusProbe::keepQtOffASilentBus();
    // The owners of the child processes and of the work beside the user live
    // as long as the application: whichever way main returns, what still
    // runs ends before the application and the program's statics go.
    ChildProcesses children;
    WorkPool pool;
    // From here on a signal that asks to end is never lost: whichever part of
    // the start it reaches, it ends the program, and its watchdog bounds that.
    UnixSignalWatcher& watcher = UnixSignalWatcher::shared();

    const QStringList arguments = app.arguments().mid(1);
    // A later start hands its URL (or the wish to reopen) to the running
    // instance before anything else happens, and ends. One still starting
    // answers once its event loop runs.
    SingleInstance instance;
    const QDeadlineTimer handOverDeadline(kHandOverMs);
    if (instance.handOver(arguments, kHandOverMs))
        return 0;
    // The lock decides, not the socket: a first instance that cannot answer
    // (stopped, busy) still holds it, and the store stays its own.
    if (!instance.tryLock()) {
        if (instance.lockFailure() == SingleInstance::LockFailure::FolderNotWritable)
            return reportStoreStartupFailure(DatabaseService::folderNotWritableNotice(instance.lockFolder()));
        if (instance.lockFailure() == SingleInstance::LockFailure::LockFileUnusable)
            return reportStoreStartupFailure(
                (instance.lockFileRefusal() == OutsideFile::Refusal::notRegular
                        ? localized("Die Sperrdatei %@ ist keine gewöhnliche Datei. Entferne sie und starte Halvora dann erneut.")
                        : localized("Die Sperrdatei %@ kann nicht geöffnet werden. Prüfe ihre Zugriffsrechte oder entferne sie und starte Halvora dann erneut."))
                    .replace(QStringLiteral("%@"), instance.lockPath()));
        // A first instance started a moment ago holds the lock before it listens
        // and answers only once its event loop runs.
        if (instance.handOverWhileStarting(arguments, int(handOverDeadline.remainingTime())))
            return 0;
        if (instance.socketPathBlocked())
            return reportStoreStartupFailure(
                localized("Halvora läuft bereits, ist aber nicht erreichbar: An der Stelle %@ steht etwas anderes als die Verbindung von Halvora. Entferne es, beende die andere Instanz und starte Halvora dann erneut.")
                    .replace(QStringLiteral("%@"), instance.socketPath()));
        return reportStoreStartupFailure(localized("Halvora läuft bereits. Beende die andere Instanz und starte Halvora dann erneut."));
    }
    instance.listen();
    if (UnixSignalWatcher::endRequested())
        return 0;
    // The first text the window measures reads the font configuration and
    // every font's entry, a read the window would wait for on a busy
    // machine. It runs beside the store's start instead; the window's first
    // text then finds the fonts read, or waits only for the rest. Joined
    // before the application goes, whichever way main returns.
    const std::jthread fontsAhead([] { QFontDatabase::families(); });

    Theme::shared().install();
    // The store's start-up work runs before any window reads it; work on the
    // whole file there shows a small window of its own.
    // Closing its window asks whether to stop the start: then the work ends
    // where it is, nothing half-done is kept, and the program quits. SIGTERM
    // and SIGHUP in that time do the same; the start's event loop leaves out
    // the signals' pipe, so each of its reports looks at it.
    // A file another program still holds after the wait can be tried again
    // once the user has ended that program, without starting Halvora anew.
    std::optional<QString> storeError;
    StopSignal startStop;
    for (;;) {
        ModelContainer::Failure failure = ModelContainer::Failure::none;
        {
            const QMetaObject::Connection stopOnSignal =
                QObject::connect(&watcher, &UnixSignalWatcher::terminationRequested, &app, [&startStop] { startStop.raise(); });
            StartupProgressWindow progress(&startStop);
            storeError = DatabaseService::start(
                [&progress, &watcher](const DatabaseService::StartupProgress& p) {
                    watcher.deliverPending();
                    progress.report(p);
                },
                &startStop, &failure);
            QObject::disconnect(stopOnSignal);
        }
        if (startStop.raised()) {
            AppLogger::shared().flush();
            return 0;
        }
        if (!storeError || failure != ModelContainer::Failure::locked)
            break;
        const HeldStoreAnswer answer = askAboutHeldStore(*storeError);
        if (UnixSignalWatcher::endRequested())
            return 0;
        if (answer == HeldStoreAnswer::quit)
            return 1;
        if (answer == HeldStoreAnswer::notAsked)
            break;
    }
    if (storeError)
        return reportStoreStartupFailure(*storeError);
    HalvoraApp halvora;
    halvora.attach(instance);
    halvora.attachSystemQuit();
    halvora.delegate().stopWorkAtQuit = &QuitSequence::stopWork;

    // What the store leaves for later (its check, filling its search index,
    // the meetings a large library reads beside the window) starts once the
    // main window has put its first frame on the screen, so the window never
    // waits for it nor shares the cores with it while it paints.
    QObject::connect(&WindowRegistry::shared(), &WindowRegistry::windowPainted, &app, [](const QString& id) {
        if (id == WindowIdentifiers::mainWindow) {
            DatabaseService::shared().startUpkeep();
            DebugExportService::keepDumpCurrent();
        }
    });
    // A window that is never painted (started on a hidden desktop) still
    // gets its store's upkeep.
    QObject::connect(&WindowRegistry::shared(), &WindowRegistry::windowShown, &app, [](const QString& id) {
        if (id == WindowIdentifiers::mainWindow)
            Clock::shared().singleShot(kUpkeepWithoutFrameMs, &DatabaseService::shared(), [] {
                DatabaseService::shared().startUpkeep();
                DebugExportService::keepDumpCurrent();
            });
    });

    // Benchmarks measure a cold start by a launch that quits once the main
    // window is up ("1"), or a number of milliseconds after that.
    if (qEnvironmentVariableIsSet("HALVORA_QUIT_AFTER_SHOW")) {
        const int asked = qEnvironmentVariableIntValue("HALVORA_QUIT_AFTER_SHOW");
        const int delayMs = asked > 1 ? asked : 0;
        QObject::connect(&WindowRegistry::shared(), &WindowRegistry::windowShown, &app, [&halvora, delayMs](const QString& id) {
            if (id != WindowIdentifiers::mainWindow)
                return;
            // The moment the window is up, for a benchmark that should not
            // count the way out.
            std::fputs(halvora.appState().isInOnboarding() ? "main window shown (first-run wizard)\n" : "main window shown\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(delayMs, &halvora, [&halvora] {
                std::fputs("quitting\n", stdout);
                std::fflush(stdout);
                halvora.delegate().requestQuit();
            });
        });
    }

    halvora.launch();
    for (const QString& arg : arguments)
        if (arg.contains(QLatin1Char(':')))
            halvora.delegate().handleOpenUrl(arg);

    const int rc = app.exec();
    // Every piece of work is stopped before the quit waits for any; the dump
    // at quit, written on the pool, is waited for within the quit's bound (a
    // dump not whole by then is left, and the last whole one stays), and no
    // child process outlives us. Work that no stop reaches is not waited
    // for past the bound, by the destructors either.
    QuitSequence::finish();
    // Nothing of ours is left to do. The libraries' own teardown at the
    // process's end is not: Qt's sound engine stops its PulseAudio loop
    // while that loop's thread still runs, and libpulse aborts the program
    // now and then ("Assertion 'm->io_events_please_scan == 0'"), after a
    // quit that had gone well.
    std::fflush(nullptr);
    std::_Exit(rc);
}
