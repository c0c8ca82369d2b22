/*
 * Checks the parts around a meeting's header on the detail screen: editing its title, date,
 * language and speaker count, the pills, the company picker and the buttons shown for an empty
 * transcript. The models work directly on a Transcription held in the shared store, so the tests
 * make a change through a model and read it back from the record. Whether the title is being
 * edited and which dialog is open live in the screen's view model, which the header and the
 * toolbar model are both given. Edits go through a begin call, a setter and then save or cancel.
 */
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/PartialFiles.h"
#include "platform/UserDefaults.h"
#include "presentation/CustomerPickerModel.h"
#include "presentation/DetailHeaderModel.h"
#include "presentation/DetailToolbarModel.h"
#include "presentation/TranscriptEmptyStateActions.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"

#include <QAbstractItemModelTester>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {
// Gives each test a new clock, app state and screen, while ctx refers to the one shared store. The
// order of the members matters: scope takes the clock and is destroyed before it.
class DetailHeaderModelTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    ModelContext& ctx = DatabaseService::shared().modelContext();
    TranscriptionDetailViewModel screen;

    // The meeting is saved with a fixed date and the status "complete". Tests that depend on
    // another status set it themselves.
    std::shared_ptr<Transcription> meeting(const QString& title)
    {
        auto t = Transcription::create(title, QDateTime(QDate(2024, 5, 3), QTime(9, 0)), QStringLiteral("de"));
        t->setStatusRaw(QStringLiteral("complete"));
        ctx.insert(t);
        ctx.save();
        return t;
    }
    // Inserts without saving, so a test that needs the company saved calls ctx.save() itself.
    // Meetings are linked by bare pointer; the returned shared_ptr should therefore be kept while
    // the link is in use.
    std::shared_ptr<Customer> company(const QString& name)
    {
        auto c = Customer::create(name);
        ctx.insert(c);
        return c;
    }
};
}

TEST_F(DetailHeaderModelTest, TitleIsTrimmedAndABlankEntryKeepsTheOldOne)
{
    auto t = meeting(QStringLiteral("Alt"));
    DetailToolbarModel actions(t, state, screen);
    DetailHeaderModel header(t, state, screen, actions);

    header.startEditTitle();
    EXPECT_TRUE(screen.isEditingTitle());
    EXPECT_EQ(header.editedTitle(), QStringLiteral("Alt"));
    // White space at both ends goes, tabs included: two spaces in front and a tab and a space
    // behind leave "Neu".
    header.setEditedTitle(QStringLiteral("  Neu\t "));
    header.saveTitle();
    EXPECT_EQ(t->title(), QStringLiteral("Neu"));
    EXPECT_FALSE(screen.isEditingTitle());

    header.startEditTitle();
    // A title of spaces only is empty once trimmed. Saving then closes the editor like any other
    // save but leaves the stored title alone.
    header.setEditedTitle(QStringLiteral("   "));
    header.saveTitle();
    EXPECT_EQ(t->title(), QStringLiteral("Neu"));
    EXPECT_FALSE(screen.isEditingTitle());

    // Cancelling must drop the draft as well as close the editor. Otherwise "Verworfen" would turn
    // up again when the next edit starts.
    header.startEditTitle();
    header.setEditedTitle(QStringLiteral("Verworfen"));
    header.cancelEditTitle();
    EXPECT_EQ(t->title(), QStringLiteral("Neu"));
    header.startEditTitle();
    EXPECT_EQ(header.editedTitle(), QStringLiteral("Neu")) << "the next edit starts from the stored title";
    header.cancelEditTitle();

    state.setIsDemoMode(true);
    header.startEditTitle();
    EXPECT_FALSE(screen.isEditingTitle()) << "demo mode shows pseudonyms and edits nothing";
    // The pseudonym is derived from the meeting's id, so the expected text can be asked from the
    // service without knowing it.
    EXPECT_EQ(header.displayTitle(), DemoModeService::meetingTitle(t->id()));
    state.setIsDemoMode(false);
}

