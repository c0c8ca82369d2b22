/*
 * Checks how calendar invitees are matched with stored people. An invitee ends as a certain match,
 * as a suggestion that may carry candidates, or is left out as the signed-in user. The main test
 * is a table whose rows name people in plain text; idOf() turns a name into the same id on both
 * the input and the expected side, so results can be compared by id. The other tests pin the text
 * helpers for tokens, spelling variants and proposed names, and the overload that takes a
 * meeting's participants and stored people.
 */
#include "models/Participant.h"
#include "models/StoredParticipant.h"
#include "services/attendees/CalendarAttendeeMatcher.h"

#include <gtest/gtest.h>

using M = CalendarAttendeeMatcher;

namespace {

// A version 5 UUID is computed from the name, so equal names give equal ids. Known people within
// one row therefore need different names, or they would merge into one id.
QUuid idOf(const QString& name) { return QUuid::createUuidV5(QUuid(), name); }

KnownPersonLike person(const QString& name, std::optional<QString> email = std::nullopt)
{
    return {idOf(name), name, std::move(email)};
}

// The id is built from the address, or from the name if there is none, so two invitees called Jan
// Roth with different addresses stay distinct. Braces evaluate from left to right, so the address
// is read here before it is moved into the last field.
AttendeeLike attendee(const QString& name, std::optional<QString> email = std::nullopt)
{
    return {QStringLiteral("mailto:") + email.value_or(name), name, std::move(email)};
}

// What a row expects, written with names for readability; the loop in the test translates them to
// ids.
struct Expectation {
    QList<QString> matched;                  // people by name
    QHash<QString, QString> emailsToLearn;   // person name -> address
    // In the rows below, fuzzy is true exactly where there are candidates; a suggestion without
    // any stands for a new person.
    struct Suggestion {
        QString name;
        std::optional<QString> email;
        QList<QString> candidates;           // people by name, in order
        bool fuzzy;
    };
    QList<Suggestion> suggestions;
};

// The owner is the signed-in user's address; without one, no invitee is left out.
struct Case {
    const char* what;
    QList<AttendeeLike> attendees;
    QList<KnownPersonLike> known;
    std::optional<QString> owner;
    Expectation expected;
};

} // namespace

