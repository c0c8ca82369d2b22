// The detail screen's actions against the real store, real files, real
// ffmpeg audio and the fake backend on 127.0.0.1.
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Stands in for the desktop's window list and records what the code under test asks of it. `open`
// only notes the identifier and adds nothing to `list`, so a test that needs a window to be open
// appends one itself. `close` notes the handle and also drops the entry, so a later look at
// `windows()` no longer finds it.
class Windows final : public WindowRegistry {
public:
    QList<WindowInfo> list;
    QStringList opened;
    QList<quintptr> closed;
    QList<WindowInfo> windows() const override { return list; }
    void open(const QString& identifier) override { opened << identifier; }
    void close(quintptr handle) override
    {
        closed << handle;
        list.removeIf([&](const WindowInfo& w) { return w.handle == handle; });
    }
    void bringToFront(quintptr) override { }
    void setFrame(quintptr, const QRect&) override { }
    void activateApplication() override { }
};

// Has ffmpeg synthesize a two-second mono 440 Hz tone, so no sample file has to be shipped. `-y`
// replaces a file left by an earlier call with the same name, and `-nostdin` keeps ffmpeg from
// waiting for terminal input.
QString makeAudio(const QString& name)
{
    // The user's own recording: a deletion keeps it (a copy in the
    // program's temporary folder would go with its meeting).
    const QString folder = TestEnvironment::home() + QStringLiteral("/Aufnahmen");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"),
                                          QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-ac"), QStringLiteral("1"), path});
    p.waitForFinished(60000);
    return path;
}

// Reads the raw bytes with no text conversion, so that comparing two snapshots of a note shows
// even a changed line ending.
QByteArray contents(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Sets the modification time without touching the content: `setFileTime` needs an open file, and
// ReadWrite opens it without truncating. The function must stay void because a failing ASSERT
// leaves it with a plain `return`, which ends this helper but not the calling test.
void setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Member order matters here. `scope` is built from `clock`, and `state` is declared after the
// fakes, so reverse destruction never leaves it alive without them. `ctx` is the shared store's
// own context, which means that meetings inserted by a test are the ones the application code
// finds.
class DetailToolbarModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    FakeBackend fake;
    Windows windows;
    std::unique_ptr<AppState> state;
    ModelContext& ctx = DatabaseService::shared().modelContext();

    // The backend URL and the window registry are in place before `AppState` is constructed, so
    // nothing it starts or looks up while being built can reach a real server or the real window
    // list.
    void SetUp() override
    {
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        WindowRegistry::setShared(&windows);
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    }

    // The state goes first, while the fake registry is still installed, so its destructor can
    // still use it. The shared pointer is then cleared because `windows` dies with the fixture.
    void TearDown() override
    {
        state.reset();
        WindowRegistry::setShared(nullptr);
    }

    // Turns the callback-based login into a blocking step. The callback writes to the local `done`
    // by reference, so the wait has to see it before the function returns. Clearing the log
    // afterwards makes request lists and counts in the tests start after the login.
    void signIn()
    {
        bool done = false;
        CloudAuthService::shared().login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr,
            [&](CloudResult<void> r) {
                EXPECT_TRUE(r.ok());
                done = true;
            });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        fake.clearLog();
    }

    // Saves a meeting dated 3 May 2024, 09:00, which is where the "2024-05-03 - " prefix of the
    // expected note names comes from. The status is set as a raw string, so a test can also store
    // a value the program does not know.
    std::shared_ptr<Transcription> meeting(const QString& title, const QString& status)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
        t->setStatusRaw(status);
        ctx.insert(t);
        ctx.save();
        return t;
    }
};
}

