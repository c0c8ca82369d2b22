/*
 * Drives the import form for audio files, and beside it the save form for a finished recording,
 * with real key and mouse events. A choice is followed from the widget to the request reaching a
 * fake backend and to the row left in the store. The fixture builds a fresh AppState per test,
 * while the backend, the cloud session and the database are reached through shared instances. So
 * tests sign in before they upload, clear the request log before they count, fill the store before
 * they open a form, and run pending events before they look at widgets.
 */
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/Meeting.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/NotificationService.h"
#include "presentation/PostRecordingReviewModel.h"
#include "presentation/SearchPickerModel.h"
#include "presentation/speakers/SpeakerParticipantListModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/TypeText.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/review/PostRecordingReviewSheet.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SwitchToggle.h"
#include "views/speakers/SpeakerAssignmentWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using Model = PostRecordingReviewModel;

using UiTest::find;

// Writes a mono 440 Hz tone of the given length into the Imports folder under the test home and
// returns its path. The length matters to callers: it is what the form turns into a duration and a
// cost.
QString makeMp3(const QString& name, double seconds)
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral("Imports/") + name);
    // ffmpeg does not create missing folders, so the target folder has to exist before it starts.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    // "-y" lets a second call with the same name replace the file without a question, and
    // "-nostdin" keeps ffmpeg from reading the terminal of the test run.
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-ac", "1", path});
    // Blocks until ffmpeg has ended, for at most 30 seconds, so the path is handed out after the
    // writing and not during it.
    p.waitForFinished(30000);
    return path;
}

// One backend for the whole program: the session keeps the address it first saw.
FakeBackend& sharedFake()
{
    // Built on the first call and never deleted, so it outlives each fixture. Its log, accounts
    // and balance therefore carry over from test to test within one run, which is why SetUp sets
    // the balance again and tests clear the log before counting.
    static FakeBackend* fake = new FakeBackend;
    return *fake;
}

// Where the keyboard is, and the first shown widget of a name (chips are made anew).
QWidget* keyboard() { return QApplication::focusWidget(); }

// Gives the first visible descendant with that object name. If there is none it records a failure
// and returns null without ending the test, so a caller that needs the widget should assert on the
// result.
QWidget* shown(const QWidget* root, const char* name)
{
    // Rebuilt rows show, and the ones they replace go, once events ran.
    QApplication::processEvents();
    // processEvents alone does not carry out a deleteLater() here; deferred deletions have to be
    // sent by hand, or a replaced widget could still be found under its old name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : root->findChildren<QWidget*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    ADD_FAILURE() << "no visible " << name;
    return nullptr;
}

// Reads the names on the visible chips below a container, in the order findChildren meets them, so
// a comparison with a list also checks that order. The container itself must exist.
QStringList chipTexts(const QWidget* root, const char* container)
{
    QStringList out;
    // Chips already given up but not yet destroyed are still children of the container; they are
    // destroyed first so that their names are not read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLabel* label : root->findChild<QWidget*>(QString::fromLatin1(container))->findChildren<QLabel*>(QStringLiteral("chipName")))
        if (label->isVisible())
            out << label->text();
    return out;
}

// Like makeMp3, but writes a two-second tone into the application's data folder under the test
// home, where the tests need a file to stand as the waiting recording.
QString makeWav(const QString& name)
{
    const QString path = QDir(TestEnvironment::home()).filePath(QStringLiteral(".local/share/Halvora/") + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", path});
    p.waitForFinished(30000);
    return path;
}

// Members are destroyed in reverse order, and TearDown has already destroyed the state by then.
// The window is the parent of the forms that open() makes, and the notifications object is lent
// out by pointer for the length of one test.
class ImportReviewWrapperTest : public ::testing::Test {
protected:
    ManualClock clock;
    // Built from the clock and so declared after it; in reverse order it is also gone before the
    // clock is.
    ManualClock::Scope scope {clock};
    FakeBackend& fake = sharedFake();
    CollectingNotifications notes;
    QWidget window;
    std::unique_ptr<AppState> state;

    void SetUp() override
    {
        // An American system locale on purpose: texts such as "83,9 MB" or "0,02 EUR" and dates
        // written day first must then come from the form itself and not from the region of the
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The address has to be in place before the session is first used, since the session keeps
        // the one it saw first.
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        // Set for each test because the backend is shared and one test lowers the balance to 0.
        fake.setBalanceCents(5000);
        NotificationService::setShared(&notes);
        window.resize(1000, 700);
        window.show();
        // Made last, when the locale, the backend address and the notifications are already set.
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
    }
    // The state goes while the notifications object is still registered. After that the shared
    // pointer is cleared, because it points at a member that dies with the fixture.
    void TearDown() override
    {
        state.reset();
        NotificationService::setShared(nullptr);
    }
    // Logs in and waits for the callback, since the answer comes asynchronously. Tests that upload
    // nothing, such as those of the date field, do without it.
    void signIn()
    {
        bool done = false;
        // The same address and password that SetUp registered with the backend; the two places
        // must change together.
        CloudAuthService::shared().login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr,
            [&](CloudResult<void> r) {
                EXPECT_TRUE(r.ok());
                done = true;
            });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    }
    // Opens the import form over the fixture's window and returns without waiting for it to be
    // closed. Companies and people are read from the store at this call, so a test inserts them
    // beforehand.
    ImportReviewWrapper* open(const QString& file)
    {
        // The two empty optionals stand where the compact form in the last test passes a title and
        // "en"; left empty, the form starts from its own defaults.
        auto* sheet = new ImportReviewWrapper(*state, file, Model::storeCompaniesByName(), Model::storePeopleByName(),
            std::nullopt, std::nullopt, &window);
        // The form deletes itself once closed. That is why callers keep it in a QPointer and
        // accept either null or hidden as closed.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        // Lets the form be shown and laid out, so that the caller's first look at visibility and
        // texts sees its opened state.
        QApplication::processEvents();
        return sheet;
    }
};
}

