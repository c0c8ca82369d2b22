// The pure rules behind the analyze call: the transcript cut, the entity
// context, the review-item filter, the learning target and the profile trim.
#include "services/analysis/EntityContextBuilder.h"
#include "services/analysis/ProfilePromptTrimmer.h"
#include "services/analysis/ReviewItemSanitizer.h"
#include "services/analysis/ReviewLearningTargets.h"
#include "services/analysis/TranscriptShortener.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {
// Pads n with zeros to the twelve decimal digits of the last UUID group, so uuid(10) ends in
// 000000000010 and different numbers give different ids. Zero would give the null QUuid.
QUuid uuid(int n) { return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

// A value that is absent or no array comes out as an empty list, so an isEmpty check cannot tell a
// missing key from an empty array. An entry that is no string becomes an empty string and keeps
// its place.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        out << x.toString();
    return out;
}
}

TEST(AnalysisRulesTest, TranscriptCutCountsUserPerceivedCharacters)
{
    // One visible character made of three emoji and two zero-width joiners, which is eight UTF-16
    // units. Counting units or code points would put 12000 of them far over the limit and cut the
    // text.
    const QString family = QStringLiteral("👨‍👩‍👧");
    EXPECT_EQ(TranscriptShortener::shorten(QString(12000, QLatin1Char('a'))), QString(12000, QLatin1Char('a')));
    // 12 000 emoji of several code points each are 12 000 characters: whole.
    QString emoji;
    for (int i = 0; i < 12000; ++i)
        emoji += family;
    EXPECT_EQ(TranscriptShortener::shorten(emoji), emoji);

    // 9600 + 6 + 2395 = 12001, one over the limit. The cut keeps the first 9600 and the last 2400
    // characters, and those 2400 are "IDDLE" plus the 2395 t's, so only the "M" is lost. The
    // marker adds nine characters, which makes the result longer than the input.
    const QString long_ = QString(9600, QLatin1Char('h')) + QStringLiteral("MIDDLE") + QString(2395, QLatin1Char('t'));
    ASSERT_EQ(long_.size(), 12001);
    const QString cut = TranscriptShortener::shorten(long_);
    EXPECT_EQ(cut, QString(9600, QLatin1Char('h')) + QStringLiteral("\n\n[...]\n\n") + QStringLiteral("IDDLE") + QString(2395, QLatin1Char('t')));
    EXPECT_EQ(cut.size(), 9600 + 9 + 2400);
}

