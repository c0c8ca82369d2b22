// The first-run wizard's state without a display: the rules of its footer,
// cards and form, what leaving each step stores, finishing with and without a
// recordings folder, the permissions through the platform's stand-ins, and
// the account form against the fake backend.
#include "presentation/onboarding/OnboardingViewModel.h"

#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "platform/audio/MicrophonePermission.h"
#include "services/cloud/GoogleSignIn.h"
#include "support/CloudTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/NoSoundServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
using Status = OnboardingViewModel::PermissionStatus;
using Action = OnboardingViewModel::PermissionAction;
using Footer = OnboardingViewModel::FooterButtons;

QString u(const char* s) { return QString::fromUtf8(s); }

// Gives each test a fresh recorder, app state and view model on top of the sign-in rig, which
// brings the backend, the browser and the auth service. The members' order matters: the clock
// scope needs the clock, and the model refers to the app state, so the model is declared last of
// them and destroyed first.
class OnboardingViewModelTest : public ::testing::Test, protected CloudSignInRig {
protected:
    ManualClock clock;
    ManualClock::Scope clockScope {clock};
    std::unique_ptr<AppState> state;
    std::unique_ptr<OnboardingViewModel> model;
    // Not owned: the app state owns the recorder, and this pointer stays usable as long as that
    // state lives.
    IdleRecorder* recorder = nullptr;
    // Collects the argument of each completion call, so a test can check both how often it came
    // and with which value.
    QList<bool> completions;

    void SetUp() override
    {
        // Settings and folders outlive a single test within the process, so what an earlier one
        // stored or created is removed before the model looks at it.
        for (const QString& key : {QString(SettingsKeys::onboardingCompleted), QString(SettingsKeys::recordingDefaultFolderPath),
                 QString(SettingsKeys::exportObsidianVaultPath)})
            UserDefaults::standard().remove(key);
        QDir(TestEnvironment::home() + QStringLiteral("/.calendars")).removeRecursively();
        QDir(OnboardingViewModel::defaultRecordingFolder()).removeRecursively();
        MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::notDetermined);
        // Has to come before the lines that use auth and the backend. The logout then drops a
        // session left from before, so each test starts signed out.
        startSignInServices();
        auth->logout();
        backend.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
        backend.setBalanceCents(250);
        // The bare pointer is taken before the move, because the unique pointer is empty
        // afterwards.
        auto idle = std::make_unique<IdleRecorder>();
        recorder = idle.get();
        state = std::make_unique<AppState>(std::move(idle));
        model = std::make_unique<OnboardingViewModel>(*state, [this](bool c) { completions << c; }, auth.get());
        // Comes last, when settings, folders and permission have their starting values, so
        // whatever the model reads on appearing belongs to this test.
        model->appear();
    }

    // The permission is a value of the whole process, so it is set back to authorized for the
    // tests that run afterwards.
    void TearDown() override { MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::authorized); }

    // Changing the platform's answer isn't enough: the model keeps the status it read last until
    // it is told to check again.
    void grantMicrophone()
    {
        MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::authorized);
        model->checkMicrophoneStatus();
    }

    // Gives nothing for a key without a stored value, which the tests tell apart from a stored
    // empty text.
    static std::optional<QString> stored(QLatin1String key) { return UserDefaults::standard().string(key); }
};
}

TEST(OnboardingViewModelRules, PermissionMappingAndCardActions)
{
    // Both mappings agree from 0 to 3 and part at 4, which the calendar takes as denied and the
    // microphone as unknown. Values outside the known range, here 5 and -1, become unknown instead
    // of being taken for a refusal or a grant.
    struct Case { int raw; Status microphone; Status calendar; };
    const Case cases[] = {
        {0, Status::notDetermined, Status::notDetermined}, {1, Status::denied, Status::denied},
        {2, Status::denied, Status::denied}, {3, Status::granted, Status::granted},
        {4, Status::unknown, Status::denied}, {5, Status::unknown, Status::unknown}, {-1, Status::unknown, Status::unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnboardingViewModel::microphoneStatusFor(c.raw), c.microphone) << c.raw;
        EXPECT_EQ(OnboardingViewModel::calendarStatusFor(c.raw), c.calendar) << c.raw;
    }
    // After a refusal, asking again changes nothing, so the card leads to the settings instead. An
    // unknown status is handled like one that was never asked for.
    EXPECT_EQ(OnboardingViewModel::permissionActionFor(Status::denied), Action::openSettings);
    EXPECT_EQ(OnboardingViewModel::permissionActionFor(Status::granted), Action::none);
    EXPECT_EQ(OnboardingViewModel::permissionActionFor(Status::unknown), Action::request);
    EXPECT_EQ(OnboardingViewModel::permissionActionFor(Status::notDetermined), Action::request);
    // The badge needs both: a permission that is required and a status other than granted.
    for (Status s : {Status::unknown, Status::denied, Status::notDetermined}) {
        EXPECT_TRUE(OnboardingViewModel::showsRequiredBadge(true, s));
        EXPECT_FALSE(OnboardingViewModel::showsRequiredBadge(false, s));
    }
    EXPECT_FALSE(OnboardingViewModel::showsRequiredBadge(true, Status::granted));
}