// Checks `DetailToolbarState::evaluate` in three stages: a table of status against recording, then
// the gate's answer while a run is held, then the speaker and workshop entries of a finished
// meeting.
TEST_F(DetailToolbarModelTest, ItemsFollowTheStatusTheRecordingAndTheRunningJob)
{
    const QString audio = makeAudio(QStringLiteral("toolbar.mp3"));
    // The first four fields are the input and the rest are the expected visibility flags, in the
    // order in which the loop compares them.
    struct Case {
        const char* status;
        bool audioOnDisk;
        bool retrying;
        bool transcribing;
        bool retry, workshop, cancel, trim, reTranscribe, recordingEntries;
    };
    // "Kaputt" is an unknown status and must behave exactly like "failed". Cancel is expected for
    // "uploading" and "converting", but not for "analyzing" or "recording". Without a recording a
    // complete meeting loses trim and re-transcribe, whereas a failed one keeps retry and workshop
    // and loses trim.
    const Case cases[] = {
        {"failed", true, false, false, true, true, false, true, false, true},
        {"Kaputt", true, false, false, true, true, false, true, false, true},
        {"complete", true, false, false, false, false, false, true, true, true},
        {"needsSpeakerAssignment", true, false, false, false, false, false, true, true, true},
        {"analyzing", true, false, false, false, false, false, false, false, true},
        {"uploading", true, false, false, false, false, true, false, false, true},
        {"converting", true, false, false, false, false, true, false, false, true},
        {"recording", true, false, false, false, false, false, false, false, true},
        {"complete", false, false, false, false, false, false, false, false, false},
        {"failed", false, false, false, true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        auto t = meeting(QStringLiteral("Fall"), QString::fromUtf8(c.status));
        // The missing case still has a URL, only one that points nowhere. `recordingExists`
        // therefore has to look at the disk; a check for a set URL would show the recording
        // entries in the last two rows as well.
        t->setAudioURL(QUrl::fromLocalFile(c.audioOnDisk ? audio : QStringLiteral("/nicht/da.mp3")));
        const DetailToolbarState s = DetailToolbarState::evaluate(*t, DetailToolbarModel::recordingExists(*t), c.retrying, c.transcribing);
        // The rows share the same EXPECT lines, so the trace is what tells which status failed.
        SCOPED_TRACE(std::string(c.status) + (c.audioOnDisk ? " with audio" : " without audio"));
        EXPECT_EQ(s.showsRetry, c.retry);
        EXPECT_EQ(s.showsWorkshop, c.workshop);
        EXPECT_EQ(s.showsCancel, c.cancel);
        EXPECT_EQ(s.showsTrim, c.trim);
        EXPECT_EQ(s.showsReTranscribe, c.reTranscribe);
        EXPECT_EQ(s.showsRecordingEntries, c.recordingEntries);
        EXPECT_FALSE(s.exportEnabled) << "no transcript data at all";
    }

    auto t = meeting(QStringLiteral("Lauf"), QStringLiteral("failed"));
    t->setAudioURL(QUrl::fromLocalFile(audio));
    // With retrying set to true the button carries the progress text in place of its normal title.
    EXPECT_EQ(DetailToolbarState::evaluate(*t, true, true).retryTitle, QStringLiteral("Wird wiederholt..."));
    // What may run is the gate's: a run of this meeting that the pipeline
    // holds, before the status shows it, holds every entry that would start
    // a second one; another meeting's run leaves them to queue behind it.
    const QString wait = QStringLiteral("Warte bis die aktuelle Transkription abgeschlossen ist");
    auto again = meeting(QStringLiteral("Fertig"), QStringLiteral("complete"));
    again->setAudioURL(QUrl::fromLocalFile(audio));
    // Starts as a random id that no meeting has, which plays the part of another meeting's run.
    // The lambda below captures it by reference, so the loop can move the hold to a given meeting
    // just by assigning a new id.
    QUuid held = QUuid::createUuid();
    MeetingActionGate::answerPipeline(this, [&held](const QUuid& id) { return id == held; });
    auto s0 = DetailToolbarState::evaluate(*t, true, false);
    EXPECT_TRUE(s0.retryEnabled && s0.workshopEnabled && s0.trimEnabled) << "another meeting's run";
    EXPECT_TRUE(DetailToolbarState::evaluate(*again, true, false).reTranscribeEnabled) << "another meeting's run";
    // Goes through a failed and a finished meeting because they offer different entries. Each is
    // held in turn and evaluated with transcribing set to true, although its stored status still
    // says that nothing runs.
    for (const auto& m : {t, again}) {
        held = m->id();
        const auto h = DetailToolbarState::evaluate(*m, true, false, true);
        SCOPED_TRACE(m->title().toStdString());
        EXPECT_TRUE(h.showsCancel);
        EXPECT_FALSE(h.retryEnabled);
        EXPECT_EQ(h.paidStepHelp, wait);
        EXPECT_FALSE(h.workshopEnabled);
        EXPECT_EQ(h.workshopHelp, wait);
        EXPECT_FALSE(h.reTranscribeEnabled);
        EXPECT_EQ(h.reTranscribeHelp, wait);
        EXPECT_FALSE(h.trimEnabled);
        // Compared with the gate's own refusal and not with a literal, so the tooltip and the gate
        // cannot drift apart. The dereference relies on the gate refusing trim while this meeting
        // is held.
        EXPECT_EQ(h.trimHelp, *MeetingActionGate::now(MeetingAction::trim, *m).refusal);
    }
    // Withdraws the answer registered above. The lambda refers to the local `held`, so it must not
    // stay registered once this test returns.
    MeetingActionGate::answerPipeline(this, {});
    // What counts is that a transcript was set, not that it has characters. The meetings in the
    // loop above never got one, and export was off for them.
    t->setTranscriptText(QString());
    EXPECT_TRUE(DetailToolbarState::evaluate(*t, true, false, false).exportEnabled) << "an empty text still counts";

    // A finished meeting with labels: assign first, edit once someone is mapped.
    auto done = meeting(QStringLiteral("Fertig"), QStringLiteral("complete"));
    // One utterance with the label "A" is enough to offer the speaker entry. The recording
    // argument is false in the calls that follow, which shows that this entry does not depend on
    // audio.
    done->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("Hallo"), 0, 1)});
    auto s = DetailToolbarState::evaluate(*done, false, false, false);
    EXPECT_TRUE(s.showsSpeakerEdit);
    EXPECT_EQ(s.speakerEditTitle, QStringLiteral("Sprecher zuordnen"));
    EXPECT_TRUE(s.speakerEditPrimary);
    EXPECT_EQ(s.speakerEditHelp, QStringLiteral("Sprecher den erkannten Stimmen zuordnen"));
    EXPECT_TRUE(s.showsConvert);
    auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    // Mapping the only label to a person turns the primary "assign" button into a plain "edit"
    // button.
    SpeakerFixtures::assign(done.get(), {{"A", anna.get()}});
    s = DetailToolbarState::evaluate(*done, false, false, false);
    EXPECT_EQ(s.speakerEditTitle, QStringLiteral("Sprecher bearbeiten"));
    EXPECT_FALSE(s.speakerEditPrimary);
    // Workshop mode swaps the two: its own group appears, and the entry that would convert the
    // meeting disappears.
    done->setIsWorkshopMode(true);
    s = DetailToolbarState::evaluate(*done, false, false, false);
    EXPECT_TRUE(s.showsWorkshopGroup);
    EXPECT_FALSE(s.showsConvert);
}