// Fills in the form as a user would and then checks the choices in three places: the start
// request, the bytes uploaded and the stored meeting.
TEST_F(ImportReviewWrapperTest, AnImportedMp3IsUploadedAndStartedWithTheFormsChoices)
{
    signIn();
    // Drops the requests of the sign-in, so that the log holds what the form causes.
    fake.clearLog();
    // 61 seconds lie just past a full minute, which tells the two displays apart: the length reads
    // 1:01 while the cost line counts 2 min.
    const QString mp3 = makeMp3(QStringLiteral("Kundentermin.mp3"), 61);
    QPointer<ImportReviewWrapper> sheet = open(mp3);
    EXPECT_EQ(find<KitLabel>(sheet, "importFileName")->text(), QStringLiteral("Kundentermin.mp3"));
    auto* cost = find<KitLabel>(sheet, "costLine");
    // The cost is waited for and not read at once. The detail line and the balance text checked
    // below also speak of the file's length, so they come after this wait.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return cost->text() == QStringLiteral("Geschätzte Kosten: ~0,02 EUR (2 min)"); }))
        << cost->text().toStdString();
    EXPECT_TRUE(find<KitLabel>(sheet, "importFileDetail")->text().endsWith(QStringLiteral(" · 1:01")));
    EXPECT_FALSE(find(sheet, "kompressionSektion")->isVisible()) << "a small file is not offered compression";
    // The save form's own balance hint stays away in import mode; the cost section has one.
    QWidget* costs = find(sheet, "kostenSektion");
    EXPECT_TRUE(find(costs, "guthabenHinweis")->isVisible());
    EXPECT_FALSE(find(costs, "balanceWarning")->isVisible());
    // 5000 cents read as 3000 minutes, that is 60 minutes for 100 cents. At that rate 61 seconds
    // come to about 1.7 cents, which agrees with the 0,02 EUR above.
    EXPECT_EQ(find<KitLabel>(costs, "balanceText")->text(), QStringLiteral("Aufnahme ~2 Min, Restguthaben 3000 Min"));
    EXPECT_FALSE(find(sheet, "trimmedRow")->isVisible());

    auto* title = find<QLineEdit>(sheet, "titleField");
    // The form opens with the file's name as title; without clearing it the typed text would be
    // added to it.
    title->clear();
    // The blanks around the title are deliberate: the request and the stored meeting are both
    // expected to hold "Import Test" without them.
    QTest::keyClicks(title, QStringLiteral("  Import Test "));
    find<SegmentedPicker>(sheet, "languagePicker")->activate(1);
    // The stored meeting must come out in workshop mode, and the start request must expect two
    // speakers although just one name is typed below.
    find<SegmentedPicker>(sheet, "workshopPicker")->activate(2);
    QTest::keyClicks(find<QLineEdit>(sheet, "mainSpeakerField"), QStringLiteral("Dr. Weber"));
    auto* confirm = find<BriselButton>(sheet, "confirmButton");
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    EXPECT_TRUE(!sheet || !sheet->isVisible()) << "the sheet closes before the import starts";

    // Start is the last step looked at, so once it is logged the test reads the upload address
    // request and the PUT without further waiting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/start")) == 1; }, 30000));
    // value(0) yields an empty request if none was logged, so a missing one shows as a failed
    // comparison and not as a crash.
    const FakeBackend::Request upload = fake.requests(QStringLiteral("/api/transcribe/upload-url")).value(0);
    EXPECT_EQ(upload.json().value(QStringLiteral("file_name")).toString(), QStringLiteral("Kundentermin.mp3"));
    // The upload is recognised by its method and by a body exactly as long as the file on disk,
    // whatever address it was sent to.
    bool put = false;
    for (const FakeBackend::Request& r : fake.requests())
        put = put || (r.method == "PUT" && r.bodySize == QFileInfo(mp3).size());
    EXPECT_TRUE(put) << "the file itself is uploaded";
    const QJsonObject start = fake.requests(QStringLiteral("/api/transcribe/start")).first().json();
    EXPECT_EQ(start.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    EXPECT_EQ(start.value(QStringLiteral("speakers_expected")).toInt(), 2);
    EXPECT_EQ(start.value(QStringLiteral("filename")).toString(), QStringLiteral("Import Test"));

    const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
        [](const Transcription& t) { return t.title() == QLatin1String("Import Test"); });
    // Fatal because front() is read next; more than one meeting from a single import would fail
    // here too.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->audioURL()->toLocalFile(), mp3) << "the file is never copied or moved";
    EXPECT_TRUE(found.front()->isWorkshopMode());
    EXPECT_EQ(found.front()->expectedParticipants(), QStringList({QStringLiteral("Dr. Weber")}));
}

// What the import form chose is that import's alone: refused because a
// meeting owns the file, it leaves nothing for the next recording's title,
// form or meeting.
TEST_F(ImportReviewWrapperTest, ARefusedImportLeavesItsChoicesToNoOtherRecording)
{
    // The import is refused through a meeting that already points at the same file. After that an
    // ordinary recording is saved, and whatever the refused form had chosen must be absent from
    // its name, its form and its meeting.
    signIn();
    auto& ctx = DatabaseService::shared().modelContext();
    auto suedstern = Customer::create(QStringLiteral("Südstern"));
    ctx.insert(suedstern);
    // Jan belongs to Südstern, so the refused form holds both a company and one of its people.
    auto jan = StoredParticipant::create(QStringLiteral("Jan Roth"), std::nullopt, std::nullopt, suedstern.get());
    ctx.insert(jan);
    const QString mp3 = makeMp3(QStringLiteral("Schon da.mp3"), 2);
    auto owner = Transcription::create(QStringLiteral("Schon da"), QDateTime::currentDateTime(), QStringLiteral("de"));
    ctx.insert(owner);
    // This address equals the path opened below, and that is what gives the file an owner. It is
    // saved before the form opens.
    owner->setAudioURL(QUrl::fromLocalFile(mp3));
    DatabaseService::shared().save();

    QPointer<ImportReviewWrapper> form = open(mp3);
    // The choices are set on the form's own model, a child object of the form, since this test is
    // about where they end up and not about how they are picked.
    auto* chosen = form->findChild<Model*>();
    chosen->setSelectedCustomerIDs({suedstern->id()});
    chosen->setSelectedParticipantIDs({jan->id()});
    find<BriselButton>(form, "confirmButton")->click();
    // The refusal arrives after the click, as an error text on the state, so it has to be waited
    // for.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->lastError().has_value(); }));
    // The state now points at the owner. The check further down that the saved meeting differs
    // from the owner builds on this: had nothing been saved, the owner would still be there.
    EXPECT_EQ(state->navigateToTranscription(), owner) << "refused in words, the owner opens";

    // The next recording stops and its form opens.
    state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_next.wav")));
    // Generated after the refusal, so a participant left behind in the state would turn up in the
    // name.
    state->setPendingFilename(state->generateFilename());
    EXPECT_FALSE(state->pendingFilename().contains(QStringLiteral("Jan Roth"))) << state->pendingFilename().toStdString();
    QPointer<PostRecordingReviewSheet> next = new PostRecordingReviewSheet(*state, &window);
    next->setAttribute(Qt::WA_DeleteOnClose);
    next->open();
    QApplication::processEvents();
    auto* nextModel = next->findChild<Model*>();
    EXPECT_TRUE(nextModel->selectedCustomerIDs().isEmpty());
    EXPECT_TRUE(nextModel->selectedParticipantIDs().isEmpty());
    // Confirmed exactly as it opened; anything the new meeting holds beyond the recording would
    // have to come from the earlier form.
    find<BriselButton>(next, "confirmButton")->click();
    // Read straight after the click without a wait: the save form is expected to have created its
    // meeting by the time the click returns.
    const auto saved = state->navigateToTranscription();
    ASSERT_TRUE(saved && saved != owner);
    EXPECT_TRUE(saved->customers().isEmpty());
    EXPECT_TRUE(saved->expectedParticipants().isEmpty());
    EXPECT_FALSE(saved->isWorkshopMode());
}