TEST_F(DetailHeaderModelTest, PillsShowCompaniesSpeakersLanguageAndMarks)
{
    auto t = meeting(QStringLiteral("Runde"));
    EXPECT_EQ(DetailHeaderModel::companyPillText(*t, false), QStringLiteral("Kein Unternehmen"));
    auto a = company(QStringLiteral("Acme"));
    auto b = company(QStringLiteral("Beta"));
    t->setCustomers({a.get(), b.get()});
    EXPECT_EQ(DetailHeaderModel::companyPillText(*t, false), QStringLiteral("Acme · Beta"));
    // The second argument stands for demo mode. Each name is replaced on its own, and the order
    // and the separator stay as they are.
    EXPECT_EQ(DetailHeaderModel::companyPillText(*t, true),
        DemoModeService::companyName(a->id()) + QStringLiteral(" · ") + DemoModeService::companyName(b->id()));

    for (const auto& [code, shown] : {std::pair {"de", "DE"}, {"auto", "AUTO"}, {"fr-ch", "FR-CH"}})
        EXPECT_EQ(DetailHeaderModel::languageDisplayName(QString::fromUtf8(code)), QString::fromUtf8(shown));

    // Before any label: the expected count, 2 when none is stored.
    auto pill = DetailHeaderModel::speakerPill(*t);
    // Without utterances there are no labels to assign, so the pill leads to the expected count
    // and not to the speaker menu.
    EXPECT_FALSE(pill.opensSpeakerMenu);
    EXPECT_EQ(pill.text, QStringLiteral("2 Sprecher"));
    EXPECT_EQ(DetailHeaderModel::expectedCountStartCount(*t), 2);
    TranscriptionDetailViewModel screen2;
    DetailToolbarModel actions(t, state, screen2);
    DetailHeaderModel header(t, state, screen2, actions);
    header.beginExpectedCountEdit();
    header.setEditedSpeakerCount(5);
    header.saveExpectedCount();
    EXPECT_EQ(t->speakersExpected(), 5);
    EXPECT_EQ(DetailHeaderModel::speakerPill(*t).text, QStringLiteral("5 Sprecher"));
    // With the stored 5 cleared, the counts of 2 and 4 below can only come from the labels or from
    // the lower limit.
    t->setSpeakersExpected(std::nullopt);

    // With labels: the speaker menu; one assigned label starts the count at 2, four at 4.
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("a"), 0, 1)});
    EXPECT_TRUE(DetailHeaderModel::speakerPill(*t).opensSpeakerMenu);
    EXPECT_EQ(DetailHeaderModel::speakerMenuStartCount(*t), 2);
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("a"), 0, 1), Utterance(QStringLiteral("B"), QStringLiteral("b"), 1, 2),
        Utterance(QStringLiteral("C"), QStringLiteral("c"), 2, 3), Utterance(QStringLiteral("D"), QStringLiteral("d"), 3, 4)});
    EXPECT_EQ(DetailHeaderModel::speakerMenuStartCount(*t), 4);
    // The flag changes the icon and adds a note, but the count of four labels still stands in the
    // text.
    t->setSpeakerAttributionUnreliable(true);
    pill = DetailHeaderModel::speakerPill(*t);
    EXPECT_EQ(pill.icon, QStringLiteral("person.2.slash"));
    EXPECT_EQ(pill.text, QStringLiteral("4 Sprecher · nicht getrennt"));

    // The auto mark: listed, and only while complete or analysing.
    EXPECT_FALSE(DetailHeaderModel::showsAutoConfirmedMark(*t));
    // The mark is not stored on the meeting. It is looked up in a list of ids in the user
    // defaults, written as TextRules::uuidString gives them.
    UserDefaults::standard().setStringList(SettingsKeys::speakersAutoConfirmed, {TextRules::uuidString(t->id())});
    EXPECT_TRUE(DetailHeaderModel::showsAutoConfirmedMark(*t));
    // The id is still in the list here, so this shows that the status alone is enough to hide the
    // mark.
    t->setStatusRaw(QStringLiteral("needsSpeakerAssignment"));
    EXPECT_FALSE(DetailHeaderModel::showsAutoConfirmedMark(*t));

    // The error line: failed (or an unknown status) with a message.
    t->setStatusRaw(QStringLiteral("failed"));
    // The status "failed" alone is not enough: without a message there would be nothing to show on
    // the line.
    EXPECT_FALSE(DetailHeaderModel::showsErrorLine(*t));
    t->setErrorMessage(QStringLiteral("Upload fehlgeschlagen"));
    EXPECT_TRUE(DetailHeaderModel::showsErrorLine(*t));
    t->setStatusRaw(QStringLiteral("unbekannt"));
    EXPECT_TRUE(DetailHeaderModel::showsErrorLine(*t));
}