TEST_F(DetailToolbarModelTest, SpeakerCountAndCostMessage)
{
    auto t = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("a"), 0, 1), Utterance(QStringLiteral("B"), QStringLiteral("b"), 1, 2),
        Utterance(QStringLiteral("C"), QStringLiteral("c"), 2, 3)});
    EXPECT_EQ(DetailToolbarModel::assignedSpeakerDisplayCount(*t), 3) << "no mapping: the detected labels";
    auto anna = StoredParticipant::create(QStringLiteral("Anna"), std::nullopt, std::nullopt, nullptr);
    ctx.insert(anna);
    // "A" and "B" both lead to Anna and count as one, while "C" has no person and still counts as
    // itself, which gives 1 + 1 = 2.
    SpeakerFixtures::assign(t.get(), {{"A", anna.get()}, {"B", anna.get()}, {"C", nullptr}});
    EXPECT_EQ(DetailToolbarModel::assignedSpeakerDisplayCount(*t), 2) << "two labels of one person count once";

    // The arguments are seconds and cents. 5400 s are 90 minutes, priced at 1,50 EUR, so 60
    // minutes cost 1 EUR and a balance of 100 cents covers 60 minutes. As 60 is less than 90, the
    // warning line appears.
    EXPECT_EQ(DetailToolbarModel::costDialogMessage(5400, 100),
        QStringLiteral("Re-Transkription: ~90 Min (≈ 1,50 EUR)\n"
                       "Dein Guthaben: 60 Min · ~1 h 0 min.\n"
                       "Guthaben reicht evtl. nicht für diese Transkription.\n"
                       "Fortfahren?"));
    // An unknown length of 0 is shown as at least one minute, but its price stays at zero. An
    // empty balance drops the hours part, and no warning is given.
    EXPECT_EQ(DetailToolbarModel::costDialogMessage(0, 0),
        QStringLiteral("Re-Transkription: ~1 Min (≈ 0,00 EUR)\nDein Guthaben: 0 Min.\nFortfahren?"));
}