// "Teilnehmer" of the import form: a name typed otherwise than a stored
// person's (spaces, umlaut spelling, "Last, First") is that person, offered
// first; a new name is the form's until it is confirmed, and "Abbrechen"
// leaves the store as it was.
TEST_F(ImportReviewWrapperTest, TypedPeopleAreKeptOnlyWithTheConfirmation)
{
    // No sign-in is needed, as the form is cancelled and never uploads.
    auto& ctx = DatabaseService::shared().modelContext();
    // "Jürgen Weiß" is the beginning of "Jürgen Weißmann", and the longer name is inserted first.
    // The right person in the first row therefore shows that the closer match wins over the order
    // of insertion.
    ctx.insert(StoredParticipant::create(QStringLiteral("Jürgen Weißmann"), std::nullopt, std::nullopt, nullptr));
    ctx.insert(StoredParticipant::create(QStringLiteral("Jürgen Weiß"), std::nullopt, std::nullopt, nullptr));
    DatabaseService::shared().save();
    // The baseline is counted after both people are saved; each later count is compared with it.
    const qsizetype stored = ctx.fetchCount<StoredParticipant>();
    QPointer<ImportReviewWrapper> form = open(makeMp3(QStringLiteral("Termin.mp3"), 2));
    auto* search = find<QLineEdit>(form, "participantSearchField");
    search->setFocus();
    auto* rows = find<QListView>(form, "candidateRows");
    // Three ways to write one person: a doubled space, "ue" and "ss" for the umlaut and the sharp
    // s, and last name first with a comma and different case.
    for (const QString& typed : {QStringLiteral("Jürgen  Weiß"), QStringLiteral("Juergen Weiss"), QStringLiteral("weiss, JUERGEN")}) {
        SCOPED_TRACE(typed.toStdString());
        search->clear();
        UiTest::typeText(search, typed);
        // Fatal, since the line after it reads row 0.
        ASSERT_GE(rows->model()->rowCount(), 1);
        EXPECT_EQ(rows->model()->index(0, 0).data().toString(), QStringLiteral("Jürgen Weiß"));
    }
    // The search still holds the last spelling, so Return takes the stored Jürgen. "Eva Neu"
    // matches nobody, so the next Return makes her a new name of this form alone.
    QTest::keyClick(search, Qt::Key_Return);
    UiTest::typeText(search, QStringLiteral("Eva Neu"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    // A chip shortens the last name to its initial: "Eva Neu" becomes "Eva N." and "Jürgen Weiß"
    // becomes "Jürgen W.".
    EXPECT_EQ(chipTexts(form, "participantChips"), QStringList({QStringLiteral("Eva N."), QStringLiteral("Jürgen W.")}));
    EXPECT_EQ(ctx.fetchCount<StoredParticipant>(), stored) << "nobody is stored before the confirmation";

    find<BriselButton>(form, "cancelButton")->click();
    QApplication::processEvents();
    EXPECT_TRUE(!form || !form->isVisible());
    // Saving once more after the cancel would write out a person inserted but not yet saved, so
    // such a leftover would show in the two counts below.
    DatabaseService::shared().save();
    EXPECT_EQ(ctx.fetchCount<StoredParticipant>(), stored);
    EXPECT_EQ(ctx.fetchCount<StoredParticipant>([](const StoredParticipant& p) { return p.name() == QLatin1String("Eva Neu"); }), 0);
}

// Every element of both forms takes Return and keypad Enter as a user sends
// them; each acts on itself, a picker's field keeps the keyboard after any
// pick, and nothing is uploaded until the confirm button itself is pressed.
TEST_F(ImportReviewWrapperTest, ReturnActsOnTheElementThatHasTheKeyboardAndNeverConfirmsElsewhere)
{
    // Works through a table of elements. For each one the keyboard is brought there, Return or
    // keypad Enter is sent, and the effect is checked together with the rule that the form stays
    // open and nothing is uploaded. The table runs for the save form first and then for the import
    // form, on the same store and state.
    signIn();
    auto& ctx = DatabaseService::shared().modelContext();
    // The names are chosen so that a short search has one answer: "Nord" finds the one company,
    // "Roth" finds Tom and "Anna" finds Anna.
    auto nordwind = Customer::create(QStringLiteral("Nordwind GmbH"));
    ctx.insert(nordwind);
    ctx.insert(StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nordwind.get()));
    ctx.insert(StoredParticipant::create(QStringLiteral("Tom Roth"), std::nullopt, std::nullopt, nullptr));
    DatabaseService::shared().save();
    // Counts stored people by exact name, with a new query at each call, so it can show both that
    // a name is absent before the confirmation and that it is there afterwards.
    const auto people = [](const QString& name) {
        return DatabaseService::shared().modelContext().fetchCount<StoredParticipant>(
            [&](const StoredParticipant& p) { return p.name() == name; });
    };
    const auto companies = [](const QString& name) {
        return DatabaseService::shared().modelContext().fetchCount<Customer>([&](const Customer& c) { return c.name() == name; });
    };
    const QString uploadUrl = QStringLiteral("/api/transcribe/upload-url");
    fake.clearLog();

    // The save form of a waiting recording whose meeting has two attendees
    // nobody knows yet, and the import form of a file.
    state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_keys.wav")));
    state->setPendingFilename(QStringLiteral("Kickoff"));
    state->setShowReviewSheet(true);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two attendees because the case for suggested people runs once per key: the first key uses up
    // Nina, the second Otto.
    state->setSelectedMeeting(Meeting(QStringLiteral("m1"), QStringLiteral("Kickoff"), now, now.addSecs(3600),
        {Participant(QStringLiteral("mailto:nina@n.example"), QStringLiteral("Nina Neu"), QStringLiteral("nina@n.example"), false),
            Participant(QStringLiteral("mailto:otto@o.example"), QStringLiteral("Otto Ost"), QStringLiteral("otto@o.example"), false)},
        QStringLiteral("Cal")));
    const QString mp3 = makeMp3(QStringLiteral("Tonspur.mp3"), 3);

    for (const bool importForm : {false, true}) {
        SCOPED_TRACE(importForm ? "import form" : "save form");
        QPointer<PostRecordingReviewSheet> form;
        // The window under the form may take its own activation late: the form is active once that has passed.
        const auto activate = [&] {
            // Tries up to five times and stops as soon as the form is active; the assertion after
            // the loop decides. Key events would otherwise go to whatever widget another window
            // has in focus.
            for (int i = 0; i < 5 && QApplication::activeWindow() != form; ++i) {
                form->activateWindow();
                (void)QTest::qWaitForWindowActive(form);
                QApplication::processEvents();
            }
            ASSERT_EQ(QApplication::activeWindow(), form.data());
        };
        // Assigns to the captured pointer, so the table's lambdas, which hold it by reference,
        // work on the new form after a reopening. The assertions inside these helpers end just the
        // helper, hence the ASSERT_NO_FATAL_FAILURE around the calls.
        const auto openForm = [&] {
            if (importForm)
                form = open(mp3);
            else
                form = PostRecordingReviewSheet::present(*state, &window);
            ASSERT_NO_FATAL_FAILURE(activate());
        };
        ASSERT_NO_FATAL_FAILURE(openForm());
        // Clicks the middle of the field and requires that exactly this widget then has the
        // keyboard, since the keys that follow go to whatever has the focus.
        const auto clickInto = [&](const char* field) {
            QTest::mouseClick(find<QWidget>(form, field), Qt::LeftButton);
            ASSERT_EQ(keyboard(), find(form, field));
        };
        // After a pick the search text must be gone and the focus back in the field, so that the
        // next name can be typed at once.
        const auto fieldKeepsTheKeyboard = [&](const char* field) {
            EXPECT_EQ(keyboard(), find(form, field)) << "after the pick";
            EXPECT_TRUE(find<QLineEdit>(form, field)->text().isEmpty());
        };

        // Names typed into a form are new to the store.
        const auto fresh = [&](const char* stem, int round) {
            // Builds names such as "Eva Neu S0" and "Eva Neu S1" for the save form and "Eva Neu
            // I0" for the import form. Neither the second key nor the second form meets a name
            // that an earlier step may have stored.
            return QStringLiteral("%1 %2%3").arg(QString::fromUtf8(stem), importForm ? QStringLiteral("I") : QStringLiteral("S")).arg(round);
        };
        // Takes a choice back through the chip's own remove mark, so the second key and later
        // cases start without it, and checks that the chip is gone.
        const auto removeChip = [&](const char* container, const QString& text) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (SelectedChip* chip : find(form, container)->findChildren<SelectedChip*>())
                if (chip->isVisible() && chip->text() == text)
                    QTest::mouseClick(chip->findChild<QWidget*>(QStringLiteral("chipRemove")), Qt::LeftButton);
            EXPECT_FALSE(chipTexts(form, container).contains(text));
        };
        // Carries the chip's text from the step that reaches it to the step that checks it; which
        // company is offered is read at run time and not assumed.
        QString frequent;

        enum class Form { both, save, import };
        struct Case {
            // Object name of the element. It also labels the trace and counts as an entry in the
            // completeness check below; a name may occur twice when an element is reached in two
            // ways.
            const char* element;
            Form in;
            // Puts the keyboard there as a user does; `round` tells the two keys apart.
            std::function<void(int round)> reach;
            // What the key did there.
            std::function<void(int round)> acted;
        };
        // The order of the cases matters. The two that expect Nordwind as the sole chip come
        // before the one that leaves new companies selected. The unknown speakers are stepped up
        // to 1 and 2 and then down to 1 and 0, so minus has to follow plus. Cancel comes last,
        // because it replaces the import form and with it what was entered.
        const QList<Case> cases {
            {"titleField", Form::both, [&](int round) {
                    clickInto("titleField");
                    // Selects the old title first, so that the typed text replaces it; the check
                    // compares the whole text.
                    QTest::keyClick(keyboard(), Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(keyboard(), fresh("Kickoff", round));
                },
                [&](int round) { EXPECT_EQ(find<QLineEdit>(form, "titleField")->text(), fresh("Kickoff", round)); }},
            {"languagePicker", Form::both, [&](int) { find(form, "languagePicker")->setFocus(Qt::TabFocusReason); },
                [&](int) { EXPECT_EQ(find<SegmentedPicker>(form, "languagePicker")->currentIndex(), 0); }},
            {"workshopPicker", Form::both, [&](int) { find(form, "workshopPicker")->setFocus(Qt::TabFocusReason); },
                [&](int) { EXPECT_EQ(find<SegmentedPicker>(form, "workshopPicker")->currentIndex(), 0); }},
            {"transcribeSwitch", Form::both, [&](int) { find(form, "transcribeSwitch")->setFocus(Qt::TabFocusReason); },
                [&](int) { EXPECT_TRUE(find<SwitchToggle>(form, "transcribeSwitch")->isChecked()); }},
            {"importDatePicker", Form::import, [&](int) { find(form, "importDatePicker")->setFocus(Qt::TabFocusReason); }, [&](int) {}},
            {"trimButton", Form::import, [&](int) { find(form, "trimButton")->setFocus(Qt::TabFocusReason); },
                [&](int) {
                    // The trimmer opens over the form; closed again, the form goes on.
                    QWidget* trimmer = nullptr;
                    // The trimmer is a window of its own and is found by its title among the
                    // top-level windows, not below the form.
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (w->isVisible() && w->windowTitle() == QStringLiteral("Audio trimmen"))
                            trimmer = w;
                    ASSERT_TRUE(trimmer);
                    trimmer->close();
                    QApplication::processEvents();
                    // Closing the trimmer does not by itself guarantee that the form is the active
                    // window again, and the next case sends keys.
                    ASSERT_NO_FATAL_FAILURE(activate());
                }},
            // "Nord", then Return in the field: the one company found, not a new "Nord".
            {"companySearchField", Form::both, [&](int) {
                    clickInto("companySearchField");
                    QTest::keyClicks(keyboard(), QStringLiteral("Nord"));
                },
                [&](int) {
                    // Compares the complete list, so a second company picked by the same key would
                    // fail as well.
                    EXPECT_EQ(chipTexts(form, "selectedCompanies"), QStringList({"Nordwind GmbH"}));
                    EXPECT_EQ(companies(QStringLiteral("Nord")), 0);
                    fieldKeepsTheKeyboard("companySearchField");
                    removeChip("selectedCompanies", QStringLiteral("Nordwind GmbH"));
                }},
            // "Nord", Down: the highlighted row is the company found, not a new "Nord".
            {"companyResultList", Form::both, [&](int) {
                    clickInto("companySearchField");
                    QTest::keyClicks(keyboard(), QStringLiteral("Nord"));
                    // Down moves the keyboard from the field into the result list, where the one
                    // company found must be the current row.
                    QTest::keyClick(keyboard(), Qt::Key_Down);
                    auto* list = find<QListView>(form, "companyResultList");
                    ASSERT_EQ(keyboard(), list);
                    EXPECT_EQ(list->currentIndex().data().toString(), QStringLiteral("Nordwind GmbH"));
                },
                [&](int) {
                    EXPECT_EQ(chipTexts(form, "selectedCompanies"), QStringList({"Nordwind GmbH"}));
                    EXPECT_EQ(companies(QStringLiteral("Nord")), 0);
                    fieldKeepsTheKeyboard("companySearchField");
                    removeChip("selectedCompanies", QStringLiteral("Nordwind GmbH"));
                }},
            {"companyCreateRow", Form::both, [&](int round) {
                    // No company matches this name, so Down leads to the row that creates it and
                    // not to a result.
                    clickInto("companySearchField");
                    QTest::keyClicks(keyboard(), fresh("Westwind", round));
                    QTest::keyClick(keyboard(), Qt::Key_Down);
                    ASSERT_EQ(keyboard(), find(form, "companyCreateRow"));
                },
                [&](int round) {
                    // A new company is in the store as soon as its row is pressed, unlike a new
                    // person, who waits for the confirmation. Its chip is left selected.
                    EXPECT_EQ(companies(fresh("Westwind", round)), 1);
                    EXPECT_TRUE(chipTexts(form, "selectedCompanies").contains(fresh("Westwind", round)));
                    fieldKeepsTheKeyboard("companySearchField");
                }},
            {"frequentCompany", Form::both, [&](int) {
                    // The row of frequent companies gives way to the results while the company
                    // search is in use, so the keyboard is first taken to the title.
                    clickInto("titleField");
                    auto* chip = qobject_cast<QAbstractButton*>(shown(form, "frequentCompany"));
                    // The chip is read and focused next, and both the lookup and the cast can
                    // yield null.
                    ASSERT_TRUE(chip);
                    frequent = chip->text();
                    chip->setFocus(Qt::TabFocusReason);
                },
                [&](int) {
                    EXPECT_TRUE(chipTexts(form, "selectedCompanies").contains(frequent));
                    fieldKeepsTheKeyboard("companySearchField");
                    removeChip("selectedCompanies", frequent);
                }},
            {"participantSearchField", Form::both, [&](int round) {
                    clickInto("participantSearchField");
                    QTest::keyClicks(keyboard(), fresh("Eva Neu", round));
                },
                [&](int round) {
                    EXPECT_EQ(people(fresh("Eva Neu", round)), 0) << "stored only with the confirmation";
                    // The initial comes from the last word of the typed name: "Eva Neu S0" gives
                    // "Eva S.", and on the import form "Eva Neu I0" gives "Eva I.".
                    EXPECT_TRUE(chipTexts(form, "participantChips").contains(QStringLiteral("Eva %1.").arg(importForm ? 'I' : 'S')));
                    fieldKeepsTheKeyboard("participantSearchField");
                }},
            {"candidateRows", Form::both, [&](int) {
                    clickInto("participantSearchField");
                    QTest::keyClicks(keyboard(), QStringLiteral("Roth"));
                    QTest::keyClick(keyboard(), Qt::Key_Down);
                    auto* rows = find<QListView>(form, "candidateRows");
                    ASSERT_EQ(keyboard(), rows);
                    EXPECT_EQ(rows->currentIndex().data().toString(), QStringLiteral("Tom Roth"));
                },
                [&](int) {
                    EXPECT_TRUE(chipTexts(form, "participantChips").contains(QStringLiteral("Tom R.")));
                    fieldKeepsTheKeyboard("participantSearchField");
                    removeChip("participantChips", QStringLiteral("Tom R."));
                    EXPECT_EQ(keyboard(), find(form, "participantSearchField")) << "a chip's mark takes no focus";
                }},
            // A person picked with the mouse; the next key finds the field.
            {"participantSearchField", Form::both, [&](int) {
                    clickInto("participantSearchField");
                    QTest::keyClicks(keyboard(), QStringLiteral("Anna"));
                    auto* rows = find<QListView>(form, "candidateRows");
                    ASSERT_EQ(rows->model()->rowCount(), 1);
                    // Rows are painted inside the view's viewport and are not widgets, so the
                    // click goes to the viewport at the centre of the row's rectangle.
                    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
                    fieldKeepsTheKeyboard("participantSearchField");
                },
                [&](int) {
                    // The pick was made by mouse before the key was sent. Return then meets an
                    // emptied search field and must leave the picked person as she is.
                    EXPECT_TRUE(chipTexts(form, "participantChips").contains(QStringLiteral("Anna B.")));
                    removeChip("participantChips", QStringLiteral("Anna B."));
                }},
            {"addParticipantRow", Form::both, [&](int round) {
                    // Nobody matches this name, so Down goes past the empty results to the row
                    // that adds a person.
                    clickInto("participantSearchField");
                    QTest::keyClicks(keyboard(), fresh("Gina Neu", round));
                    QTest::keyClick(keyboard(), Qt::Key_Down);
                    ASSERT_EQ(keyboard(), find(form, "addParticipantRow"));
                },
                [&](int round) {
                    EXPECT_EQ(people(fresh("Gina Neu", round)), 0) << "stored only with the confirmation";
                    EXPECT_TRUE(chipTexts(form, "participantChips").contains(QStringLiteral("Gina %1.").arg(importForm ? 'I' : 'S')));
                    fieldKeepsTheKeyboard("participantSearchField");
                }},
            {"vorschlagChip", Form::save, [&](int) { shown(form, "vorschlagChip")->setFocus(Qt::TabFocusReason); },
                [&](int round) { EXPECT_EQ(people(round == 0 ? QStringLiteral("Nina Neu") : QStringLiteral("Otto Ost")), 0); }},
            // The −/+ of the unknown speakers step the count by keyboard too.
            {"unknownPlus", Form::both, [&](int) { find(form, "unknownPlus")->setFocus(Qt::TabFocusReason); },
                [&](int round) { EXPECT_EQ(find<QLabel>(form, "unknownCount")->text(), QString::number(round + 1)); }},
            {"unknownMinus", Form::both, [&](int) { find(form, "unknownMinus")->setFocus(Qt::TabFocusReason); },
                [&](int round) { EXPECT_EQ(find<QLabel>(form, "unknownCount")->text(), QString::number(1 - round)); }},
            {"cancelButton", Form::both, [&](int) { find(form, "cancelButton")->setFocus(Qt::TabFocusReason); },
                [&](int) {
                    if (importForm) {
                        // The import form has no recording to lose: it closes.
                        EXPECT_TRUE(!form || !form->isVisible());
                        // The second key needs a form to act on, and so does the confirmation
                        // after the table. The new form starts without the people entered before.
                        ASSERT_NO_FATAL_FAILURE(openForm());
                        clickInto("titleField");
                        QTest::keyClicks(keyboard(), QStringLiteral("Tonspur"));
                        return;
                    }
                    auto* ask = find<QMessageBox>(form, "discardConfirm");
                    ASSERT_TRUE(ask);
                    // Escape answers the question whether to discard with no, so the recording and
                    // the form both stay for the next key.
                    QTest::keyClick(ask, Qt::Key_Escape);
                    QApplication::processEvents();
                    ASSERT_NO_FATAL_FAILURE(activate());
                }},
        };

        // Every element that takes the keyboard is in the table.
        QStringList inTable {QStringLiteral("confirmButton")};
        // The confirm button is already in the list because it is tested on its own after the
        // table.
        for (const Case& c : cases)
            inTable << QString::fromLatin1(c.element);
        for (QWidget* w : form->findChildren<QWidget*>()) {
            // A composite control may pass its focus to an inner widget. That inner widget is then
            // reported under the name of its parent, which is the name the table uses.
            QWidget* element = w->parentWidget() && w->parentWidget()->focusProxy() == w ? w->parentWidget() : w;
            // Looks at widgets a user could reach with Tab right now: visible, enabled, accepting
            // Tab focus and not passing it on. A control newly added to a form fails here until it
            // has a case in the table.
            if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
                EXPECT_TRUE(inTable.contains(element->objectName())) << element->metaObject()->className() << " " << element->objectName().toStdString();
            }
        }

        for (const Case& c : cases) {
            // Skips the cases that belong to the other form alone, such as the trim button on the
            // save form.
            if ((c.in == Form::save && importForm) || (c.in == Form::import && !importForm))
                continue;
            // Round 0 sends Return and round 1 the keypad's Enter; Qt reports them as different
            // keys, so a widget may handle one and miss the other.
            for (int round : {0, 1}) {
                SCOPED_TRACE(std::string(c.element) + (round ? " keypad Enter" : " Return"));
                ASSERT_NO_FATAL_FAILURE(c.reach(round));
                ASSERT_TRUE(keyboard());
                QTest::keyClick(keyboard(), round ? Qt::Key_Enter : Qt::Key_Return, round ? Qt::KeypadModifier : Qt::NoModifier);
                QApplication::processEvents();
                ASSERT_NO_FATAL_FAILURE(c.acted(round));
                // Checked after the case's own step, because cancelling the import form closes it
                // and that step opens a new one.
                ASSERT_TRUE(form && form->isVisible()) << "the form was confirmed";
                EXPECT_FALSE(state->navigateToTranscription());
                EXPECT_EQ(fake.requestCount(uploadUrl), 0);
            }
        }

        // The confirm button itself: the one upload.
        auto* confirm = find<BriselButton>(form, "confirmButton");
        ASSERT_TRUE(confirm->isEnabled());
        confirm->setFocus(Qt::TabFocusReason);
        // One key per form is enough here: the save form is confirmed with Return, the import form
        // with the keypad's Enter.
        QTest::keyClick(keyboard(), importForm ? Qt::Key_Enter : Qt::Key_Return, importForm ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(uploadUrl) == 1; }, 30000));
        // The people typed or taken from the calendar are stored with the
        // confirmation; the import form was cancelled and opened anew after
        // its names were typed, and keeps none of them.
        for (const QString& name : {fresh("Eva Neu", 0), fresh("Gina Neu", 1)})
            EXPECT_EQ(people(name), importForm ? 0 : 1) << name.toStdString();
        // The suggestions pressed earlier were not stored at that time; each of the two must now
        // be there exactly once for the sum to be 2.
        if (!importForm)
            EXPECT_EQ(people(QStringLiteral("Nina Neu")) + people(QStringLiteral("Otto Ost")), 2);
        // The import form's round starts from an empty log and no opened meeting, since its cases
        // expect zero uploads and nothing to navigate to.
        fake.clearLog();
        state->setNavigateToTranscription(nullptr);
    }
}

