// The analysis tab, its attendee selector and the correction-pair sheet on
// screen: what shows in which state, a review correction and an attendee
// change driven through the widgets, and how they look.
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/SpellingCorrection.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "presentation/ParticipantSearchPickerModel.h"
#include "presentation/analysis/AIAnalysisViewModel.h"
#include "presentation/analysis/AnalysisReviewModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/DemoModeService.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"
#include "support/StoreRestarts.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/analysis/AIAnalysisView.h"
#include "views/mainwindow/analysis/AddCorrectionPairSheet.h"
#include "views/mainwindow/analysis/AttendeeSelectorView.h"
#include "views/mainwindow/transcription/TranscriptEditorView.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ParticipantSearchPicker.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SymbolButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Literals go through here because the umlauts and the quotes „ and “ must be decoded as UTF-8 to
// compare equal with what the widgets show.
QString u(const char* s) { return QString::fromUtf8(s); }
// Asked for anew at each use, so no test here keeps a reference to the context over a restart of
// the store.
ModelContext& ctx() { return DatabaseService::shared().modelContext(); }

// The first pass runs queued work, which may call deleteLater(). processEvents() does not deliver
// those deletions outside an event loop, so they are sent by hand; otherwise findChildren() would
// still count rows that are already replaced. The last pass handles what the deletions posted in
// turn, such as new layouts.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// `text` typed over what the open correction field holds, confirmed with Return.
void typeCorrection(QWidget& view, const char* text)
{
    // The field is there only while a row's correction is open. A failed ASSERT leaves just this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    auto* field = view.findChild<QLineEdit*>(u("reviewCorrectionField"));
    ASSERT_NE(field, nullptr);
    // The field opens with the suspected name in it. Without the selection the typed text would be
    // added to that name instead of replacing it.
    field->selectAll();
    QTest::keyClicks(field, u(text));
    QTest::keyClick(field, Qt::Key_Return);
    settle();
}

// Shown at that size, its first layout done.
void showAt(QWidget& view, QSize size)
{
    // Sized before it is shown, so the first layout is already made for this width and no check
    // sees one made for another.
    view.resize(size);
    view.show();
    settle();
}

// An open item whose quote and question are built from the two names. item("Meier", "Maier",
// Person) quotes "Herr Meier kommt später dazu." and asks "Ist hier Maier gemeint?". The heard
// name goes in last, as the observed one; the suspected one is what the question proposes.
TranscriptReviewItem item(const char* observed, const char* suspected, TranscriptReviewItem::Kind kind)
{
    return TranscriptReviewItem(u("Herr ") + u(observed) + u(" kommt später dazu."), u(suspected), 0.8,
        u("Ist hier ") + u(suspected) + u(" gemeint?"), TranscriptReviewItem::State::Pending, kind, u(observed));
}

// The text of the label of that name when it shows, else empty.
QString shownText(const QWidget& in, const char* name)
{
    // A missing label and a hidden one both give an empty string, so the tables below can write ""
    // for "nothing is said". findChild() takes one match of that name; with several rows on
    // screen, pass the row and not the whole view.
    auto* label = in.findChild<KitLabel*>(u(name));
    return label && label->isVisible() ? label->text() : QString();
}

// The company and the two people are held here as shared pointers for the whole test, because
// meetings are given raw pointers to them. The tests change the company's rules and vocabulary, so
// loops inside a test reset those by hand before each pass.
class AIAnalysisViewTest : public ::testing::Test {
protected:
    AppState appState {std::make_unique<IdleRecorder>()};
    std::shared_ptr<Customer> acme = Customer::create(u("Acme Maschinenbau"));
    std::shared_ptr<StoredParticipant> anna = StoredParticipant::create(u("Anna Berg"), std::nullopt, std::nullopt, nullptr);
    std::shared_ptr<StoredParticipant> jonas = StoredParticipant::create(u("Jonas Weber"), std::nullopt, std::nullopt, nullptr);

    // Anna belongs to Acme, Jonas to no company. That matters for the questions checked below: a
    // person of another company is named with it in brackets, as in „Tom Roth“ (Beta Logistik),
    // and one without a company by name alone.
    void SetUp() override
    {
        ctx().insert(acme);
        ctx().insert(anna);
        ctx().insert(jonas);
        anna->setCustomer(acme.get());
        ctx().save();
    }
    // The session is kept by a shared service, not by the fixture. Left signed in, the next test
    // would find the run menu enabled where it expects a signed-out user.
    void TearDown() override { CloudAuthService::shared().logout(); }

    // A finished meeting with something in every section of the tab: summary, topics, two open
    // review items, two attendees and one prompt result. Each call stores a new meeting, so tests
    // can change theirs freely; company and people are shared between them.
    std::shared_ptr<Transcription> analysed()
    {
        auto t = Transcription::create(u("Quartalsplanung Q3"), QDateTime(QDate(2024, 5, 3), QTime(9, 0)), u("de"));
        ctx().insert(t);
        t->setCustomers({acme.get()});
        t->setAttendees({anna.get(), jonas.get()});
        // The two spellings differ on purpose: "Meier" stands in the first line, "Maier" in the
        // second. A correction of the item below can so be seen to touch the one and leave the
        // other.
        t->setUtterances({Utterance(u("A"), u("Herr Meier kommt später dazu."), 0, 3),
            Utterance(u("B"), u("Dann warten wir auf Herrn Maier."), 3, 6)});
        // Built from the utterances, so it has to come after them. A test that replaces the
        // utterances and then looks at the transcript text must build it again.
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setSummary(u("Das Team plant das dritte Quartal: Budget, Personal und die Messe im Herbst. Herr Maier stößt später dazu."));
        t->setKeyTopics(QStringList {u("Planung"), u("Budget")});
        t->setKeywords(QStringList {u("Messe"), u("Q3")});
        t->setReviewItems({item("Meier", "Maier", TranscriptReviewItem::Kind::Person),
            item("Hubr", "Huber", TranscriptReviewItem::Kind::Term)});
        t->setStatus(TranscriptionStatus::complete);
        auto risks = CustomPrompt::create(u("Risiken & offene Punkte"), u("Welche Risiken?"), false);
        ctx().insert(risks);
        // The result ties the prompt to the meeting through raw pointers, so the prompt is
        // inserted into the context before its local pointer goes out of scope.
        ctx().insert(PromptResult::create(u("1. Budget noch nicht freigegeben\n2. Messestand nicht gebucht"), t.get(), risks.get()));
        ctx().save();
        return t;
    }
    // Tom Roth, a person of another company, Beta Logistik.
    void addTomRothOfBeta()
    {
        // Not saved here: callers save once their own data is in place. The last name is the point
        // of this person, since a rule that replaces "Roth" would change his name too, although he
        // is in no meeting.
        auto beta = Customer::create(u("Beta Logistik"));
        ctx().insert(beta);
        auto tom = StoredParticipant::create(u("Tom Roth"), std::nullopt, std::nullopt, nullptr);
        ctx().insert(tom);
        tom->setCustomer(beta.get());
    }
};
}