// Overwriting without a question needs all of these: a known file time, a known export time, a
// file not changed after that export, and the same path as the last export. If one is missing or
// differs, the user is asked.
TEST_F(DetailToolbarModelTest, SilentOverwriteOnlyForThisMeetingsOwnUntouchedNote)
{
    const QDateTime exported(QDate(2024, 5, 3), QTime(10, 0));
    const QString note = QStringLiteral("/tmp/notes/2024-05-03 - Runde.md");
    struct Case {
        std::optional<QDateTime> modified;
        std::optional<QDateTime> lastExportedAt;
        std::optional<QString> lastPath;
        bool silent;
    };
    // The file time may equal the export time or lie 5 s before it, but 60 s after it counts as an
    // edit. A missing value on either side means asking. The last row writes the same path with a
    // ".." detour, so paths are compared after being cleaned and not as plain text.
    const Case cases[] = {
        {exported, exported, note, true},
        {exported.addSecs(-5), exported, note, true},
        {exported.addSecs(60), exported, note, false},
        {exported, std::nullopt, note, false},
        {std::nullopt, exported, note, false},
        {exported, exported, std::nullopt, false},
        {exported, exported, QStringLiteral("/tmp/other/2024-05-03 - Runde.md"), false},
        {exported, exported, QStringLiteral("/tmp/notes/../notes/2024-05-03 - Runde.md"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetailToolbarModel::mayOverwriteSilently(note, c.modified, c.lastExportedAt, c.lastPath), c.silent)
            << c.lastPath.value_or(QStringLiteral("none")).toStdString();
}

// Follows one note through its life: first export, a repeat with nothing changed, an outside edit
// that is kept and then replaced, a change of format, and finally no target at all. Each step
// builds on the file and the export time left by the one before.
TEST_F(DetailToolbarModelTest, QuickExportToTheCompanyFolderThenUnchangedThenTouched)
{
    QTemporaryDir vault;
    QTemporaryDir companyRoot;
    const QString companyFolder = QDir(companyRoot.path()).filePath(QStringLiteral("Acme Notizen"));
    QDir().mkpath(companyFolder);
    // Both targets are configured on purpose. Only then does an empty vault after the export prove
    // that the company folder takes precedence.
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    UserDefaults::standard().setBool(SettingsKeys::exportUseObsidian, false);
    auto acme = Customer::create(QStringLiteral("Acme"));
    acme->setDefaultExportFolder(QUrl::fromLocalFile(companyFolder));
    ctx.insert(acme);
    auto t = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    t->setCustomers({acme.get()});
    t->setTranscriptText(QStringLiteral("Hallo zusammen"));

    TranscriptionDetailViewModel screen;
    DetailToolbarModel model(t, *state, screen);
    // Emptied first, so the text found after the export can only come from this run.
    QGuiApplication::clipboard()->clear();
    model.performToolbarExport();
    const QString note = QDir(companyFolder).filePath(QStringLiteral("2024-05-03 - Runde.md"));
    ASSERT_TRUE(QFileInfo::exists(note)) << "the company folder wins over the vault";
    EXPECT_TRUE(QDir(vault.path()).isEmpty());
    ASSERT_TRUE(screen.exportToast());
    EXPECT_EQ(screen.exportToast()->message, QStringLiteral("Exportiert nach Acme Notizen"));
    EXPECT_EQ(screen.exportToast()->url.toLocalFile(), note);
    EXPECT_FALSE(screen.exportToast()->useObsidian);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("2024-05-03 - Runde.md"))) << "the agent prompt names the note";
    EXPECT_EQ(t->lastExportedURL()->toLocalFile(), note);

    // Unchanged since: written again without a question, a new toast.
    setModified(note, clock.now().addSecs(-1));
    // The message would read the same for both exports, so the id is what shows that a second
    // toast was created.
    const QUuid firstToast = screen.exportToast()->id;
    clock.advance(60000);
    model.performToolbarExport();
    EXPECT_FALSE(screen.toolbarOverwriteRequest());
    EXPECT_NE(screen.exportToast()->id, firstToast);

    // Edited later in another program: asked, and "Abbrechen" leaves it as it is.
    QFile edit(note);
    // The file is closed before its time is set; otherwise buffered text written at close would
    // replace the time with the real one.
    ASSERT_TRUE(edit.open(QIODevice::Append));
    edit.write("\nMeine Notiz\n");
    edit.close();
    // 300 s after the manual now is later than the export just made, so the note counts as edited
    // by someone else.
    setModified(note, clock.now().addSecs(300));
    const QByteArray before = contents(note);
    model.performToolbarExport();
    ASSERT_TRUE(screen.toolbarOverwriteRequest());
    // The request carries both the file and its folder, so the question can name them without
    // working out the target again.
    EXPECT_EQ(screen.toolbarOverwriteRequest()->fileURL, note);
    EXPECT_EQ(screen.toolbarOverwriteRequest()->folder, companyFolder);
    model.cancelOverwrite();
    EXPECT_FALSE(screen.toolbarOverwriteRequest());
    EXPECT_EQ(contents(note), before);

    // "Überschreiben" writes the meeting's note again.
    model.performToolbarExport();
    // Cancelling dropped the earlier request, so the export has to be started again before there
    // is one to confirm. The confirmed write replaces the whole file and does not merge, which is
    // why the appended line is gone.
    model.confirmOverwrite();
    EXPECT_FALSE(contents(note).contains("Meine Notiz"));

    // Text format: a .txt note; without a folder the export tab opens instead.
    model.setExportFormat(QStringLiteral("plaintext"));
    model.performToolbarExport();
    // The other extension makes this a different file that does not exist yet, so it is written
    // without a question and the .md note stays beside it.
    EXPECT_TRUE(QFileInfo::exists(QDir(companyFolder).filePath(QStringLiteral("2024-05-03 - Runde.txt"))));
    t->setCustomers({});
    UserDefaults::standard().remove(SettingsKeys::exportObsidianVaultPath);
    // Forgets a stored tab choice, so that the export tab seen below is the result of the call and
    // not of an earlier setting.
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    model.performToolbarExport();
    EXPECT_EQ(screen.selectedTab(), DetailTab::exportTab);
}

