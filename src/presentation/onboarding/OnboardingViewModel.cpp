/*
 * Drives the first-run wizard: static rules turn raw permission values and a step number into what
 * the cards and the footer show, and the object holds the state they are fed. Each setter compares
 * before it stores and then emits changed, the one signal a view follows. Permissions come in
 * through the check and request methods. Folders are read from the settings on appear and go back
 * through saveCurrentStep when the wizard moves forwards or ends. The e-mail and Google sign-ins
 * share one error text but have a busy flag each. completeOnboarding writes the settings first and
 * informs the application state and the callback afterwards.
 */
#include "presentation/onboarding/OnboardingViewModel.h"

#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/Paths.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "platform/WorkPool.h"
#include "platform/calendar/EventCalendar.h"
#include "platform/calendar/ICalendarFileStore.h"
#include "core/FutureContinuation.h"
#include "platform/AppLogger.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/audio/PulseDefaultSource.h"
#include "services/calendar/CalendarService.h"
#include "services/cloud/CloudAuthService.h"
#include "services/cloud/GoogleSignIn.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

static constexpr auto kLogSource = "Halvora/OnboardingViewModel";

// Values 1 and 2 fold into one status, as the card offers the same way out for both. A value
// outside 0 to 3 becomes unknown, for which permissionActionFor offers a request, just as for an
// undecided permission.
OnboardingViewModel::PermissionStatus OnboardingViewModel::microphoneStatusFor(int raw)
{
    switch (raw) {
    case 0: return PermissionStatus::notDetermined;
    case 1:
    case 2: return PermissionStatus::denied;
    case 3: return PermissionStatus::granted;
    default: return PermissionStatus::unknown;
    }
}

OnboardingViewModel::PermissionStatus OnboardingViewModel::calendarStatusFor(int raw)
{
    // Write-only access cannot read a meeting, so it counts as refused.
    if (raw == 4)
        return PermissionStatus::denied;
    // Values 0 to 3 mean the same for both permissions. Without the test above, 4 would reach the
    // default there and come back as unknown, so the card would offer a request instead of the
    // settings.
    return microphoneStatusFor(raw);
}

OnboardingViewModel::PermissionAction OnboardingViewModel::permissionActionFor(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::denied: return PermissionAction::openSettings;
    case PermissionStatus::granted: return PermissionAction::none;
    case PermissionStatus::unknown:
    case PermissionStatus::notDetermined: break;
    }
    return PermissionAction::request;
}

OnboardingViewModel::PermissionStatus OnboardingViewModel::microphoneCardStatusFor(
    PermissionStatus permission, std::optional<bool> soundServerAnswers)
{
    // An empty optional is not equal to false, so the permission shows unchanged until the first
    // answer is in. Only granted is lowered; an undecided permission keeps its own status and with
    // it the offer to ask.
    if (soundServerAnswers == false && permission == PermissionStatus::granted)
        return PermissionStatus::denied;
    return permission;
}

bool OnboardingViewModel::showsRequiredBadge(bool isRequired, PermissionStatus status)
{
    // An unknown status keeps the badge as well; nothing but a grant removes it.
    return isRequired && status != PermissionStatus::granted;
}

// With three steps, step 0 shows next alone, step 1 shows back, skip and next, and step 2 shows
// back and finish. Next and finish exclude each other.
OnboardingViewModel::FooterButtons OnboardingViewModel::footerButtonsFor(int step)
{
    FooterButtons b;
    b.back = step >= 1;
    if (step < totalSteps - 1) {
        b.skip = step >= 1;
        b.next = true;
    } else {
        b.finish = true;
    }
    return b;
}

bool OnboardingViewModel::isNextEnabled(int step, PermissionStatus microphone)
{
    // The instance overload passes the bare permission, not the card's status, so a silent sound
    // server marks the card as not ready without holding the user on the first step.
    return step != welcomeStep || microphone == PermissionStatus::granted;
}

bool OnboardingViewModel::isCloudSubmitEnabled(const QString& email, const QString& password, bool isLoading)
{
    return !email.isEmpty() && !password.isEmpty() && !isLoading;
}

std::optional<QString> OnboardingViewModel::googleErrorText(const CloudAPIError& error, bool german)
{
    // The caller hands this result straight to setCloudError, so a cancelled sign-in leaves the
    // form without an error text.
    if (error.isCancelled())
        return std::nullopt;
    const QString prefix = german ? QStringLiteral("Anmeldung über Google fehlgeschlagen") : QStringLiteral("Google sign-in failed");
    return prefix + QStringLiteral(": ") + error.description();
}

QString OnboardingViewModel::defaultRecordingFolder()
{
    // The same folder the converter falls back to while no folder is stored.
    return Paths::documentsDir() + QStringLiteral("/Halvora");
}