TEST_F(DetailHeaderModelTest, SpeakerMenuReTranscribeStoresTheCountAndAsksWithTheCost)
{
    auto t = meeting(QStringLiteral("Runde"));
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("a"), 0, 1)});
    DetailToolbarModel actions(t, state, screen);
    DetailHeaderModel header(t, state, screen, actions);
    // The state of the button and the action are separate: reTranscribeWithCount, called below all
    // the same, stores the count and opens the dialog.
    EXPECT_FALSE(header.reTranscribeEnabled()) << "no audio, not signed in";
    header.beginSpeakerMenu();
    header.setEditedSpeakerCount(3);
    header.reTranscribeWithCount();
    // The count is on the record as soon as the dialog opens, before the question has been
    // answered.
    EXPECT_EQ(t->speakersExpected(), 3);
    EXPECT_EQ(screen.dialog(), DetailDialog::reTranscribeConfirm);

    header.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(t->language(), QStringLiteral("en"));
    header.beginDateEdit();
    // Both the day and the time of day change, from 3 May 09:00 to 1 June 14:30, so a save that
    // kept either of them would fail the check.
    header.setEditedDate(QDateTime(QDate(2024, 6, 1), QTime(14, 30)));
    header.saveDate();
    EXPECT_EQ(t->meetingDate(), QDateTime(QDate(2024, 6, 1), QTime(14, 30)));
}

