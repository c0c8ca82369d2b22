/*
 * Checks the start form of a workshop from its fixed rules up to the finished meeting. The first
 * two tests call static functions with plain values; the others run on a fixture that joins a fake
 * backend, a manual clock and the shared database to a fresh application state. There a path goes
 * into the model, an asynchronous check accepts, replaces or refuses it, and a start turns it into
 * a backend job and a stored meeting. Since answers arrive later, the flow tests wait for a
 * visible state before they compare, and read uploads and starts from the backend's request log.
 */
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "localization/L10n.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/UserDefaults.h"
#include "platform/WindowRegistry.h"
#include "platform/Paths.h"
#include "presentation/ImportReviewModel.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/importing/AudioImportIntake.h"
#include "presentation/importing/LibraryImportIntake.h"
#include "presentation/workshop/CustomerToggleListModel.h"
#include "presentation/workshop/WorkshopStartViewModel.h"
#include "services/audio/MeetingAudio.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

using VM = WorkshopStartViewModel;
using Mode = VM::WorkshopMode;

namespace {
// Every file under the folder, its own and its folders'.
QStringList filesUnder(const QString& folder)
{
    // Hidden files are listed too, so a leftover with a leading dot still shows up as a difference
    // between two listings.
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    // QDirIterator promises no order. Sorting lets callers compare a listing taken before a step
    // with one taken after it by plain equality.
    found.sort();
    return found;
}
}

TEST(WorkshopStartViewModelTest, StartRules)
{
    // The rows change one condition at a time. A file is required and no job may run; the speaker
    // counts in keynote mode only, where a name of blanks or tabs is as good as none, while
    // padding around a real name does no harm.
    const struct {
        const char* what;
        bool file, transcribing;
        Mode mode;
        const char* speaker;
        bool canStart;
    } cases[] = {
        { "no file", false, false, Mode::open, "", false },
        { "a job runs", true, true, Mode::open, "", false },
        { "open mode needs no speaker", true, false, Mode::open, "  ", true },
        { "keynote without a speaker", true, false, Mode::keynote, "", false },
        { "keynote with blanks only", true, false, Mode::keynote, " \t ", false },
        { "keynote with a padded name", true, false, Mode::keynote, " Anna Berg ", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VM::canStart(c.file, c.transcribing, c.mode, QString::fromUtf8(c.speaker)), c.canStart) << c.what;

    const QString file = QStringLiteral("/aufnahmen/Workshop Juni.m4a");
    // A title that is empty or only blanks gives way to the file name without folder and
    // extension. A real title passes through untouched, padding included: " Tag 1 " keeps both of
    // its blanks.
    EXPECT_EQ(VM::startTitle(QString(), file), QStringLiteral("Workshop Juni"));
    EXPECT_EQ(VM::startTitle(QStringLiteral("   "), file), QStringLiteral("Workshop Juni"));
    EXPECT_EQ(VM::startTitle(QStringLiteral(" Tag 1 "), file), QStringLiteral(" Tag 1 "));

    const QString refused = QStringLiteral("Die Bibliotheksdatei ist beschädigt");
    const QString busy = QStringLiteral("Eine andere Aufnahme wird gerade transkribiert. Der Workshop kann danach gestartet werden.");
    // Two reasons can hold a start back, and the refusal wins when both apply. Showing the busy
    // text then would promise a start after the job that the refusal still prevents.
    EXPECT_EQ(VM::startWaitReason(false, std::nullopt), std::nullopt);
    EXPECT_EQ(VM::startWaitReason(true, std::nullopt), busy);
    EXPECT_EQ(VM::startWaitReason(true, refused), refused) << "the refusal outlasts the job";
    EXPECT_EQ(VM::startWaitReason(false, refused), refused);

    // Keynote mode trims the name and hands it on as the one expected speaker, with the flag off.
    // Open mode drops a name left in the field and sets the flag, so switching modes needs no
    // clearing of the form.
    EXPECT_EQ(VM::setUp(Mode::keynote, QStringLiteral(" Anna Berg ")), (VM::SetUp { { QStringLiteral("Anna Berg") }, false }));
    EXPECT_EQ(VM::setUp(Mode::open, QStringLiteral("Anna Berg")), (VM::SetUp { {}, true }));
}

TEST(WorkshopStartViewModelTest, TextsFollowTheLanguageExactly)
{
    // The quotation marks are part of what is compared: straight ones in German, typographic ones
    // in English. A language other than these two, here "fr", gets the English text.
    EXPECT_TRUE(VM::introText(Mode::keynote, QStringLiteral("de")).contains(QStringLiteral("als \"Publikum\" zusammen. So entsteht")));
    EXPECT_TRUE(VM::introText(Mode::keynote, QStringLiteral("de")).contains(QStringLiteral("Mittelpunkt steht.\n\nHinweis: Das ist")));
    EXPECT_TRUE(VM::introText(Mode::keynote, QStringLiteral("en")).contains(QStringLiteral("as “Audience.” The result")));
    EXPECT_TRUE(VM::introText(Mode::open, QStringLiteral("fr")).startsWith(QStringLiteral("The open workshop")));
    EXPECT_EQ(VM::hintTitle(Mode::keynote, QStringLiteral("de")), QStringLiteral("Einzelne Publikums-Personen mit Namen?"));
    EXPECT_EQ(VM::hintTitle(Mode::open, QStringLiteral("en")), QStringLiteral("Detection isn’t perfect"));
    EXPECT_TRUE(VM::hintBody(Mode::open, QStringLiteral("de")).startsWith(QStringLiteral("In grossen Räumen")));
}

namespace {
// Gives each flow test its own backend, clock, notifications and application state. The scope is
// declared after the clock it refers to, so it is destroyed first; the context pointer is borrowed
// from the database service and never deleted here.
class WorkshopStartViewModelFlowTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope { clock };
    FakeBackend fake;
    CollectingNotifications notes;
    std::unique_ptr<AppState> state;
    ModelContext* ctx = nullptr;

    void SetUp() override
    {
        // The backend address, the account, the balance and the notification collector are in
        // place before the application state is built, so nothing the state does while starting
        // can reach other services.
        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        fake.setBalanceCents(5000);
        NotificationService::setShared(&notes);
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        ctx = &DatabaseService::shared().modelContext();
    }
    void TearDown() override
    {
        // The state goes first, while the collector is still the shared notification service. In
        // the reverse order, anything the state reports while closing would meet a null service.
        state.reset();
        NotificationService::setShared(nullptr);
    }
    void signIn()
    {
        // The login answers through a callback that writes to this local flag, so the function
        // waits for it before returning.
        bool done = false;
        CloudAuthService::shared().login(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), nullptr,
            [&](CloudResult<void> r) {
                EXPECT_TRUE(r.ok()) << (r.ok() ? std::string() : r.error().description().toStdString());
                done = true;
            });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
        // Dropping the login's own requests makes later counts and "first request" lookups refer
        // to what the test itself caused.
        fake.clearLog();
    }
    Customer* company(const QString& name)
    {
        // The raw pointer stays usable after the local shared pointer ends because the context
        // holds the inserted object. It must not be used any more once the company is removed from
        // the context.
        auto c = Customer::create(name);
        ctx->insert(c);
        return c.get();
    }
    void person(const QString& name)
    {
        ctx->insert(StoredParticipant::create(name, std::nullopt, std::nullopt, nullptr));
    }
    // Picks a file and waits for the check; true when it was taken.
    static bool pick(VM& model, const QString& path)
    {
        // The check runs asynchronously, so its end is awaited before the result is read. The
        // comparison with the given path holds only for files taken as they are; where the check
        // puts a copy in their place, tests must wait by hand instead.
        model.handleImportResult({ path });
        return TestEnvironment::waitUntil([&] { return !model.isChecking(); }, 15000) && model.pickedURL() == path;
    }
    std::shared_ptr<Transcription> titled(const QString& title) const
    {
        // The first match wins, so a test that looks up several meetings has to give each its own
        // title.
        for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
            if (t->title() == title)
                return t;
        return nullptr;
    }
};
}

