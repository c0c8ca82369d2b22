// The company context card's state and its draft request: the texts sent to
// the fake backend over real HTTP, the cap, saving and its failure.
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/persistence/ModelContainer.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/companies/CompanyContextEditorModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/companies/CompanyContextDraftPrompt.h"
#include "support/FakeBackend.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

// The directory is made first, because SQLite creates a missing file but not a missing directory.
std::unique_ptr<ModelContainer> openStore()
{
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/store"));
    return ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/store/Test.store"));
}
using CompanyContextDraftPrompt::PersonInput;
using CompanyContextDraftPrompt::SummaryInput;
}

TEST(CompanyContextEditorTest, DraftPromptTexts)
{
    using namespace CompanyContextDraftPrompt;
    // A company name alone is no material, so the result is unset and there is nothing to send.
    EXPECT_FALSE(material(u("Acme"), {}, {}, {}, u("de")));
    // An empty term is not filtered out and leaves a gap between two commas.
    EXPECT_EQ(material(u("Acme"), {}, {u("A"), u(""), u("B")}, {}, u("de")), u("Firma: Acme\nBegriffe: A, , B"));
    // The company name goes in untrimmed, while a role is trimmed and a missing or blank one
    // leaves out the brackets. French falls back to the English labels.
    EXPECT_EQ(material(u(" Acme "), {{u("Anna"), u("  CEO \n")}, {u("Bo"), std::nullopt}, {u("Cy"), u(" \n")}}, {}, {}, u("fr")),
        u("Company:  Acme \nPeople:\n- Anna (CEO)\n- Bo\n- Cy"));

    QList<SummaryInput> seven;
    for (int i = 1; i <= 7; ++i)
        seven.append({u("M") + QString::number(i), u("2025-05-0") + QString::number(i), u("S"), {}});
    // The leading line breaks must go before the text is cut to 1200 characters; otherwise the
    // summary would start with empty lines and shift those checked below.
    seven[0].summary = u("\n\n") + QString(3000, QLatin1Char('x'));
    seven[0].keyTopics = {u("Alpha"), u("Beta")};
    const QStringList lines = material(u("Acme"), {}, {}, seven, u("de"))->split(QLatin1Char('\n'));
    // Two lines for the company and the heading, then a blank line, a title and a text for each of
    // five summaries, and one line of topics for the first: 2 + 15 + 1 = 18.
    ASSERT_EQ(lines.size(), 2 + 5 * 3 + 1);
    EXPECT_EQ(lines[1], u("Zusammenfassungen (neueste zuerst):"));
    EXPECT_EQ(lines[2], QString());
    EXPECT_EQ(lines[3], u("[2025-05-01] M1"));
    EXPECT_EQ(lines[4], QString(1200, QLatin1Char('x')));
    EXPECT_EQ(lines[5], u("Themen: #Alpha #Beta"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines.last(), u("S"));
    // Seven summaries went in and the first five are used in the given order. The function relies
    // on its caller to pass the newest first.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(u("M6")));

    const QString de = instruction(u("Acme"), u("de"));
    EXPECT_TRUE(de.contains(u("Firma „Acme“ (höchstens 1500 Zeichen")));
    EXPECT_TRUE(de.endsWith(u("ohne Markdown.")));
    EXPECT_FALSE(de.contains(QLatin1Char('\n')));
    // Everything but "de" gets the English instruction, the empty language included.
    for (const char* other : {"en", "", "fr"}) {
        const QString en = instruction(u("Acme"), u(other));
        EXPECT_TRUE(en.contains(u("company “Acme” (at most 1500 characters"))) << other;
        EXPECT_TRUE(en.contains(u("Only what the material supports — do not invent anything. ")));
    }
}

TEST(CompanyContextEditorTest, CapDirtinessAndSaving)
{
    ManualClock clock;
    // While the scope lives, time moves only through advance(), so the two seconds of the saved
    // message pass without waiting.
    ManualClock::Scope scope(clock);
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    ctx.insert(acme);
    ASSERT_TRUE(ctx.save());
    CompanyContextEditorModel card(acme.get(), ctx);
    card.loadDraft();

    // A character outside the basic plane at the border goes whole.
    const QString emoji = u("\U0001F600");
    // The emoji takes two UTF-16 units. After 1999 letters it would end at 2001, one above the cap
    // of 2000, so it is dropped whole together with the text behind it. Half of it would be an
    // invalid character. The draft ends at 1999 and is not at the cap.
    card.setDraft(QString(1999, QLatin1Char('a')) + emoji + QString(499, QLatin1Char('b')));
    EXPECT_EQ(card.usedUnits(), 1999);
    EXPECT_FALSE(card.isAtCap());
    card.setDraft(QString(2500, QLatin1Char('a')));
    EXPECT_EQ(card.usedUnits(), 2000);
    EXPECT_TRUE(card.isAtCap());

    struct Dirty {
        const char* draft;
        std::optional<QString> stored;
        bool dirty;
    };
    // The draft is trimmed before the comparison, the stored text is not: "Text " equals a stored
    // "Text", but "Text" differs from a stored " Text ". A blank draft counts as no text, so it is
    // a change only if something is stored.
    const Dirty cases[] = {
        {"   \n", std::nullopt, false},
        {"", std::nullopt, false},
        {"Text ", u("Text"), false},
        {"Text", u(" Text "), true},
        {"", u("Text"), true},
        {"Neu", std::nullopt, true},
    };
    for (const Dirty& c : cases)
        EXPECT_EQ(CompanyContextEditorModel::isDirty(u(c.draft), c.stored), c.dirty) << c.draft;

    // Leaving the field stores the trimmed text and shows "Gespeichert" for two seconds.
    card.setDraft(u("  Baut Maschinen.  \n"));
    card.commitIfEditedByHand();
    EXPECT_EQ(acme->aiContext(), u("Baut Maschinen."));
    EXPECT_EQ(card.draft(), u("Baut Maschinen."));
    EXPECT_FALSE(ctx.hasChanges());
    EXPECT_TRUE(card.showSavedIndicator());
    // Advancing by exactly the duration is enough; the message is gone at the limit and not just
    // after it.
    clock.advance(CompanyContextEditorModel::savedIndicatorMs);
    EXPECT_FALSE(card.showSavedIndicator());

    // A failed save shows the error instead of "Gespeichert" and is logged.
    {
        // A second connection adds a trigger that makes SQLite abort updates of the customer
        // table, which forces a real save error. The block ends this connection before the card
        // saves.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(store->path()));
        ASSERT_TRUE(raw.exec(u("CREATE TRIGGER nope BEFORE UPDATE ON ZCUSTOMER BEGIN SELECT RAISE(ABORT, 'kaputt'); END")));
    }
    // An empty draft clears the stored text, so the company holds no value rather than an empty
    // one. The object keeps this change even though the save fails.
    card.setDraft(QString());
    card.commit();
    EXPECT_EQ(acme->aiContext(), std::nullopt);
    EXPECT_FALSE(card.showSavedIndicator());
    ASSERT_TRUE(card.draftError());
    EXPECT_TRUE(card.draftError()->startsWith(u("Fehler beim Speichern: ")));
    EXPECT_TRUE(TestEnvironment::readLog().contains(u("Company context save failed: ")));

    // A company deleted under pending edits gets nothing written into it.
    card.setDraft(u("Spät"));
    // The company was already without a context, so a write after the deletion would show up as
    // "Spät". The missing log line shows that the card does not even try to set the value.
    ctx.remove(acme.get());
    card.commitIfEditedByHand();
    card.commit();
    EXPECT_EQ(acme->aiContext(), std::nullopt);
    EXPECT_FALSE(TestEnvironment::readLog().contains(u("Ignored change")));
}

TEST(CompanyContextEditorTest, DraftInputsComeFromPeopleTermsAndNewestSummaries)
{
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    auto other = Customer::create(u("Other"));
    ctx.insert(acme);
    ctx.insert(other);
    ctx.insert(StoredParticipant::create(u("bert"), std::nullopt, u("CTO"), acme.get()));
    auto guest = StoredParticipant::create(u("Zora"), std::nullopt, std::nullopt, other.get());
    ctx.insert(guest);
    // Zora belongs to Other and is only added to Acme, yet she counts as one of its people. The
    // next person has no tie to Acme and must be left out.
    guest->addToCustomer(acme.get());
    ctx.insert(StoredParticipant::create(u("Fremd"), std::nullopt, std::nullopt, other.get()));
    const auto people = CompanyContextEditorModel::draftPeople(*acme, ctx);
    ASSERT_EQ(people.size(), 2);
    // Zora precedes bert although bert was inserted first and would also lead in an order that
    // ignores case.
    EXPECT_EQ(people[0].name, u("Zora"));
    EXPECT_EQ(people[1].role, u("CTO"));

    // Eight meetings with a summary, two without: the five newest of the eight.
    for (int day = 1; day <= 10; ++day) {
        auto t = Transcription::create(u("M") + QString::number(day), QDateTime(QDate(2025, 5, day), QTime(12, 0)), u("de"));
        ctx.insert(t);
        t->setCustomer(acme.get());
        if (day != 9 && day != 4)
            t->setSummary(u("Summary ") + QString::number(day));
        // Day 7 loses its text again and counts as having no summary, like days 4 and 9. That
        // leaves 10, 8, 6, 5, 3, 2 and 1, of which the five newest are expected.
        if (day == 7)
            t->setSummary(u("  \n"));
    }
    QStringList titles;
    for (const auto& s : CompanyContextEditorModel::draftSummaries(*acme))
        titles << s.title + QLatin1Char('@') + s.dateText;
    EXPECT_EQ(titles, (QStringList {u("M10@2025-05-10"), u("M8@2025-05-08"), u("M6@2025-05-06"), u("M5@2025-05-05"),
                          u("M3@2025-05-03")}));
}

TEST(CompanyContextEditorTest, SuggestionIsDraftedOverTheBackendAndStaysUnsaved)
{
    FakeBackend fake;
    // Has to come before the sign-in and the requests, so that they reach the fake backend.
    fake.exportAsBackendURL();
    fake.addAccount(u("anna@example.com"), u("geheim123"), u("user-7"));
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto acme = Customer::create(u("Acme"));
    ctx.insert(acme);
    // The saved text is the one the card must fall back to when a suggestion is discarded.
    acme->setAiContext(u("Alt"));
    ASSERT_TRUE(ctx.save());
    CompanyContextEditorModel card(acme.get(), ctx);
    card.loadDraft();

    // Signed out: a message, no request.
    card.suggestDraft();
    EXPECT_EQ(card.draftError(), u("Nicht angemeldet"));
    EXPECT_EQ(fake.requestCount(u("/api/analyze")), 0);

    ASSERT_TRUE(TestEnvironment::signIn());

    // Nothing to draft from.
    card.suggestDraft();
    EXPECT_EQ(card.draftError(),
        u("Noch keine Daten für einen Entwurf — zuerst Teilnehmer, Begriffe oder Meetings zuordnen."));

    // People alone are enough; an expired token is refreshed and the call repeated.
    ctx.insert(StoredParticipant::create(u("Anna Berg"), std::nullopt, u("CEO"), acme.get()));
    // The standing reply answers whenever the queue is empty. The queued 401 is used up by the
    // first request, so the repeated one gets the draft.
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::json({{"result", u("  Acme baut Maschinen.  ")},
                                         {"review_items", QJsonArray()}, {"cost_cents", 2}, {"new_balance_cents", 98}}));
    fake.enqueueReply(u("/api/analyze"), FakeBackend::Reply::error(401, u("Unauthorized")));
    card.setDraft(u("Alt, von Hand geändert"));
    card.suggestDraft();
    // The request runs asynchronously: suggestDraft() returns while it is under way, and the
    // result may be read only after the flag has dropped.
    EXPECT_TRUE(card.isGeneratingDraft());
    EXPECT_FALSE(card.draftError());
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !card.isGeneratingDraft(); }));
    EXPECT_FALSE(card.draftError()) << card.draftError().value_or(QString()).toStdString();
    // The card follows the language of the interface, so the expected texts are built for
    // whichever one is active; all but German counts as English.
    const QString language = LocalizationService::shared().currentLanguage() == u("de") ? u("de") : u("en");
    const auto sent = fake.requests(u("/api/analyze"));
    ASSERT_EQ(sent.size(), 2);
    // Different headers prove that the repeated request carries the refreshed token and not the
    // refused one.
    EXPECT_NE(sent[0].header("authorization"), sent[1].header("authorization"));
    // The second request is checked because it is the one that was answered with the draft.
    const QJsonObject body = sent[1].json();
    EXPECT_EQ(body.value(u("custom_prompt")).toString(), CompanyContextDraftPrompt::instruction(u("Acme"), language));
    // A new person's name joins the company's terms.
    EXPECT_EQ(body.value(u("transcript")).toString().toStdString(),
        CompanyContextDraftPrompt::material(u("Acme"), {{u("Anna Berg"), u("CEO")}}, acme->customVocabulary(), {}, language)
            ->toStdString());
    EXPECT_EQ(body.value(u("language")).toString(), language);
    // The balance in the reply is taken over by the shared account service, not just by this card.
    EXPECT_EQ(CloudAuthService::shared().balanceCents(), 98);

    // The suggestion replaces the edits and waits for "Speichern".
    EXPECT_EQ(card.draft(), u("Acme baut Maschinen."));
    EXPECT_TRUE(card.suggestionPending());
    // Leaving the field must not store a suggestion nobody has accepted, so this call does nothing
    // while one is pending.
    card.commitIfEditedByHand();
    EXPECT_EQ(acme->aiContext(), u("Alt"));
    // Discarding goes back to the stored "Alt" and not to the hand-edited text that the suggestion
    // replaced.
    card.discard();
    EXPECT_EQ(card.draft(), u("Alt"));
    EXPECT_FALSE(card.suggestionPending());

    // A failed request leaves the field as it was and says why.
    fake.setReply(u("/api/analyze"), FakeBackend::Reply::error(503, u("busy")));
    card.suggestDraft();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !card.isGeneratingDraft(); }));
    ASSERT_TRUE(card.draftError());
    EXPECT_EQ(card.draft(), u("Alt"));
    EXPECT_FALSE(card.suggestionPending());
}
