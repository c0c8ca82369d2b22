/*
 * Exercises the rules that transcriptions, customers, participants and speaker mappings apply on
 * top of plain stored attributes. Raw strings and JSON bytes go in through the raw setters and
 * come out through typed getters, and typed values take the opposite way. Links between records
 * are set from one side and read back from the other. The pointers returned by the create
 * functions own the records while the relationship lists hold plain pointers, so a record has to
 * stay in scope for as long as a check expects to find it. Refused spelling rules are checked
 * twice, by the stored list and by the log text.
 */
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "localization/LocalizationService.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
// Reads the literal as UTF-8 because the tables below contain umlauts and "ß".
QString s(const char* t) { return QString::fromUtf8(t); }
// Builds utterances where speaker and start time are all that matters: {"B", 2} becomes speaker B
// saying "Text B" from second 2 to second 3. The given order is kept, even if it is not sorted by
// speaker.
QList<Utterance> utt(std::initializer_list<std::pair<const char*, double>> items)
{
    QList<Utterance> out;
    for (const auto& [speaker, start] : items)
        out.append(Utterance(s(speaker), QStringLiteral("Text ") + s(speaker), start, start + 1));
    return out;
}
}

// The stored text is matched exactly, including case. A text that matches no status must still
// give a usable status and label, so it reads as failed instead of raising an error.
TEST(EntityRulesTest, StatusRawValuesAndUnknownReadsAsFailed)
{
    auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    EXPECT_EQ(t->status(), TranscriptionStatus::recording);
    // The last two rows are the unknown values: "Complete" differs from "complete" by one capital
    // letter, and the empty string matches nothing. Both end up as failed with its German label.
    const struct {
        const char* raw;
        TranscriptionStatus status;
        const char* german;
    } cases[] = {
        {"recording", TranscriptionStatus::recording, "Aufnahme läuft"},
        {"converting", TranscriptionStatus::converting, "Konvertiere..."},
        {"uploading", TranscriptionStatus::uploading, "Lade hoch..."},
        {"transcribing", TranscriptionStatus::transcribing, "Transkribiere..."},
        {"needsSpeakerAssignment", TranscriptionStatus::needsSpeakerAssignment, "Sprecher zuordnen"},
        {"analyzing", TranscriptionStatus::analyzing, "Analysiere..."},
        {"complete", TranscriptionStatus::complete, "Fertig"},
        {"failed", TranscriptionStatus::failed, "Fehlgeschlagen"},
        {"Complete", TranscriptionStatus::failed, "Fehlgeschlagen"},
        {"", TranscriptionStatus::failed, "Fehlgeschlagen"},
    };
    for (const auto& c : cases) {
        t->setStatusRaw(s(c.raw));
        EXPECT_EQ(t->status(), c.status) << c.raw;
        EXPECT_EQ(TranscriptionStatuses::displayName(t->status()), s(c.german)) << c.raw;
    }
    // The opposite direction: the typed setter has to write the same spelling that the table above
    // reads, or a saved status would come back as failed.
    t->setStatus(TranscriptionStatus::needsSpeakerAssignment);
    EXPECT_EQ(t->statusRaw(), QStringLiteral("needsSpeakerAssignment"));
}

// Separates a relationship that was left unset from one that was set to an empty list, and an
// absent optional value from an empty one.
TEST(EntityRulesTest, NewRecordsStartWithTheirInitialValues)
{
    auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("en"));
    EXPECT_EQ(t->duration(), 0);
    EXPECT_EQ(t->customer(), nullptr);
    // A new transcription has no customers relationship set at all, while its attendees
    // relationship already counts as set. Code that asks isRelationshipSet depends on this
    // difference.
    EXPECT_FALSE(t->isRelationshipSet(Transcription::Customers));
    EXPECT_TRUE(t->isRelationshipSet(Transcription::Attendees));
    // The optional fields are tested for presence, so one that started out holding an empty value
    // would fail here as well.
    EXPECT_FALSE(t->summary() || t->audioURL() || t->utterancesData() || t->processedAt() || t->keyTopics());
    EXPECT_FALSE(t->isWorkshopMode() || t->smartDefaultApplied() || t->speakerAttributionUnreliable());
    auto c = Customer::create(QStringLiteral("Acme"));
    EXPECT_TRUE(c->customVocabulary().isEmpty());
    EXPECT_TRUE(c->spellingCorrections().isEmpty());
    EXPECT_FALSE(c->aiContext() || c->defaultExportFolder());
    EXPECT_TRUE(c->isRelationshipSet(Customer::Participants));
    EXPECT_TRUE(c->isRelationshipSet(Customer::Transcriptions));
    // A mapping may be created without a participant; the speaker label and its position are
    // enough.
    auto m = SpeakerMapping::create(QStringLiteral("A"), 0, nullptr);
    EXPECT_FALSE(m->participant() || m->transcription() || m->userLocked());
}