// Walks one model through several picks, because the title rule depends on history: a title taken
// from a file name follows the next file, a typed one does not.
TEST_F(WorkshopStartViewModelFlowTest, PickingFilesKeepsATypedTitleAndTrimmingKeepsTheTitle)
{
    const auto audio = [](const QString& name) {
        return AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("a/") + name), QStringLiteral("sine=duration=1"));
    };
    const QString juni = audio(QStringLiteral("Workshop Juni.m4a"));
    const QString tag2 = audio(QStringLiteral("Tag 2.mp3"));
    const QString tag3 = audio(QStringLiteral("Tag 3.mp3"));
    const QString trimmed = audio(QStringLiteral("Tag 3_trimmed_ABCDEF12.mp3"));
    VM model(*state, *ctx);
    // An empty list is what a cancelled importer delivers. It starts no check and, before any
    // pick, leaves the model without a file; further down the same call must keep the file already
    // picked.
    model.handleImportResult({});
    EXPECT_FALSE(model.pickedURL());
    EXPECT_FALSE(model.isChecking());
    ASSERT_TRUE(pick(model, juni));
    EXPECT_EQ(model.titleText(), QStringLiteral("Workshop Juni"));
    // Still the first file's name: it follows the second file.
    model.handleImportResult({ tag2, audio(QStringLiteral("ignoriert.mp3")) });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isChecking(); }, 15000));
    // Of the two files handed over, only the first is taken; the second leaves no trace in the
    // path or the title.
    EXPECT_EQ(model.pickedURL(), tag2);
    EXPECT_EQ(model.titleText(), QStringLiteral("Tag 2"));
    // A typed title stays; so does it when the importer is cancelled.
    model.setTitleText(QStringLiteral("Strategietag"));
    ASSERT_TRUE(pick(model, tag3));
    EXPECT_EQ(model.titleText(), QStringLiteral("Strategietag"));
    model.handleImportResult({});
    EXPECT_EQ(model.pickedURL(), tag3);
    // A trimmed file goes through the check like a picked one, hence the wait. Its generated name
    // must not replace the typed title.
    model.takeTrimmedFile(trimmed);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isChecking(); }, 15000));
    EXPECT_EQ(model.pickedURL(), trimmed);
    EXPECT_EQ(model.titleText(), QStringLiteral("Strategietag"));
}