// The rows fix a ranking of evidence. The owner's entry goes first, before any matching. An
// address equal up to case and outer blanks settles the person, unless two people carry it; then a
// whole name has to decide. Without such an address a whole name settles it, in either word order
// and with umlauts spelt out, provided that the person is not known by another address and not
// already taken by an earlier invitee. Weaker likeness gives a suggestion and leaves the choice
// open.
TEST(CalendarAttendeeMatcherTest, MatchesSuggestionsAndOwner)
{
    // Used in many rows because of its umlaut: "mueller" in an address has to be found in "Müller"
    // through the spelling variants.
    const QString anna = QStringLiteral("Anna Müller");
    // Some rows turn on small differences. "Jan Mueller" is Jan Müller, as ue is the spelt-out
    // umlaut, but "Eva Muller" merely dropped the dots and gives a suggestion. "annamueller"
    // equals both name parts run together, and "amueller" contains "mueller". For "Xmeier" the
    // five people stand in reverse order of name, so cutting the list to three before sorting
    // would wrongly give Eva, Dora and Carl instead of Anna, Bob and Carl.
    const Case cases[] = {
        {"address equal up to case and blanks, whatever the name",
         {attendee(QStringLiteral("Chefin"), QStringLiteral("  ANNA@Firma.de "))},
         {person(QStringLiteral("Bob"), QStringLiteral("bob@firma.de")), person(anna, QStringLiteral(" anna@firma.de"))},
         std::nullopt,
         {{anna}, {{anna, QStringLiteral("ANNA@Firma.de")}}, {}}},
        {"one address, two people: both proposed, nobody chosen",
         {attendee(QStringLiteral("Roth"), QStringLiteral("roth@firma.de"))},
         {person(QStringLiteral("Berta Roth"), QStringLiteral("roth@firma.de")),
          person(QStringLiteral("Anna Roth"), QStringLiteral("ROTH@firma.de"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Roth"), QStringLiteral("roth@firma.de"),
                    {QStringLiteral("Anna Roth"), QStringLiteral("Berta Roth")}, true}}}},
        {"one address, two people: her whole name says which",
         {attendee(QStringLiteral("Roth, Berta"), QStringLiteral("roth@firma.de"))},
         {person(QStringLiteral("Berta Roth"), QStringLiteral("roth@firma.de")),
          person(QStringLiteral("Anna Roth"), QStringLiteral("ROTH@firma.de"))},
         std::nullopt,
         {{QStringLiteral("Berta Roth")}, {{QStringLiteral("Berta Roth"), QStringLiteral("roth@firma.de")}}, {}}},
        {"umlauts spelt out are the same name, other likeness only a proposal",
         {attendee(QStringLiteral("Jan Mueller")), attendee(QStringLiteral("Eva Muller")),
          attendee(QStringLiteral("José Sánchez"))},
         {person(QStringLiteral("Jan Müller")), person(QStringLiteral("Eva Müller")), person(QStringLiteral("Jose Sanchez"))},
         std::nullopt,
         {{QStringLiteral("Jan Müller")}, {},
          {{QStringLiteral("Eva Muller"), std::nullopt, {QStringLiteral("Eva Müller")}, true},
           {QStringLiteral("José Sánchez"), std::nullopt, {QStringLiteral("Jose Sanchez")}, true}}}},
        {"a second invitee of her name with another address is asked about",
         {attendee(QStringLiteral("Jan Roth"), QStringLiteral("jan@a.example")),
          attendee(QStringLiteral("Jan Roth"), QStringLiteral("jan@b.example"))},
         {person(QStringLiteral("Jan Roth"))},
         std::nullopt,
         {{QStringLiteral("Jan Roth")}, {{QStringLiteral("Jan Roth"), QStringLiteral("jan@a.example")}},
          {{QStringLiteral("Jan Roth"), QStringLiteral("jan@b.example"), {QStringLiteral("Jan Roth")}, true}}}},
        {"the signed-in user's own entry is left out before matching",
         {attendee(QStringLiteral("Anna Müller"), QStringLiteral("ich@firma.de"))},
         {person(anna)},
         QStringLiteral(" ICH@firma.de"),
         {{}, {}, {}}},
        {"a local part is a proposal, also through the umlaut's spelling",
         {attendee(QString(), QStringLiteral("anna.mueller2@firma.de"))},
         {person(anna), person(QStringLiteral("Anna Schmidt"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Anna Mueller2"), QStringLiteral("anna.mueller2@firma.de"), {anna}, true}}}},
        {"a bare last name as the address is a proposal",
         {attendee(QString(), QStringLiteral("berg@kunde.example"))},
         {person(QStringLiteral("Anna Berg"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Berg"), QStringLiteral("berg@kunde.example"), {QStringLiteral("Anna Berg")}, true}}}},
        {"a first name shared by two people: both proposed, or someone new",
         {attendee(QStringLiteral("Anna"))},
         {person(QStringLiteral("Anna Schmidt")), person(QStringLiteral("Bob Meier")), person(QStringLiteral("Anna Berger"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Anna"), std::nullopt, {QStringLiteral("Anna Schmidt"), QStringLiteral("Anna Berger")}, true}}}},
        {"a stored first name within the invitee's name is a proposal, both ways",
         {attendee(QStringLiteral("Jan Peters"), QStringLiteral("jan.peters@extern.example")),
          attendee(QStringLiteral("Anna Berg-Schäfer"), QStringLiteral("abs@extern.example")),
          attendee(QStringLiteral("Tom"))},
         {person(QStringLiteral("Jan")), person(QStringLiteral("Anna Berg")), person(QStringLiteral("Tom Kranz"))},
         std::nullopt,
         {{}, {},
          {{QStringLiteral("Jan Peters"), QStringLiteral("jan.peters@extern.example"), {QStringLiteral("Jan")}, true},
           {QStringLiteral("Anna Berg-Schäfer"), QStringLiteral("abs@extern.example"), {QStringLiteral("Anna Berg")}, true},
           {QStringLiteral("Tom"), std::nullopt, {QStringLiteral("Tom Kranz")}, true}}}},
        {"a title before the name is a proposal",
         {attendee(QStringLiteral("Dr. Anna Schmidt"))},
         {person(QStringLiteral("Anna Schmidt")), person(QStringLiteral("Anna Berger"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Dr. Anna Schmidt"), std::nullopt, {QStringLiteral("Anna Schmidt")}, true}}}},
        {"the whole name in either order is the person",
         {attendee(QStringLiteral("Roth, Jan"), QStringLiteral("jan.roth@suedstern.example")),
          attendee(QStringLiteral("mueller  anna"))},
         {person(QStringLiteral("Jan")), person(QStringLiteral("Jan Roth")), person(anna)},
         std::nullopt,
         {{QStringLiteral("Jan Roth"), anna}, {{QStringLiteral("Jan Roth"), QStringLiteral("jan.roth@suedstern.example")}}, {}}},
        {"a namesake known by another address is proposed first, beside someone new",
         {attendee(QStringLiteral("Jan Roth"), QStringLiteral("jan.roth@suedstern.example"))},
         {person(QStringLiteral("Jan")), person(QStringLiteral("Jan Roth"), QStringLiteral("jan@nordwind.example"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Jan Roth"), QStringLiteral("jan.roth@suedstern.example"),
                    {QStringLiteral("Jan Roth"), QStringLiteral("Jan")}, true}}}},
        {"first and last name run together: fuzzy by concatenation",
         {attendee(QString(), QStringLiteral("annamueller@firma.de"))},
         {person(anna)},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Annamueller"), QStringLiteral("annamueller@firma.de"), {anna}, true}}}},
        {"initial and last name: fuzzy by building block",
         {attendee(QString(), QStringLiteral("amueller@firma.de"))},
         {person(anna)},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Amueller"), QStringLiteral("amueller@firma.de"), {anna}, true}}}},
        {"nobody alike: a new person named from the address",
         {attendee(QString(), QStringLiteral("info@firma.de"))},
         {person(anna)},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Info"), QStringLiteral("info@firma.de"), {}, false}}}},
        {"five similar people: the first three by name",
         {attendee(QStringLiteral("Xmeier"))},
         {person(QStringLiteral("Eva Meier")), person(QStringLiteral("Dora Meier")), person(QStringLiteral("Carl Meier")),
          person(QStringLiteral("Bob Meier")), person(QStringLiteral("Anna Meier"))},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Xmeier"), std::nullopt,
                    {QStringLiteral("Anna Meier"), QStringLiteral("Bob Meier"), QStringLiteral("Carl Meier")}, true}}}},
        {"the signed-in user: never matched, never suggested",
         {attendee(QStringLiteral("Ich"), QStringLiteral("ich@firma.de")),
          attendee(QStringLiteral("Anna"), QStringLiteral(" Anna.Mueller@firma.de")),
          attendee(QStringLiteral("Anna Müller"), QStringLiteral("am@firma.de"))},
         {person(anna)},
         QStringLiteral("ICH@firma.de "),
         {{anna}, {{anna, QStringLiteral("am@firma.de")}},
          {{QStringLiteral("Anna"), QStringLiteral("Anna.Mueller@firma.de"), {anna}, true}}}},
        {"the owner's similar name still yields no suggestion",
         {attendee(QStringLiteral("Anna"), QStringLiteral("anna@firma.de"))},
         {person(QStringLiteral("Anna Schmidt")), person(QStringLiteral("Anna Berger"))},
         QStringLiteral("anna@firma.de"),
         {{}, {}, {}}},
        {"display name equal to the address",
         {attendee(QStringLiteral("Max.Mustermann@firma.de"), QStringLiteral("max.mustermann@firma.de"))},
         {},
         std::nullopt,
         {{}, {}, {{QStringLiteral("Max Mustermann"), QStringLiteral("max.mustermann@firma.de"), {}, false}}}},
        {"people without name tokens: only by address",
         {attendee(QStringLiteral("Rezeption"), QStringLiteral("empfang@firma.de")), attendee(QStringLiteral("42"))},
         {person(QString(), QStringLiteral("empfang@firma.de")), person(QStringLiteral("   ")),
          person(QStringLiteral("42 - 7"))},
         std::nullopt,
         {{QString()}, {{QString(), QStringLiteral("empfang@firma.de")}},
          {{QStringLiteral("42"), std::nullopt, {}, false}}}},
        {"neither name nor address: the display name unchanged",
         {attendee(QStringLiteral("  "))},
         {person(anna)},
         std::nullopt,
         {{}, {}, {{QStringLiteral("  "), std::nullopt, {}, false}}}},
    };

    for (const Case& c : cases) {
        // Adds the row's description to any failure within this pass, including those from the
        // inner loop over suggestions.
        SCOPED_TRACE(c.what);
        const M::MatchResult r = M::match(c.attendees, c.known, c.owner);
        // Matches are compared as a set, so their order is not checked.
        QSet<QUuid> matched;
        for (const QString& name : c.expected.matched)
            matched.insert(idOf(name));
        EXPECT_EQ(r.matchedPersonIDs, matched);
        QHash<QUuid, QString> learn;
        for (auto it = c.expected.emailsToLearn.cbegin(); it != c.expected.emailsToLearn.cend(); ++it)
            learn.insert(idOf(it.key()), it.value());
        EXPECT_EQ(r.emailsToLearn, learn);
        // Must be fatal, because the loop below uses one index for both lists. A mismatch ends the
        // whole test, so the rows after it are not run.
        ASSERT_EQ(r.suggestions.size(), c.expected.suggestions.size());
        for (qsizetype i = 0; i < r.suggestions.size(); ++i) {
            const auto& want = c.expected.suggestions[i];
            const AttendeeSuggestion& got = r.suggestions[i];
            EXPECT_EQ(got.vorgeschlagenerName, want.name);
            EXPECT_EQ(got.email, want.email);
            // A list and not a set, as the order of candidates is part of the result: the namesake
            // Jan Roth has to stand before Jan. It is not always alphabetical, since Anna Schmidt
            // is expected before Anna Berger.
            QList<QUuid> ids;
            for (const QString& name : want.candidates)
                ids.append(idOf(name));
            EXPECT_EQ(got.kandidatenIDs, ids);
            EXPECT_EQ(got.istFuzzy, want.fuzzy);
        }
    }
}

TEST(CalendarAttendeeMatcherTest, TokensNamesAndVariants)
{
    struct TokenCase { QString text; QStringList tokens; };
    // Tokens are lower-cased and split at dots, hyphens, underscores, blanks and digits, while
    // commas and apostrophes stay, so "Schmidt, Anna" yields "schmidt,". Text made of digits and
    // hyphens leaves no token, which is why the person "42 - 7" in the table above cannot be found
    // by name.
    const TokenCase tokenCases[] = {
        {QStringLiteral("Anna.Mueller2"), {QStringLiteral("anna"), QStringLiteral("mueller")}},
        {QStringLiteral("Schmidt, Anna"), {QStringLiteral("schmidt,"), QStringLiteral("anna")}},
        {QStringLiteral(" jean-luc__o'neil\n42 x²"), {QStringLiteral("jean"), QStringLiteral("luc"),
                                                      QStringLiteral("o'neil"), QStringLiteral("x")}},
        {QStringLiteral("123 - 4"), {}},
    };
    for (const TokenCase& c : tokenCases)
        EXPECT_EQ(M::tokenize(c.text), c.tokens) << c.text.toStdString();

    // An umlaut gives two spellings, one with the dots dropped and one with the e added. The form
    // with the umlaut itself is not among them.
    EXPECT_EQ(M::normalizeVariants(QStringLiteral("müller")),
              (QSet<QString>{QStringLiteral("muller"), QStringLiteral("mueller")}));
    // There is no mark to drop from ß, so the letter stays in one variant and becomes ss in the
    // other.
    EXPECT_EQ(M::normalizeVariants(QStringLiteral("strauß")),
              (QSet<QString>{QStringLiteral("strauß"), QStringLiteral("strauss")}));
    // The same name with a separate combining diaeresis must give the same set as the composed
    // letter.
    EXPECT_EQ(M::normalizeVariants(QStringLiteral("mu\u0308ller")),
              (QSet<QString>{QStringLiteral("muller"), QStringLiteral("mueller")}));
    // With nothing to respell, both variants coincide and the set has one entry.
    EXPECT_EQ(M::normalizeVariants(QStringLiteral("anna")), QSet<QString>{QStringLiteral("anna")});

    // Blanks are trimmed on both sides of the local part, also the one right before the @.
    EXPECT_EQ(M::localPart(QStringLiteral("  anna @firma.de")), QStringLiteral("anna"));
    // Without an @ the whole text counts as the local part.
    EXPECT_EQ(M::localPart(QStringLiteral("keinat")), QStringLiteral("keinat"));
    // Nothing but blanks before the @ gives no value, not an empty string, so callers must handle
    // the missing case.
    EXPECT_EQ(M::localPart(QStringLiteral(" @firma.de")), std::nullopt);
    EXPECT_EQ(M::localPart(QStringLiteral("  ")), std::nullopt);
    // Two blank addresses are not the same person; otherwise an invitee without an address would
    // pass for a user without one.
    EXPECT_FALSE(M::isSelf(QStringLiteral(" "), QStringLiteral(" ")));
    EXPECT_FALSE(M::isSelf(QStringLiteral("a@b.de"), std::nullopt));

    // The digit stays here, unlike in tokenize(), which drops it.
    EXPECT_EQ(M::prettyName(QStringLiteral("max.mustermann2")), QStringLiteral("Max Mustermann2"));
    // Separators become blanks, and each part gets a capital first letter and lower-case rest. The
    // capital form of ß is two letters, so "ßrandt" grows to "SSrandt".
    EXPECT_EQ(M::prettyName(QStringLiteral("ÉVA_ßrandt")), QStringLiteral("Éva SSrandt"));
    // Separators alone leave no part to capitalise, so the text is returned as it came instead of
    // empty.
    EXPECT_EQ(M::prettyName(QStringLiteral("..")), QStringLiteral(".."));
    // A display name that differs from the address is kept, with its outer blanks removed.
    EXPECT_EQ(M::suggestedName(QStringLiteral(" Anna M. "), QStringLiteral("anna@x.de")), QStringLiteral("Anna M."));
    // "ANNA" equals the local part "anna" up to case, so it counts as taken from the address and
    // is capitalised anew.
    EXPECT_EQ(M::suggestedName(QStringLiteral("ANNA"), QStringLiteral("anna@x.de")), QStringLiteral("Anna"));
    EXPECT_EQ(M::suggestedName(QStringLiteral(" Bob "), std::nullopt), QStringLiteral("Bob"));
    // "Last, First" is proposed in reading order, so the first name is the first name.
    EXPECT_EQ(M::suggestedName(QStringLiteral("Müller-Lüdenscheidt, Zoë"), std::nullopt), QStringLiteral("Zoë Müller-Lüdenscheidt"));
    // Trimming comes along with the turn at the comma: " Roth, Tom " has the two parts "Roth" and
    // "Tom".
    EXPECT_EQ(M::suggestedName(QStringLiteral(" Roth, Tom "), QStringLiteral("tom@x.de")), QStringLiteral("Tom Roth"));
    EXPECT_EQ(M::suggestedName(QStringLiteral("Roth, Tom, Dr."), std::nullopt), QStringLiteral("Roth, Tom, Dr.")) << "not a name in two parts";
}

// Runs the overload for Participant and StoredParticipant objects, where ids and addresses arrive
// in the form a meeting holds them.
TEST(CalendarAttendeeMatcherTest, MeetingAttendeesAgainstStoredPeople)
{
    // Anna is stored without an address and Bob with one, so an exact address match would be
    // possible for Bob alone.
    auto anna = StoredParticipant::create(QStringLiteral("Anna Müller"), std::nullopt, std::nullopt, nullptr);
    auto bob = StoredParticipant::create(QStringLiteral("Bob Meier"), QStringLiteral("bob@firma.de"), std::nullopt, nullptr);
    const QList<Participant> attendees{
        Participant(QStringLiteral("mailto:anna.mueller@firma.de"), QStringLiteral("anna.mueller@firma.de"),
                    QStringLiteral("anna.mueller@firma.de"), true),
        Participant(QStringLiteral("MAILTO:BOB@firma.de"), QStringLiteral("Robert"), QStringLiteral("MAILTO:BOB@firma.de"),
                    false),
        Participant(QStringLiteral("mailto:gast@extern.de"), QStringLiteral("Gast"), QStringLiteral("gast@extern.de"),
                    false),
    };
    // The null entry among the stored people must be skipped without disturbing the others.
    const M::MatchResult r = M::match(attendees, {anna, bob, nullptr}, std::nullopt);
    // Anna's display name is just her address, so the local part "anna.mueller" is all there is to
    // go by. That makes her a candidate, not a match, and her address is not learnt.
    EXPECT_TRUE(r.matchedPersonIDs.isEmpty());
    EXPECT_TRUE(r.emailsToLearn.isEmpty());
    // The capitalised scheme stays in the address, so it is no exact match and
    // its local part "mailto:bob" covers nobody.
    ASSERT_EQ(r.suggestions.size(), 3);
    // Suggestions come in the order of the attendees, which the fixed indexes from here on rely
    // on.
    EXPECT_EQ(r.suggestions[0].kandidatenIDs, QList<QUuid>{anna->id()});
    // The id is handed back exactly as given, capitals included.
    EXPECT_EQ(r.suggestions[1].attendeeID, QStringLiteral("MAILTO:BOB@firma.de"));
    EXPECT_EQ(r.suggestions[1].vorgeschlagenerName, QStringLiteral("Robert"));
    EXPECT_EQ(r.suggestions[2].vorgeschlagenerName, QStringLiteral("Gast"));
    // "Gast" resembles neither stored person, so the suggestion stands for someone new.
    EXPECT_TRUE(r.suggestions[2].kandidatenIDs.isEmpty());
}