// By keyboard each form reads as it stands: the frequent companies of the
// company search come with it in the Tab order (just before its field, as
// their row gives way to the results while the field is in use), never after
// the form's own buttons; and Escape in the people's search empties it and
// hands the keyboard on to the control after it, never to nowhere.
TEST_F(ImportReviewWrapperTest, TheFrequentCompaniesComeBeforeTheButtonsAndEscapeHandsTheKeyboardOn)
{
    // Walks each form once with Tab, noting the names on the way, and then tests Escape in the
    // search for people.
    signIn();
    auto& ctx = DatabaseService::shared().modelContext();
    auto nordwind = Customer::create(QStringLiteral("Nordwind GmbH"));
    ctx.insert(nordwind);
    ctx.insert(StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nordwind.get()));
    DatabaseService::shared().save();
    state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_tabs.wav")));
    state->setPendingFilename(QStringLiteral("Kickoff"));
    state->setShowReviewSheet(true);
    const QString mp3 = makeMp3(QStringLiteral("Reihenfolge.mp3"), 3);
    for (const bool importForm : {false, true}) {
        SCOPED_TRACE(importForm ? "import form" : "save form");
        QPointer<PostRecordingReviewSheet> form = importForm ? open(mp3) : PostRecordingReviewSheet::present(*state, &window);
        ASSERT_TRUE(form);
        for (int i = 0; i < 5 && QApplication::activeWindow() != form; ++i) {
            form->activateWindow();
            (void)QTest::qWaitForWindowActive(form);
            QApplication::processEvents();
        }
        ASSERT_EQ(QApplication::activeWindow(), form.data());
        ASSERT_TRUE(shown(form, "frequentCompany"));

        // A known starting point for the walk; from the title field on, the company search and the
        // buttons are still ahead.
        QTest::mouseClick(find<QWidget>(form, "titleField"), Qt::LeftButton);
        QStringList order;
        // The name is noted before Tab is pressed, so the confirm button itself ends up in the
        // list and stops the walk. The limit of 80 steps ends it too if focus goes round in a
        // circle without reaching that button.
        for (int step = 0; step < 80 && keyboard() && !order.contains(QStringLiteral("confirmButton")); ++step) {
            order << keyboard()->objectName();
            QTest::keyClick(keyboard(), Qt::Key_Tab);
        }
        const qsizetype chip = order.indexOf(QStringLiteral("frequentCompany"));
        EXPECT_GE(chip, 0) << order.join(u", ").toStdString();
        // indexOf gives the first match, so the field has to come directly after the first
        // frequent company: with the chip at position 4 the field must be at 5.
        EXPECT_EQ(chip + 1, order.indexOf(QStringLiteral("companySearchField"))) << order.join(u", ").toStdString();
        // A confirm button that was never reached has the index -1 and fails this check as well.
        EXPECT_LT(chip, order.indexOf(QStringLiteral("confirmButton"))) << order.join(u", ").toStdString();

        auto* search = find<QLineEdit>(form, "participantSearchField");
        QTest::mouseClick(search, Qt::LeftButton);
        ASSERT_EQ(keyboard(), search);
        QTest::keyClicks(search, QStringLiteral("An"));
        // In a dialog Escape normally closes the window. Here the search must use the key up by
        // emptying itself, which the checks below confirm.
        QTest::keyClick(search, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(search->text().isEmpty());
        // Fatal because the focused widget is dereferenced in the next check.
        ASSERT_TRUE(keyboard()) << "Escape left the keyboard nowhere";
        EXPECT_TRUE(form->isAncestorOf(keyboard())) << keyboard()->objectName().toStdString();
        EXPECT_NE(keyboard(), search);
        EXPECT_TRUE(form->isVisible()) << "Escape in the search closed the form";
        // Deleted directly and not cancelled, so the save form does not ask about discarding and
        // the next round starts with no form in the way.
        delete form;
        QApplication::processEvents();
    }
}