// Before the start the screen shows what the upload will be billed for: the
// length that decodes, not the one a header promises, and its price.
TEST_F(WorkshopStartViewModelFlowTest, APickedRecordingShowsItsDecodedLengthAndItsCostBeforeTheStart)
{
    const QString talk = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Vortrag.mp3")),
        QStringLiteral("sine=duration=125"), { QStringLiteral("-b:a"), QStringLiteral("64k") });
    // At 64 kbit/s a second takes 8000 bytes. The read below takes 64000 * 41 / 16 = 164000 bytes,
    // about 20.5 s of sound, while the start of the file still describes all 125 s.
    QFile whole(talk);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // Twenty seconds behind a header that promises 125.
    const QString part = TestEnvironment::writeFile(QStringLiteral("Workshops/Vortrag-Teil.mp3"), whole.read(64000 * 41 / 16));
    // Headers that state 125 s exactly, in front of a file cut off after a sixth of its bytes.
    const QString m4a = AudioTestUtil::cutCopy(AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Runde.m4a")),
                                                   QStringLiteral("sine=duration=125"), { "-b:a", "64k", "-movflags", "+faststart" }),
        AudioTestUtil::home(QStringLiteral("Workshops/Runde-Teil.m4a")), 20.0 / 125);
    // The fraction 20.0 / 125 keeps 16 percent of the bytes, not exactly 20 s of sound: how much
    // decodes depends on how the format spreads its data, which is why the two cut files below
    // expect 17.74 s and 19.33 s.
    const QString flac = AudioTestUtil::cutCopy(
        AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Runde.flac")), QStringLiteral("sine=duration=125")),
        AudioTestUtil::home(QStringLiteral("Workshops/Runde-Teil.flac")), 20.0 / 125);
    // The shown length drops the fraction (17.74 s is 0:17), and the minutes in brackets round up
    // (125.05 s is 3 min). The price follows the seconds, not those minutes: a rate of one cent
    // per 36 s fits all rows. 17.74 s then costs 0.49 cents and shows 0,00, while 19.33 s costs
    // 0.54 cents and shows 0,01, although both say 1 min.
    const struct {
        QString path;
        double seconds;
        QString details;
        QString cost;
    } cases[] = {
        { talk, 125.05, QStringLiteral("1,0 MB · 2:05"), QStringLiteral("Geschätzte Kosten: ~0,03 EUR (3 min)") },
        { part, 20.45, QStringLiteral("0,2 MB · 0:20"), QStringLiteral("Geschätzte Kosten: ~0,01 EUR (1 min)") },
        { m4a, 17.74, QStringLiteral("0,2 MB · 0:17"), QStringLiteral("Geschätzte Kosten: ~0,00 EUR (1 min)") },
        { flac, 19.33, QStringLiteral("0,2 MB · 0:19"), QStringLiteral("Geschätzte Kosten: ~0,01 EUR (1 min)") },
    };
    VM model(*state, *ctx);
    EXPECT_TRUE(model.fileDetailLine().isEmpty());
    EXPECT_TRUE(model.costLine().isEmpty());
    // One model takes all files in turn, so each pick must also replace the length, details and
    // cost of the one before.
    for (const auto& c : cases) {
        ASSERT_TRUE(pick(model, c.path));
        // The tolerance allows for encoder padding, yet stays far too small for a cut file to pass
        // with the 125 s of its header.
        EXPECT_NEAR(model.audioSeconds(), c.seconds, 0.2) << c.path.toStdString();
        EXPECT_EQ(model.fileDetailLine(), c.details);
        EXPECT_EQ(model.costLine(), c.cost);
    }
}