OnboardingViewModel::OnboardingViewModel(AppState& state, std::function<void(bool)> setCompleted, CloudAuthService* auth,
    QObject* parent)
    : QObject(parent)
    , state_(state)
    , setCompleted_(std::move(setCompleted))
    , auth_(auth ? auth : &CloudAuthService::shared())
{
    // Login state and address are read from the service on every call and not kept here, so the
    // service's own signals are passed on as changed to make views read them again.
    connect(auth_, &CloudAuthService::isLoggedInChanged, this, &OnboardingViewModel::changed);
    connect(auth_, &CloudAuthService::userEmailChanged, this, &OnboardingViewModel::changed);
}

// auth_ is a QPointer and turns null when the service is destroyed; from then on this reports
// signed out and userEmail is empty.
bool OnboardingViewModel::isLoggedIn() const { return auth_ && auth_->isLoggedIn(); }

QString OnboardingViewModel::userEmail() const { return auth_ ? auth_->userEmailText() : QString(); }

void OnboardingViewModel::setRecordingFolder(const QString& path)
{
    // Setting the same value again stays silent, so a field that writes its text back in answer to
    // changed does not start a loop. The setters below follow the same rule.
    if (recordingFolder_ == path)
        return;
    recordingFolder_ = path;
    emit changed();
}

void OnboardingViewModel::setExportFolder(const QString& path)
{
    if (exportFolder_ == path)
        return;
    exportFolder_ = path;
    emit changed();
}

void OnboardingViewModel::setCloudEmail(const QString& email)
{
    if (cloudEmail_ == email)
        return;
    cloudEmail_ = email;
    emit changed();
}

void OnboardingViewModel::setCloudPassword(const QString& password)
{
    if (cloudPassword_ == password)
        return;
    cloudPassword_ = password;
    emit changed();
}

// Loading the settings overwrites both folder fields, so choices not saved yet are lost if this
// runs again. For a return to the application there is checkPermissions, which leaves the folders
// alone.
void OnboardingViewModel::appear()
{
    checkMicrophoneStatus();
    checkCalendarStatus();
    loadExistingSettings();
}

QString OnboardingViewModel::calendarSourceNote(PermissionStatus status, const QList<EventCalendar>& calendars,
    const QString& homeDir)
{
    if (status == PermissionStatus::granted && !calendars.isEmpty()) {
        QStringList found;
        for (const EventCalendar& c : calendars) {
            QString source = QStringLiteral("Evolution");
            if (c.kind == EventCalendar::Kind::vdirFolder) {
                // Shows the folder that holds the calendar, not the calendar's own: with the home
                // /home/u, a calendar "Work" at /home/u/.calendars/work is listed as "Work
                // (~/.calendars)".
                source = QFileInfo(c.identifier).absolutePath();
                // The slash belongs to the comparison: without it, a home of /home/u would also
                // match /home/u2/cal and turn it into "~2/cal".
                if (!homeDir.isEmpty() && (source == homeDir || source.startsWith(homeDir + QLatin1Char('/'))))
                    source = QLatin1Char('~') + source.mid(homeDir.size());
            }
            found << c.title + QStringLiteral(" (") + source + QLatin1Char(')');
        }
        return localized("Gefunden: %@").replace(QStringLiteral("%@"), found.join(QStringLiteral(", ")));
    }
    // Granted access with an empty calendar list ends here too, so the user learns where calendars
    // are looked for.
    return localized("Halvora liest Kalender aus iCalendar-Dateien: aus Ordnern unter ~/.calendars (wie vdirsyncer und khal sie anlegen) und den lokalen Kalendern von GNOME Evolution. Bisher wurde dort kein Kalender gefunden — Online-Kalender kommen per Sync dorthin.");
}

std::optional<QString> OnboardingViewModel::calendarFolder(const QString& vdirRoot, const QString& evolutionRoot)
{
    // The order of the list is the order of preference. A missing path and a plain file both fail
    // isDir and are passed over.
    for (const QString& folder : {vdirRoot, evolutionRoot})
        if (QFileInfo(folder).isDir())
            return folder;
    return std::nullopt;
}

QString OnboardingViewModel::calendarNote() const
{
    return calendarSourceNote(calendarStatus_, state_.calendarService().googleWorkspaceCalendars(), Paths::homeDir());
}

QString OnboardingViewModel::calendarFixTitle() const
{
    // The same lookup as in fixCalendar, so the label speaks of opening a folder only when there
    // is one to open. The disk is asked on each call.
    return calendarFolder(ICalendarFileStore::defaultVdirRoot(), ICalendarFileStore::defaultEvolutionRoot())
        ? localized("Kalenderordner öffnen")
        : localized("Erneut suchen");
}

