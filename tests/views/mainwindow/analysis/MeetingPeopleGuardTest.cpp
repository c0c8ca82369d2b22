// The meeting's people on the Analysis tab. A review answer: whoever stands
// in the meeting when the answer is applied, however the meeting knows her
// (attendee, speaker of a workshop) and however her name was typed, is asked
// about before her name changes, and her whole name stays. The attendee
// picker: Return takes a person by her whole name only.
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "presentation/analysis/AnalysisReviewModel.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/SpeakerFixtures.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/analysis/AIAnalysisView.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ParticipantSearchPicker.h"
#include "views/speakers/SpeakerAssignmentWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString shownText(const QWidget& in, const char* name)
{
    auto* label = in.findChild<KitLabel*>(u(name));
    return label && label->isVisible() ? label->text() : QString();
}

const QString kDanke = u("Danke Anna, dass du da bist.");
const QString kHier = u("Anna Berg hier, die Zahlen liegen vor.");
const QString kFrau = u("Gut, Frau Anna Berg, dann fangen wir an.");

class MeetingPeopleGuardTest : public ::testing::Test {
protected:
    AppState appState {std::make_unique<IdleRecorder>()};
    std::shared_ptr<Customer> suedstern = Customer::create(u("Südstern Logistik"));

    void SetUp() override
    {
        ctx().insert(suedstern);
        ctx().save();
    }

    StoredParticipant* person(const QString& name)
    {
        auto p = StoredParticipant::create(name, std::nullopt, std::nullopt, suedstern.get());
        ctx().insert(p);
        ctx().save();
        return p.get();
    }

    std::shared_ptr<Transcription> meeting(bool workshop)
    {
        auto t = Transcription::create(u("Offener Workshop"), QDateTime(QDate(2026, 3, 2), QTime(9, 0)), u("de"));
        ctx().insert(t);
        t->setCustomers({suedstern.get()});
        t->setIsWorkshopMode(workshop);
        t->setUtterances({Utterance(u("A"), kDanke, 0, 3), Utterance(u("B"), kHier, 3, 6), Utterance(u("A"), kFrau, 6, 9)});
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setSummary(u("Anna Berg stellt die Zahlen vor."));
        ctx().save();
        return t;
    }

    // The speakers assigned in the speaker window by their whole names typed
    // in its search, each with Return, then confirmed.
    void assignInSpeakerWindow(const std::shared_ptr<Transcription>& t, const QStringList& names)
    {
        SpeakerFixtures::assign(t.get(), {{u("A"), nullptr}, {u("B"), nullptr}});
        t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
        ctx().save();
        appState.setSpeakerAssignmentTranscription(t);
        SpeakerAssignmentWindow window(appState);
        window.resize(900, 700);
        window.show();
        settle();
        auto* search = window.findChild<QLineEdit*>(u("participantSearchField"));
        ASSERT_NE(search, nullptr);
        for (const QString& name : names) {
            search->setFocus();
            search->clear();
            QTest::keyClicks(search, name);
            QTest::keyClick(search, Qt::Key_Return);
            settle();
        }
        window.findChild<QAbstractButton*>(u("confirmButton"))->click();
        settle();
    }