// A picked file that only holds what a meeting's file holds (a copy of it)
// names that meeting before the start is paid, and names it no longer once
// another file is picked.
TEST_F(WorkshopStartViewModelFlowTest, APickedCopyOfAMeetingsFileNamesThatMeeting)
{
    // The two recordings differ in pitch, so their contents differ although length and encoding
    // are the same. The copy keeps the name but lies in another folder, so the path cannot be what
    // links it to the meeting.
    const QString talk = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Keynote.mp3")),
        QStringLiteral("sine=frequency=520:duration=3"), { QStringLiteral("-b:a"), QStringLiteral("64k") });
    const QString other = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Andere.mp3")),
        QStringLiteral("sine=frequency=900:duration=3"), { QStringLiteral("-b:a"), QStringLiteral("64k") });
    const QString copy = AudioTestUtil::home(QStringLiteral("Stick/Keynote.mp3"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).absolutePath()) && QFile::copy(talk, copy));
    auto meeting = DatabaseService::shared().createTranscription(
        QStringLiteral("Keynote im März"), QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
    meeting->setAudioURL(QUrl::fromLocalFile(talk));
    // The identity of the file's content is recorded with the meeting and saved before the model
    // exists. The copy has a path the meeting does not know, so this is what it can be recognised
    // by.
    MeetingAudio::noteIdentity(*meeting, MeetingAudio::identityOf(talk).value_or(QString()));
    ASSERT_TRUE(DatabaseService::shared().save());

    VM model(*state, *ctx);
    ASSERT_TRUE(pick(model, copy));
    // A finished pick does not mean the notice is there yet: the search for the meeting answers on
    // its own, so it gets a wait of its own.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !model.likelyMeetingNotice().isEmpty(); }, 15000));
    EXPECT_EQ(model.likelyMeetingNotice(), QStringLiteral("Diese Aufnahme scheint die von „Keynote im März“ zu sein"));
    ASSERT_TRUE(pick(model, other));
    // A condition that never holds makes this a full wait of 300 ms. A late answer for the former
    // file would bring the notice back in that time and fail the next line.
    TestEnvironment::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(model.likelyMeetingNotice().isEmpty());
}