TEST(OnboardingViewModelRules, FooterAndFormEnabling)
{
    // The extra parentheses are needed, because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(OnboardingViewModel::footerButtonsFor(0), (Footer {false, false, true, false}));
    EXPECT_EQ(OnboardingViewModel::footerButtonsFor(1), (Footer {true, true, true, false}));
    EXPECT_EQ(OnboardingViewModel::footerButtonsFor(2), (Footer {true, false, false, true}));
    // On the first step every status but granted blocks the way on. The second step ignores the
    // microphone, as the refused case below shows.
    for (Status s : {Status::unknown, Status::denied, Status::notDetermined})
        EXPECT_FALSE(OnboardingViewModel::isNextEnabled(0, s));
    EXPECT_TRUE(OnboardingViewModel::isNextEnabled(0, Status::granted));
    EXPECT_TRUE(OnboardingViewModel::isNextEnabled(1, Status::denied));

    // The check asks for text that isn't empty, not for a plausible address: three blanks with a
    // one-letter password are enough. A running request blocks the button even with both fields
    // filled.
    struct Case { const char* email; const char* password; bool loading; bool enabled; };
    const Case cases[] = {
        {"", "geheim", false, false}, {"a@b.de", "", false, false}, {"a@b.de", "geheim", true, false},
        {"   ", "x", false, true}, {"a@b.de", "geheim", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnboardingViewModel::isCloudSubmitEnabled(u(c.email), u(c.password), c.loading), c.enabled) << c.email;

    // A cancelled sign-in is the user's own choice and gives no text. For other errors the flag
    // picks the German or the English opening, and the error's own description follows.
    EXPECT_EQ(OnboardingViewModel::googleErrorText(CloudAPIError::cancelled(), true), std::nullopt);
    EXPECT_EQ(OnboardingViewModel::googleErrorText(CloudAPIError::unauthorized(), true),
        u("Anmeldung über Google fehlgeschlagen: ") + CloudAPIError::unauthorized().description());
    EXPECT_EQ(OnboardingViewModel::googleErrorText(CloudAPIError::serviceOverloaded(), false),
        u("Google sign-in failed: ") + CloudAPIError::serviceOverloaded().description());
}

TEST_F(OnboardingViewModelTest, TheFirstStepWaitsForTheMicrophone)
{
    EXPECT_EQ(model->currentStep(), 0);
    EXPECT_EQ(model->microphoneStatus(), Status::notDetermined);
    EXPECT_FALSE(model->isNextEnabled());
    // The step is refused by goNext() itself, so a call that doesn't come from the disabled button
    // can't get past the microphone either.
    model->goNext();
    EXPECT_EQ(model->currentStep(), 0);

    // Taken as a baseline, because the recorder may have been started during the set-up; what
    // counts is the rise after the grant.
    const int monitorStarts = recorder->monitorStarts;
    model->requestMicrophoneAccess();
    EXPECT_EQ(model->microphoneStatus(), Status::notDetermined) << "the answer comes later";
    // The request returns before the answer is there, so the test has to let events run until the
    // model hears of it. In the test environment, a microphone that was never asked for is
    // granted.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->microphoneStatus() == Status::granted; }));
    EXPECT_GT(recorder->monitorStarts, monitorStarts) << "granting starts the audio input at once";
    model->goNext();
    EXPECT_EQ(model->currentStep(), 1);
}

TEST_F(OnboardingViewModelTest, ARefusalStaysAndIsSeenAgainOnReturn)
{
    // Restricted is shown as denied, since the user can't record in either case.
    MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::restricted);
    model->checkPermissions();
    EXPECT_EQ(model->microphoneStatus(), Status::denied);
    const int monitorStarts = recorder->monitorStarts;
    model->requestMicrophoneAccess();
    // The condition is never met, so this waits out its 50 milliseconds and gives a late answer
    // time to arrive. The checks after it would otherwise pass merely because nothing had happened
    // yet.
    TestEnvironment::waitUntil([] { return false; }, 50);
    EXPECT_EQ(model->microphoneStatus(), Status::denied);
    EXPECT_EQ(recorder->monitorStarts, monitorStarts);

    // Granted in the desktop's settings while the wizard waited.
    MicrophonePermission::setStatusForTesting(MicrophoneAuthorizationStatus::authorized);
    // A plain check is enough to pick up the new status; no second request is needed.
    model->checkPermissions();
    EXPECT_EQ(model->microphoneStatus(), Status::granted);
    EXPECT_TRUE(model->isNextEnabled());
}