TEST_F(DetailHeaderModelTest, CompanyPopoverSortsTogglesAndCreates)
{
    auto t = meeting(QStringLiteral("Runde"));
    auto zeta = company(QStringLiteral("zeta"));
    auto alpha1 = company(QStringLiteral("Alpha"));
    auto beta = company(QStringLiteral("Beta"));
    auto alpha2 = company(QStringLiteral("alpha"));
    beta->setCustomVocabulary({QStringLiteral("DLP"), QStringLiteral("SIEM"), QStringLiteral("EDR")});
    ctx.save();
    CustomerPickerModel picker(t, ctx);
    // Watches the picker's signals and indexes through all the changes below and aborts on the
    // first breach of the model's rules. Declared after the picker, so it is destroyed first.
    QAbstractItemModelTester tester(&picker, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Reads the rows anew on each call, by pointer and not by name, since "Alpha" and "alpha"
    // could otherwise not be told from a mere difference in case.
    auto names = [&] {
        QList<Customer*> out;
        for (int row = 0; row < picker.rowCount(); ++row)
            out << picker.customerAt(row);
        return out;
    };
    EXPECT_EQ(names(), (QList<Customer*> {alpha1.get(), alpha2.get(), beta.get(), zeta.get()}))
        << "case-insensitive, equal names in store order";
    // Row 2 is Beta with its three terms. A company without terms gives an empty text and not a
    // count of zero.
    EXPECT_EQ(picker.index(2, 0).data(CustomerPickerModel::KeyTermsRole).toString(), QStringLiteral("3 Schlüsselbegriffe"));
    EXPECT_TRUE(picker.index(0, 0).data(CustomerPickerModel::KeyTermsRole).toString().isEmpty());

    // Toggling goes by row: 3 is zeta and 2 is Beta. The meeting keeps its companies in the order
    // they were linked, not in the picker's sorted order.
    picker.toggleCustomer(3);
    picker.toggleCustomer(2);
    EXPECT_EQ(t->customers(), (QList<Customer*> {zeta.get(), beta.get()}));
    EXPECT_TRUE(picker.index(2, 0).data(CustomerPickerModel::SelectedRole).toBool());
    // The first call unlinks zeta, the second links it again. It thereby loses its first place to
    // Beta.
    picker.toggleCustomer(3);
    picker.toggleCustomer(3);
    EXPECT_EQ(t->customers(), (QList<Customer*> {beta.get(), zeta.get()})) << "linked again at the end";

    picker.setShowNewField(true);
    picker.setNewName(QStringLiteral("  \t "));
    EXPECT_FALSE(picker.createEnabled());
    // Called although createEnabled is false: the method has to turn down a blank name by itself,
    // and it leaves the field open for another try.
    picker.createAndSelect();
    EXPECT_TRUE(picker.showNewField()) << "a blank name creates nothing";
    picker.setNewName(QStringLiteral("  Muster AG "));
    picker.createAndSelect();
    EXPECT_FALSE(picker.showNewField());
    EXPECT_TRUE(picker.newName().isEmpty());
    // An ASSERT, because last() below must not be called on an empty list.
    ASSERT_EQ(t->customers().size(), 3);
    EXPECT_EQ(t->customers().last()->name(), QStringLiteral("Muster AG"));
    // The four companies from the start plus the new one: the picker takes up what it creates
    // without being built again.
    EXPECT_EQ(picker.rowCount(), 5);
    picker.setShowNewField(true);
    picker.setNewName(QStringLiteral("Muster AG"));
    picker.createAndSelect();
    EXPECT_EQ(ctx.fetchCount<Customer>([](const Customer& c) { return c.name() == QStringLiteral("Muster AG"); }), 2)
        << "a second company of that name";
}

TEST_F(DetailHeaderModelTest, EmptyStateButtonsFollowStatusFileAndRunningJob)
{
    QTemporaryFile audio;
    // A QTemporaryFile has a name and a file on disk only once it is open; the meeting's audio URL
    // below needs both.
    ASSERT_TRUE(audio.open());
    auto t = meeting(QStringLiteral("Leer"));
    EXPECT_FALSE(TranscriptEmptyStateActions::showsRow(*t, false)) << "no audio";
    t->setAudioURL(QUrl::fromLocalFile(audio.fileName()));
    EXPECT_TRUE(TranscriptEmptyStateActions::showsRow(*t, false));
    EXPECT_FALSE(TranscriptEmptyStateActions::showsRow(*t, true)) << "any job runs";
    struct Case {
        const char* status;
        bool file;
        bool workshop, trim;
    };
    // The two conditions are independent: the workshop button follows the status "failed", while
    // trimming and the excerpt follow the file. Transcribing is offered in all four combinations.
    // The last entry leaves the meeting on "failed", which the later check for an unchanged status
    // builds on.
    for (const Case& c : {Case {"complete", true, false, true}, Case {"failed", true, true, true}, Case {"complete", false, false, false},
             Case {"failed", false, true, false}}) {
        t->setStatusRaw(QString::fromUtf8(c.status));
        const auto b = TranscriptEmptyStateActions::buttons(*t, c.file);
        EXPECT_TRUE(b.transcribeNow);
        EXPECT_EQ(b.asWorkshop, c.workshop) << c.status;
        EXPECT_EQ(b.trimFirst, c.trim);
        EXPECT_EQ(b.excerpt, c.trim);
    }

    TranscriptEmptyStateActions actions(t, state);
    int loginAsked = 0;
    QObject::connect(&actions, &TranscriptEmptyStateActions::loginSheetRequested, [&] { ++loginAsked; });
    // Both ways of starting ask for the login, one request per call, and leave the meeting's
    // status as it was.
    actions.transcribeNow();
    actions.transcribeAsWorkshop();
    EXPECT_EQ(loginAsked, 2);
    EXPECT_EQ(t->statusRaw(), QStringLiteral("failed")) << "nothing queued";
    EXPECT_EQ(actions.excerptTitle(), QStringLiteral("Leer (Ausschnitt)"));
    // The trimmer's cut beside the recording takes its place with its length.
    const QString staged = PartialFiles::besideTarget(audio.fileName());
    ASSERT_TRUE(PartialFiles::shared().makeNew(staged));
    QFile cut(staged);
    // write returns the number of bytes taken, so 3 confirms that the whole of "cut" was accepted.
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly) && cut.write("cut") == 3);
    // Closing flushes the buffer. The bytes have to be in the file before it takes the recording's
    // place.
    cut.close();
    actions.trimmedInPlace(staged, 42.5);
    EXPECT_EQ(t->duration(), 42.5);
    // Opened anew by its name and not read through audio, whose handle dates from before the swap.
    QFile replaced(audio.fileName());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), QByteArray("cut"));
    // The staged file is moved or removed in the process, so no second copy stays beside the
    // recording.
    EXPECT_FALSE(QFile::exists(staged));
}