TEST_F(WorkshopStartViewModelFlowTest, QueriesFollowTheStoreAndTheLanguageFollowsTheSetting)
{
    // People and companies go in unsorted, and "beta" is lower case on purpose. Ordering by
    // character code would put it after "Gamma"; the list expected below ignores case.
    person(QStringLiteral("Jan Vogel"));
    person(QStringLiteral("Bob"));
    person(QStringLiteral("Anna Berg"));
    Customer* beta = company(QStringLiteral("beta"));
    company(QStringLiteral("Gamma"));
    Customer* alpha = company(QStringLiteral("Alpha"));
    VM model(*state, *ctx);
    auto names = [](const QList<Customer*>& list) {
        QStringList out;
        for (const Customer* c : list)
            out << c->name();
        return out;
    };
    EXPECT_EQ(names(model.customerList()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma") }));

    // The search finds the text anywhere in a name and ignores case: "an" matches the start of
    // "Anna Berg" and the middle of "Jan Vogel", but not "Bob". The hits come sorted by name, not
    // in the order of insertion.
    model.setMainSpeakerName(QStringLiteral("an"));
    ASSERT_EQ(model.searchMatches().size(), 2);
    EXPECT_EQ(model.searchMatches().at(0)->name(), QStringLiteral("Anna Berg"));
    EXPECT_EQ(model.searchMatches().at(1)->name(), QStringLiteral("Jan Vogel"));
    // Choosing a hit fills in the full name and closes the list, although "Anna Berg" as a search
    // text would itself still find her.
    model.chooseHit(*model.searchMatches().at(0));
    EXPECT_EQ(model.mainSpeakerName(), QStringLiteral("Anna Berg"));
    EXPECT_TRUE(model.searchMatches().isEmpty());

    // Rows for the list, passing the model tester while companies come and go.
    CustomerToggleListModel rows;
    // With fatal reporting, a list model that breaks Qt's rules for announcing row changes ends
    // the test run at once, not just at the later expectations.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // "beta" is chosen before "Alpha", yet the selection comes back in the order of the company
    // list. The rows are then Alpha, beta and Gamma, with indexes 0 to 2.
    model.toggleCustomer(beta->id());
    model.toggleCustomer(alpha->id());
    rows.setRows(model.customerList(), model.selectedCustomerIDs());
    EXPECT_EQ(names(model.selectedCustomers()), (QStringList { QStringLiteral("Alpha"), QStringLiteral("beta") }));
    EXPECT_TRUE(rows.index(0).data(CustomerToggleListModel::SelectedRole).toBool());
    EXPECT_FALSE(rows.index(2).data(CustomerToggleListModel::SelectedRole).toBool());
    // Toggling twice takes the company out and puts it back, so only the removal of "Alpha"
    // changes the selection.
    model.toggleCustomer(beta->id());
    model.toggleCustomer(beta->id());
    model.removeCustomer(alpha->id());
    EXPECT_EQ(names(model.selectedCustomers()), QStringList { QStringLiteral("beta") });
    // A chosen company deleted elsewhere is no longer handed on.
    ctx->remove(beta);
    // The pointer to the deleted company is not touched from here on. "Alpha" was deselected
    // before, so nothing remains selected, and the two rows left are Alpha and Gamma.
    rows.setRows(model.customerList(), model.selectedCustomerIDs());
    EXPECT_TRUE(model.selectedCustomers().isEmpty());
    EXPECT_EQ(rows.rowCount(), 2);

    // Appearing reads the language from the settings again and overrides what the form held:
    // "auto" becomes "en".
    UserDefaults::standard().setString(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("en"));
    model.setSelectedLanguage(QStringLiteral("auto"));
    model.appear();
    EXPECT_EQ(model.selectedLanguage(), QStringLiteral("en"));
}

TEST_F(WorkshopStartViewModelFlowTest, AKeynoteGoesIntoTranscriptionWithItsSpeakerCompaniesAndFlags)
{
    signIn();
    const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Workshop Juni.m4a")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("aac") });
    Customer* nord = company(QStringLiteral("Nordwerk"));
    Customer* acme = company(QStringLiteral("Acme"));
    VM model(*state, *ctx);
    model.appear();
    ASSERT_TRUE(pick(model, audio));
    // The padding is deliberate: the meeting must get the trimmed name, while the form still shows
    // the text as typed at the end.
    model.setMainSpeakerName(QStringLiteral(" Anna Berg "));
    model.toggleCustomer(nord->id());
    model.toggleCustomer(acme->id());
    ASSERT_TRUE(model.canStart());
    model.startWorkshopTranscription();
    // Until its meeting is made the start is closed: a second click would
    // claim the file twice.
    EXPECT_FALSE(model.canStart());
    // The set-up goes with the start, never into the next recording's form.
    EXPECT_TRUE(state->selectedParticipants().isEmpty());

    // Once the start request is logged, the checks on balance and upload below need no waits of
    // their own, as those steps come before it.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/start")) > 0; }, 30000));
    EXPECT_GT(fake.requestCount(QStringLiteral("/api/balance")), 0);
    const auto uploads = fake.requests(QStringLiteral("/api/transcribe/upload-url"));
    ASSERT_FALSE(uploads.isEmpty());
    EXPECT_EQ(uploads.first().json().value(QStringLiteral("file_name")).toString(), QStringLiteral("Workshop Juni.m4a"));
    // The audio itself is recognised by its PUT method, since the address it is sent to is not
    // fixed here.
    bool put = false;
    for (const auto& r : fake.requests())
        put = put || r.method == "PUT";
    EXPECT_TRUE(put);
    const QJsonObject start = fake.requests(QStringLiteral("/api/transcribe/start")).first().json();
    EXPECT_EQ(start.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
    // One named speaker gives an expected count of 2, which leaves a place for the audience beside
    // the speaker.
    EXPECT_EQ(start.value(QStringLiteral("speakers_expected")).toInt(), 2);

    // No title was typed, so the meeting is found under the name of its file.
    const auto record = titled(QStringLiteral("Workshop Juni"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isWorkshopMode());
    EXPECT_FALSE(record->autoDetectSpeakers());
    EXPECT_EQ(record->expectedParticipants(), QStringList { QStringLiteral("Anna Berg") });
    QStringList companies;
    for (const Customer* c : record->customers())
        companies << c->name();
    // Sorting keeps the comparison independent of the order in which the meeting returns its
    // companies.
    companies.sort();
    EXPECT_EQ(companies, (QStringList { QStringLiteral("Acme"), QStringLiteral("Nordwerk") }));
    // While the job runs the start is closed; the form keeps its values.
    EXPECT_TRUE(state->isTranscribing());
    EXPECT_FALSE(model.canStart());
    EXPECT_EQ(model.mainSpeakerName(), QStringLiteral(" Anna Berg "));
}

// The keynote's main speaker, the meeting's first attendee, is the person
// picked, or the one person of the name typed in full: never another whose
// name lies inside it ("Jan" in "Jan Roth") nor another of the same name.
TEST_F(WorkshopStartViewModelFlowTest, TheMainSpeakerIsThePersonPickedOrNamedInFull)
{
    signIn();
    person(QStringLiteral("Jan"));
    person(QStringLiteral("Jan Roth"));
    // Both people carry the same name and differ only by company. The shared pointers are kept so
    // that the cases can ask for one particular person, which a lookup by name could not do.
    auto nordAnna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, company(QStringLiteral("Nordwind")));
    auto suedAnna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, company(QStringLiteral("Südstern")));
    ctx->insert(nordAnna);
    ctx->insert(suedAnna);
    // Returns the first person of exactly this name. The cast in the last line is needed because a
    // bare nullptr would give the lambda a second, conflicting return type.
    const auto named = [&](const QString& name) {
        for (const auto& p : ctx->fetch<StoredParticipant>())
            if (p->name() == name)
                return p.get();
        return static_cast<StoredParticipant*>(nullptr);
    };
    struct Case {
        const char* file;
        QString typed;
        StoredParticipant* picked;
        QList<StoredParticipant*> attendees;
    } cases[] = {
        {"Keynote Roth", QStringLiteral("Jan Roth"), nullptr, {named(QStringLiteral("Jan Roth"))}},
        // Her name written last name first is hers: offered first, and taken.
        {"Keynote Roth umgedreht", QStringLiteral("Roth, Jan"), nullptr, {named(QStringLiteral("Jan Roth"))}},
        {"Keynote Berg", QStringLiteral("Anna"), suedAnna.get(), {suedAnna.get()}},
        // Of two of the name typed, neither is guessed: the speaker window asks.
        {"Keynote offen", QStringLiteral("Anna Berg"), nullptr, {}},
    };
    // Each round uses a new model but the same state and store, so the job of one round has to end
    // before the next can start. The file name doubles as the title by which the meeting is found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/%1.m4a").arg(QString::fromUtf8(c.file))),
            QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("aac") });
        VM model(*state, *ctx);
        model.appear();
        ASSERT_TRUE(pick(model, audio));
        model.setMainSpeakerName(c.typed);
        if (c.typed.contains(QLatin1Char(','))) {
            ASSERT_FALSE(model.searchMatches().isEmpty());
            EXPECT_EQ(model.searchMatches().first()->name(), QStringLiteral("Jan Roth"));
        }
        // The typed "Anna" offers two hits that read the same, so the choice passes the person and
        // not the text. That is the only thing that tells the two apart later.
        if (c.picked) {
            QStringList shown;
            for (StoredParticipant* p : model.searchMatches())
                shown << p->name();
            EXPECT_EQ(shown, QStringList({"Anna Berg", "Anna Berg"}));
            model.chooseHit(*c.picked);
            EXPECT_TRUE(model.searchMatches().isEmpty());
        }
        ASSERT_TRUE(model.canStart());
        model.startWorkshopTranscription();
        std::shared_ptr<Transcription> record;
        // Each pass moves the manual clock on, so pauses the job measures by it elapse without
        // real waiting. The wait also covers the end of the job, because the attendees are
        // compared only after that and the next round needs the start open again.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            clock.advance(5000);
            record = titled(QString::fromUtf8(c.file));
            return record && !state->isTranscribing();
        }, 30000));
        // The lists hold pointers, so this compares the people themselves; the other Anna Berg
        // would fail even though her name is equal.
        EXPECT_EQ(record->attendees(), c.attendees);
    }
}