// A full date typed into the import's date field is the meeting's day,
// whichever way the keyboard reached the field, on a system whose region
// writes dates otherwise than the German interface.
TEST_F(ImportReviewWrapperTest, AFullDateTypedIntoTheDateFieldIsTakenAsTyped)
{
    const QString mp3 = makeMp3(QStringLiteral("Datum.mp3"), 1);
    // A way of bringing the keyboard into the date field; each one can leave a different part of
    // the date selected before typing starts.
    struct Road {
        const char* name;
        std::function<void(QDateEdit*)> reach;
    };
    const Road roads[] = {
        {"Tab", [](QDateEdit* field) { field->setFocus(Qt::TabFocusReason); }},
        {"Shift+Tab", [](QDateEdit* field) { field->setFocus(Qt::BacktabFocusReason); }},
        {"a click on the day", [](QDateEdit* field) { QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(8, field->height() / 2)); }},
        {"a click on the year", [](QDateEdit* field) {
             // The date is written day first, so a click near the left edge meets the day and one
             // 40 pixels from the right edge meets the year.
             QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 40, field->height() / 2));
         }},
    };
    for (const Road& road : roads) {
        // With and without leading zeros, and with two digits in both places. Read month first,
        // "05.07.2026" would become the 7th of May, and "15.11.2026" would be no date at all.
        for (const char* typed : {"05.07.2026", "5.7.2026", "15.11.2026"}) {
            SCOPED_TRACE(std::string(road.name) + ": " + typed);
            // A new form for each combination, twelve in all, so that no half-finished entry or
            // selection carries over.
            QPointer<ImportReviewWrapper> form = open(mp3);
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            auto* field = find<QDateEdit>(form, "importDatePicker");
            // A starting day that differs from the three typed ones, so an entry that was ignored
            // cannot pass.
            field->setDate(QDate(2026, 7, 12));
            road.reach(field);
            ASSERT_EQ(keyboard(), field);
            QTest::keyClicks(keyboard(), QString::fromLatin1(typed));
            // Leaving the field ends the entry; the date is read after that.
            QTest::keyClick(keyboard(), Qt::Key_Tab);
            // The pattern with single letters reads both "05.07.2026" and "5.7.2026" as the 5th of
            // July.
            EXPECT_EQ(field->date(), QDate::fromString(QString::fromLatin1(typed), QStringLiteral("d.M.yyyy")))
                << field->text().toStdString();
            delete form;
        }
    }
}