TEST_F(AIAnalysisViewTest, ReviewCorrectionThroughTheRowAndScreens)
{
    auto t = analysed();
    {
        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        EXPECT_TRUE(view.findChild<QWidget*>(u("reviewSection"))->isVisible());
        EXPECT_EQ(view.findChildren<QWidget*>(u("reviewItemRow")).size(), 2);
        EXPECT_TRUE(view.findChild<QWidget*>(u("summaryText"))->isVisible());
        EXPECT_EQ(view.findChildren<QWidget*>(u("topicChip")).size(), 2);
        EXPECT_FALSE(view.findChild<QWidget*>(u("analysisProgressLine"))->isVisible());
        EXPECT_FALSE(view.findChild<QWidget*>(u("analysisEmptyState"))->isVisible());
        EXPECT_TRUE(view.findChild<QWidget*>(u("resultsSection"))->isVisible());
        // The click is checked twice: the clipboard holds the whole result with its line break,
        // and the button itself says that it was copied.
        auto* copy = view.findChild<QAbstractButton*>(u("promptResultCopyButton"));
        QTest::mouseClick(copy, Qt::LeftButton);
        EXPECT_EQ(QApplication::clipboard()->text(), u("1. Budget noch nicht freigegeben\n2. Messestand nicht gebucht"));
        EXPECT_EQ(copy->text(), u("Kopiert!"));
        EXPECT_FALSE(view.findChild<QWidget*>(u("analysisRunMenu"))->isEnabled()) << "signed out";
        EXPECT_EQ(view.findChildren<SelectedChip*>(u("attendeeChip")).size(), 2);
        // clippedTexts() lists the texts that do not fit their widgets. Empty is the pass; on
        // failure the same list is printed, so the message names what was cut.
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(u("\n")));

        // The first row belongs to the item at index 0, "Meier" with the suspected "Maier", which
        // is why the model's item 0 is checked after the answer.
        QWidget* first = view.findChildren<QWidget*>(u("reviewItemRow")).first();
        QTest::mouseClick(first->findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
        settle();
        auto* field = view.findChild<QLineEdit*>(u("reviewCorrectionField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), u("Maier"));
        field->selectAll();
        QTest::keyClicks(field, u("Mayer"));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        // The answer replaces the suspected name, not the heard one: "Herrn Maier" becomes "Herrn
        // Mayer", while "Herr Meier" in the first line stays as it is.
        EXPECT_EQ(t->utterances()[1].text, u("Dann warten wir auf Herrn Mayer."));
        EXPECT_EQ(t->utterances()[0].text, u("Herr Meier kommt später dazu."));
        // The answer also teaches the company: the typed name joins its vocabulary and becomes the
        // target of a new spelling rule. The emptiness check must stop the test, because last() on
        // an empty list is not allowed.
        EXPECT_TRUE(acme->customVocabulary().contains(u("Mayer")));
        ASSERT_FALSE(acme->spellingCorrections().isEmpty());
        EXPECT_EQ(acme->spellingCorrections().last().to, u("Mayer"));
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        EXPECT_EQ(view.findChildren<QWidget*>(u("reviewItemRow")).size(), 1);

        // Dismissing the last one hides the section.
        QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewDismissButton")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(view.findChild<QWidget*>(u("reviewSection"))->isVisible());
    }
    {
        // As wide as the detail column of the window at its default size: the
        // field keeps room for a name and the pill wraps below instead of being cut.
        AIAnalysisView view(analysed(), appState);
        view.resize(470, 700);
        view.show();
        // Opens the correction field of item 0 through the model, which saves the click. It comes
        // before settle(), so the widths below are read after the row was laid out with the field
        // in it.
        view.model().review().toggleCorrection(0);
        settle();
        auto* field = view.findChild<QLineEdit*>(u("reviewCorrectionField"));
        ASSERT_NE(field, nullptr);
        EXPECT_GE(field->width(), 180);
        auto* pill = view.findChild<QWidget*>(u("reviewObservedIsCorrectPill"));
        ASSERT_NE(pill, nullptr);
        // A width below the size hint would mean the pill was squeezed to stay on the field's line
        // instead of wrapping below it.
        EXPECT_GE(pill->width(), pill->sizeHint().width());
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(u("\n")));
    }
    {
        // Narrower still, an own prompt's title shows whole (on two lines
        // where it must) beside its date and the copy button.
        auto narrow = analysed();
        // A second prompt with a longer title, so the loop below measures two titles at this
        // width.
        auto tasks = CustomPrompt::create(u("Aufgaben für das Team"), u("Welche Aufgaben?"), false);
        ctx().insert(tasks);
        ctx().insert(PromptResult::create(u("1. Angebot schreiben"), narrow.get(), tasks.get()));
        ctx().save();
        AIAnalysisView view(narrow, appState);
        view.resize(420, 900);
        view.show();
        settle();
        for (QLabel* title : view.findChildren<QLabel*>(u("promptResultTitle"))) {
            // Measures how much room the title needs at the width it has. The height of 10000
            // leaves it free to grow downwards, and the wrap flag is set only if the label wraps.
            // A title on one line that is too long then fails on width, a wrapped one with too few
            // lines on height.
            const QRect needed = title->fontMetrics().boundingRect(QRect(0, 0, title->contentsRect().width(), 10000),
                int(title->alignment()) | (title->wordWrap() ? Qt::TextWordWrap : 0), title->text());
            EXPECT_LE(needed.width(), title->contentsRect().width()) << title->text().toStdString();
            EXPECT_LE(needed.height(), title->contentsRect().height()) << title->text().toStdString();
        }
        ScreenShots::render(u("analysis-tab-own-prompt-narrow"), [&] { return new AIAnalysisView(narrow, appState); }, QSize(420, 900));
    }
    // For the picture a new meeting and a new view are made, so nothing answered above shows in
    // it.
    ScreenShots::render(u("analysis-tab-correcting-narrow"), [&] {
        auto* view = new AIAnalysisView(analysed(), appState);
        view->model().review().toggleCorrection(0);
        return view;
    }, QSize(470, 700));
    ScreenShots::render(u("analysis-tab"), [&] { return new AIAnalysisView(analysed(), appState); }, QSize(720, 860));
    ScreenShots::render(u("analysis-tab-correcting"), [&] {
        auto* view = new AIAnalysisView(analysed(), appState);
        view->model().review().toggleCorrection(0);
        return view;
    }, QSize(720, 520));
}

// An answer to a review item judges its rule as the company's editor does:
// one that would rewrite the company's own name or another company's person
// waits for a yes in the row (the meeting's own text follows the answer only
// with that yes or no), and one the guard refuses is said there.
TEST_F(AIAnalysisViewTest, AReviewAnswerAsksBeforeItsRuleRewritesANameAndSaysARefusal)
{
    addTomRothOfBeta();
    ctx().save();

    // Each case is one answer and what follows it. An empty question or refusal means none is
    // shown. "Roth" confirmed as "Ruth" would change Tom Roth, "Acme" corrected to "Akme" would
    // change the company's own name, "B" is a single character and is refused, and "Meier" goes
    // through without a word.
    const struct {
        const char *heard, *suspected, *typed; // typed: corrected through the field, else confirmed
        const char *question, *refusal, *text; // text: once the answer is applied
        // Which button ends the note: the yes, which stores the rule, or the ×, which leaves it
        // out. The last case never gets that far, as it has no note.
        bool anyway;
    } cases[] = {
        {"Roth", "Ruth", nullptr, "Diese Regel ändert auch den Namen „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?", "",
            "Herr Roth kommt später dazu.", true},
        {"Acne", "Acme", "Akme", "Diese Regel ändert auch den Namen „Acme Maschinenbau“. Trotzdem hinzufügen?", "",
            "Herr Akme kommt später dazu.", false},
        {"B", "DLB", nullptr, "", "Nicht übernommen:\n„B“ ist nur ein Zeichen und würde zu viele Stellen treffen.",
            "Herr B kommt später dazu.", false},
        {"Meier", "Maier", nullptr, "", "", "Herr Meier kommt später dazu.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        // The company is shared by the cases, and the counts below expect to start from no rule.
        acme->setSpellingCorrections({});
        auto t = analysed();
        // A typed correction replaces the suspected name, so that one has to stand in the text; a
        // confirmation leaves the text alone, so it keeps the heard one. For "Acne" the line reads
        // "Herr Acme", for the others the name as heard.
        const char* said = c.typed ? c.suspected : c.heard;
        t->setUtterances({Utterance(u("A"), u("Herr ") + u(said) + u(" kommt später dazu."), 0, 3)});
        t->setReviewItems({item(c.heard, c.suspected, TranscriptReviewItem::Kind::Person)});
        ctx().save();
        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        auto* row = view.findChild<QWidget*>(u("reviewItemRow"));
        ASSERT_NE(row, nullptr);
        if (c.typed) {
            QTest::mouseClick(row->findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
            settle();
            ASSERT_NO_FATAL_FAILURE(typeCorrection(view, c.typed));
        } else {
            QTest::mouseClick(row->findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
            settle();
        }
        // An answer whose rule waits for a yes is stored with that yes or no.
        EXPECT_EQ(t->reviewItems()[0].state, *c.question ? TranscriptReviewItem::State::Pending : TranscriptReviewItem::State::Confirmed);
        EXPECT_EQ(t->utterances()[0].text, *c.question ? u("Herr ") + u(said) + u(" kommt später dazu.") : u(c.text));
        // The row stays for either kind of note, but the answer stands differently behind it. With
        // a question the item is still pending and the text untouched; with a refusal the answer
        // is already confirmed and only the rule was turned down.
        const bool noted = *c.question || *c.refusal;
        EXPECT_EQ(acme->spellingCorrections().size(), noted ? 0 : 1);
        // Looked up again, since the answer changes the rows and the pointer from before it may be
        // stale.
        const QList<QWidget*> rows = view.findChildren<QWidget*>(u("reviewItemRow"));
        ASSERT_EQ(rows.size(), noted ? 1 : 0);
        if (!noted)
            continue;
        EXPECT_EQ(shownText(*rows[0], "reviewRuleQuestion"), u(c.question));
        EXPECT_EQ(shownText(*rows[0], "reviewRuleRefusal"), u(c.refusal));
        EXPECT_EQ(rows[0]->findChild<QAbstractButton*>(u("reviewConfirmButton")), nullptr) << "answered already";
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(u("\n")));
        // Only a question offers a yes. A refused rule cannot be forced, so its row has just the ×
        // to close it.
        auto* anyway = rows[0]->findChild<BriselButton*>(u("reviewAddRuleAnywayButton"));
        EXPECT_EQ(anyway != nullptr, *c.question != 0);
        if (c.anyway) {
            ASSERT_NE(anyway, nullptr);
            QTest::mouseClick(anyway, Qt::LeftButton);
        } else {
            QTest::mouseClick(rows[0]->findChild<QAbstractButton*>(u("reviewCloseRuleNoteButton")), Qt::LeftButton);
        }
        settle();
        EXPECT_TRUE(view.findChildren<QWidget*>(u("reviewItemRow")).isEmpty());
        // Nothing is left unsaved once the note is closed, whichever button closed it.
        EXPECT_FALSE(ctx().hasChanges());
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        EXPECT_EQ(t->utterances()[0].text, u(c.text));
        // The × drops the rule and keeps the answer: the item is confirmed and the text corrected,
        // yet the company has learned nothing.
        if (!c.anyway) {
            EXPECT_TRUE(acme->spellingCorrections().isEmpty());
            continue;
        }
        ASSERT_EQ(acme->spellingCorrections().size(), 1);
        // The rule leads from the heard name to the suspected one, "Roth" to "Ruth", although the
        // meeting's own line still says "Herr Roth".
        EXPECT_EQ(acme->spellingCorrections()[0].from, QStringList {u(c.heard)});
        EXPECT_EQ(acme->spellingCorrections()[0].to, u(c.suspected));
    }

    // Shows the three states of a row together: one that asks, one that was refused and one still
    // open. Index 1 is still "B" after the first answer, because the row that asks keeps its
    // place.
    ScreenShots::render(u("analysis-tab-review-rule-notes"), [&] {
        acme->setSpellingCorrections({});
        auto t = analysed();
        t->setReviewItems({item("Roth", "Ruth", TranscriptReviewItem::Kind::Person), item("B", "DLB", TranscriptReviewItem::Kind::Term),
            item("Hubr", "Huber", TranscriptReviewItem::Kind::Term)});
        ctx().save();
        auto* view = new AIAnalysisView(t, appState);
        view->model().review().confirmReviewItem(0);
        view->model().review().confirmReviewItem(1);
        return view;
    }, QSize(720, 700));
}

// A rule that waits for a yes is no answer yet: a tab closed or a program quit
// while the row asks keeps the item open, so the rule is asked about again
// and neither stored nor dropped unasked.
TEST_F(AIAnalysisViewTest, ARuleThatWaitsForAYesIsAskedAgainAfterTheTabClosesOrTheProgramQuits)
{
    addTomRothOfBeta();
    // The title is how the meeting is found again after the restart, when the pointers from before
    // it no longer serve.
    const QString title = u("Rückfrage offen");
    auto t = analysed();
    t->setTitle(title);
    t->setUtterances({Utterance(u("A"), u("Herr Roth kommt später dazu."), 0, 3)});
    t->setReviewItems({item("Roth", "Ruth", TranscriptReviewItem::Kind::Person)});
    ctx().save();
    const QString question = u("Diese Regel ändert auch den Namen „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?");
    const auto asks = [&question](AIAnalysisView& view) { return shownText(view, "reviewRuleQuestion") == question; };
    // Hands the view out as a unique_ptr, so the end of a block closes the tab. That is how the
    // first block below leaves while its question is still open.
    const auto open = [this](std::shared_ptr<Transcription> meeting) {
        auto view = std::make_unique<AIAnalysisView>(meeting, appState);
        showAt(*view, {720, 900});
        return view;
    };
    {
        auto view = open(t);
        QTest::mouseClick(view->findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
        settle();
        ASSERT_TRUE(asks(*view));
    }
    // Neither yes nor no was said when the view went. No rule may have been stored, and no change
    // may be waiting for a later save to carry it along.
    EXPECT_TRUE(acme->spellingCorrections().isEmpty());
    EXPECT_FALSE(ctx().hasChanges());
    {
        SCOPED_TRACE("the tab opened again");
        auto view = open(t);
        ASSERT_NE(view->findChild<QAbstractButton*>(u("reviewConfirmButton")), nullptr) << "the item is open again";
        QTest::mouseClick(view->findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
        settle();
        EXPECT_TRUE(asks(*view));
    }

    SCOPED_TRACE("after a restart");
    // The test lets go of the meeting before the store is restarted. From here on it reads the
    // meeting and the company from the store that was opened again, not through the fixture's
    // pointers.
    t.reset();
    DatabaseService::checkpoint();
    StoreRestarts::restart();
    ASSERT_FALSE(DatabaseService::start());
    std::shared_ptr<Transcription> again;
    // Read from the store that was started again, so what follows checks what was written to it
    // and not what was left in memory.
    for (const auto& meeting : DatabaseService::shared().fetchAllTranscriptions()) {
        if (meeting->title() == title)
            again = meeting;
    }
    ASSERT_TRUE(again);
    ASSERT_EQ(again->reviewItems().size(), 1);
    EXPECT_EQ(again->reviewItems()[0].state, TranscriptReviewItem::State::Pending);
    // value(0) gives null when the meeting has no company, where an index would be out of range;
    // the next line stops on it.
    Customer* company = again->customers().value(0);
    ASSERT_NE(company, nullptr);
    EXPECT_TRUE(company->spellingCorrections().isEmpty());
    auto view = open(again);
    QTest::mouseClick(view->findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(asks(*view));
    // The yes finally given after the restart does what it would have done before: it confirms the
    // item, stores one rule and saves.
    QTest::mouseClick(view->findChild<BriselButton*>(u("reviewAddRuleAnywayButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(again->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
    ASSERT_EQ(company->spellingCorrections().size(), 1);
    EXPECT_EQ(company->spellingCorrections()[0].from, QStringList {u("Roth")});
    EXPECT_FALSE(DatabaseService::shared().modelContext().hasChanges());
}

// An answer whose rule waits for the row's yes or no is one step with it:
// until then nothing of it is written, so a tab closed meanwhile leaves the
// meeting as it was, and the yes or the × corrects the text as it reads then
// (a new transcription since says the old name again).
TEST_F(AIAnalysisViewTest, AnAnswerWaitingForItsRulesYesWritesNothingUntilThenAndCorrectsTheTextAsItReadsThen)
{
    addTomRothOfBeta();
    // The text says "Roth", the item heard "Rot". A typed answer replaces "Roth", and the rule it
    // would teach touches Tom Roth, so this item leads to a question with any other name typed.
    const TranscriptReviewItem asked(u("Herr Roth kommt"), u("Roth"), 0.7, u("Heißt die Person wirklich Roth?"),
        TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Rot"));
    const QString said = u("Herr Roth kommt später dazu.");
    // Gives the answer through the widgets and makes sure the row is now waiting, which the rest
    // of the test rests on. The row must also say that the answer waits, not just ask.
    const auto answer = [](AIAnalysisView& view, const char* name) {
        QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
        settle();
        ASSERT_NO_FATAL_FAILURE(typeCorrection(view, name));
        ASSERT_FALSE(shownText(view, "reviewRuleQuestion").isEmpty());
        EXPECT_FALSE(shownText(view, "reviewRuleWaits").isEmpty());
    };
    // Either button applies the answer to the text; they differ only in the rule, one stored with
    // the yes and none with the ×.
    const struct {
        const char* button;
        qsizetype rules;
    } settles[] = {{"reviewAddRuleAnywayButton", 1}, {"reviewCloseRuleNoteButton", 0}};
    for (const auto& c : settles) {
        SCOPED_TRACE(c.button);
        // Rules and vocabulary are both emptied, because the second pass would otherwise find the
        // rule and the name "Rohde" that the first one taught.
        acme->setSpellingCorrections({});
        acme->setCustomVocabulary({});
        auto t = analysed();
        t->setUtterances({Utterance(u("A"), said, 0, 3)});
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setReviewItems({asked});
        ctx().save();
        {
            // Answered with "Johann" and closed without a yes or no. A different name from the one
            // used later, so a trace of this abandoned answer could not be mistaken for the
            // second.
            AIAnalysisView closed(t, appState);
            showAt(closed, {720, 900});
            ASSERT_NO_FATAL_FAILURE(answer(closed, "Johann"));
        }
        EXPECT_EQ(t->utterances()[0].text, said);
        EXPECT_EQ(t->transcriptText(), t->generateFormattedTranscript());
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Pending);
        EXPECT_TRUE(acme->customVocabulary().isEmpty());
        EXPECT_FALSE(ctx().hasChanges());

        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        ASSERT_NO_FATAL_FAILURE(answer(view, "Rohde"));
        // Changed behind the open question, as a new transcription would do it. The old name now
        // stands twice, where the text had it once when the answer was typed.
        t->setUtterances({Utterance(u("A"), u("Roth hier. Herr Roth kommt später dazu."), 0, 3)});
        t->setTranscriptText(t->generateFormattedTranscript());
        ctx().save();
        QTest::mouseClick(view.findChild<QAbstractButton*>(u(c.button)), Qt::LeftButton);
        settle();
        // Both places of the new text are corrected. An answer worked out when it was typed would
        // have put the old line back or missed the first "Roth".
        EXPECT_EQ(t->utterances()[0].text, u("Rohde hier. Herr Rohde kommt später dazu."));
        EXPECT_EQ(t->transcriptText(), t->generateFormattedTranscript());
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        // The name is learned with either button, and "Johann" from the closed view is not among
        // the vocabulary.
        EXPECT_EQ(acme->customVocabulary(), QStringList {u("Rohde")});
        EXPECT_EQ(acme->spellingCorrections().size(), c.rules);
        EXPECT_TRUE(view.findChildren<QWidget*>(u("reviewItemRow")).isEmpty());
        EXPECT_FALSE(ctx().hasChanges());
    }
}

// What was written into the text while a row asked stands when its answer
// is applied at last: another item's answer and a hand edit are not
// corrected again by the answer that waited.
TEST_F(AIAnalysisViewTest, AnAnswerAppliedLateLeavesWhatWasWrittenWhileItWaited)
{
    addTomRothOfBeta();
    // Both items suspect "Roth" and differ in what was heard. The first is answered and waits; the
    // second can then write into the same lines in the meantime.
    const TranscriptReviewItem asked(u("Herr Roth kommt"), u("Roth"), 0.7, u("Ist Roth gemeint?"),
        TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Rot"));
    const TranscriptReviewItem other(u("Herr Roth kommt später"), u("Roth"), 0.7, u("Heißt er wirklich Roth?"),
        TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Rothh"));
    // What happens while the first row asks, and how the two lines must read afterwards. In the
    // first case the other answer fills both lines with "Tom Roth", and the waiting "Rohde" may
    // not turn that into "Tom Rohde". In the second the edited line keeps its "Tom Roth", while
    // "Dann Roth." was left alone and becomes "Dann Rohde.".
    const struct {
        const char* meanwhile;
        std::function<void(AIAnalysisView&, Transcription&)> write;
        const char* kept;
        const char* second;
    } cases[] = {
        {"another item's answer", [](AIAnalysisView& view, Transcription&) {
             // This answer names Tom Roth in full, so it is applied at once while the first row
             // goes on asking.
             view.model().review().correctReviewItem(1, u("Tom Roth"));
         }, "Herr Tom Roth kommt später dazu.", "Dann Tom Roth."},
        {"a hand edit", [](AIAnalysisView&, Transcription& t) {
             // The first line is written anew, with the corrected name and a "Roth" that is meant
             // to stay; the second is set to the words it had before.
             t.setUtterances({Utterance(u("A"), u("Herr Rohde kommt später dazu, mit Tom Roth."), 0, 3),
                 Utterance(u("B"), u("Dann Roth."), 3, 5)});
             t.setHasUserEdits(true);
             ctx().save();
         }, "Herr Rohde kommt später dazu, mit Tom Roth.", "Dann Rohde."},
    };
    // Each change is tried with both buttons, four passes in all, because the text takes the
    // answer with the yes and with the × alike.
    for (const char* button : {"reviewAddRuleAnywayButton", "reviewCloseRuleNoteButton"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.meanwhile) + ", " + button);
            acme->setSpellingCorrections({});
            acme->setCustomVocabulary({});
            auto t = analysed();
            t->setUtterances({Utterance(u("A"), u("Herr Roth kommt später dazu."), 0, 3),
                Utterance(u("B"), u("Dann Roth."), 3, 5)});
            t->setReviewItems({asked, other});
            ctx().save();
            AIAnalysisView view(t, appState);
            showAt(view, {720, 900});
            view.model().review().correctReviewItem(0, u("Rohde"));
            settle();
            // Without an open question the answer would have been applied already and nothing
            // would be late, so the pass ends here.
            ASSERT_FALSE(shownText(view, "reviewRuleQuestion").isEmpty());
            c.write(view, *t);
            settle();
            QTest::mouseClick(view.findChild<QAbstractButton*>(u(button)), Qt::LeftButton);
            settle();
            // The line changed in the meantime stays exactly as it was written, though it still
            // contains the name the answer replaces.
            EXPECT_EQ(t->utterances()[0].text, u(c.kept));
            // A line nobody touched meanwhile takes the answer.
            EXPECT_EQ(t->utterances()[1].text, u(c.second));
            EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        }
    }
}

// "Trotzdem hinzufügen" agrees to the names that were shown: a person added
// or renamed meanwhile, whose name the rule would rewrite too, is asked about
// before anything is stored.
TEST_F(AIAnalysisViewTest, AYesToARuleIsAskedAgainWhenItWouldNowRewriteANameNotShown)
{
    addTomRothOfBeta();
    ctx().save();
    // Created but not yet in the store, so the first question cannot name her; the "added" case
    // inserts her later.
    auto lisa = StoredParticipant::create(u("Lisa Roth"), std::nullopt, std::nullopt, nullptr);
    // Each case changes who would be touched by the rule and takes that back at the end. Without
    // the undo, Lisa would turn up in the question of the second case, which expects Jonas and
    // Tom.
    const struct {
        const char* change;
        std::function<void()> make, undo;
        const char* named;
    } cases[] = {
        {"added", [&] { ctx().insert(lisa); }, [&] { ctx().remove(lisa.get()); }, "„Lisa Roth“"},
        {"renamed", [this] { jonas->setName(u("Jonas Roth")); }, [this] { jonas->setName(u("Jonas Weber")); }, "„Jonas Roth“"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        acme->setSpellingCorrections({});
        auto t = analysed();
        t->setUtterances({Utterance(u("A"), u("Herr Roth kommt später dazu."), 0, 3)});
        t->setReviewItems({item("Roth", "Ruth", TranscriptReviewItem::Kind::Person)});
        ctx().save();
        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
        settle();
        auto question = [&view] { return shownText(view, "reviewRuleQuestion"); };
        // The question names Tom alone at first. This is the list the user would be agreeing to.
        ASSERT_EQ(question(), u("Diese Regel ändert auch den Namen „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?"));
        c.make();
        ctx().save();
        // Pressed twice before the first press is taken: the second one is
        // no yes to the question the first one puts.
        auto* pressed = view.findChild<BriselButton*>(u("reviewAddRuleAnywayButton"));
        // There is no settle() between the presses, so both go to the button that belongs to the
        // first question.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QTest::mouseClick(pressed, Qt::LeftButton);
        settle();
        EXPECT_TRUE(acme->spellingCorrections().isEmpty());
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Pending);
        // The wording changes to the plural and the new name is listed beside the old one. It
        // stands without brackets, because neither Lisa nor Jonas belongs to a company.
        EXPECT_EQ(question(), u("Diese Regel ändert auch die Namen ") + u(c.named) + u(", „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?"));
        // Looked up again, since the new question may have brought a new button. With every name
        // shown now, one press is enough to store the rule.
        auto* anyway = view.findChild<BriselButton*>(u("reviewAddRuleAnywayButton"));
        ASSERT_NE(anyway, nullptr);
        QTest::mouseClick(anyway, Qt::LeftButton);
        settle();
        EXPECT_EQ(acme->spellingCorrections().size(), 1);
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        EXPECT_TRUE(view.findChildren<QWidget*>(u("reviewItemRow")).isEmpty());
        c.undo();
        ctx().save();
    }
}

// Answered by keyboard, the review keeps the keyboard: on the row's
// "Trotzdem hinzufügen" while it asks, else on the next item's first answer,
// and past the review once the last item is answered.
TEST_F(AIAnalysisViewTest, AnAnswerByKeyboardLeavesTheKeyboardOnTheNextControl)
{
    auto beta = Customer::create(u("Beta Logistik"));
    ctx().insert(beta);
    auto tom = StoredParticipant::create(u("Tom Roth"), std::nullopt, std::nullopt, nullptr);
    ctx().insert(tom);
    tom->setCustomer(beta.get());
    auto t = analysed();
    t->setReviewItems({item("Roth", "Ruth", TranscriptReviewItem::Kind::Person), item("Hubr", "Huber", TranscriptReviewItem::Kind::Term)});
    ctx().save();
    AIAnalysisView view(t, appState);
    view.resize(720, 900);
    view.show();
    view.activateWindow();
    // Without an active window focusWidget() is null and the key presses would have nowhere to go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    settle();
    auto* section = view.findChild<QWidget*>(u("reviewSection"));
    // A function rather than a variable, because the focus moves with each key and has to be read
    // anew.
    const auto focused = [] { return QApplication::focusWidget(); };
    // The confirm buttons of all rows share one object name. The suspected name beside a button
    // tells which row it belongs to.
    const auto nameOnRowOf = [](QWidget* control) {
        auto* name = control->parentWidget()->findChild<KitLabel*>(u("reviewItemSuspectedName"));
        return name ? name->text() : QString();
    };
    // Put there as if reached with Tab. From here on the keys go to whatever has the focus, so a
    // step that loses it fails the next one.
    view.findChildren<QWidget*>(u("reviewItemRow"))[0]->findChild<QAbstractButton*>(u("reviewConfirmButton"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), u("reviewAddRuleAnywayButton"));

    // Space presses the yes. Its row goes and takes the focused button with it, so the focus has
    // to be moved on, to the first answer of the "Huber" row.
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    EXPECT_EQ(acme->spellingCorrections().size(), 1);
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), u("reviewConfirmButton"));
    EXPECT_EQ(nameOnRowOf(focused()), u("Huber"));

    // Tab leads from the confirm button to the correct button, and Space opens the field with the
    // focus in it. Escape closes the field, which removes the focused widget while its row stays.
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused()->objectName(), u("reviewCorrectButton"));
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    ASSERT_NE(qobject_cast<QLineEdit*>(focused()), nullptr);
    QTest::keyClick(focused(), Qt::Key_Escape);
    settle();
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(focused()->objectName(), u("reviewConfirmButton")) << "the field closed, its row stays";
    // The same way into the field again, this time to answer. It is the last open item, so no row
    // is left to take the focus.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QTest::keyClick(focused(), Qt::Key_Space);
    settle();
    ASSERT_NO_FATAL_FAILURE(typeCorrection(view, "Haber"));
    ASSERT_TRUE(view.findChildren<QWidget*>(u("reviewItemRow")).isEmpty());
    ASSERT_NE(focused(), nullptr) << "not nowhere";
    // The focus is still in the tab, so the user can go on with Tab, but outside the review
    // section, which has nothing left to focus.
    EXPECT_TRUE(view.isAncestorOf(focused()));
    EXPECT_FALSE(section->isAncestorOf(focused()));
}

// A name of 300 letters without a break wraps in the question and shortens
// where it stands on one line: every row keeps its × in view.
TEST_F(AIAnalysisViewTest, AnUnbrokenLongNameKeepsTheRowsCloseButtonInView)
{
    // The word has 21 letters, so the loop stops after 15 rounds at 315 and truncate() cuts it to
    // 300. With no blank or hyphen in it, ordinary wrapping at words has no place to break.
    QString longName;
    while (longName.size() < 300)
        longName += u("Donaudampfschifffahrt");
    longName.truncate(300);
    auto beta = Customer::create(longName);
    ctx().insert(beta);
    auto tom = StoredParticipant::create(u("Tom Roth"), std::nullopt, std::nullopt, nullptr);
    ctx().insert(tom);
    tom->setCustomer(beta.get());
    ctx().save();
    // The long name stands in two places: as Tom's company in the question of the first row, and
    // as the suspected name of the second, which stays open. The same function serves the check
    // and the picture.
    const auto make = [&] {
        auto t = analysed();
        t->setReviewItems({item("Roth", "Ruth", TranscriptReviewItem::Kind::Person),
            TranscriptReviewItem(u("Herr Hubr kommt später dazu."), longName, 0.8, u("Ist hier ") + longName + u(" gemeint?"),
                TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Term, u("Hubr"))});
        ctx().save();
        auto* view = new AIAnalysisView(t, appState);
        view->model().review().confirmReviewItem(0);
        return view;
    };
    std::unique_ptr<AIAnalysisView> view(make());
    view->resize(720, 900);
    view->show();
    settle();
    ASSERT_NE(view->findChild<KitLabel*>(u("reviewRuleQuestion")), nullptr);
    // The viewport is what the user sees. The page inside it can be wider, and a button placed
    // there would still count as visible to Qt.
    QWidget* viewport = view->findChild<QScrollArea*>(u("analysisScroll"))->viewport();
    // The × of the row that asks and the × of the open row are two different buttons, each
    // squeezed by the long name in its own way.
    for (const char* name : {"reviewCloseRuleNoteButton", "reviewDismissButton"}) {
        auto* close = view->findChild<QWidget*>(u(name));
        ASSERT_NE(close, nullptr) << name;
        // The position is taken relative to the viewport, so a left edge of at least 0 and a right
        // edge within its width mean the button is in view without scrolling sideways.
        const QPoint at = close->mapTo(viewport, QPoint(0, 0));
        EXPECT_GE(at.x(), 0) << name;
        EXPECT_LE(at.x() + close->width(), viewport->width()) << name;
    }
    // The checked view goes before make() stores another meeting and builds the view for the
    // picture.
    view.reset();
    ScreenShots::render(u("analysis-tab-review-long-name"), make, QSize(720, 900));
}

// The lines hold "Jan" alone twice and inside four other words: "Januar", "Jana", "Janssen" and
// "Jan-Peter". A hyphen counts as part of the word, so the double name is not corrected either.
TEST_F(AIAnalysisViewTest, ACorrectionReplacesTheNameOnlyAsAWholeWord)
{
    auto t = analysed();
    t->setUtterances({Utterance(u("A"), u("Jan kommt im Januar."), 0, 3),
        Utterance(u("B"), u("Jana und Herr Janssen fragen, ob Jan-Peter oder Jan gemeint ist."), 3, 6)});
    t->setTranscriptText(t->generateFormattedTranscript());
    t->setReviewItems({TranscriptReviewItem(u("Jan kommt im Januar."), u("Jan"), 0.7, u("Heißt die Person wirklich Jan?"),
        TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Jann"))});
    ctx().save();
    AIAnalysisView view(t, appState);
    showAt(view, {720, 900});
    QTest::mouseClick(view.findChild<QWidget*>(u("reviewItemRow"))->findChild<QAbstractButton*>(u("reviewCorrectButton")),
        Qt::LeftButton);
    settle();
    ASSERT_NO_FATAL_FAILURE(typeCorrection(view, "Jens"));
    const QList<Utterance> said = t->utterances();
    EXPECT_EQ(said[0].text, u("Jens kommt im Januar."));
    EXPECT_EQ(said[1].text, u("Jana und Herr Janssen fragen, ob Jan-Peter oder Jens gemeint ist."));
    // The formatted transcript is corrected along with the utterances and is checked by itself,
    // since the two are stored separately.
    const QString text = t->transcriptText().value_or(QString());
    EXPECT_TRUE(text.contains(u("Jens kommt im Januar."))) << qPrintable(text);
    // These are what a plain replacement would leave behind: "Januar" would become "Jensuar",
    // "Jana" "Jensa" and "Janssen" "Jensssen".
    EXPECT_FALSE(text.contains(u("Jensuar")) || text.contains(u("Jensa")) || text.contains(u("Jensssen"))) << qPrintable(text);
}

// The answer "Jan Roth" to "Jan" is never corrected again, not where the
// text read it already, not where another row wrote it, and a double name
// is no "Jan" and no "Müller": whichever row is answered first.
TEST_F(AIAnalysisViewTest, ACorrectionNeverFeedsOnItsAnswerInEitherOrder)
{
    // One transcript for each order; both have to come out the same.
    QStringList results;
    for (const bool janFirst : {true, false}) {
        auto t = analysed();
        t->setUtterances({Utterance(u("A"), u("Jan Roth und Jan-Peter kommen."), 0, 3),
            Utterance(u("B"), u("Jan fragt Frau Müller und Zoë Müller-Lüdenscheidt."), 3, 6)});
        t->setTranscriptText(t->generateFormattedTranscript());
        t->setReviewItems({TranscriptReviewItem(u("Jan fragt"), u("Jan"), 0.7, u("Heißt die Person wirklich Jan?"),
                               TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Jann")),
            TranscriptReviewItem(u("Jan Roth und"), u("Jan"), 0.7, u("Heißt die Person wirklich Jan?"),
                TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Jahn")),
            TranscriptReviewItem(u("Frau Müller"), u("Müller"), 0.7, u("Heißt die Person wirklich Müller?"),
                TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Müler"))});
        ctx().save();
        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        // The first number is the place among the rows still open at that moment. Answered from
        // the top, a row leaves and the next one moves up, so it is 0 three times; answered from
        // the bottom, 2, 1 and 0 stay right without moving.
        const QList<std::pair<int, const char*>> answers = janFirst
            ? QList<std::pair<int, const char*>> {{0, "Jan Roth"}, {0, "Jan Roth"}, {0, "Miller"}}
            : QList<std::pair<int, const char*>> {{2, "Miller"}, {1, "Jan Roth"}, {0, "Jan Roth"}};
        for (const auto& [row, answer] : answers) {
            // A row whose rule was refused stays to say so: only open rows are answered.
            QList<QWidget*> rows;
            // The correct button marks a row as open. Rows without it are skipped, so the places
            // counted above do not shift when a note stays on screen.
            for (QWidget* open : view.findChildren<QWidget*>(u("reviewItemRow"))) {
                if (open->findChild<QAbstractButton*>(u("reviewCorrectButton")))
                    rows << open;
            }
            // Checked before the index is used, so a row missing here ends the test instead of
            // reading past the list.
            ASSERT_GT(rows.size(), row);
            QTest::mouseClick(rows[row]->findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
            settle();
            ASSERT_NO_FATAL_FAILURE(typeCorrection(view, answer));
        }
        const QList<Utterance> said = t->utterances();
        // This line already reads "Jan Roth", which is the answer itself. Correcting its "Jan"
        // again would give "Jan Roth Roth".
        EXPECT_EQ(said[0].text, u("Jan Roth und Jan-Peter kommen."));
        // Two items answer "Jan" with "Jan Roth", yet the line gets the last name once. "Frau
        // Müller" becomes "Frau Miller", while "Müller-Lüdenscheidt" is another name and stays.
        EXPECT_EQ(said[1].text, u("Jan Roth fragt Frau Miller und Zoë Müller-Lüdenscheidt."));
        const QString text = t->transcriptText().value_or(QString());
        EXPECT_FALSE(text.contains(u("Roth Roth")) || text.contains(u("Roth-Peter"))) << qPrintable(text);
        results << text;
    }
    // A failed ASSERT in the loop would have left the test, so both results are there to compare.
    EXPECT_EQ(results[0], results[1]);
}

// "Neu generieren" asks the backend again, which asks about the same names:
// what the user decided stays decided, and a confirmation elsewhere adds no
// rule against the one the correction stored.
TEST_F(AIAnalysisViewTest, DecidedItemsStayDecidedAfterANewAnalysis)
{
    FakeBackend fake;
    // Set before the sign-in, so that and the later analysis request both go to the fake. The
    // account must exist there for signIn() to succeed, and a balance is set for the run.
    fake.exportAsBackendURL();
    fake.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
    fake.setBalanceCents(5000);
    ASSERT_TRUE(TestEnvironment::signIn());
    auto t = analysed();
    t->setUtterances({Utterance(u("A"), u("Jann kommt im Januar, Jan auch."), 0, 3)});
    t->setTranscriptText(t->generateFormattedTranscript());
    // Kept in a variable because the second meeting further down is given the very same question.
    const TranscriptReviewItem jan(u("Jann kommt im Januar"), u("Jan"), 0.7, u("Heißt die Person wirklich Jan?"),
        TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Jann"));
    t->setReviewItems({jan, item("Hubr", "Huber", TranscriptReviewItem::Kind::Term)});
    ctx().save();

    AIAnalysisView view(t, appState);

    showAt(view, {720, 900});
    ASSERT_EQ(view.findChildren<QWidget*>(u("reviewItemRow")).size(), 2);
    // The two items are decided in different ways: "Jan" is corrected to "Jens", "Huber" is
    // dismissed. Both kinds of decision have to survive the new analysis.
    view.model().review().toggleCorrection(0);
    settle();
    ASSERT_NO_FATAL_FAILURE(typeCorrection(view, "Jens"));
    QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewDismissButton")), Qt::LeftButton);
    settle();
    ASSERT_FALSE(view.findChild<QWidget*>(u("reviewSection"))->isVisible());
    // The company's rules as the correction left them. The last check compares against this copy.
    const QList<SpellingCorrection> rules = acme->spellingCorrections();

    // The same two questions again, and one never asked.
    const auto asked = [](const char* quote, const char* name, const char* heard) {
        // One review item as the backend sends it. The quotes and questions are worded differently
        // from the first time, so a decided item has to be recognised by more than equal text.
        return QJsonObject {{u("quote"), u(quote)}, {u("suspected_name"), u(name)}, {u("confidence"), 0.8},
            {u("question"), u("Ist ") + u(name) + u(" gemeint?")}, {u("observed"), u(heard)}};
    };
    const QJsonObject answer {{u("summary"), u("Neu.")}, {u("keyTopics"), QJsonArray {u("Planung")}}, {u("keywords"), QJsonArray {}}};
    // The analysis travels as JSON text inside the "result" string, while the review items stand
    // beside it as JSON of their own. That is why the answer object is turned into text first.
    fake.setReply(u("/api/analyze"),
        FakeBackend::Reply::json({{u("result"), QString::fromUtf8(QJsonDocument(answer).toJson())},
            {u("review_items"),
                QJsonArray {asked("Jann kommt im Januar", "Jan", "Jann"), asked("Herr Hubr kommt", "Huber", "Hubr"),
                    asked("Frau Schmit sagt", "Schmidt", "Schmit")}}}));
    // The call returns before the reply is in, so the test waits for isGenerating() to fall before
    // it looks at the summary and the rows.
    view.model().generateSummary();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !view.model().isGenerating(); }));
    settle();
    EXPECT_EQ(t->summary(), u("Neu."));
    const QList<QWidget*> rows = view.findChildren<QWidget*>(u("reviewItemRow"));
    // Three items came back and two of them were decided before, which leaves "Schmidt".
    ASSERT_EQ(rows.size(), 1) << "only the new question is open";
    EXPECT_EQ(view.model().review().index(0).data(AnalysisReviewModel::SuspectedNameRole).toString(), u("Schmidt"));

    // Asked anyway (another meeting of the company): the confirmation stores
    // no rule that contradicts "Jan, Jann → Jens".
    auto other = analysed();
    other->setReviewItems({jan});
    ctx().save();
    AIAnalysisView second(other, appState);
    second.show();
    settle();
    QTest::mouseClick(second.findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
    settle();
    EXPECT_EQ(other->reviewItems().first().state, TranscriptReviewItem::State::Confirmed);
    EXPECT_EQ(acme->spellingCorrections(), rules);
}

TEST_F(AIAnalysisViewTest, ALongTopicShortensItsChipInsteadOfWideningThePage)
{
    // A topic as a backend may write it: longer than the pane is wide.
    auto t = analysed();
    t->setKeyTopics(QStringList {u("Planung"), u("Abstimmung der Budgetfreigabe für die Herbstmesse mit Einkauf, Vertrieb, "
                                                   "Marketing und der Geschäftsführung bis Ende des dritten Quartals")});
    ctx().save();
    AIAnalysisView view(t, appState);
    showAt(view, {420, 900});
    auto* scroll = view.findChild<QScrollArea*>(u("analysisScroll"));
    ASSERT_NE(scroll, nullptr);
    // A maximum of 0 means there is nothing to scroll to on the side: the page is no wider than
    // its viewport.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
    // The edge is taken in screen coordinates, because the chips and the summary sit at different
    // depths of the page and their own positions would not compare.
    const int right = scroll->viewport()->mapToGlobal(QPoint(scroll->viewport()->width(), 0)).x();
    for (QWidget* chip : view.findChildren<QWidget*>(u("topicChip")))
        EXPECT_LE(chip->mapToGlobal(QPoint(chip->width(), 0)).x(), right) << "a chip runs past the pane";
    auto* summary = view.findChild<QWidget*>(u("summaryText"));
    EXPECT_LE(summary->mapToGlobal(QPoint(summary->width(), 0)).x(), right) << "the summary runs past the pane";
    ScreenShots::render(u("analysis-tab-long-topic-narrow"), [&] { return new AIAnalysisView(t, appState); }, QSize(420, 900));
}

TEST_F(AIAnalysisViewTest, StartHintAndAttendeesStoredAtOnce)
{
    // Built by hand and not with analysed(), since the start hint needs a finished meeting without
    // any analysis and the attendee line one without people.
    auto t = Transcription::create(u("Erstgespräch"), QDateTime(QDate(2024, 5, 3), QTime(9, 0)), u("de"));
    ctx().insert(t);
    t->setCustomers({acme.get()});
    t->setStatus(TranscriptionStatus::complete);
    ctx().save();
    {
        AIAnalysisView view(t, appState);
        view.resize(640, 600);
        view.show();
        auto* hint = view.findChild<QWidget*>(u("analysisEmptyState"));
        ASSERT_TRUE(hint->isVisible());
        // Nobody is signed in yet, so the hint asks for that instead of offering a run.
        EXPECT_EQ(hint->findChild<KitLabel*>()->text(), u("Melde dich an, um KI-Analysen zu nutzen."));
        EXPECT_TRUE(view.findChild<QWidget*>(u("attendeesNotSet"))->isVisible());

        // Adding through the popover's picker stores the attendee at once.
        QTest::mouseClick(view.findChild<QAbstractButton*>(u("attendeeAddButton")), Qt::LeftButton);
        settle();
        // The picker opens in a popover and is still found below the view. It is used through its
        // model, by the person's id, which leaves out typing and searching.
        auto* picker = view.findChild<ParticipantSearchPicker*>(u("attendeePicker"));
        ASSERT_NE(picker, nullptr);
        picker->model().pick(anna->id());
        settle();
        EXPECT_EQ(t->attendees(), (QList<StoredParticipant*> {anna.get()}));
        // No save is called by the test, so a clean context shows that the selector stored the
        // choice itself.
        EXPECT_FALSE(ctx().hasChanges());
        EXPECT_FALSE(view.findChild<QWidget*>(u("attendeesNotSet"))->isVisible());
        // Closes the popover the picker sits in, not just the picker, so it is out of the way
        // before the chip behind it is clicked.
        picker->window()->close();
        settle();

        // A chip's close mark removes the person.
        auto* chip = view.findChild<SelectedChip*>(u("attendeeChip"));
        ASSERT_NE(chip, nullptr);
        QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(t->attendees().isEmpty());
        EXPECT_FALSE(ctx().hasChanges());
        EXPECT_TRUE(view.findChild<QWidget*>(u("attendeesNotSet"))->isVisible());
    }
    // Taken before the session is saved below, while the tab still shows its signed-out state.
    ScreenShots::render(u("analysis-tab-signed-out"), [&] { return new AIAnalysisView(t, appState); }, QSize(640, 420));

    // Writes a session directly, without a backend. That is enough for the tab to offer its runs,
    // and TearDown() signs out again.
    CloudAuthService::shared().saveSession(u("token"), u("refresh"), u("anna@example.com"), u("user-1"));
    {
        AIAnalysisView view(t, appState);
        view.resize(640, 600);
        view.show();
        EXPECT_TRUE(view.findChild<QWidget*>(u("analysisRunMenu"))->isEnabled());
        EXPECT_NE(view.findChild<QWidget*>(u("suggestSummaryChip")), nullptr);
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(u("\n")));
    }
    ScreenShots::render(u("analysis-tab-start"), [&] { return new AIAnalysisView(t, appState); }, QSize(640, 420));
}

TEST_F(AIAnalysisViewTest, CorrectionPairSheetStoresOnTheNamedCompany)
{
    auto beta = Customer::create(u("Beta Logistik"));
    ctx().insert(beta);
    // Beta knows the word "DLB", Acme does not. The sheet is expected to choose Beta for this,
    // although Acme comes first among the meeting's companies.
    beta->addToVocabulary({u("DLB")});
    auto t = Transcription::create(u("Lieferkette"), QDateTime::currentDateTimeUtc(), u("de"));
    ctx().insert(t);
    t->setCustomers({acme.get(), beta.get()});
    ctx().save();

    // The wrong word is handed over as it might be selected, with blanks before it and a line
    // break behind; the field shows it trimmed.
    AddCorrectionPairSheet sheet(*t, appState, u("  DLP\n"));
    sheet.show();
    auto* from = sheet.findChild<QLineEdit*>(u("correctionFromField"));
    auto* to = sheet.findChild<QLineEdit*>(u("correctionToField"));
    auto* add = sheet.findChild<BriselButton*>(u("correctionAddButton"));
    auto* target = sheet.findChild<KitLabel*>(u("correctionTargetLine"));
    EXPECT_EQ(from->text(), u("DLP"));
    EXPECT_TRUE(to->text().isEmpty());
    EXPECT_FALSE(add->isEnabled());
    // Blanks alone are no correction. The button stays disabled, and Return, which would otherwise
    // add the rule, leaves the sheet open.
    QTest::keyClicks(to, u("  "));
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_TRUE(sheet.isVisible());
    // The blanks go first, so the field holds "DLB" and nothing else when the company is worked
    // out.
    to->clear();
    QTest::keyClicks(to, u("DLB"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(target->text(), u("Wird gelernt für: Beta Logistik"));
    EXPECT_TRUE(ScreenShots::clippedTexts(&sheet).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&sheet).join(u("\n")));
    // The demo mode, switched while the sheet is open, names the company by its pseudonym.
    appState.setIsDemoMode(true);
    EXPECT_EQ(target->text(), u("Wird gelernt für: ") + DemoModeService::companyName(beta->id()));
    appState.setIsDemoMode(false);
    EXPECT_EQ(target->text(), u("Wird gelernt für: Beta Logistik"));
    // The sheet stores on Beta, which its line named: one rule from "DLP" to "DLB". The right word
    // is part of the vocabulary, and nothing is left unsaved.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(beta->spellingCorrections().size(), 1);
    EXPECT_EQ(beta->spellingCorrections()[0].from, QStringList {u("DLP")});
    EXPECT_EQ(beta->spellingCorrections()[0].to, u("DLB"));
    EXPECT_TRUE(beta->customVocabulary().contains(u("DLB")));
    EXPECT_FALSE(ctx().hasChanges());

    ScreenShots::render(u("add-correction-pair-sheet"), [&] {
        auto* s = new AddCorrectionPairSheet(*t, appState, u("DLP"));
        s->findChild<QLineEdit*>(u("correctionToField"))->setText(u("DLB"));
        return s;
    });
}

// The sheet judges a rule as the company's editor does: one that would rewrite
// the company's own name or anybody's stored name asks first, and one the
// guard refuses is said; only a stored rule closes the sheet.
TEST_F(AIAnalysisViewTest, CorrectionPairSheetAsksBeforeRewritingANameAndSaysARefusal)
{
    addTomRothOfBeta();
    auto t = Transcription::create(u("Lieferkette"), QDateTime::currentDateTimeUtc(), u("de"));
    ctx().insert(t);
    t->setCustomers({acme.get()});
    ctx().save();

    // The wrong word is given to the sheet, the right one is typed. Two cases ask, one is refused;
    // in each of them exactly one of the two texts is filled.
    const struct {
        const char *wrong, *right, *question, *refusal;
    } cases[] = {
        {"Acme", "Akme", "Diese Regel ändert auch den Namen „Acme Maschinenbau“. Trotzdem hinzufügen?", ""},
        {"Roth", "Ruth", "Diese Regel ändert auch den Namen „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?", ""},
        {"B", "DLB", "", "Nicht übernommen:\n„B“ ist nur ein Zeichen und würde zu viele Stellen treffen."},
    };
    for (const auto& c : cases) {
        acme->setSpellingCorrections({});
        // A new sheet for each case, because a question or refusal belongs to the words that were
        // judged.
        AddCorrectionPairSheet sheet(*t, appState, u(c.wrong));
        sheet.show();
        auto* to = sheet.findChild<QLineEdit*>(u("correctionToField"));
        auto* add = sheet.findChild<BriselButton*>(u("correctionAddButton"));
        QTest::keyClicks(to, u(c.right));
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_TRUE(sheet.isVisible()) << c.wrong;
        EXPECT_TRUE(acme->spellingCorrections().isEmpty()) << c.wrong;
        EXPECT_EQ(shownText(sheet, "nameQuestionText"), u(c.question));
        EXPECT_EQ(shownText(sheet, "correctionRefusalNote"), u(c.refusal));
        auto* confirm = sheet.findChild<BriselButton*>(u("confirmNamesButton"));
        // Unlike the review row, the sheet has its confirm button from the start and hides it, so
        // it must exist in all cases and show only with a question.
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->isVisible(), *c.question != 0);
        EXPECT_TRUE(ScreenShots::clippedTexts(&sheet).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&sheet).join(u("\n")));
        // After a refusal there is nothing to agree to: the sheet is still open, no rule is
        // stored, and the case is done.
        if (!*c.question)
            continue;
        // While the question stands, the confirm button takes the place of the add button, so
        // there is one way to go on.
        EXPECT_FALSE(add->isVisible());
        QTest::mouseClick(confirm, Qt::LeftButton);
        settle();
        EXPECT_FALSE(sheet.isVisible()) << c.wrong;
        ASSERT_EQ(acme->spellingCorrections().size(), 1) << c.wrong;
        EXPECT_EQ(acme->spellingCorrections()[0].from, QStringList {u(c.wrong)});
        EXPECT_FALSE(ctx().hasChanges());
    }

    // Typed over, the rule is another one: the question goes.
    acme->setSpellingCorrections({});
    AddCorrectionPairSheet sheet(*t, appState, u("Roth"));
    sheet.show();
    auto* to = sheet.findChild<QLineEdit*>(u("correctionToField"));
    QTest::keyClicks(to, u("Ruth"));
    // Return does the same as the add button and brings up the question for "Roth" to "Ruth".
    QTest::keyClick(to, Qt::Key_Return);
    ASSERT_TRUE(sheet.findChild<KitLabel*>(u("nameQuestionText"))->isVisible());
    // The right word is now "Ruthx". The question was about "Ruth", so it is withdrawn, nothing is
    // stored and the add button comes back to judge the new rule.
    QTest::keyClicks(to, u("x"));
    EXPECT_FALSE(sheet.findChild<KitLabel*>(u("nameQuestionText"))->isVisible());
    EXPECT_TRUE(sheet.findChild<BriselButton*>(u("correctionAddButton"))->isVisible());
    EXPECT_TRUE(acme->spellingCorrections().isEmpty());

    {
        // The yes agrees to the names shown: a person added meanwhile is asked about first.
        AddCorrectionPairSheet asked(*t, appState, u("Roth"));
        asked.show();
        QTest::keyClicks(asked.findChild<QLineEdit*>(u("correctionToField")), u("Ruth"));
        QTest::mouseClick(asked.findChild<BriselButton*>(u("correctionAddButton")), Qt::LeftButton);
        // She is stored while the question names Tom alone, so a yes to it does not cover her.
        auto lisa = StoredParticipant::create(u("Lisa Roth"), std::nullopt, std::nullopt, nullptr);
        ctx().insert(lisa);
        ctx().save();
        // Pressed twice before the first press is taken.
        QTest::mouseClick(asked.findChild<BriselButton*>(u("confirmNamesButton")), Qt::LeftButton);
        // This second press must not be taken as a yes to the new question, which the user has not
        // seen yet. The checks below find the sheet open and no rule stored.
        QTest::mouseClick(asked.findChild<BriselButton*>(u("confirmNamesButton")), Qt::LeftButton);
        settle();
        EXPECT_TRUE(asked.isVisible());
        EXPECT_TRUE(acme->spellingCorrections().isEmpty());
        EXPECT_EQ(asked.findChild<KitLabel*>(u("nameQuestionText"))->text(),
            u("Diese Regel ändert auch die Namen „Lisa Roth“, „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?"));
        QTest::mouseClick(asked.findChild<BriselButton*>(u("confirmNamesButton")), Qt::LeftButton);
        settle();
        EXPECT_FALSE(asked.isVisible());
        EXPECT_EQ(acme->spellingCorrections().size(), 1);
        acme->setSpellingCorrections({});
        // Removed again, because the picture below asks about "Roth" as well and would otherwise
        // name her too.
        ctx().remove(lisa.get());
        ctx().save();
    }

    const struct {
        const char *screen, *wrong, *right;
    } screens[] = {{"add-correction-pair-sheet-asks", "Roth", "Ruth"}, {"add-correction-pair-sheet-refused", "B", "DLB"}};
    for (const auto& shot : screens) {
        ScreenShots::render(u(shot.screen), [&] {
            auto* s = new AddCorrectionPairSheet(*t, appState, u(shot.wrong));
            s->findChild<QLineEdit*>(u("correctionToField"))->setText(u(shot.right));
            // The click happens before the picture is taken, so it shows the sheet after its
            // judgement: one asking, one refusing.
            s->findChild<BriselButton*>(u("correctionAddButton"))->click();
            return s;
        });
    }
}

TEST_F(AIAnalysisViewTest, DetailScreenHostsTheTabAndOpensTheSheetFromTheTranscript)
{
    auto t = analysed();
    // The detail screen opens on the tab kept in this setting. The editor is part of the
    // transcript tab, so the test sets that one instead of relying on what an earlier test left.
    UserDefaults::standard().setString(SettingsKeys::libraryDetailTab, u("Transkript"));
    TranscriptionDetailView detail(t, appState);
    detail.resize(900, 640);
    detail.show();
    auto* editor = detail.findChild<TranscriptEditorView*>(u("TranscriptEditorView"));
    ASSERT_NE(editor, nullptr);
    // Emitted by hand: what is tested is that the detail screen answers the request with the
    // sheet, not how the editor comes to make it.
    emit editor->addCorrectionPairRequested();
    auto* sheet = detail.findChild<AddCorrectionPairSheet*>(u("addCorrectionPairSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    // The request came without a selected word, so the field for the wrong one starts empty.
    EXPECT_TRUE(sheet->findChild<QLineEdit*>(u("correctionFromField"))->text().isEmpty());
    sheet->reject();
    // The closed sheet is deleted later, not at once. settle() delivers that deletion, and only
    // then can the next line find it gone.
    settle();
    EXPECT_EQ(detail.findChild<AddCorrectionPairSheet*>(u("addCorrectionPairSheet")), nullptr);

    QTest::mouseClick(detail.findChild<QAbstractButton*>(u("detailTab.Analyse")), Qt::LeftButton);
    settle();
    ASSERT_NE(detail.findChild<AIAnalysisView*>(u("AIAnalysisView")), nullptr);
    EXPECT_EQ(detail.findChildren<QWidget*>(u("reviewItemRow")).size(), 2);
}

// An answer never renames one of the meeting's own people behind the user's
// back: "Anna" → "Anne" with Anna Berg in the meeting asks first, naming her;
// with the yes the word changes where it stands alone, her whole name never;
// with × nothing changes and the item stays open.
TEST_F(AIAnalysisViewTest, AnAnswerAsksBeforeItRenamesAPersonOfTheMeeting)
{
    // The first line has "Anna" alone, the second her whole name. The lines after that give the
    // name as a genitive, turned round with a comma, and with a non-breaking or a double blank; a
    // search for the plain "Anna Berg" would miss most of these.
    const QString danke = u("Danke Anna, dass du die Zahlen mitgebracht hast.");
    const QString hier = u("Anna Berg hier, die Zahlen liegen vor.");
    // Her name in other forms is hers as well.
    const QStringList forms {u("Anna Bergs Vorschlag gefällt mir."), u("Berg, Anna ist mein Name."),
        u("Berg,Anna und Anna\u00A0Berg und Anna  Berg.")};
    // The same answer is given twice, once agreed to and once left, each time on a new meeting.
    for (const bool anyway : {true, false}) {
        SCOPED_TRACE(anyway ? "anyway" : "not");
        acme->setSpellingCorrections({});
        auto t = analysed();
        t->setUtterances({Utterance(u("A"), danke, 0, 3), Utterance(u("B"), hier, 3, 6), Utterance(u("B"), forms[0], 6, 7),
            Utterance(u("B"), forms[1], 7, 8), Utterance(u("B"), forms[2], 8, 9)});
        t->setReviewItems({TranscriptReviewItem(danke, u("Anna"), 0.7, u("Heißt die Person wirklich Anna?"),
            TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Ana"))});
        ctx().save();
        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        auto* row = view.findChild<QWidget*>(u("reviewItemRow"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row->findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
        settle();
        ASSERT_NO_FATAL_FAILURE(typeCorrection(view, "Anne"));

        // The row is looked up again, because it has changed from a correction field to a
        // question.
        row = view.findChild<QWidget*>(u("reviewItemRow"));
        ASSERT_NE(row, nullptr);
        // This question is about the meeting's own text, not about a rule, which is why it ends in
        // "ändern" and not in "hinzufügen".
        EXPECT_EQ(shownText(*row, "reviewRuleQuestion"),
            u("„Anna“ steht auch für den Namen von „Anna Berg“ aus diesem Meeting. Trotzdem ändern?"));
        EXPECT_EQ(t->utterances()[0].text, danke) << "nothing before the yes";
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Pending);
        EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << qPrintable(ScreenShots::clippedTexts(&view).join(u("\n")));
        if (anyway)
            QTest::mouseClick(row->findChild<BriselButton*>(u("reviewAddRuleAnywayButton")), Qt::LeftButton);
        else
            QTest::mouseClick(row->findChild<QAbstractButton*>(u("reviewCloseRuleNoteButton")), Qt::LeftButton);
        settle();

        // With the yes "Danke Anna" becomes "Danke Anne"; without it the line stays as it was
        // said.
        EXPECT_EQ(t->utterances()[0].text, anyway ? u("Danke Anne, dass du die Zahlen mitgebracht hast.") : danke);
        EXPECT_EQ(t->utterances()[1].text, hier) << "her whole name stays";
        // The three other forms are utterances 2 to 4, behind the two lines checked above. They
        // stay the same with either button.
        for (int i = 0; i < forms.size(); ++i)
            EXPECT_EQ(t->utterances()[2 + i].text, forms[i]);
        EXPECT_FALSE(t->transcriptText().value_or(QString()).contains(u("Anne Berg")));
        // Here the × takes the whole answer back and leaves the item pending. That differs from
        // the × at a question about a rule, which drops the rule and still applies the answer.
        EXPECT_EQ(t->reviewItems()[0].state, anyway ? TranscriptReviewItem::State::Confirmed : TranscriptReviewItem::State::Pending);
        if (!anyway)
            EXPECT_NE(view.findChild<QWidget*>(u("reviewItemRow"))->findChild<QAbstractButton*>(u("reviewCorrectButton")), nullptr)
                << "the item is open again";
    }
    ScreenShots::render(u("analysis-tab-review-meeting-name"), [&] {
        auto t = analysed();
        t->setUtterances({Utterance(u("A"), danke, 0, 3), Utterance(u("B"), hier, 3, 6)});
        t->setReviewItems({TranscriptReviewItem(danke, u("Anna"), 0.7, u("Heißt die Person wirklich Anna?"),
            TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Ana"))});
        ctx().save();
        auto* view = new AIAnalysisView(t, appState);
        // Answered through the model before the view is handed over, so the picture shows the row
        // with its question.
        view->model().review().correctReviewItem(0, u("Anne"));
        return view;
    }, QSize(720, 560));
}

// An answer that waits for its rule's yes is asked about the meeting's people
// as they are when it is applied: Tom Roth, brought into the meeting while
// the row asked about the rule, is named before "Tom" changes, whether the
// rule was taken or left (×); his whole name never changes.
TEST_F(AIAnalysisViewTest, AnAnswerAppliedLateAsksAboutAPersonWhoCameIntoTheMeetingMeanwhile)
{
    addTomRothOfBeta();
    ctx().save();
    // addTomRothOfBeta() returns nothing, so he is looked up by name. The plain pointer is used
    // after the fetched list is gone and rests on the context keeping him.
    StoredParticipant* tom = nullptr;
    for (const auto& p : ctx().fetch<StoredParticipant>())
        if (p->name() == u("Tom Roth"))
            tom = p.get();
    ASSERT_NE(tom, nullptr);
    const QString danke = u("Danke Tom, dass du gekommen bist.");
    const QString hier = u("Tom Roth hier, guten Morgen.");
    // The question about the rule is answered with yes in one pass and with × in the other. The
    // second question has to come in both.
    for (const bool withRule : {true, false}) {
        SCOPED_TRACE(withRule ? "rule taken" : "rule left");
        acme->setSpellingCorrections({});
        auto t = analysed();
        t->setUtterances({Utterance(u("A"), danke, 0, 3), Utterance(u("B"), hier, 3, 6)});
        t->setReviewItems({TranscriptReviewItem(danke, u("Tom"), 0.7, u("Heißt die Person wirklich Tom?"),
            TranscriptReviewItem::State::Pending, TranscriptReviewItem::Kind::Person, u("Tomm"))});
        ctx().save();
        AIAnalysisView view(t, appState);
        showAt(view, {720, 900});
        QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewCorrectButton")), Qt::LeftButton);
        settle();
        // The first question is about the rule alone: Tom Roth is known to the store but is not
        // yet in this meeting, so the text itself could change freely.
        ASSERT_NO_FATAL_FAILURE(typeCorrection(view, "Thom"));
        ASSERT_EQ(shownText(view, "reviewRuleQuestion"),
            u("Diese Regel ändert auch den Namen „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?"));

        // Now he is one of the meeting's people. Whatever was judged when "Thom" was typed is out
        // of date from here on.
        t->setAttendees({anna.get(), jonas.get(), tom});
        ctx().save();
        if (withRule)
            QTest::mouseClick(view.findChild<BriselButton*>(u("reviewAddRuleAnywayButton")), Qt::LeftButton);
        else
            QTest::mouseClick(view.findChild<QAbstractButton*>(u("reviewCloseRuleNoteButton")), Qt::LeftButton);
        settle();
        // The same row asks a second time, now about the text. The button pressed before settled
        // the rule and nothing else.
        EXPECT_EQ(shownText(view, "reviewRuleQuestion"), u("„Tom“ steht auch für den Namen von „Tom Roth“ aus diesem Meeting. Trotzdem ändern?"));
        EXPECT_EQ(t->utterances()[0].text, danke) << "nothing before the yes";
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Pending);
        // The rule is stored or dropped already, while the text and the item still wait for the
        // second yes.
        EXPECT_EQ(acme->spellingCorrections().size(), withRule ? 1 : 0);

        auto* anyway = view.findChild<BriselButton*>(u("reviewAddRuleAnywayButton"));
        ASSERT_NE(anyway, nullptr);
        // The button has the same object name for both questions; its label tells which one it
        // answers.
        EXPECT_EQ(anyway->text(), u("Trotzdem ändern"));
        QTest::mouseClick(anyway, Qt::LeftButton);
        settle();
        EXPECT_EQ(t->utterances()[0].text, u("Danke Thom, dass du gekommen bist."));
        EXPECT_EQ(t->utterances()[1].text, hier) << "his whole name stays";
        EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
        EXPECT_TRUE(view.findChildren<QWidget*>(u("reviewItemRow")).isEmpty());
        // The second yes changes the text and confirms the item. It neither adds the rule that was
        // left nor stores the taken one twice.
        EXPECT_EQ(acme->spellingCorrections().size(), withRule ? 1 : 0) << "the rule as it was decided";
    }
}

// The sheet's rule reaches the company's meetings, whose people may be known
// by their names alone: a rule that would change such a name asks first.
TEST_F(AIAnalysisViewTest, CorrectionPairSheetAsksAboutANameTheMeetingKnowsAlone)
{
    auto t = Transcription::create(u("Lieferkette"), QDateTime::currentDateTimeUtc(), u("de"));
    ctx().insert(t);
    t->setCustomers({acme.get()});
    // Kai Lenz is expected by name and is not stored as a person, so a search among the stored
    // people would not find him.
    t->setExpectedParticipants({u("Kai Lenz")});
    ctx().save();
    // Makes sure of the premise: with ids set, the meeting would know him as a person and the test
    // would cover something else.
    ASSERT_FALSE(t->expectedParticipantIDs());
    AddCorrectionPairSheet sheet(*t, appState, u("Kai"));
    sheet.show();
    QTest::keyClicks(sheet.findChild<QLineEdit*>(u("correctionToField")), u("Kay"));
    QTest::mouseClick(sheet.findChild<BriselButton*>(u("correctionAddButton")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(acme->spellingCorrections().isEmpty());
    // He is named without a company, since a bare name carries none. The yes then stores the rule
    // as for any other name.
    EXPECT_EQ(shownText(sheet, "nameQuestionText"), u("Diese Regel ändert auch den Namen „Kai Lenz“. Trotzdem hinzufügen?"));
    QTest::mouseClick(sheet.findChild<BriselButton*>(u("confirmNamesButton")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(sheet.isVisible());
    ASSERT_EQ(acme->spellingCorrections().size(), 1);
}

// An answer that waits for the row's yes stays with the meeting's screen:
// leaving the Analysis tab and coming back finds the row still asking, and
// its yes takes the answer as it was given.
TEST_F(AIAnalysisViewTest, AnAnswerWaitingForItsYesOutlivesLeavingTheTab)
{
    addTomRothOfBeta();
    auto t = analysed();
    t->setUtterances({Utterance(u("A"), u("Herr Roth kommt später dazu."), 0, 3)});
    t->setReviewItems({item("Roth", "Ruth", TranscriptReviewItem::Kind::Person)});
    ctx().save();
    // Opens the detail screen on the analysis tab, so the view is there to be found without a
    // click.
    UserDefaults::standard().setString(SettingsKeys::libraryDetailTab, u("Analyse"));
    TranscriptionDetailView detail(t, appState);
    detail.resize(900, 900);
    detail.show();
    settle();
    auto* view = detail.findChild<AIAnalysisView*>(u("AIAnalysisView"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->findChild<QAbstractButton*>(u("reviewConfirmButton")), Qt::LeftButton);
    settle();
    const QString question = u("Diese Regel ändert auch den Namen „Tom Roth“ (Beta Logistik). Trotzdem hinzufügen?");
    ASSERT_EQ(shownText(*view, "reviewRuleQuestion"), question);

    QTest::mouseClick(detail.findChild<QAbstractButton*>(u("detailTab.Transkript")), Qt::LeftButton);
    settle();
    // The tab's view is really gone, not hidden. The waiting answer can therefore not have been
    // kept in its widgets.
    ASSERT_EQ(detail.findChild<AIAnalysisView*>(u("AIAnalysisView")), nullptr);
    QTest::mouseClick(detail.findChild<QAbstractButton*>(u("detailTab.Analyse")), Qt::LeftButton);
    settle();
    // A new view, so the old pointer must be replaced before it is used again.
    view = detail.findChild<AIAnalysisView*>(u("AIAnalysisView"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(shownText(*view, "reviewRuleQuestion"), question);
    auto* anyway = view->findChild<BriselButton*>(u("reviewAddRuleAnywayButton"));
    ASSERT_NE(anyway, nullptr);
    // One press is enough. The row that came back holds the answer given in the old view, so the
    // item is confirmed and the rule for "Roth" stored without answering again.
    QTest::mouseClick(anyway, Qt::LeftButton);
    settle();
    EXPECT_EQ(t->reviewItems()[0].state, TranscriptReviewItem::State::Confirmed);
    ASSERT_EQ(acme->spellingCorrections().size(), 1);
    EXPECT_EQ(acme->spellingCorrections()[0].from, QStringList {u("Roth")});
}