TEST_F(WorkshopStartViewModelFlowTest, AnOpenWorkshopLeavesTheSpeakerCountToTheService)
{
    signIn();
    const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Runde.mp3")),
        QStringLiteral("sine=frequency=440:duration=2"), { QStringLiteral("-c:a"), QStringLiteral("libmp3lame") });
    VM model(*state, *ctx);
    model.appear();
    ASSERT_TRUE(pick(model, audio));
    // The name is entered before the switch to open mode and stays in the form, which shows that
    // the start ignores it and not merely that the field was empty.
    model.setMainSpeakerName(QStringLiteral("Bleibt ungenutzt"));
    model.setMode(Mode::open);
    model.setSelectedLanguage(QStringLiteral("auto"));
    model.startWorkshopTranscription();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return fake.requestCount(QStringLiteral("/api/transcribe/start")) > 0; }, 30000));
    const QJsonObject start = fake.requests(QStringLiteral("/api/transcribe/start")).first().json();
    // The key must be absent altogether; a count of 0 would still be a statement about the number
    // of speakers.
    EXPECT_FALSE(start.contains(QStringLiteral("speakers_expected")));
    const auto record = titled(QStringLiteral("Runde"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->autoDetectSpeakers());
    EXPECT_TRUE(record->expectedParticipants().isEmpty());
}

// The workshop's own picker is one more road into the pipeline: a file refused
// by its name, one that holds no sound, or the first kilobytes of a longer MP3
// never reach an upload, and the refusal names the file and the reason.
TEST_F(WorkshopStartViewModelFlowTest, APickedFileWithoutSoundIsRefusedBeforeAnyUpload)
{
    signIn();
    // 25 s at 64 kbit/s are about 200000 bytes. The first 2048 of them, used below, hold roughly a
    // quarter of a second: a real MP3 beginning with almost nothing to play. The .txt file gets
    // all the bytes, so only its name can be the reason for its refusal.
    const QString talk = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Vortrag.mp3")),
        QStringLiteral("sine=duration=25"), { QStringLiteral("-b:a"), QStringLiteral("64k") });
    QFile whole(talk);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QByteArray text = "Kein Ton, nur ein Text.\n\n";
    ASSERT_EQ(text.size(), 25);
    const struct {
        QString path;
        QString message;
    } cases[] = {
        { TestEnvironment::writeFile(QStringLiteral("Workshops/Notizen.mp3"), text),
            QStringLiteral("„Notizen.mp3“ kann nicht importiert werden. Die Datei enthält keine Tonspur.") },
        { TestEnvironment::writeFile(QStringLiteral("Workshops/Vortrag-Anfang.mp3"), bytes.left(2048)),
            QStringLiteral("„Vortrag-Anfang.mp3“ kann nicht importiert werden. Die Datei enthält (fast) keinen abspielbaren Ton.") },
        { TestEnvironment::writeFile(QStringLiteral("Workshops/Vortrag.txt"), bytes),
            QStringLiteral("„Vortrag.txt“ kann nicht importiert werden. Die Datei ist keine Audio-Datei.") },
    };
    for (const auto& c : cases) {
        VM model(*state, *ctx);
        // Open mode needs no speaker, so the closed start below can only come from the missing
        // file.
        model.setMode(Mode::open);
        model.handleImportResult({ c.path });
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->errorNotice().has_value(); }, 15000)) << c.path.toStdString();
        EXPECT_EQ(state->errorNotice()->text, c.message);
        EXPECT_FALSE(model.pickedURL());
        EXPECT_FALSE(model.canStart());
        // The start is called although it is closed, and gets 300 ms to do harm. The notice is
        // cleared afterwards, otherwise the next round's wait would be satisfied by the old one.
        model.startWorkshopTranscription();
        TestEnvironment::waitUntil([] { return false; }, 300);
        state->setErrorNotice(std::nullopt);
    }
    // Counted after all rows, so one upload, start or meeting from any of the three files is
    // enough to fail.
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/upload-url")), 0);
    EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), 0);
    for (const auto& r : fake.requests())
        EXPECT_NE(r.method, QByteArray("PUT"));
    EXPECT_TRUE(DatabaseService::shared().fetchAllTranscriptions().empty());
}

