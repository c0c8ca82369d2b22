#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppState;

// Application-level events: launch, reopen, quit, opened URLs and the main
// window appearing and disappearing. The widget layer supplies the dialogs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    enum class TerminateReply { Now, Cancel, Later };
    // What to do with changes the library could not save at quit.
    enum class UnsavedChangesAnswer { retry, quitAnyway, stay };
    enum class QuitSource { User, System };

    explicit AppDelegate(QObject* parent = nullptr);

    AppState* appState() const;
    void setAppState(AppState* state);

    void applicationDidFinishLaunching();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    TerminateReply applicationShouldTerminate(QuitSource source = QuitSource::User);

    // The one quit path: menu, tray, session end and SIGTERM all come here.
    // A System quit cannot ask (nobody may be there to answer), so it takes
    // the confirmed road: stop, wait, flush, dump, exit.
    void requestQuit(QuitSource source = QuitSource::User);
    bool isTerminating() const { return terminating_; }

    // A URL handed to the application (second start, desktop file).
    void handleOpenUrl(const QString& url);

    void mainWindowDidAppear(AppState* state);
    void mainWindowDidDisappear();

    // ---- hooks ----
    // Asks whether to stop the running recording and quit; true = stop & quit.
    std::function<bool()> confirmQuitWhileRecording;
    // Asks whether to quit while paid analyses are on their way (`what`
    // names each): their answers would be lost, charged all the same;
    // true = quit.
    std::function<bool(const QStringList& what)> confirmQuitWhileAnalysisOut;
    // Says that changes cannot be saved (the main context's saveFailure())
    // and asks whether to try again, quit without them or stay.
    std::function<UnsavedChangesAnswer()> askAboutUnsavedChanges;
    // Writes the store dump (the export subsystem's); called at quit while
    // "debug.enabled" is on.
    std::function<void()> exportDatabaseDump;
    // Raises the stop of every piece of work beside the user, waiting for
    // none (QuitSequence::stopWork in the program): called once the quit is
    // decided, before the dump, so nothing runs on through it.
    std::function<void()> stopWorkAtQuit;
    // Ends the process's event loop with the exit code.
    std::function<void(int)> terminate;
    // Hands the sign-in callback to the authentication service; the completion
    // receives the error's user-facing text, or nothing on success.
    std::function<void(const QString& url, std::function<void(std::optional<QString>)> done)> oauthCallbackHandler;
    // The application's handler: every "halvora:" address is offered to the
    // Google sign-in, which only believes a callback of the sign-in it is
    // waiting for.
    void handCallbacksToGoogleSignIn();

    // How long a quit waits for the answer to a job's start: the rest of the
    // end (the work's stop, the store's checkpoint) runs beside the wait and
    // after it, all within the two seconds a quit may take.
    static constexpr qint64 startAnswerQuitWaitMs = 1000;

private:
    void createBuiltInPromptsIfNeeded();
    // The summaries a confirmation asked for while the last quit was asked.
    void startSummariesDueAtQuit();
    void showMainWindow(int attempt);
    void finishTermination();
    // A job's start is on its way: the quit ends once it is answered, or
    // after startAnswerQuitWaitMs.
    void endAfterStartAnswers();
    // The quit is decided: the work stops, the dump is written.
    void beginEnd();
    // False when the user stays because changes could not be saved.
    bool unsavedChangesLetQuit();
    // False when the user stays for the answer of a paid analysis.
    bool analysesOutLetQuit();
    void dumpAtQuit();

    QPointer<AppState> appState_;
    bool terminating_ = false;
    bool ended_ = false;
    bool endBegun_ = false;
    bool askingAboutChanges_ = false;
    bool askingAboutQuit_ = false;
};