TEST_F(OnboardingViewModelTest, CalendarFollowsTheCalendarSourcesAndNeverBlocks)
{
    EXPECT_EQ(model->calendarStatus(), Status::notDetermined);
    model->requestCalendarAccess();
    // The set-up removed the calendar folder, so the request finds no source and ends as denied.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->calendarStatus() == Status::denied; }));
    // The microphone is granted first, so that a blocked step could be blamed on the calendar
    // alone.
    grantMicrophone();
    EXPECT_TRUE(model->isNextEnabled()) << "a refused calendar leaves the wizard usable";

    // One directory below the calendar folder is enough to count as a source. The next check finds
    // it and turns the earlier refusal into a grant without another request.
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/.calendars/work"));
    model->checkPermissions();
    EXPECT_EQ(model->calendarStatus(), Status::granted);
}

TEST_F(OnboardingViewModelTest, FoldersAreStoredOnlyWhenTheStepIsLeftForwards)
{
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, u("/vault/alt"));
    // Called again by hand, because the model had already appeared before this path was stored. A
    // setting that doesn't exist is shown as an empty text.
    model->loadExistingSettings();
    EXPECT_EQ(model->recordingFolder(), QString());
    EXPECT_EQ(model->exportFolder(), u("/vault/alt"));

    grantMicrophone();
    model->goNext();
    model->setRecordingFolder(u("/data/aufnahmen"));
    model->setExportFolder(QString());
    // The chosen folder now lives in the model alone. Going back leaves it there, so it is still
    // in the field when the step is entered again.
    model->goBack();
    EXPECT_EQ(model->currentStep(), 0);
    EXPECT_EQ(stored(SettingsKeys::recordingDefaultFolderPath), std::nullopt) << "going back stores nothing";
    model->goNext();
    EXPECT_EQ(model->recordingFolder(), u("/data/aufnahmen")) << "the choice survives the visit";

    // Leaving the second step forwards is the moment of storing. The recordings folder is written;
    // the export folder was emptied in the form, so the path stored earlier stays.
    model->goNext(); // "Überspringen" takes the same road
    EXPECT_EQ(model->currentStep(), 2);
    EXPECT_EQ(stored(SettingsKeys::recordingDefaultFolderPath), u("/data/aufnahmen"));
    EXPECT_EQ(stored(SettingsKeys::exportObsidianVaultPath), u("/vault/alt")) << "an empty choice never clears";
    // On the last step goNext() does nothing, so finishing can't happen by way of the ordinary
    // button.
    model->goNext();
    EXPECT_EQ(model->currentStep(), 2) << "the last step is left only by finishing";
}

TEST_F(OnboardingViewModelTest, FinishingWithoutAFolderCreatesAndStoresTheDefault)
{
    const QString folder = OnboardingViewModel::defaultRecordingFolder();
    EXPECT_EQ(folder, TestEnvironment::home() + QStringLiteral("/Documents/Halvora"));
    ASSERT_TRUE(state->isInOnboarding());
    // Both steps are left without choosing a folder, so nothing is stored for it before finish()
    // runs.
    grantMicrophone();
    model->goNext();
    model->goNext();
    // Finishing creates the default folder, stores its path, marks the wizard as done, ends the
    // onboarding state and reports completion once with true.
    model->finish();

    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(stored(SettingsKeys::recordingDefaultFolderPath), folder);
    // The default goes to the disk and into the settings, but isn't put into the form as if the
    // user had picked it.
    EXPECT_EQ(model->recordingFolder(), QString());
    EXPECT_TRUE(UserDefaults::standard().boolOr(SettingsKeys::onboardingCompleted, false));
    EXPECT_FALSE(state->isInOnboarding());
    EXPECT_TRUE(state->showPostOnboarding());
    EXPECT_EQ(completions, QList<bool> {true});
    // The export folder has no default: left empty, it stays without a stored value.
    EXPECT_EQ(stored(SettingsKeys::exportObsidianVaultPath), std::nullopt);

    // A second run over an existing folder stores the path again, and nothing else changes.
    model->completeOnboarding();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(stored(SettingsKeys::recordingDefaultFolderPath), folder);
}