// The single-customer setter works on the list of linked customers. What it does depends on
// whether the given customer is already in that list.
TEST(EntityRulesTest, CustomerSetterKeepsOrReplacesLinkedCompanies)
{
    auto x = Customer::create(QStringLiteral("X"));
    auto y = Customer::create(QStringLiteral("Y"));
    auto z = Customer::create(QStringLiteral("Z"));
    auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    t->setCustomers({x.get(), y.get()});
    // Y is already linked, so the call leaves the list as it is, and X stays in front.
    t->setCustomer(y.get());
    EXPECT_EQ(t->customers(), (QList<Customer*>{x.get(), y.get()}));
    // Z is not linked yet, so it replaces the whole list [X, Y]. The reverse side follows: X loses
    // the transcription and Z gains it.
    t->setCustomer(z.get());
    EXPECT_EQ(t->customers(), QList<Customer*>{z.get()});
    EXPECT_TRUE(x->transcriptions().isEmpty());
    EXPECT_EQ(z->transcriptions(), QList<Transcription*>{t.get()});
    // Null empties the list, but the relationship still counts as set. That differs from a new
    // transcription, where it is unset although customer() returns null in both cases.
    t->setCustomer(nullptr);
    EXPECT_TRUE(t->customers().isEmpty());
    EXPECT_TRUE(t->isRelationshipSet(Transcription::Customers));
    EXPECT_EQ(t->customer(), nullptr);
}

// Covers the JSON behind utterances, review items and expected participants: what is refused, what
// gets a default, and how written data looks.
TEST(EntityRulesTest, StoredListsDecodeStrictlyAndFallBackToEmpty)
{
    auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    // Apart from the valid empty list, these fail for different reasons: an object instead of an
    // array, text that is not JSON, an entry without "end", a start given as a string, and a null
    // speaker. In the fourth case the first entry is fine, yet the result is empty, so one bad
    // entry discards the whole list.
    for (const char* bad : {"[]", "{}", "kein json", R"([{"speaker":"A","text":"x","start":0,"end":1},{"speaker":"B","text":"y","start":1}])",
             R"([{"speaker":"A","text":"x","start":"0","end":1}])", R"([{"speaker":null,"text":"x","start":0,"end":1}])"}) {
        t->setUtterancesData(QByteArray(bad));
        EXPECT_TRUE(t->utterances().isEmpty()) << bad;
    }
    // A stored id is ignored: decoding makes a new one, which holds until the
    // utterances change.
    const QByteArray withId(R"([{"speaker":"A","text":"x","start":0,"end":1,"id":"egal"}])");
    t->setUtterancesData(withId);
    ASSERT_EQ(t->utterances().size(), 1);
    const QUuid first = t->utterances().front().id;
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(t->utterances().front().id, first);
    // Going through "[]" makes the data change twice, so the same bytes have to be decoded anew
    // and the utterance gets another id. Ids must therefore not be kept across a change of the
    // data.
    t->setUtterancesData(QByteArray("[]"));
    t->setUtterancesData(withId);
    EXPECT_NE(t->utterances().front().id, first);

    const QList<Utterance> list{Utterance(QStringLiteral("B"), QStringLiteral("eins"), 0.1, 2.25), Utterance(QStringLiteral("A"), QStringLiteral("zwei"), 3, 4)};
    t->setUtterances(list);
    // Passes with either of two forms, so the test does not insist on one order of the JSON keys.
    EXPECT_TRUE(t->utterancesData()->startsWith(R"([{"end":2.25,)") || t->utterancesData()->contains("\"speaker\":\"B\""));
    const auto back = t->utterances();
    // B still comes before A after the round trip: the list keeps its own order, and fractions
    // such as 0.1 come back exactly.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].speaker, QStringLiteral("B"));
    EXPECT_EQ(back[0].start, 0.1);
    EXPECT_EQ(back[1].end, 4.0);
    // JSON has no way to write NaN. The encoding fails as a whole, and the data becomes absent
    // instead of keeping the two earlier utterances.
    t->setUtterances({Utterance(QStringLiteral("A"), QStringLiteral("x"), std::nan(""), 1)});
    EXPECT_FALSE(t->utterancesData());

    // Three entries for the defaults: the first has neither kind nor state and reads as Person and
    // Pending, the second spells out both, and the third has "Term" with a capital letter, which
    // is not recognised and falls back to Person.
    t->setReviewItemsData(QByteArray(R"([{"quote":"q","suspectedName":"n","confidence":0.5,"question":"?"},
        {"quote":"q","suspectedName":"n","confidence":1,"question":"?","kind":"term","state":"confirmed","observed":"o"},
        {"quote":"q","suspectedName":"n","confidence":1,"question":"?","kind":"Term"}])"));
    const auto items = t->reviewItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].state, TranscriptReviewItem::State::Pending);
    EXPECT_EQ(items[0].kind, TranscriptReviewItem::Kind::Person);
    EXPECT_FALSE(items[0].observed);
    EXPECT_EQ(items[1].kind, TranscriptReviewItem::Kind::Term);
    EXPECT_EQ(items[1].state, TranscriptReviewItem::State::Confirmed);
    EXPECT_EQ(items[2].kind, TranscriptReviewItem::Kind::Person);
    // An unknown state is treated more strictly than an unknown kind: "maybe" makes the entire
    // list unreadable instead of falling back to Pending.
    t->setReviewItemsData(QByteArray(R"([{"quote":"q","suspectedName":"n","confidence":1,"question":"?","state":"maybe"}])"));
    EXPECT_TRUE(t->reviewItems().isEmpty());
    // An absent observed value is left out of the JSON, key included.
    t->setReviewItems({items[0]});
    EXPECT_FALSE(t->reviewItemsData()->contains("observed"));
    const auto again = t->reviewItems().front();
    // An item is not equal to itself after writing and reading, although its quote is unchanged.
    // Compare fields, not whole items, when the data has gone through storage.
    EXPECT_NE(again, items[0]);
    EXPECT_EQ(again.quote, items[0].quote);

    // An empty list is stored as "[]" and not as absent data.
    t->setExpectedParticipants({});
    EXPECT_EQ(*t->expectedParticipantsData(), QByteArray("[]"));
    t->setExpectedParticipants({QStringLiteral("Anna")});
    EXPECT_EQ(t->expectedParticipants(), QStringList{QStringLiteral("Anna")});
}