TEST(AnalysisRulesTest, EntityContextSelectsCapsAndAliases)
{
    using namespace EntityContextBuilder;
    // The repeated "Mueller" and the two spellings of CRM test duplicates. The long term differs
    // from the one in b only in its 151st character, so both become the same text once cut to 100.
    const CompanyInput a {uuid(1), QStringLiteral("Acme"), {{{QStringLiteral("Mueller"), QStringLiteral("Miller"), QStringLiteral("Mueller")}, QStringLiteral("Müller")}},
        {QStringLiteral("CRM"), QStringLiteral("crm"), QString(150, QLatin1Char('x')) + QLatin1Char('1')}, QStringLiteral("  Hintergrund  ")};
    const CompanyInput b {uuid(2), QStringLiteral("Beta"), {}, {QStringLiteral("CRM"), QString(150, QLatin1Char('x')) + QLatin1Char('2')}, std::nullopt};

    // No person of theirs: no context at all.
    EXPECT_FALSE(build({a}, {{uuid(10), QStringLiteral("Fremd"), uuid(99), {}}}).has_value());
    EXPECT_FALSE(build({}, {{uuid(10), QStringLiteral("X"), uuid(1), {}}}).has_value());

    // The id uuid(10) occurs twice on purpose: the first entry wins and "Twice" is dropped, which
    // leaves two people.
    const QList<PersonInput> people {
        {uuid(10), QStringLiteral("JÜRGEN muller"), std::nullopt, {uuid(2)}}, // through an additional company
        {uuid(10), QStringLiteral("Twice"), uuid(1), {}},
        {uuid(11), QStringLiteral("muller"), uuid(1), {}},
    };
    const auto ctx = build({a, b}, people);
    ASSERT_TRUE(ctx.has_value());
    EXPECT_EQ(ctx->value(QStringLiteral("company_name")).toString(), QStringLiteral("Acme / Beta"));
    const QJsonArray ps = ctx->value(QStringLiteral("people")).toArray();
    ASSERT_EQ(ps.size(), 2);
    EXPECT_EQ(ps[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("JÜRGEN muller"));
    EXPECT_TRUE(strings(ps[0].toObject().value(QStringLiteral("aliases"))).isEmpty());
    // "muller" finds the entry for "Müller" although case and umlaut differ. The aliases keep the
    // order of first appearance, without the second "Mueller".
    EXPECT_EQ(strings(ps[1].toObject().value(QStringLiteral("aliases"))), (QStringList {QStringLiteral("Mueller"), QStringLiteral("Miller")}));
    // Duplicates are matched with case, so "CRM" and "crm" both stay, while the "CRM" of b and its
    // shortened long term add nothing.
    EXPECT_EQ(strings(ctx->value(QStringLiteral("vocabulary"))),
        (QStringList {QStringLiteral("CRM"), QStringLiteral("crm"), QString(150, QLatin1Char('x')).left(100)}));
    // One company's context stands alone, without its name.
    EXPECT_EQ(ctx->value(QStringLiteral("company_context")).toString(), QStringLiteral("Hintergrund"));

    CompanyInput b2 = b;
    // With two contexts each block is headed by its company name and a blank line parts them; the
    // surrounding spaces of "Hintergrund" are trimmed.
    b2.aiContext = QStringLiteral("Zweiter");
    EXPECT_EQ(build({a, b2}, people)->value(QStringLiteral("company_context")).toString(),
        QStringLiteral("Acme:\nHintergrund\n\nBeta:\nZweiter"));

    QList<PersonInput> many;
    // P0 to P30 are 31 people, one over the cap. The first 30 in input order stay, so the last one
    // is P29.
    for (int i = 0; i < 31; ++i)
        many.append({uuid(100 + i), QStringLiteral("P%1").arg(i), uuid(1), {}});
    const QJsonArray capped = build({a}, many)->value(QStringLiteral("people")).toArray();
    ASSERT_EQ(capped.size(), 30);
    EXPECT_EQ(capped.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("P29"));

    const CompanyInput longName {uuid(3), QString(120, QLatin1Char('n')), {}, {}, std::nullopt};
    EXPECT_EQ(build({longName, a}, {{uuid(12), QStringLiteral("Z"), uuid(3), {}}})->value(QStringLiteral("company_name")).toString(),
        QString(100, QLatin1Char('n')));
}

TEST(AnalysisRulesTest, CompanyContextCapKeepsWholeCharacters)
{
    using EntityContextBuilder::cappedCompanyContext;
    EXPECT_FALSE(cappedCompanyContext(std::nullopt).has_value());
    // Blank text counts as no context and gives no value, not an empty string.
    EXPECT_FALSE(cappedCompanyContext(QStringLiteral(" \n\t ")).has_value());
    // This cap counts UTF-16 units, unlike the transcript cut, which counts visible characters.
    EXPECT_EQ(cappedCompanyContext(QString(2500, QLatin1Char('a')))->size(), 2000);
    QString emoji;
    for (int i = 0; i < 1500; ++i)
        emoji += QStringLiteral("😀");
    EXPECT_EQ(cappedCompanyContext(emoji)->size(), 2000); // 1000 emoji of two units
    // The "a" shifts the pairs: 1 + 999 * 2 = 1999, and the next emoji would need units 2000 and
    // 2001, so it is left out entirely.
    EXPECT_EQ(cappedCompanyContext(QStringLiteral("a") + emoji)->size(), 1999); // never half an emoji
}

TEST(AnalysisRulesTest, ReviewItemFilterAndDedup)
{
    using ReviewItemSanitizer::Item;
    struct Case {
        const char* what;
        Item item;
        bool kept;
    };
    // The outcome depends on how the quote relates to the suggested name. "Hans" occurs in the
    // false alarm but nothing there resembles "Meier", so it goes; "Maier" does resemble it, so
    // that item stays. Without "Hans" in the quote the item stays too. Neighbouring words are also
    // joined: "de lakroix" becomes "delakroix", one letter off and kept, while "de lacroix" equals
    // the name already and is dropped.
    const Case cases[] = {
        {"no observed", {QStringLiteral("q"), QStringLiteral("Meier"), 0.5, std::nullopt}, false},
        {"blank observed", {QStringLiteral("q"), QStringLiteral("Meier"), 0.5, QStringLiteral(" \n ")}, false},
        {"same normal form", {QStringLiteral("q"), QStringLiteral("muller"), 0.5, QStringLiteral("Müller")}, false},
        {"observed evidence", {QStringLiteral("q"), QStringLiteral("Meier"), 0.5, QStringLiteral("Maier")}, true},
        {"false alarm", {QStringLiteral("Hans sagte das gestern"), QStringLiteral("Hans Meier"), 0.5, QStringLiteral("Meier")}, false},
        {"resembling word", {QStringLiteral("Hans Maier sagte das"), QStringLiteral("Hans Meier"), 0.5, QStringLiteral("Meier")}, true},
        {"name not in quote", {QStringLiteral("Sie sagte das gestern"), QStringLiteral("Hans Meier"), 0.5, QStringLiteral("Meier")}, true},
        {"joined pair prefix", {QStringLiteral("Anne de lakroix kommt"), QStringLiteral("Anne Delacroix"), 0.5, QStringLiteral("Delacroix")}, true},
        {"joined pair equal", {QStringLiteral("Anne de lacroix kommt"), QStringLiteral("Anne Delacroix"), 0.5, QStringLiteral("Delacroix")}, false},
    };
    // Each item is passed alone, so that removing duplicates cannot affect the filter result.
    for (const Case& c : cases)
        EXPECT_EQ(ReviewItemSanitizer::keptIndices({c.item}).size() == 1, c.kept) << c.what;

    const Item x1 {QStringLiteral("q1"), QStringLiteral("X"), 0.5, QStringLiteral("ix")};
    const Item y {QStringLiteral("q2"), QStringLiteral("Y"), 0.7, QStringLiteral("why")};
    const Item x2 {QStringLiteral("q3"), QStringLiteral("X"), 0.9, QStringLiteral("ix")};
    // x1 and x2 suggest the same name and 0.9 beats 0.5, so x2 stands for both. The indices point
    // into the input but need not ascend.
    EXPECT_EQ(ReviewItemSanitizer::keptIndices({x1, y, x2}), (QList<int> {2, 1}));
    Item same = x1;
    // At equal confidence the earlier item stays; the higher value below turns that round.
    EXPECT_EQ(ReviewItemSanitizer::keptIndices({x1, same}), (QList<int> {0}));
    same.confidence = 0.9;
    EXPECT_EQ(ReviewItemSanitizer::keptIndices({x1, same}), (QList<int> {1}));
    const Item noLetters1 {QStringLiteral("a"), QStringLiteral("!!"), 0.5, QStringLiteral("x")};
    const Item noLetters2 {QStringLiteral("b"), QStringLiteral("??"), 0.5, QStringLiteral("y")};
    // Names without letters count as duplicates of each other, even though quote and observed text
    // differ.
    EXPECT_EQ(ReviewItemSanitizer::keptIndices({noLetters1, noLetters2}).size(), 1);
    EXPECT_TRUE(ReviewItemSanitizer::keptIndices({}).isEmpty());

    // The true distance is 4, but the limit is 2, and anything beyond the limit is reported as
    // limit plus one.
    EXPECT_EQ(ReviewItemSanitizer::levenshtein(QStringLiteral("abc"), QStringLiteral("abcdefg"), 2), 3);
    EXPECT_EQ(ReviewItemSanitizer::levenshtein(QStringLiteral("maier"), QStringLiteral("meier"), 3), 1);
}

TEST(AnalysisRulesTest, LearningTargetPrefersWhoKnowsTheText)
{
    using namespace ReviewLearningTargets;
    const CompanyCandidate acme {uuid(1), QStringLiteral("Acme"), {QStringLiteral("Acme")}, {}};
    const CompanyCandidate beta {uuid(2), QStringLiteral("Beta"), {QStringLiteral("Beta"), QStringLiteral("Kubernetes")}, {QStringLiteral("Hans Meier")}};
    struct Case {
        const char* what;
        QString text;
        QList<CompanyCandidate> candidates;
        QUuid expected;
        bool unambiguous;
    };
    const CompanyCandidate small {uuid(3), QStringLiteral("Small"), {}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}};
    const CompanyCandidate big {uuid(4), QStringLiteral("Big"), {}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}};
    // Both know "CRM" and have two members, so only the name can decide. Alpha has the higher id
    // and is listed second in its case, which rules out id and input order as the reason for its
    // win.
    const CompanyCandidate alpha {uuid(6), QStringLiteral("Alpha"), {QStringLiteral("CRM")}, {QStringLiteral("a"), QStringLiteral("b")}};
    const CompanyCandidate betaCrm {uuid(5), QStringLiteral("Beta"), {QStringLiteral("CRM")}, {QStringLiteral("a"), QStringLiteral("b")}};
    // A choice is unambiguous here when there is one candidate or just one knows the text.
    // Otherwise the larger number of members decides, then the name. "Hans" does not match "Hans
    // Meier", so Beta wins that case only by one member to none, and the flag stays false.
    const Case cases[] = {
        {"one company", QStringLiteral("egal"), {acme}, uuid(1), true},
        {"key term", QStringLiteral("kubernetes"), {acme, beta}, uuid(2), true},
        {"company name", QStringLiteral("ACME"), {acme, beta}, uuid(1), true},
        {"member name", QStringLiteral("Hans Meier"), {acme, beta}, uuid(2), true},
        {"first name alone matches nobody", QStringLiteral("Hans"), {acme, beta}, uuid(2), false},
        {"more members", QStringLiteral("niemand"), {small, big}, uuid(4), false},
        {"both know it: name order", QStringLiteral("crm"), {betaCrm, alpha}, uuid(6), false},
    };
    for (const Case& c : cases) {
        const auto choice = zielFirma(c.text, c.candidates);
        // Has to be an ASSERT, as the lines below dereference the choice.
        ASSERT_TRUE(choice.has_value()) << c.what;
        EXPECT_EQ(choice->id, c.expected) << c.what;
        EXPECT_EQ(choice->eindeutig, c.unambiguous) << c.what;
    }
    EXPECT_FALSE(zielFirma(QStringLiteral("x"), {}).has_value());
}

TEST(AnalysisRulesTest, ProfileTrimKeepsThreeSections)
{
    // Only "## " headings count as sections, so "### sub" stays inside A and the title before the
    // first section is kept. The text ends before the fourth heading, "## D", and loses its
    // trailing line break.
    const QString profile = QStringLiteral("# Anna\n## A\na\n### sub\n## B\nb\n## C\nc\n## D\nd\n## E\ne\n");
    EXPECT_EQ(ProfilePromptTrimmer::trim(profile, 3), QStringLiteral("# Anna\n## A\na\n### sub\n## B\nb\n## C\nc"));
    // Without a section there is nothing to count: the whole text stays, and only the outer
    // whitespace goes.
    EXPECT_EQ(ProfilePromptTrimmer::trim(QStringLiteral("  kein Abschnitt\nzwei  "), 3), QStringLiteral("kein Abschnitt\nzwei"));
    EXPECT_EQ(ProfilePromptTrimmer::trim(QString(), 3), QString());
}