void OnboardingViewModel::fixCalendar()
{
    // A look first: a calendar synced meanwhile shows at once. Still none to
    // read: the folder they belong in opens in the file manager.
    checkCalendarStatus();
    // Relies on checkCalendarStatus having stored the new status before it returned.
    if (calendarStatus_ == PermissionStatus::granted)
        return;
    if (const std::optional<QString> folder
        = calendarFolder(ICalendarFileStore::defaultVdirRoot(), ICalendarFileStore::defaultEvolutionRoot()))
        UrlOpener::shared().open(QUrl::fromLocalFile(*folder));
}

void OnboardingViewModel::checkPermissions()
{
    checkMicrophoneStatus();
    checkCalendarStatus();
}

void OnboardingViewModel::checkMicrophoneStatus()
{
    setMicrophoneStatus(microphoneStatusFor(int(MicrophonePermission::authorizationStatus())));
    // Off the screen's thread: a server that hangs takes the connection's
    // whole time-out to give up on.
    const int look = ++soundServerLook_;
    // The job captures nothing, so the worker thread touches no member; the answer is compared and
    // stored in the second function alone.
    FutureContinuation::onFinished(WorkPool::shared().run([] { return PulseDefaultSource::serverAnswers(); }), this,
        [this, look](bool answers) {
            // Looks can overlap and finish in any order. If look 1 answers after look 2 has
            // started, the counter is already 2 and the late answer is dropped. An answer equal to
            // the stored one is dropped too, so repeated checks do not repeat the warning.
            if (look != soundServerLook_ || soundServerAnswers_ == answers)
                return;
            if (!answers)
                AppLogger::shared().warning(QStringLiteral("No sound server answers: nothing can be recorded"), kLogSource);
            soundServerAnswers_ = answers;
            emit changed();
        });
}

QString OnboardingViewModel::microphoneNote() const
{
    // True for an empty optional as well: the note appears only after a definite no, not while the
    // first answer is awaited.
    if (soundServerAnswers_ != false)
        return {};
    return localized("Kein Sound-Server antwortet (PulseAudio oder PipeWire). Ohne ihn kann Halvora nicht aufnehmen: "
                     "starte ihn und prüfe dann erneut.");
}

std::optional<QString> OnboardingViewModel::microphoneFixTitle() const
{
    // The same test as in microphoneNote, so the explanation and its button come and go together.
    if (soundServerAnswers_ != false)
        return std::nullopt;
    return localized("Erneut prüfen");
}

void OnboardingViewModel::checkCalendarStatus()
{
    // Asks the calendar sources now, not the service's last answer: a
    // calendar set up while the wizard waited counts at once.
    CalendarService& calendar = state_.calendarService();
    // The order matters: authorisation is refreshed before it is read, and the calendars are asked
    // for before the status goes out to views that list them.
    calendar.checkAuthorization();
    if (calendar.authorizationStatus() == CalendarAuthorizationStatus::fullAccess)
        calendar.loadCalendars();
    setCalendarStatus(calendarStatusFor(int(calendar.authorizationStatus())));
    // The calendars found and the folders there may have changed with the status unchanged.
    emit changed();
}

void OnboardingViewModel::loadExistingSettings()
{
    const UserDefaults& defaults = UserDefaults::standard();
    // The fields are set directly, so both folders are announced by one signal. A folder never
    // stored reads as empty, which saveCurrentStep takes as "nothing to save".
    recordingFolder_ = defaults.string(SettingsKeys::recordingDefaultFolderPath).value_or(QString());
    exportFolder_ = defaults.string(SettingsKeys::exportObsidianVaultPath).value_or(QString());
    emit changed();
}

void OnboardingViewModel::requestMicrophoneAccess()
{
    MicrophonePermission::requestAccess(this, [this](bool granted) {
        // A refusal becomes denied rather than staying undecided, which moves the card's action
        // from asking to opening the settings.
        setMicrophoneStatus(granted ? PermissionStatus::granted : PermissionStatus::denied);
        // Devices and the level meter start now, before the wizard is done.
        if (granted)
            state_.initializeAudioAfterPermission();
    });
}

void OnboardingViewModel::requestCalendarAccess()
{
    // The calendar request is given no receiver object, so the guard takes that part: an answer
    // that arrives after the wizard is gone is ignored.
    QPointer<OnboardingViewModel> guard(this);
    state_.calendarService().requestAccess([guard](bool granted) {
        if (guard)
            guard->setCalendarStatus(granted ? PermissionStatus::granted : PermissionStatus::denied);
    });
}

// Saves nothing, but the folder fields keep their content, so going forwards again still stores
// it.
void OnboardingViewModel::goBack()
{
    if (currentStep_ <= welcomeStep)
        return;
    --currentStep_;
    emit changed();
}