// A recording of several chains becomes the meeting's audio as one sound
// stream: the workshop takes the single-stream copy the check made, and the
// meeting keeps it.
TEST_F(WorkshopStartViewModelFlowTest, ARecordingOfSeveralChainsBecomesTheMeetingsAudioAsOneSoundStream)
{
    signIn();
    const QString chained = AudioTestUtil::makeChainedOgg(AudioTestUtil::home(QStringLiteral("Workshops/Klausur.ogg")));
    VM model(*state, *ctx);
    model.appear();
    model.handleImportResult({chained});
    // The check replaces the path here, so the wait asks for any picked file, not for the one
    // handed over.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isChecking() && model.pickedURL(); }, 15000));
    const QString copy = *model.pickedURL();
    EXPECT_NE(copy, chained);
    EXPECT_EQ(AudioTestUtil::streamTypes(copy), QStringLiteral("audio"));
    EXPECT_NEAR(model.audioSeconds(), 5, 0.1);
    // The title still comes from the recording the user picked, not from the name of the copy.
    EXPECT_EQ(model.titleText(), QStringLiteral("Klausur"));
    model.setMainSpeakerName(QStringLiteral("Anna Berg"));
    model.startWorkshopTranscription();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return titled(QStringLiteral("Klausur")) != nullptr; }, 30000));
    const auto record = titled(QStringLiteral("Klausur"));
    ASSERT_TRUE(record->audioURL());
    // The meeting takes over the very file the check made, without a second copy. It must then no
    // longer be listed among the partial files and must still exist, as it is now the meeting's
    // only link to its audio.
    EXPECT_EQ(record->audioURL()->toLocalFile(), copy);
    EXPECT_FALSE(PartialFiles::shared().names(copy));
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// One recording is one meeting whichever roads bring it, whatever copy each
// needs: an MKA imported through "Audio importieren" (the converter's copy)
// and then picked in the Workshop (taken as it is), and one chosen in the
// library's import (taken as it is) and then through "Audio importieren".
// The second import is refused before its check copies anything and opens
// the first meeting; nothing is charged for it, and no copy of it is made.
TEST_F(WorkshopStartViewModelFlowTest, TheSameFileByAnotherRoadIsNoSecondMeeting)
{
    signIn();
    MainWindowViewModel window(*state);
    AudioImportIntake intake(*state, window);
    LibraryImportIntake library(*state);
    // `again`: the second import, which is to be refused, with its
    // transcription; the first is imported without.
    const auto formImports = [&](const QString& file, const QString& title, bool again) {
        ImportReviewModel form(*state, file, {});
        form.startImport(title, QStringLiteral("de"), again);
    };
    // Each road is a lambda with the same signature, so the rows below can pair them freely. With
    // the last argument set it expects the refusal and returns early; otherwise it goes on through
    // the import sheet and closes it, so that the next use starts without one showing.
    const auto picked = [&](const QString& file, const QString& title, bool again) {
        intake.importPickedFile(file);
        if (again) {
            // Refused once the answer comes from beside the window, with no check run.
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->lastError().has_value(); }, 30000));
            EXPECT_FALSE(intake.isChecking() || intake.isImportSheetPresented());
            return;
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return intake.isImportSheetPresented(); }, 60000));
        formImports(*intake.importFileURL(), title, again);
        intake.setShowImportSheet(false);
    };
    const auto chosen = [&](const QString& file, const QString& title, bool again) {
        library.choose(file);
        if (again) {
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->lastError().has_value(); }, 30000));
            EXPECT_FALSE(library.isChecking() || library.isImportSheetPresented());
            return;
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return library.isImportSheetPresented(); }, 60000));
        formImports(*library.selectedFileURL(), title, again);
        library.setShowImportSheet(false);
    };
    const auto workshop = [&](const QString& file, const QString& title, bool again) {
        VM model(*state, *ctx);
        model.setMode(Mode::open);
        model.handleImportResult({file});
        if (again) {
            ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->lastError().has_value(); }, 30000));
            EXPECT_FALSE(model.isChecking() || model.pickedURL());
            return;
        }
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !model.isChecking() && model.pickedURL(); }, 60000));
        model.setTitleText(title);
        ASSERT_TRUE(model.canStart());
        model.startWorkshopTranscription();
    };
    using Road = std::function<void(const QString&, const QString&, bool)>;
    // Every row names the road that creates the meeting and the road that must then be refused.
    // Between them they cover a file taken as it is, one taken as a copy, and both orders of the
    // two.
    const struct {
        const char* name;
        Road first;
        Road second;
        // Two sound tracks, which every road takes as a copy (the Workshop too).
        bool twoTracks = false;
    } rows[] = {
        {"picked, then in the Workshop", picked, workshop},
        {"chosen in the library, then picked", chosen, picked},
        {"of two tracks, picked, then in the Workshop", picked, workshop, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Adds a second generated tone as another input and maps both inputs into the file, which
        // gives it two sound tracks.
        const QStringList secondTrack {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=3000:duration=2"),
            QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1")};
        // The counter gives each row its own name, title and pitch (400, 500 and 600 Hz), so no
        // row is refused because of a meeting an earlier row left in the store.
        ++n;
        const QString mka = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Eingang/Gespräch %1.mka").arg(n)),
            QStringLiteral("sine=frequency=%1:duration=3").arg(300 + 100 * n),
            (row.twoTracks ? secondTrack : QStringList()) + QStringList {QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
        const QString title = QStringLiteral("Gespräch %1").arg(n);
        // A failed ASSERT inside a lambda leaves only the lambda. This wrapper stops the test as
        // well, so the steps below never run on an import that did not happen.
        ASSERT_NO_FATAL_FAILURE(row.first(mka, title, false));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return titled(title) != nullptr; }, 20000));
        // These figures are taken once the first meeting exists, so its own files and requests
        // count as given and only the second import can change them. The error is cleared because
        // the second road waits for one to appear.
        const size_t meetings = DatabaseService::shared().fetchAllTranscriptions().size();
        const QStringList copies = filesUnder(Paths::tempDir());
        const int starts = fake.requestCount(QStringLiteral("/api/transcribe/start"));
        state->setLastError(std::nullopt);

        ASSERT_NO_FATAL_FAILURE(row.second(mka, title + QStringLiteral(" noch einmal"), true));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->lastError().has_value(); }, 20000));
        // Leaves time for a second meeting, a start request or a stray copy that would come after
        // the refusal.
        TestEnvironment::waitUntil([] { return false; }, 300);
        EXPECT_EQ(DatabaseService::shared().fetchAllTranscriptions().size(), meetings);
        // The message names the first meeting's title, not the one with "noch einmal" that the
        // second import would have had.
        EXPECT_EQ(*state->lastError(), L10n::audioAlreadyImported(title));
        EXPECT_EQ(fake.requestCount(QStringLiteral("/api/transcribe/start")), starts);
        EXPECT_EQ(filesUnder(Paths::tempDir()), copies) << "a copy no meeting took went at once";
    }
}

