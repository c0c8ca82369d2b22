#pragma once

#include "platform/calendar/EventCalendar.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class CloudAuthService;
class CloudAPIError;

// The first-run wizard's state: the visible step, the two permissions, the
// folders chosen so far and the account form. Lives as long as the wizard is
// on screen; only what it writes to the settings outlasts it.
//
// Folder choices reach the settings only when the folders step is left
// forwards (or the wizard finishes), so going back never stores a half-made
// choice, and an empty choice never clears a stored folder.
class OnboardingViewModel : public QObject {
    Q_OBJECT
public:
    enum class PermissionStatus { unknown, granted, denied, notDetermined };
    Q_ENUM(PermissionStatus)

    // What a permission card offers for a status.
    enum class PermissionAction { request, openSettings, none };

    // The footer's buttons on a step.
    struct FooterButtons {
        bool back = false;
        bool skip = false;
        bool next = false;
        bool finish = false;
        bool operator==(const FooterButtons&) const = default;
    };

    static constexpr int totalSteps = 3;
    static constexpr int welcomeStep = 0;
    static constexpr int foldersStep = 1;
    static constexpr int cloudAccountStep = 2;

    // The platform's raw authorisation values: 0 undecided, 1 restricted,
    // 2 denied, 3 authorised, 4 (calendar only) write-only.
    static PermissionStatus microphoneStatusFor(int raw);
    static PermissionStatus calendarStatusFor(int raw);
    static PermissionAction permissionActionFor(PermissionStatus status);
    static bool showsRequiredBadge(bool isRequired, PermissionStatus status);
    // Where calendars come from on this desktop, and which were found once
    // they can be read: each by its title and its source, ~/.calendars or
    // Evolution (`homeDir` is written as "~").
    static QString calendarSourceNote(PermissionStatus status, const QList<EventCalendar>& calendars, const QString& homeDir);
    // The folder the calendar card opens to fix a refusal: the vdir folder
    // where it exists, else Evolution's local calendars; none without either.
    static std::optional<QString> calendarFolder(const QString& vdirRoot, const QString& evolutionRoot);
    static FooterButtons footerButtonsFor(int step);
    // "Weiter": blocked on the first step until the microphone is granted.
    static bool isNextEnabled(int step, PermissionStatus microphone);
    // Empty means no characters at all; blanks count as content.
    static bool isCloudSubmitEnabled(const QString& email, const QString& password, bool isLoading);
    // The text a failed Google sign-in leaves under the form; none for a
    // sign-in the user gave up.
    static std::optional<QString> googleErrorText(const CloudAPIError& error, bool german);
    // The recordings folder stored when none was chosen.
    static QString defaultRecordingFolder();

    // `setCompleted` hears true once the wizard has finished; the shared
    // account holder unless another is given.
    OnboardingViewModel(AppState& state, std::function<void(bool)> setCompleted, CloudAuthService* auth = nullptr,
        QObject* parent = nullptr);

    int currentStep() const { return currentStep_; }
    PermissionStatus microphoneStatus() const { return microphoneStatus_; }
    // Nothing can be recorded without a sound server: the card then shows the
    // microphone as not ready, says why, and offers a new look.
    static PermissionStatus microphoneCardStatusFor(PermissionStatus permission, std::optional<bool> soundServerAnswers);
    PermissionStatus microphoneCardStatus() const { return microphoneCardStatusFor(microphoneStatus_, soundServerAnswers_); }
    // Whether a sound server answered the last look; none while it is asked.
    std::optional<bool> soundServerAnswers() const { return soundServerAnswers_; }
    QString microphoneNote() const;
    // The card's way out when no sound server answers; none otherwise.
    std::optional<QString> microphoneFixTitle() const;
    PermissionStatus calendarStatus() const { return calendarStatus_; }
    QString calendarNote() const;
    // The calendar card's way out of a refusal: to the calendar folder that
    // is there, or a new search when there is none.
    QString calendarFixTitle() const;
    void fixCalendar();
    bool isNextEnabled() const { return isNextEnabled(currentStep_, microphoneStatus_); }

    QString recordingFolder() const { return recordingFolder_; }
    void setRecordingFolder(const QString& path);
    QString exportFolder() const { return exportFolder_; }
    void setExportFolder(const QString& path);

    QString cloudEmail() const { return cloudEmail_; }
    void setCloudEmail(const QString& email);
    QString cloudPassword() const { return cloudPassword_; }
    void setCloudPassword(const QString& password);
    // The e-mail sign-in or registration runs.
    bool cloudIsLoading() const { return cloudIsLoading_; }
    // The Google sign-in waits for the browser; the e-mail form stays free.
    bool googleIsWaiting() const { return googleWaiting_; }
    bool cloudIsRegistering() const { return cloudIsRegistering_; }
    std::optional<QString> cloudError() const { return cloudError_; }
    bool isCloudSubmitEnabled() const { return isCloudSubmitEnabled(cloudEmail_, cloudPassword_, cloudIsLoading_); }
    bool isLoggedIn() const;
    QString userEmail() const;

    // The wizard came on screen: permissions from the system, folders from the settings.
    void appear();
    // The application became active again: a permission granted meanwhile shows at once.
    void checkPermissions();
    // The permission, and (in the background) whether a sound server answers.
    void checkMicrophoneStatus();
    void checkCalendarStatus();
    void loadExistingSettings();
    void requestMicrophoneAccess();
    void requestCalendarAccess();

    // "Zurück", "Weiter" ("Überspringen" is the same) and "Los geht's!".
    void goBack();
    void goNext();
    void finish();
    void saveCurrentStep();
    void completeOnboarding();

    void performCloudAuth();
    void submitGoogleAuth();
    // Ends the Google sign-in's wait for the browser.
    void cancelGoogleAuth();
    void toggleCloudMode();

signals:
    void changed();

private:
    void setMicrophoneStatus(PermissionStatus status);
    void setCalendarStatus(PermissionStatus status);
    void setCloudIsLoading(bool loading);
    void setGoogleWaiting(bool waiting);
    void setCloudError(std::optional<QString> error);

    AppState& state_;
    std::function<void(bool)> setCompleted_;
    QPointer<CloudAuthService> auth_;

    int currentStep_ = 0;
    PermissionStatus microphoneStatus_ = PermissionStatus::unknown;
    std::optional<bool> soundServerAnswers_;
    int soundServerLook_ = 0;
    PermissionStatus calendarStatus_ = PermissionStatus::unknown;
    QString recordingFolder_;
    QString exportFolder_;
    QString cloudEmail_;
    QString cloudPassword_;
    bool cloudIsLoading_ = false;
    bool googleWaiting_ = false;
    std::optional<QString> cloudError_;
    bool cloudIsRegistering_ = false;
};