// Nordwind and Südstern each have an "Anna Berg"; Südstern also "Jan Roth",
// Nordwind a "Jan". The people picked in the import form are the meeting's
// people and speakers by who they are: the backend's "Anna Berg" is the Anna
// picked, and nobody else of that name or of a part of a name joins. Two
// people of one name picked together are counted as two (their name goes to
// the backend once) and not guessed between: the speaker window asks, and
// tells them apart by their companies.
TEST_F(ImportReviewWrapperTest, PeoplePickedInTheFormAreTheMeetingsPeopleWhateverTheirNames)
{
    // Checks that people are told apart by identity and not by name. Two imports run against the
    // same backend answer, which knows names alone: first with one Anna picked, then with both.
    signIn();
    auto& ctx = DatabaseService::shared().modelContext();
    auto nordwind = Customer::create(QStringLiteral("Nordwind"));
    auto suedstern = Customer::create(QStringLiteral("Südstern"));
    ctx.insert(nordwind);
    ctx.insert(suedstern);
    // Nordwind's people first: the store's order is what a look-up by name would find first.
    auto nordAnna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nordwind.get());
    // "Jan" is contained in "Jan Roth", so a comparison by part of a name would wrongly bring him
    // in.
    auto nordJan = StoredParticipant::create(QStringLiteral("Jan"), std::nullopt, std::nullopt, nordwind.get());
    auto suedAnna = StoredParticipant::create(QStringLiteral("Anna Berg"), QStringLiteral("anna@suedstern.example"), std::nullopt, suedstern.get());
    auto janRoth = StoredParticipant::create(QStringLiteral("Jan Roth"), std::nullopt, std::nullopt, suedstern.get());
    for (const auto& p : {nordAnna, nordJan, suedAnna, janRoth})
        ctx.insert(p);
    DatabaseService::shared().save();
    // Set before the first import and used for both. Speaker A is called "Anna Berg" and B "Jan
    // Roth", which leaves open which Anna is meant.
    fake.setReply(QStringLiteral("/api/transcribe/result"), FakeBackend::Reply::json(QJsonObject{
        {"text", "Guten Morgen. Hallo Anna."},
        {"utterances", QJsonArray{QJsonObject{{"speaker", "A"}, {"text", "Guten Morgen."}, {"start", 0.5}, {"end", 2.0}},
                           QJsonObject{{"speaker", "B"}, {"text", "Hallo Anna."}, {"start", 2.4}, {"end", 3.1}}}},
        {"duration", 3.1}, {"detected_speakers", QJsonArray{"A", "B"}}, {"language", "de"}, {"cost_cents", 3},
        {"new_balance_cents", 4000}, {"speaker_mapping", QJsonObject{{"A", "Anna Berg"}, {"B", "Jan Roth"}}}}));

    // Imports one file with the people picked by a search each, for the
    // company typed if any; gives the meeting once its job has ended. The
    // rows found are noted as they read.
    QStringList rowsRead;
    // The file name also serves as the title by which the meeting is found again, so each call
    // needs a name of its own. Returns null if a person has no row or the job does not end in
    // time.
    const auto importWith = [&](const QString& file, const QString& company,
                                const QList<std::pair<QString, StoredParticipant*>>& picks) -> std::shared_ptr<Transcription> {
        // Leaves just this import's requests in the log, so the first start request read
        // afterwards belongs to it.
        fake.clearLog();
        QPointer<ImportReviewWrapper> form = open(makeMp3(file + QStringLiteral(".mp3"), 3));
        if (!company.isEmpty()) {
            auto* field = find<QLineEdit>(form, "companySearchField");
            QTest::mouseClick(field, Qt::LeftButton);
            UiTest::typeText(field, company);
            QTest::keyClick(field, Qt::Key_Return);
            QApplication::processEvents();
        }
        auto* search = find<QLineEdit>(form, "participantSearchField");
        auto* rows = find<QListView>(form, "candidateRows");
        // Starts anew for each import and then gathers the rows of all its searches.
        rowsRead.clear();
        for (const auto& [typed, person] : picks) {
            QTest::mouseClick(search, Qt::LeftButton);
            search->clear();
            UiTest::typeText(search, typed);
            QModelIndex at;
            for (int i = 0; i < rows->model()->rowCount(); ++i) {
                const QModelIndex index = rows->model()->index(i, 0);
                rowsRead << index.data().toString();
                // The row is chosen by the person's id, because a search for "Anna" lists two rows
                // that differ only in the company.
                if (index.data(SearchPickerModel::IdRole).toUuid() == person->id())
                    at = index;
            }
            // An ASSERT cannot be used in a lambda that returns a value, so the failure is
            // recorded here and null is returned below.
            EXPECT_TRUE(at.isValid()) << "no row for " << person->name().toStdString();
            if (!at.isValid())
                return nullptr;
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(at).center());
        }
        // Counts people and not names: both Annas and Jan must read as "3 Sprecher".
        EXPECT_EQ(find<QLabel>(form, "speakerSummary")->text().contains(QStringLiteral("%1 Sprecher").arg(picks.size())), true)
            << find<QLabel>(form, "speakerSummary")->text().toStdString();
        find<BriselButton>(form, "confirmButton")->click();
        std::shared_ptr<Transcription> t;
        const bool ended = TestEnvironment::waitUntil([&] {
            // Time stands under the test's control, so each look moves the clock on by 5000 and
            // the job's timed steps do not have to be waited out.
            clock.advance(5000);
            const auto found = ctx.fetch<Transcription>([&](const Transcription& m) { return m.title() == file; });
            t = found.empty() ? nullptr : found.front();
            // A failed job counts as ended too; it is handed back at once and fails the caller's
            // checks, where otherwise the full 30 seconds would pass.
            return t && QStringList {"failed", "needsSpeakerAssignment", "complete", "analyzing"}.contains(t->statusRaw());
        }, 30000);
        EXPECT_TRUE(ended) << (t ? t->statusRaw().toStdString() : "no meeting");
        return ended ? t : nullptr;
    };
    // The names sent as known speakers in the first logged start request, sorted so that the
    // comparison does not depend on their order.
    const auto knownSpeakers = [&] {
        QStringList names;
        for (const QJsonValue& v : fake.requests(QStringLiteral("/api/transcribe/start")).value(0).json().value("known_speakers").toArray())
            names << v.toString();
        names.sort();
        return names;
    };
    // The window takes the meeting from the state, so it is set there before the window is built.
    // The callers below take ownership of the returned window.
    const auto openSpeakers = [&](const std::shared_ptr<Transcription>& t) {
        state->setSpeakerAssignmentTranscription(t);
        auto* w = new SpeakerAssignmentWindow(*state);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(900, 700);
        w->show();
        QApplication::processEvents();
        return w;
    };
    const auto shownTexts = [](QWidget* root, const char* name) {
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (l->isVisible())
                out << l->text();
        out.sort();
        return out;
    };

    {
        SCOPED_TRACE("Südstern's Anna Berg and Jan Roth");
        // The company is entered first, yet the search must still offer the Annas of both
        // companies, each with her company beside the name.
        const auto t = importWith(QStringLiteral("Suedstern"), QStringLiteral("Süd"),
            {{QStringLiteral("Anna"), suedAnna.get()}, {QStringLiteral("Roth"), janRoth.get()}});
        ASSERT_TRUE(t);
        EXPECT_TRUE(rowsRead.contains(QStringLiteral("Anna Berg · Nordwind")) && rowsRead.contains(QStringLiteral("Anna Berg · Südstern")))
            << rowsRead.join(u'|').toStdString();
        const QJsonObject start = fake.requests(QStringLiteral("/api/transcribe/start")).value(0).json();
        EXPECT_EQ(start.value("speakers_expected").toInt(), 2);
        EXPECT_EQ(knownSpeakers(), QStringList({"Anna Berg", "Jan Roth"}));
        // The comparison is by object: the attendees must be the very people inserted above, in
        // the order picked.
        EXPECT_EQ(t->attendees(), (QList<StoredParticipant*>{suedAnna.get(), janRoth.get()}));
        // Maps each speaker label to its person, so that A and B can be checked without relying on
        // the order of the mappings.
        QHash<QString, StoredParticipant*> speakers;
        for (SpeakerMapping* m : t->speakerMappings())
            speakers.insert(m->speakerLabel(), m->participant());
        EXPECT_EQ(speakers.value("A"), suedAnna.get()) << "Südstern's Anna speaks, not Nordwind's";
        EXPECT_EQ(speakers.value("B"), janRoth.get());
        // The local name hides the fixture's window, and the pointer deletes the speaker window at
        // the end of the block.
        std::unique_ptr<QWidget> window(openSpeakers(t));
        EXPECT_EQ(shownTexts(window.get(), "assignedName"), QStringList({"Anna Berg", "Jan Roth"}));
        // One mark for two names: of the two people shown just one carries a company, and "Anna
        // Berg" is the name that two people share.
        EXPECT_EQ(shownTexts(window.get(), "assignedMark"), QStringList({"Südstern"}));
    }
    {
        SCOPED_TRACE("both Annas and Jan Roth");
        const auto t = importWith(QStringLiteral("Beide"), QString(),
            {{QStringLiteral("Anna"), nordAnna.get()}, {QStringLiteral("Anna"), suedAnna.get()}, {QStringLiteral("Roth"), janRoth.get()}});
        ASSERT_TRUE(t);
        // Three people are expected although two distinct names are sent, since both Annas go
        // under one name.
        EXPECT_EQ(fake.requests(QStringLiteral("/api/transcribe/start")).value(0).json().value("speakers_expected").toInt(), 3);
        EXPECT_EQ(knownSpeakers(), QStringList({"Anna Berg", "Jan Roth"})) << "the backend is given each name once";
        EXPECT_EQ(t->statusRaw(), QStringLiteral("needsSpeakerAssignment")) << "which Anna spoke is asked";
        EXPECT_EQ(t->attendees().size(), 3);
        EXPECT_FALSE(t->attendees().contains(nordJan.get())) << "\"Jan Roth\" holds \"Jan\" but is not him";
        std::unique_ptr<QWidget> window(openSpeakers(t));
        // B is Jan Roth beyond doubt and is assigned; A could be either Anna, so one speaker label
        // is left open.
        EXPECT_EQ(shownTexts(window.get(), "assignedName"), QStringList({"Jan Roth"}));
        EXPECT_EQ(shownTexts(window.get(), "speakerLabel").size(), 1);
        // The list offered for the open speaker must hold both Annas, each with her own company,
        // or the user could not choose between them.
        auto* list = window->findChild<QListView*>(QStringLiteral("participantList"));
        ASSERT_TRUE(list);
        QStringList annas;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            if (index.data().toString() == QLatin1String("Anna Berg"))
                annas << index.data(SpeakerParticipantListModel::CompanyRole).toString();
        }
        annas.sort();
        EXPECT_EQ(annas, QStringList({"Nordwind", "Südstern"}));
    }
}