// The Workshop's check ends with its "Abbrechen" (and when the user leaves
// the Workshop): no answer of it comes later, its copy goes, the former pick stays.
TEST_F(WorkshopStartViewModelFlowTest, ACancelledCheckEndsItsCopyAndKeepsTheFormerPick)
{
    const QString first = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Kurz.mp3")), QStringLiteral("sine=duration=2"));
    // Two sound streams: the check makes a copy of the first one.
    const QString tracks = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Workshops/Zwei Spuren.mka")),
        QStringLiteral("sine=frequency=300:duration=30[out0];sine=frequency=500:duration=30[out1]"),
        {QStringLiteral("-map"), QStringLiteral("0:0"), QStringLiteral("-map"), QStringLiteral("0:1"), QStringLiteral("-c:a"),
            QStringLiteral("libvorbis")});
    VM model(*state, *ctx);
    ASSERT_TRUE(pick(model, first));
    // Taken after the first pick, so whatever that pick left in the folder is not blamed on the
    // cancelled check.
    const QStringList before = filesUnder(Paths::tempDir());
    model.handleImportResult({tracks});
    // The check is running as soon as the call returns, so the cancel below meets a check under
    // way and not one already finished.
    ASSERT_TRUE(model.isChecking());
    model.cancelCheck();
    EXPECT_FALSE(model.isChecking());
    // The full three seconds pass, long enough for a late answer to replace the pick or for an
    // abandoned copy to show up in the folder.
    TestEnvironment::waitUntil([] { return false; }, 3000);
    EXPECT_EQ(model.pickedURL(), first);
    EXPECT_EQ(model.pickedFileName(), QStringLiteral("Kurz.mp3"));
    EXPECT_EQ(filesUnder(Paths::tempDir()), before);
    // Cancelling is the user's own choice and not a refusal, so it must not raise an error notice.
    EXPECT_FALSE(state->errorNotice().has_value());
}