// Speakers come from the utterances, each label once, sorted by character code and not by first
// appearance, number or language rules.
TEST(EntityRulesTest, DetectedSpeakersAreDistinctInScalarOrder)
{
    auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    EXPECT_TRUE(t->detectedSpeakers().isEmpty());
    t->setUtterances(utt({{"B", 0}, {"A", 1}, {"B", 2}, {"C", 3}}));
    EXPECT_EQ(t->detectedSpeakers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // "10" sorts before "2" because '1' comes before '2', and "B" (66) sorts before "b" (98).
    // Upper and lower case count as different speakers.
    t->setUtterances(utt({{"2", 0}, {"10", 1}, {"b", 2}, {"B", 3}}));
    EXPECT_EQ(t->detectedSpeakers(), (QStringList{QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("B"), QStringLiteral("b")}));
}

// Follows the fallbacks in order: no text at all gives an empty string, raw text is used while
// there are no utterances, and utterances take over once they are set.
TEST(EntityRulesTest, FormattedTranscriptNamesMappedSpeakers)
{
    auto t = Transcription::create(QStringLiteral("T"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    EXPECT_EQ(t->generateFormattedTranscript(), QString());
    t->setRawTranscriptText(QStringLiteral("roh"));
    EXPECT_EQ(t->generateFormattedTranscript(), QStringLiteral("roh"));

    auto anna = StoredParticipant::create(QStringLiteral("Anna Schmidt"), std::nullopt, std::nullopt, nullptr);
    auto a = SpeakerMapping::create(QStringLiteral("A"), 0, anna.get());
    // B has a mapping but no participant, and C below has no mapping at all. Both cases must show
    // the plain speaker label.
    auto b = SpeakerMapping::create(QStringLiteral("B"), 1, nullptr);
    t->setSpeakerMappings({a.get(), b.get()});
    // The start times cover rounding and the hour form: 59.9 is cut to 0:59 and not rounded up to
    // 1:00, 65.4 gives 1:05, and 3725 is 3600 + 2 * 60 + 5, so 1:02:05. The line break inside the
    // first text is kept, and a blank line separates utterances.
    QList<Utterance> list{Utterance(QStringLiteral("A"), QStringLiteral("Hallo\nzusammen"), 0, 1), Utterance(QStringLiteral("B"), QStringLiteral("Ja"), 59.9, 60),
        Utterance(QStringLiteral("C"), QStringLiteral("Gut"), 65.4, 66), Utterance(QStringLiteral("A"), QStringLiteral("Ende"), 3725, 3726)};
    t->setUtterances(list);
    EXPECT_EQ(t->generateFormattedTranscript(),
        QStringLiteral("[0:00] **Anna Schmidt:** Hallo\nzusammen\n\n[0:59] **B:** Ja\n\n[1:05] **C:** Gut\n\n[1:02:05] **Anna Schmidt:** Ende"));
    // With unreliable attribution, names and labels are dropped, while times and texts stay the
    // same.
    t->setSpeakerAttributionUnreliable(true);
    EXPECT_EQ(t->generateFormattedTranscript(), QStringLiteral("[0:00] Hallo\nzusammen\n\n[0:59] Ja\n\n[1:05] Gut\n\n[1:02:05] Ende"));
    // Setting the mappings on the transcription also set the link back from the mapping.
    EXPECT_EQ(a->transcription(), t.get());
}

TEST(EntityRulesTest, ParticipantNameSplitInitialsAndVocabulary)
{
    // Leading spaces are skipped, then the first space ends the first name and the remainder is
    // the last name. "Alpha  Beta" therefore keeps its second space in " Beta", and a tab does not
    // separate.
    const struct {
        const char* name;
        const char* first;
        const char* last;
    } splits[] = {
        {"Alpha Beta Gamma", "Alpha", "Beta Gamma"},
        {"  Alpha Beta Gamma", "Alpha", "Beta Gamma"},
        {"Alpha  Beta", "Alpha", " Beta"},
        {"Alpha", "Alpha", ""},
        {"Alpha ", "Alpha", ""},
        {"", "", ""},
        {"   ", "", ""},
        {"Alpha\tBeta", "Alpha\tBeta", ""},
    };
    for (const auto& c : splits) {
        auto p = StoredParticipant::create(s(c.name), std::nullopt, std::nullopt, nullptr);
        EXPECT_EQ(p->firstName(), s(c.first)) << c.name;
        EXPECT_EQ(p->lastName(), s(c.last)) << c.name;
    }
    // With first and last name given separately, an empty part adds no stray space to the joined
    // name.
    EXPECT_EQ(StoredParticipant::create(QString(), QStringLiteral("Beta"), std::nullopt, std::nullopt, nullptr)->name(), QStringLiteral("Beta"));
    EXPECT_EQ(StoredParticipant::create(QString(), QString(), std::nullopt, std::nullopt, nullptr)->name(), QString());

    // First and last name take precedence over the full name. Without them, two words give their
    // first letters and a single word gives its first two. Upper-casing comes after the cut: "ße"
    // becomes "SSE", so the result can be longer than two characters.
    const struct {
        const char* first;
        const char* last;
        const char* name;
        const char* initials;
    } initials[] = {
        {"alpha", "beta", "x", "AB"},
        {"", "", "Alpha Beta Gamma", "AB"},
        {"", "", "Alpha", "AL"},
        {"", "", "a", "A"},
        {"", "", "", ""},
        {"", "", "ßeta", "SSE"},
    };
    for (const auto& c : initials) {
        auto p = StoredParticipant::create(s(c.name), std::nullopt, std::nullopt, nullptr);
        // Creation has already split the name, so both parts are overwritten here to reach the
        // rows that fall back to the full name.
        p->setFirstName(s(c.first));
        p->setLastName(s(c.last));
        EXPECT_EQ(p->initials(), s(c.initials)) << c.name;
    }

    auto acme = Customer::create(QStringLiteral("Acme"));
    auto p = StoredParticipant::create(QStringLiteral("Anna Schmidt"), std::nullopt, std::nullopt, acme.get());
    // This second participant is gone at the end of the statement. Its name was already in the
    // company vocabulary, so the list still has one entry.
    StoredParticipant::create(QStringLiteral("Anna Schmidt"), std::nullopt, std::nullopt, acme.get());
    EXPECT_EQ(acme->customVocabulary(), QStringList{QStringLiteral("Anna Schmidt")});
    // Empty words are skipped, and words differing only in case are both kept.
    p->addToVocabulary({QString(), QStringLiteral("Alpha")});
    p->addToVocabulary({QStringLiteral("alpha")});
    EXPECT_EQ(p->customVocabulary(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha")}));
    EXPECT_EQ(p->effectiveVocabulary(), (QStringList{QStringLiteral("Anna Schmidt"), QStringLiteral("Alpha"), QStringLiteral("alpha")}));
    // The person's name is put in front only when it is missing from the list. Here it is already
    // present, so it stays second and is not repeated.
    p->setCustomVocabulary({QStringLiteral("X"), QStringLiteral("Anna Schmidt")});
    EXPECT_EQ(p->effectiveVocabulary(), (QStringList{QStringLiteral("X"), QStringLiteral("Anna Schmidt")}));

    auto other = Customer::create(QStringLiteral("Other"));
    // The participant's own company is not recorded as an additional one. A second add of another
    // company changes nothing, but the first also puts the name into that company's vocabulary.
    p->addToCustomer(acme.get());
    EXPECT_TRUE(p->additionalCustomerIDs().isEmpty());
    p->addToCustomer(other.get());
    p->addToCustomer(other.get());
    EXPECT_EQ(p->additionalCustomerIDs(), QList<QUuid>{other->id()});
    EXPECT_EQ(other->customVocabulary(), QStringList{QStringLiteral("Anna Schmidt")});
    EXPECT_TRUE(p->isAssociatedWith(acme->id()) && p->isAssociatedWith(other->id()));
    // Removal works on the additional companies; the own company stays in place when its id is
    // passed.
    p->removeFromCustomer(acme->id());
    EXPECT_EQ(p->customer(), acme.get());
    p->removeFromCustomer(other->id());
    EXPECT_FALSE(p->isAssociatedWith(other->id()));

    auto keep = StoredParticipant::create(QStringLiteral("Alpha Beta"), std::nullopt, std::nullopt, nullptr);
    keep->setFirstName(QString());
    // A last name alone is enough to block the migration, so the empty first name stays. Once both
    // parts are empty, the full name is split again.
    keep->setLastName(QStringLiteral("Beta"));
    keep->migrateNameIfNeeded();
    EXPECT_EQ(keep->firstName(), QString());
    keep->setLastName(QString());
    keep->migrateNameIfNeeded();
    EXPECT_EQ(keep->firstName(), QStringLiteral("Alpha"));
    EXPECT_EQ(keep->lastName(), QStringLiteral("Beta"));
}

TEST(EntityRulesTest, CompanyVocabularyAndSpellingRules)
{
    auto c = Customer::create(QStringLiteral("Acme"));
    // The comparison with the company name respects case: "acme" does not stand in for "Acme", so
    // the name is added in front. In the next list it is present and keeps its place.
    c->setCustomVocabulary({QStringLiteral("acme"), QStringLiteral("Widget")});
    EXPECT_EQ(c->effectiveVocabulary(), (QStringList{QStringLiteral("Acme"), QStringLiteral("acme"), QStringLiteral("Widget")}));
    c->setCustomVocabulary({QStringLiteral("Widget"), QStringLiteral("Acme")});
    EXPECT_EQ(c->effectiveVocabulary(), (QStringList{QStringLiteral("Widget"), QStringLiteral("Acme")}));
    c->addToVocabulary({QString(), QStringLiteral("Widget")});
    EXPECT_EQ(c->customVocabulary().size(), 2);
    c->setCustomVocabulary({QStringLiteral("Widget"), QStringLiteral("widget"), QStringLiteral("Widget")});
    // Removes both copies of "Widget" but leaves "widget", since the match is by exact spelling.
    c->removeFromVocabulary(QStringLiteral("Widget"));
    EXPECT_EQ(c->customVocabulary(), QStringList{QStringLiteral("widget")});

    c->addSpellingCorrection({QStringLiteral("Meyer"), QStringLiteral("Mayer")}, QStringLiteral("Meier"));
    c->addSpellingCorrection({QStringLiteral("Meyer"), QStringLiteral("Mayer")}, QStringLiteral("Meier"));
    // A rule is a duplicate only if its wrong spellings are in the same order. The swapped pair is
    // stored as a second rule, which makes two and not one.
    c->addSpellingCorrection({QStringLiteral("Mayer"), QStringLiteral("Meyer")}, QStringLiteral("Meier"));
    ASSERT_EQ(c->spellingCorrections().size(), 2);
    // Partly refused: only the accepted spelling is stored; a total refusal stores nothing.
    c->addSpellingCorrection({QStringLiteral("Acme"), QStringLiteral("Ackme")}, QStringLiteral("Akme"));
    ASSERT_EQ(c->spellingCorrections().size(), 3);
    // The vocabulary holds just "widget" by now, so "Acme" is refused because it is the company's
    // own name.
    EXPECT_EQ(c->spellingCorrections()[2].from, QStringList{QStringLiteral("Ackme")});
    // Both spellings are refused, one for being the target itself and one because the target is
    // merely its short form.
    c->addSpellingCorrection({QStringLiteral("Meier"), QStringLiteral("Hans Peter Meier")}, QStringLiteral("Meier"));
    EXPECT_EQ(c->spellingCorrections().size(), 3);
    // An empty right spelling (after trimming) or empty wrong spellings never become a rule.
    c->addSpellingCorrection({QStringLiteral("Foo")}, QStringLiteral("  "));
    c->addSpellingCorrection({QStringLiteral(" "), QString()}, QStringLiteral("Bar"));
    EXPECT_EQ(c->spellingCorrections().size(), 3);
    // Each refusal logs a reason and the pair as it was passed in, so the blank target appears
    // untrimmed as '  '.
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[WARNING] [Customer] Schreibweisen-Regel abgelehnt (vokabularKollision): 'Acme' -> 'Akme'")));
    EXPECT_TRUE(log.contains(QStringLiteral("Schreibweisen-Regel abgelehnt (selbstMapping): 'Meier' -> 'Meier'")));
    EXPECT_TRUE(log.contains(QStringLiteral("Schreibweisen-Regel abgelehnt (kurzform): 'Hans Peter Meier' -> 'Meier'")));
    EXPECT_TRUE(log.contains(QStringLiteral("Schreibweisen-Regel abgelehnt (leeresZiel): 'Foo' -> '  '")));
    EXPECT_TRUE(log.contains(QStringLiteral("Schreibweisen-Regel abgelehnt (leererEintrag): ' ' -> 'Bar'")));

    // Removal compares the whole rule, order included. The swapped rule survives and moves to the
    // front.
    c->removeSpellingCorrection({{QStringLiteral("Meyer"), QStringLiteral("Mayer")}, QStringLiteral("Meier")});
    ASSERT_EQ(c->spellingCorrections().size(), 2);
    EXPECT_EQ(c->spellingCorrections()[0].from, (QStringList{QStringLiteral("Mayer"), QStringLiteral("Meyer")}));
    const auto api = c->spellingCorrectionsForAPI();
    ASSERT_EQ(api.size(), 2);
    EXPECT_EQ(api[0].keys(), (QStringList{QStringLiteral("from"), QStringLiteral("to")}));
    EXPECT_EQ(api[0].value(QStringLiteral("to")).toString(), QStringLiteral("Meier"));
    EXPECT_TRUE(Customer::create(QStringLiteral("Leer"))->spellingCorrectionsForAPI().isEmpty());
    // "from" has to be a list. A single string makes decoding return no value, which is different
    // from an empty list.
    EXPECT_FALSE(SpellingCorrection::decodeList(R"([{"from":"Meyer","to":"Meier"}])"));
}

TEST(EntityRulesTest, KnownNamesOfTheCompanysPeopleGuardTheirWords)
{
    auto c = Customer::create(QStringLiteral("Acme"));
    auto anna = StoredParticipant::create(QStringLiteral("Anna Schmidt"), std::nullopt, std::nullopt, c.get());
    auto hanna = StoredParticipant::create(QStringLiteral("Hanna Berg"), std::nullopt, std::nullopt, c.get());
    // Creating the two people put their names into the vocabulary. Emptying it ensures that the
    // refusal below comes from the people themselves.
    c->setCustomVocabulary({});
    // "Anna" is the first name of another known person, so replacing it with "Hanna" would rename
    // her.
    c->addSpellingCorrection({QStringLiteral("Anna")}, QStringLiteral("Hanna"));
    EXPECT_TRUE(c->spellingCorrections().isEmpty());
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("(fremdnameKollision): 'Anna' -> 'Hanna'")));
    // A person nobody holds any more leaves the company's list instead of dangling.
    anna.reset();
    EXPECT_EQ(c->participants(), QList<StoredParticipant*>{hanna.get()});
}