// A day that does not exist, typed or pasted, is refused in words beside the
// field, and the meeting keeps the day it had; a leap day typed while the
// field stands in a common year is taken as typed.
TEST_F(ImportReviewWrapperTest, AnImpossibleDateTypedIntoTheDateFieldIsRefusedInWords)
{
    const QString mp3 = makeMp3(QStringLiteral("Unmöglich.mp3"), 1);
    // The day the field holds before each entry and must still hold after a refused one. It lies
    // in 2026, a common year.
    const QDate kept(2026, 7, 12);
    struct Case {
        const char* typed;
        QDate expected; // invalid: refused
        bool pasted = false;
    };
    // The refused entries cover a day too high for its month, a leap day in a common year, day
    // zero and month 13, and one of them again by paste. The accepted leap day checks that "29.02"
    // is not turned down before the year 2028 has been typed.
    const Case cases[] = {
        {"31.02.2026", {}},
        {"29.02.2027", {}},
        {"00.05.2026", {}},
        {"12.13.2026", {}},
        {"31.04.2026", {}},
        {"31.02.2026", {}, true},
        {"29.02.2028", QDate(2028, 2, 29)},
        {"1.3.2027", QDate(2027, 3, 1)},
    };
    for (const Case& c : cases) {
        const QString typed = QString::fromLatin1(c.typed);
        SCOPED_TRACE(std::string(c.typed) + (c.pasted ? " pasted" : " typed"));
        QPointer<ImportReviewWrapper> form = open(mp3);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        auto* field = find<QDateEdit>(form, "importDatePicker");
        field->setDate(kept);
        // Created after the starting day is set, so it records the changes that the entry itself
        // causes.
        QSignalSpy announced(field, &QDateEdit::dateChanged);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(keyboard(), field);
        if (c.pasted) {
            QGuiApplication::clipboard()->setText(typed);
            // Pasting delivers the whole text in one step, past whatever the field does for single
            // digits.
            QTest::keyClick(keyboard(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(keyboard(), typed);
        }
        QTest::keyClick(keyboard(), Qt::Key_Tab);
        // Looked up plainly because the label may not exist as long as nothing was refused; absent
        // and hidden both count as no refusal.
        auto* refusal = form->findChild<KitLabel*>(QStringLiteral("dateFieldRefusal"));
        if (c.expected.isValid()) {
            EXPECT_EQ(field->date(), c.expected) << field->text().toStdString();
            EXPECT_FALSE(refusal && refusal->isVisible());
        } else {
            EXPECT_EQ(field->date(), kept) << field->text().toStdString();
            // Changes in between are allowed, provided the last day announced is the one kept; no
            // announcement at all is fine too.
            if (!announced.isEmpty())
                EXPECT_EQ(announced.constLast().at(0).toDate(), kept) << "the meeting was told another day";
            ASSERT_TRUE(refusal && refusal->isVisible());
            // The sentence quotes the day as it was typed, not as the field might have rewritten
            // it.
            EXPECT_EQ(refusal->text(), QStringLiteral("Den Tag „%1“ gibt es nicht; das Datum bleibt.").arg(typed));
        }
        delete form;
    }
}

TEST_F(ImportReviewWrapperTest, TheBalanceIsAskedForAfreshWhenTheFormOpens)
{
    signIn();
    // Makes sure the session really holds the old amount, so the new text below can come only from
    // a fresh request.
    ASSERT_EQ(CloudAuthService::shared().balanceCents(), 5000);
    // Spent elsewhere since the session last heard of it.
    fake.setBalanceCents(0);
    // Cleared after the sign-in, so that the single balance request counted below is the form's
    // own.
    fake.clearLog();
    QPointer<ImportReviewWrapper> sheet = open(makeMp3(QStringLiteral("Nachgespräch.mp3"), 5));
    auto* text = find<KitLabel>(find(sheet, "kostenSektion"), "balanceText");
    // The old balance may be shown at first, so the new text is waited for. Five seconds of audio
    // count as 1 minute, and 0 cents leave 0 minutes.
    EXPECT_TRUE(TestEnvironment::waitUntil(
        [&] { return text->text() == QStringLiteral("Aufnahme ~1 Min, Restguthaben 0 Min"); }, 10000))
        << text->text().toStdString();
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/balance")), 1);
    delete sheet;
}

// Checks a file large enough for compression to be offered, then the title rule of the confirm
// button, and last how the form looks in its normal and its compact frame.
TEST_F(ImportReviewWrapperTest, ALargeFileOffersCompressionAndTheScreenIsLookedAt)
{
    signIn();
    // Sparse: 80 MiB and one byte that take no room.
    const QString big = QDir(TestEnvironment::home()).filePath(QStringLiteral("Aufzeichnung Strategie-Workshop März.wav"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Growing the empty file this way leaves it without any audio header, so the checks below read
    // its size and not its length.
    ASSERT_TRUE(f.resize(83886081));
    f.close();
    QPointer<ImportReviewWrapper> sheet = open(big);
    EXPECT_TRUE(find(sheet, "kompressionSektion")->isVisible());
    // Compression is offered but not switched on; the user has to choose it.
    EXPECT_FALSE(find<SwitchToggle>(sheet, "compressSwitch")->isChecked());
    // The size is given in decimal megabytes: 83,886,081 bytes are 83.9 million, although the file
    // was made as 80 MiB and one byte.
    EXPECT_TRUE(find<KitLabel>(sheet, "importFileDetail")->text().startsWith(QStringLiteral("83,9 MB · ")));
    // The file's name is the first title, as in the Workshop: the form can be
    // sent as it opens.
    EXPECT_EQ(find<QLineEdit>(sheet, "titleField")->text(), QStringLiteral("Aufzeichnung Strategie-Workshop März"));
    EXPECT_TRUE(find<QAbstractButton>(sheet, "confirmButton")->isEnabled());
    EXPECT_FALSE(find(sheet, "confirmRefusal")->isVisible());
    // Emptied, the resting button says why.
    auto* title = find<QLineEdit>(sheet, "titleField");
    title->selectAll();
    // Emptied by key as a user would do it; the button must go to rest and name the missing title
    // as the reason.
    QTest::keyClick(title, Qt::Key_Backspace);
    EXPECT_FALSE(find<QAbstractButton>(sheet, "confirmButton")->isEnabled());
    EXPECT_EQ(find<QLabel>(sheet, "confirmRefusal")->text(), QStringLiteral("Gib dem Meeting einen Titel."));
    sheet->close();

    // Takes a function that builds a form and not a finished one, at a size of 920 by 760. Four
    // pictures are expected, together with a list of texts that were cut off.
    const auto shots = ScreenShots::renderChecked(QStringLiteral("import-form"), [&]() -> QWidget* {
        return new ImportReviewWrapper(*state, big, Model::storeCompaniesByName(), Model::storePeopleByName());
    }, QSize(920, 760));
    EXPECT_EQ(shots.paths.size(), 4);
    // Gathers the cut-off texts of both frames; they are judged together at the very end, so one
    // run names those of either frame.
    QStringList clipped = shots.clipped;
    // The smaller frame of the library, the detail screen and the merge tool: one column.
    clipped += ScreenShots::renderChecked(QStringLiteral("import-form-compact"), [&]() -> QWidget* {
        // Here the title and the language are given, so the form is drawn with them and not with
        // the file's name as title.
        auto* form = new ImportReviewWrapper(*state, big, Model::storeCompaniesByName(), Model::storePeopleByName(),
            QStringLiteral("Kick-off (Ausschnitt)"), QStringLiteral("en"));
        ImportReviewWrapper::applyCompactFrame(form);
        return form;
    }, QSize(640, 620)).clipped;
    // The compact frame opens with the title field, where the keyboard is, whole in view.
    {
        std::unique_ptr<ImportReviewWrapper> form(
            new ImportReviewWrapper(*state, big, Model::storeCompaniesByName(), Model::storePeopleByName()));
        // Applied before the form is shown, so that it opens in the compact layout.
        ImportReviewWrapper::applyCompactFrame(form.get());
        form->show();
        QApplication::processEvents();
        auto* field = find<QLineEdit>(form.get(), "titleField");
        auto* viewport = find<QScrollArea>(form.get(), "reviewScroll")->viewport();
        // Measures the frame around the title field, the field's parent, in the coordinates of the
        // visible scroll area and not of the content being scrolled.
        const QRect frame(field->parentWidget()->mapTo(viewport, QPoint(0, 0)), field->parentWidget()->size());
        // QRect's bottom is the last row inside the rectangle: a frame 40 high at the top ends at
        // 39. Below the viewport's height therefore means fully visible.
        EXPECT_TRUE(frame.top() >= 0 && frame.bottom() < viewport->height())
            << frame.y() << "+" << frame.height() << " in " << viewport->height();
    }
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(", ")).toStdString();
}