    // The Analysis tab of the meeting, the review item about "Anna" answered
    // with "Anne" through the row's pencil.
    std::unique_ptr<AIAnalysisView> answerAnne(const std::shared_ptr<Transcription>& t)
    {
        t->setReviewItems({TranscriptReviewItem(kDanke, u("Anna"), 0.7, u("Heißt die Person wirklich Anna?"),
            TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Ana"))});
        t->setStatus(TranscriptionStatus::complete);
        ctx().save();
        auto view = std::make_unique<AIAnalysisView>(t, appState);
        view->resize(720, 900);
        view->show();
        settle();
        typeAnne(*view);
        return view;
    }

    static void typeAnne(AIAnalysisView& view)
    {
        QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
        settle();
        auto* field = view.findChild<QLineEdit*>(u("reviewCorrectionField"));
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, u("Anne"));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }

    static void pressAnyway(AIAnalysisView& view)
    {
        auto* anyway = view.findChild<BriselButton*>(u("reviewAddRuleAnywayButton"));
        ASSERT_NE(anyway, nullptr);
        QTest::mouseClick(anyway, Qt::LeftButton);
        settle();
    }

    static void expectHerNameKept(const Transcription& t)
    {
        EXPECT_EQ(t.utterances()[0].text, u("Danke Anne, dass du da bist."));
        EXPECT_EQ(t.utterances()[1].text, kHier);
        EXPECT_EQ(t.utterances()[2].text, kFrau);
        EXPECT_FALSE(t.transcriptText().value_or(QString()).contains(u("Anne Berg")));
    }
};
}

// However the meeting holds her, "Anna" is asked about before it changes,
// and her whole name stays after the yes: a workshop knows its people only
// as the speakers they were assigned to; a person typed in lower case is the
// same person said with capitals.
TEST_F(MeetingPeopleGuardTest, AnAnswerAsksAboutEveryoneTheMeetingHoldsInAnySpelling)
{
    const struct {
        const char* name;
        bool workshop;
        const char* stored;
    } cases[] = {
        {"workshop speakers", true, "Anna Berg"},
        {"attendee typed in lower case", false, "anna  berg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        suedstern->setSpellingCorrections({});
        StoredParticipant* anna = person(u(c.stored));
        StoredParticipant* jan = person(u("Jan Roth"));
        auto t = meeting(c.workshop);
        if (c.workshop)
            ASSERT_NO_FATAL_FAILURE(assignInSpeakerWindow(t, {u("Jan Roth"), anna->name()}));
        else
            t->setAttendees({anna, jan});
        ASSERT_TRUE(t->attendees().isEmpty() || !c.workshop);

        const auto shown = answerAnne(t);
        AIAnalysisView& view = *shown;
        EXPECT_EQ(shownText(view, "reviewRuleQuestion"),
            u("„Anna“ steht auch für den Namen von „%1“ aus diesem Meeting. Trotzdem ändern?").arg(anna->name()));
        EXPECT_EQ(t->utterances()[1].text, kHier) << "nothing before the yes";
        if (c.workshop) {
            // The question about a speaker's person, as the row asks it.
            ScreenShots::render(u("analysis-tab-review-workshop-speaker"), [&] {
                auto* shot = new AIAnalysisView(t, appState);
                shot->model().review().correctReviewItem(0, u("Anne"));
                return shot;
            }, QSize(720, 560));
        }
        ASSERT_NO_FATAL_FAILURE(pressAnyway(view));
        expectHerNameKept(*t);
        ctx().remove(anna);
        ctx().remove(jan);
        ctx().save();
    }
}

// A yes to the question that named Anna Berg keeps her name even when she
// was deleted before the yes; renamed meanwhile, the question no longer
// fits and is asked again with her new name.
TEST_F(MeetingPeopleGuardTest, AYesHoldsForThePeopleItsQuestionNamed)
{
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        suedstern->setSpellingCorrections({});
        StoredParticipant* anna = person(u("Anna Berg"));
        auto t = meeting(false);
        t->setAttendees({anna});
        const auto shown = answerAnne(t);
        AIAnalysisView& view = *shown;
        ASSERT_EQ(shownText(view, "reviewRuleQuestion"),
            u("„Anna“ steht auch für den Namen von „Anna Berg“ aus diesem Meeting. Trotzdem ändern?"));

        if (deleted) {
            // As the detail panel of "Teilnehmer" deletes her.
            ParticipantDirectoryModel directory(ctx());
            directory.deleteRequest(anna).perform();
        } else {
            anna->setName(u("Anna Berg-Schäfer"));
        }
        ctx().save();
        ASSERT_NO_FATAL_FAILURE(pressAnyway(view));
        if (!deleted) {
            EXPECT_EQ(shownText(view, "reviewRuleQuestion"),
                u("„Anna“ steht auch für den Namen von „Anna Berg-Schäfer“ aus diesem Meeting. Trotzdem ändern?"));
            EXPECT_EQ(t->utterances()[0].text, kDanke) << "nothing before the second yes";
            ASSERT_NO_FATAL_FAILURE(pressAnyway(view));
        }
        expectHerNameKept(*t);
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        if (!deleted) {
            ctx().remove(anna);
            ctx().save();
        }
    }
}

// Return in the attendee picker's search takes a person by her whole name,
// written any way; a part of a name takes nobody, even the one person the
// search lists, and makes nobody.
TEST_F(MeetingPeopleGuardTest, ReturnInTheAttendeePickerTakesAWholeNameOnly)
{
    StoredParticipant* jan = person(u("Jan Roth"));
    person(u("Anna Berg"));
    auto t = meeting(false);
    t->setStatus(TranscriptionStatus::complete);
    ctx().save();
    const qsizetype people = ctx().fetchCount<StoredParticipant>();
    AIAnalysisView view(t, appState);
    view.resize(640, 600);
    view.show();
    settle();
    QTest::mouseClick(view.findChild<QAbstractButton*>(u("attendeeAddButton")), Qt::LeftButton);
    settle();
    auto* picker = view.findChild<ParticipantSearchPicker*>(u("attendeePicker"));
    ASSERT_NE(picker, nullptr);
    auto* search = picker->findChild<QLineEdit*>(u("participantSearchField"));
    ASSERT_NE(search, nullptr);
    search->setFocus();
    const struct {
        const char* typed;
        QList<StoredParticipant*> attendees;
    } cases[] = {{"Ro", {}}, {"roth, jan", {jan}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        search->clear();
        QTest::keyClicks(search, u(c.typed));
        QTest::keyClick(search, Qt::Key_Return);
        settle();
        EXPECT_EQ(t->attendees(), c.attendees);
    }
    EXPECT_EQ(ctx().fetchCount<StoredParticipant>(), people) << "nobody made of a part of a name";
}

// Her whole name stays after the yes however it is written: with letters
// outside the first plane (an emoji, a mathematical letter), with characters
// a pattern would read as its own, with an invisible mark the text does not
// say, or so long that no pattern of all its spellings can be built.
TEST_F(MeetingPeopleGuardTest, AYesKeepsANameOfAnyCharactersAndLength)
{
    QString longName = u("Anna ");
    for (int i = 0; i < 4000; ++i)
        longName += u("äé");
    QString longerName = u("Anna ");
    for (int i = 0; i < 40000; ++i)
        longerName += u("é");
    // Stored, and said where the text says it otherwise.
    const std::pair<QString, QString> cases[] = {{u("Anna 🌸 Müller"), u("Anna 🌸 Mueller")}, {u("Anna 𝔅erg"), {}},
        {u("Anna B.*"), {}}, {u("Anna (Berg"), {}}, {u("Anna \\ Berg"), {}}, {u("Anna \u200FBerg"), {}}, {u("Anna\u200B Berg"), u("Anna Berg")}, {longName, {}},
        {longerName, {}}};
    for (const auto& [name, spoken] : cases) {
        SCOPED_TRACE(name.left(12).toStdString());
        StoredParticipant* anna = person(name);
        auto t = meeting(false);
        const QString said = (spoken.isEmpty() ? name : spoken) + u(" hier, die Zahlen liegen vor.");
        t->setUtterances({Utterance(u("A"), kDanke, 0, 3), Utterance(u("B"), said, 3, 6)});
        t->setAttendees({anna});
        const auto shown = answerAnne(t);
        // (A very long name is shortened in the question.)
        EXPECT_TRUE(shownText(*shown, "reviewRuleQuestion").startsWith(u("„Anna“ steht auch für den Namen von „Anna")));
        ASSERT_NO_FATAL_FAILURE(pressAnyway(*shown));
        EXPECT_EQ(t->utterances()[0].text, u("Danke Anne, dass du da bist."));
        EXPECT_TRUE(t->utterances()[1].text == said) << "her name stays whole";
        ctx().remove(anna);
        ctx().save();
    }
}