TEST_F(OnboardingViewModelTest, FinishingWithAChosenFolderCreatesNothing)
{
    const QString chosen = TestEnvironment::home() + QStringLiteral("/Aufnahmen");
    grantMicrophone();
    model->goNext();
    model->setRecordingFolder(chosen);
    // The chosen path is stored here, on leaving the second step, so finish() finds a folder
    // already set and has no need of the default.
    model->goNext();
    model->finish();
    EXPECT_EQ(stored(SettingsKeys::recordingDefaultFolderPath), chosen);
    // The chosen folder isn't created, even though it doesn't exist; the creation applies to the
    // default folder alone.
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_FALSE(QFileInfo::exists(OnboardingViewModel::defaultRecordingFolder()));
}

TEST_F(OnboardingViewModelTest, SignInSendsNoTokenThenLoadsTheBalanceWithIt)
{
    model->setCloudEmail(u("anna@example.com"));
    model->setCloudPassword(u("geheim123"));
    model->performCloudAuth();
    // Loading begins within the call, before any reply. It also disables the submit button, so a
    // second click can't send the form twice.
    EXPECT_TRUE(model->cloudIsLoading());
    EXPECT_FALSE(model->isCloudSubmitEnabled());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->cloudIsLoading(); }));
    EXPECT_EQ(model->cloudError(), std::nullopt);
    EXPECT_TRUE(model->isLoggedIn());
    EXPECT_EQ(model->userEmail(), u("anna@example.com"));
    EXPECT_EQ(model->currentStep(), 0) << "signing in never moves the wizard";

    const auto login = backend.requests(QStringLiteral("/api/auth/login"));
    ASSERT_EQ(login.size(), 1);
    // There is no token before the sign-in, so the request has to go out without the header.
    EXPECT_FALSE(login[0].hasHeader("Authorization"));
    EXPECT_EQ(login[0].json().value(QStringLiteral("email")).toString(), u("anna@example.com"));
    // The balance is a request of its own after the sign-in and may still be on its way when
    // loading has ended, hence the second wait. It has to carry the token the backend has just
    // issued.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return backend.requestCount(QStringLiteral("/api/balance")) == 1; }));
    EXPECT_EQ(backend.requests(QStringLiteral("/api/balance"))[0].header("Authorization"), "Bearer " + backend.accessToken().toUtf8());
}

TEST_F(OnboardingViewModelTest, FailuresShowTheErrorTextUntilTheModeChanges)
{
    model->setCloudEmail(u("anna@example.com"));
    model->setCloudPassword(u("falsch"));
    // The account exists, so it is the wrong password alone that makes the backend refuse.
    model->performCloudAuth();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->cloudIsLoading(); }));
    EXPECT_EQ(model->cloudError(), u("E-Mail-Adresse oder Passwort ist falsch."));
    EXPECT_FALSE(model->isLoggedIn());

    // The next login gets this 503 whatever the form says, so the unchanged wrong password plays
    // no part. An empty body leaves the status alone to choose the text about overload.
    backend.enqueueReply(QStringLiteral("/api/auth/login"), FakeBackend::Reply::empty(503));
    model->performCloudAuth();
    // Checked without waiting, because the old text has to be gone before the new reply arrives.
    EXPECT_EQ(model->cloudError(), std::nullopt) << "a new attempt clears the old text first";
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->cloudIsLoading(); }));
    EXPECT_EQ(model->cloudError(), u("Die KI ist gerade überlastet. Bitte versuche es in einem Moment erneut."));
    model->setCloudEmail(u("anna@example.de"));
    EXPECT_TRUE(model->cloudError().has_value()) << "typing keeps it";
    // Switching between signing in and registering clears the text, which belonged to the other
    // form.
    model->toggleCloudMode();
    EXPECT_TRUE(model->cloudIsRegistering());
    EXPECT_EQ(model->cloudError(), std::nullopt);
}