void OnboardingViewModel::goNext()
{
    if (currentStep_ >= totalSteps - 1 || !isNextEnabled())
        return;
    // Must come before the step changes: saveCurrentStep looks at currentStep_, and after the
    // increment it would find step 2 instead of the folders step and store nothing.
    saveCurrentStep();
    ++currentStep_;
    emit changed();
}

void OnboardingViewModel::finish()
{
    // Coming from the last step this stores nothing, since goNext saved the folders on leaving
    // step 1. It counts when the wizard is finished on the folders step itself.
    saveCurrentStep();
    completeOnboarding();
}

void OnboardingViewModel::saveCurrentStep()
{
    if (currentStep_ != foldersStep)
        return;
    UserDefaults& defaults = UserDefaults::standard();
    if (!recordingFolder_.isEmpty())
        defaults.setString(SettingsKeys::recordingDefaultFolderPath, recordingFolder_);
    if (!exportFolder_.isEmpty())
        defaults.setString(SettingsKeys::exportObsidianVaultPath, exportFolder_);
}

void OnboardingViewModel::completeOnboarding()
{
    saveCurrentStep();
    UserDefaults& defaults = UserDefaults::standard();
    // Only the recordings folder has a default; an export folder left empty is simply not stored.
    if (recordingFolder_.isEmpty()) {
        // A folder that cannot be made is no reason to keep the user in the
        // wizard: the path is stored all the same, and saving reports later.
        const QString folder = defaultRecordingFolder();
        QDir().mkpath(folder);
        defaults.setString(SettingsKeys::recordingDefaultFolderPath, folder);
    }
    // Written ahead of the calls below, so whatever they set off finds the folder and the finished
    // flag in the settings.
    defaults.setBool(SettingsKeys::onboardingCompleted, true);
    // The wizard's own widgets may go away from here on; nothing below reads them.
    QPointer<OnboardingViewModel> guard(this);
    state_.setIsInOnboarding(false);
    state_.initializeAudioAfterPermission();
    state_.setShowPostOnboarding(true);
    if (guard && setCompleted_)
        setCompleted_(true);
}

void OnboardingViewModel::performCloudAuth()
{
    if (!auth_)
        return;
    // One sign-in at a time: the e-mail road ends the wait for the browser.
    cancelGoogleAuth();
    setCloudError(std::nullopt);
    // isCloudSubmitEnabled is false while this flag is set, which keeps the form's submit off
    // until the answer arrives.
    setCloudIsLoading(true);
    // The e-mail and password go out exactly as typed.
    auto done = [this](CloudResult<void> r) {
        setCloudIsLoading(false);
        if (!r)
            setCloudError(r.error().description());
    };
    if (cloudIsRegistering_)
        auth_->registerAccount(cloudEmail_, cloudPassword_, this, done);
    else
        auth_->login(cloudEmail_, cloudPassword_, this, done);
}

void OnboardingViewModel::submitGoogleAuth()
{
    if (!auth_)
        return;
    setCloudError(std::nullopt);
    // Set before the call: an answer delivered within it would otherwise be overwritten, and the
    // wait would never end.
    setGoogleWaiting(true);
    auth_->signInWithGoogle(this, [this](CloudResult<void> r) {
        setGoogleWaiting(false);
        if (!r)
            setCloudError(googleErrorText(r.error(), LocalizationService::shared().isGerman()));
    });
}

void OnboardingViewModel::cancelGoogleAuth()
{
    // Cancels only a wait this wizard began, as the service may be shared. The flag is not cleared
    // here; that happens when the sign-in's own callback runs.
    if (auth_ && googleWaiting_)
        auth_->googleSignIn().cancel();
}

void OnboardingViewModel::toggleCloudMode()
{
    cloudIsRegistering_ = !cloudIsRegistering_;
    // Reset directly and not through setCloudError, so the mode and the error change under one
    // signal. The typed e-mail and password stay.
    cloudError_.reset();
    emit changed();
}

void OnboardingViewModel::setMicrophoneStatus(PermissionStatus status)
{
    if (microphoneStatus_ == status)
        return;
    microphoneStatus_ = status;
    emit changed();
}

void OnboardingViewModel::setCalendarStatus(PermissionStatus status)
{
    if (calendarStatus_ == status)
        return;
    calendarStatus_ = status;
    emit changed();
}

void OnboardingViewModel::setCloudIsLoading(bool loading)
{
    if (cloudIsLoading_ == loading)
        return;
    cloudIsLoading_ = loading;
    emit changed();
}

void OnboardingViewModel::setGoogleWaiting(bool waiting)
{
    if (googleWaiting_ == waiting)
        return;
    googleWaiting_ = waiting;
    emit changed();
}

void OnboardingViewModel::setCloudError(std::optional<QString> error)
{
    // No error and an empty error text count as different, so a change between them is announced.
    if (cloudError_ == error)
        return;
    cloudError_ = std::move(error);
    emit changed();
}