// Here the file times alone would allow silent overwriting, so only the path comparison protects
// the other note.
TEST_F(DetailToolbarModelTest, AnotherMeetingsNoteOfTheSameNameIsNeverReplacedUnasked)
{
    QTemporaryDir vault;
    QTemporaryDir elsewhere;
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, vault.path());
    UserDefaults::standard().setBool(SettingsKeys::exportCopyAgentPromptOnExport, false);
    auto t = meeting(QStringLiteral("Runde"), QStringLiteral("complete"));
    t->setTranscriptText(QStringLiteral("Hallo"));
    // This meeting's last note went elsewhere, before the other note was written.
    t->setLastExportedURL(QUrl::fromLocalFile(QDir(elsewhere.path()).filePath(QStringLiteral("2024-05-03 - Runde.md"))));
    // The last export on 1 June is later than the other note's file time of 20 May. Judged by time
    // alone that note would look untouched since the export; it is the different folder that
    // forces the question.
    t->setLastExportedAt(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    const QString foreign = QDir(vault.path()).filePath(QStringLiteral("2024-05-03 - Runde.md"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Notiz eines anderen Meetings");
    f.close();
    setModified(foreign, QDateTime(QDate(2024, 5, 20), QTime(9, 0)));

    TranscriptionDetailViewModel screen;
    DetailToolbarModel model(t, *state, screen);
    // A known text is placed on the clipboard so that the check at the end can tell "not written"
    // from "written with something else".
    QGuiApplication::clipboard()->setText(QStringLiteral("unverändert"));
    model.performToolbarExport();
    ASSERT_TRUE(screen.toolbarOverwriteRequest());
    EXPECT_EQ(contents(foreign), QByteArray("Notiz eines anderen Meetings"));

    // A write error lands in lastError and leaves the export fields alone.
    model.cancelOverwrite();
    // On Linux, /proc accepts no new folders or files, not even from root, so this target fails in
    // any test environment.
    UserDefaults::standard().setString(SettingsKeys::exportObsidianVaultPath, QStringLiteral("/proc/halvora-nicht-schreibbar"));
    model.performToolbarExport();
    EXPECT_TRUE(state->lastError().has_value());
    // The export time must still be the old one. If a failed export recorded itself, a later one
    // could take a foreign file for this meeting's own note.
    EXPECT_EQ(t->lastExportedAt(), QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("unverändert")) << "the switch was off";
}

TEST_F(DetailToolbarModelTest, RetryAsksForSignInOrGoesToTheBackendBalanceFirst)
{
    auto t = meeting(QStringLiteral("Kaputt"), QStringLiteral("failed"));
    t->setAudioURL(QUrl::fromLocalFile(makeAudio(QStringLiteral("retry.mp3"))));
    TranscriptionDetailViewModel screen;
    DetailToolbarModel model(t, *state, screen);

    // Nobody is signed in yet, so both buttons stop at the login dialog. The empty request log
    // proves that the check happens locally, before anything is sent.
    model.retryButton();
    EXPECT_EQ(screen.dialog(), DetailDialog::loginRequired);
    model.workshopButton();
    EXPECT_EQ(screen.dialog(), DetailDialog::loginRequired);
    EXPECT_TRUE(fake.requests().isEmpty());
    screen.dismissDialog();

    signIn();
    model.retryButton();
    EXPECT_TRUE(screen.isRetrying());
    // The upload request is the sign that the retry got past the balance check. By then the log
    // holds the whole order of calls, starting after the login because `signIn` cleared it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/upload-url")) > 0; }, 30000));
    QStringList paths;
    for (const FakeBackend::Request& r : fake.requests())
        paths << r.path;
    // `value(0)` gives an empty string for an empty list, so a missing request fails the
    // comparison and does not crash the test.
    EXPECT_EQ(paths.value(0), QStringLiteral("/api/balance"));
    EXPECT_LT(paths.indexOf(QStringLiteral("/api/balance")), paths.indexOf(QStringLiteral("/api/transcribe/upload-url")));
    EXPECT_FALSE(screen.isRetrying()) << "cleared once the retry was queued";

    // Without audio the retry says so and never starts.
    auto none = meeting(QStringLiteral("Ohne"), QStringLiteral("failed"));
    // Shares the state and the screen with the first model, so the error and the retry flag are
    // read from the same places as before.
    DetailToolbarModel bare(none, *state, screen);
    bare.retryTranscription();
    EXPECT_EQ(state->lastError(), QStringLiteral("Keine Audio-Datei vorhanden"));
    EXPECT_FALSE(screen.isRetrying());
}

TEST_F(DetailToolbarModelTest, DeleteCancelsTheRunningJobClosesItsSpeakerWindowAndKeepsTheAudio)
{
    signIn();
    // A reply that never reports completion keeps the job alive, so there is still something to
    // cancel when the meeting is deleted.
    fake.setReply(QStringLiteral("/api/transcribe/status"), FakeBackend::Reply::json({{"status", "processing"}}));
    const QString audio = makeAudio(QStringLiteral("loeschen.mp3"));
    auto t = meeting(QStringLiteral("Weg"), QStringLiteral("failed"));
    t->setAudioURL(QUrl::fromLocalFile(audio));
    TranscriptionDetailViewModel screen;
    DetailToolbarModel model(t, *state, screen);
    model.retryTranscription();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/start")) > 0; }, 30000));
    // Polling waits on the manual clock, so no status request comes until it is moved. One poll
    // must be seen first, or the later "no further polls" would prove nothing.
    clock.advance(5000);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/status")) > 0; }, 30000));

    // The window is listed by hand under handle 7, and the check below expects exactly that handle
    // to be closed.
    windows.list.append({7, QStringLiteral("speaker-assignment"), QStringLiteral("Sprecher zuordnen"), true, QRect()});
    state->setSpeakerAssignmentTranscription(t);
    model.deleteTranscription();
    EXPECT_EQ(windows.closed, QList<quintptr> {7});
    EXPECT_FALSE(state->speakerAssignmentTranscription());
    EXPECT_FALSE(ctx.find<Transcription>(t->id()));
    // The count is taken after the deletion. The clock then moves far beyond a poll interval, and
    // the wait with a condition that is never true just lets events run, so a stray poll would
    // have time to arrive.
    const int polls = fake.requestCount(QStringLiteral("/api/transcribe/status"));
    clock.advance(30000);
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/status")), polls) << "no further polls";
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_TRUE(QFileInfo::exists(audio));
}

TEST_F(DetailToolbarModelTest, SpeakerWindowStartsTheSummaryOnlyWhenNoneExistsAndNeverInContextMode)
{
    signIn();
    auto t = meeting(QStringLiteral("Zuordnen"), QStringLiteral("needsSpeakerAssignment"));
    t->setTranscriptText(QStringLiteral("A: Hallo"));
    TranscriptionDetailViewModel screen;
    DetailToolbarModel model(t, *state, screen);

    // The argument is the context mode preset. With true the window opens but no analysis may be
    // requested, even though this meeting has a transcript and no summary.
    model.openSpeakerAssignment(true);
    EXPECT_TRUE(state->speakerAssignmentPresetContextMode);
    EXPECT_EQ(state->speakerAssignmentTranscription(), t);
    EXPECT_EQ(windows.opened, QStringList {QStringLiteral("speaker-assignment")});
    // A request that should not happen gives no signal to wait for, so events are processed for a
    // fixed time before the count is checked.
    TestEnvironment::waitUntil([] { return false; }, 200);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/analyze")), 0);

    // Must be in place before the window opens again, since that call sends the request. The
    // summary is JSON inside a JSON string, hence the escaped quotes.
    fake.setReply(QStringLiteral("/api/analyze"),
        FakeBackend::Reply::json({{QStringLiteral("result"), QStringLiteral("{\"summary\":\"Kurz.\"}")}}));
    model.openSpeakerAssignment(false);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/analyze")) == 1; }, 20000));
    // The summary lands, but the speakers still wait for the user: the window
    // closed without assigning anyone keeps the meeting's mark.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return t->summary() && !t->isSummaryInProgress(); }, 20000));
    EXPECT_EQ(t->statusRaw(), QStringLiteral("needsSpeakerAssignment"));

    // Converting a finished meeting opens the window with it in speaker assignment.
    auto done = meeting(QStringLiteral("Workshop"), QStringLiteral("complete"));
    done->setSummary(QStringLiteral("Schon da"));
    DetailToolbarModel convert(done, *state, screen);
    // Conversion sets the workshop flag, switches automatic speaker detection off and moves the
    // status from "complete" back to "needsSpeakerAssignment", so the speakers are assigned again
    // by hand.
    convert.convertToWorkshop(false);
    EXPECT_TRUE(done->isWorkshopMode());
    EXPECT_FALSE(done->autoDetectSpeakers());
    EXPECT_EQ(done->statusRaw(), QStringLiteral("needsSpeakerAssignment"));
    EXPECT_EQ(state->speakerAssignmentTranscription(), done);
    convert.revertWorkshop();
    EXPECT_FALSE(done->isWorkshopMode());
}