TEST_F(OnboardingViewModelTest, RegistrationSignsNobodyInAndKeepsTheForm)
{
    model->toggleCloudMode();
    // The leading blank is deliberate: it has to reach both the field and the request untrimmed.
    model->setCloudEmail(u(" neu@example.com"));
    model->setCloudPassword(u("geheim123"));
    model->performCloudAuth();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->cloudIsLoading(); }));
    EXPECT_EQ(model->cloudError(), std::nullopt);
    // A successful registration shows no error but opens no session. Mode and address stay as they
    // were, so the user still has to sign in afterwards.
    EXPECT_FALSE(model->isLoggedIn());
    EXPECT_TRUE(model->cloudIsRegistering());
    EXPECT_EQ(model->cloudEmail(), u(" neu@example.com"));
    const auto sent = backend.requests(QStringLiteral("/api/auth/register"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].json().value(QStringLiteral("email")).toString(), u(" neu@example.com")) << "sent as typed";
}

TEST_F(OnboardingViewModelTest, GoogleSignInReportsOnlyRealFailures)
{
    // Three attempts on one model: cancelled, denied and successful. They build on each other, as
    // the last one also has to clear the error left by the second.
    model->submitGoogleAuth();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(model->googleIsWaiting());
    // Cancelling ends the waiting state without an error text, because nothing went wrong.
    auth->googleSignIn().cancel();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->googleIsWaiting(); }));
    EXPECT_EQ(model->cloudError(), std::nullopt);

    model->submitGoogleAuth();
    // The answer is built from the address opened last, so it belongs to the attempt that is
    // waiting now and not to the cancelled one. Full encoding keeps escaped characters in the
    // query as they would arrive from the browser.
    auth->handleOAuthCallback(FakeHostedAuth::deny(browser.opened.last()).toString(QUrl::FullyEncoded), nullptr, {});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->googleIsWaiting(); }));
    ASSERT_TRUE(model->cloudError().has_value());
    // Just the opening is compared, since the rest is the description of the error.
    EXPECT_TRUE(model->cloudError()->startsWith(u("Anmeldung über Google fehlgeschlagen: "))) << model->cloudError()->toStdString();

    model->submitGoogleAuth();
    auth->handleOAuthCallback(
        hosted.authorize(browser.opened.last(), {u("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), u("gina@example.com")})
            .toString(QUrl::FullyEncoded),
        nullptr, {});
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model->googleIsWaiting(); }));
    EXPECT_TRUE(model->isLoggedIn());
    EXPECT_EQ(model->cloudError(), std::nullopt);
}

// Without a sound server nothing can be recorded, whatever the permission
// says: the card then shows the microphone as not ready and says why, and a
// new look once a server answers shows it ready again.
TEST_F(OnboardingViewModelTest, NoSoundServerShowsTheMicrophoneAsNotReadyAndSaysWhy)
{
    grantMicrophone();
    // The question to the sound server is answered later than the permission, so the card may be
    // judged only after this wait.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->soundServerAnswers() == true; })) << "the test server answers";
    EXPECT_EQ(model->microphoneCardStatus(), Status::granted);
    EXPECT_TRUE(model->microphoneNote().isEmpty());

    // Declared outside the block, so the outcome can be checked after the server is back. The
    // model keeps the result of its last look until it checks again, so the lines below still see
    // the missing server.
    bool answered = false;
    {
        const NoSoundServer noServer;
        model->checkMicrophoneStatus();
        answered = TestEnvironment::waitUntil([&] { return model->soundServerAnswers() == false; });
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(model->microphoneStatus(), Status::granted) << "the permission itself stays";
    // The card combines both sources: a granted permission counts as denied while no server
    // answers. Its action follows from this combined status and not from the permission.
    EXPECT_EQ(model->microphoneCardStatus(), Status::denied);
    EXPECT_EQ(OnboardingViewModel::permissionActionFor(model->microphoneCardStatus()), Action::openSettings);
    EXPECT_EQ(model->microphoneNote(), u("Kein Sound-Server antwortet (PulseAudio oder PipeWire). Ohne ihn kann Halvora nicht "
                                        "aufnehmen: starte ihn und prüfe dann erneut."));
    // The button gets its own title here, because what helps is another check and not a change of
    // the permission.
    EXPECT_EQ(model->microphoneFixTitle(), std::optional<QString>(u("Erneut prüfen")));
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("No sound server answers: nothing can be recorded")));

    // The same call as before, now with a server that answers. The card returns to granted, and
    // the note and the special button title disappear without further steps.
    model->checkMicrophoneStatus();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return model->soundServerAnswers() == true; }));
    EXPECT_EQ(model->microphoneCardStatus(), Status::granted);
    EXPECT_TRUE(model->microphoneNote().isEmpty());
    EXPECT_EQ(model->microphoneFixTitle(), std::nullopt);
}
