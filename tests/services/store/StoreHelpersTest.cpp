/*
 * Checks the small stateless helpers around the store as tables of input and expected output:
 * duration text, demo pseudonyms, normalised text, spelling-correction checks and text hashes.
 * These cases need no store and can run in any order. The last case is different: it opens a store
 * on disk under the test home, toggles a mark on one record while a manual clock supplies the
 * time, then reads the log. Its steps build on one another, so their order matters.
 */
#include "models/Transcription.h"
#include "models/StoreSchema.h"
#include "platform/persistence/ModelContainer.h"
#include "services/store/DemoModeService.h"
#include "core/DurationFormatter.h"
#include "services/store/ProcessedMarker.h"
#include "services/analysis/ReviewHashService.h"
#include "core/SpellingCorrectionGuard.h"
#include "core/TextNormalForm.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include "core/TextRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// Decodes as UTF-8, so literals with umlauts or ß reach the helpers as single characters.
QString s(const char* t) { return QString::fromUtf8(t); }
QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out << s(i);
    return out;
}
}

TEST(StoreHelpersTest, DurationTexts)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00"}, {-5, "0:00"}, {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"}, {0.4, "0:00"},
        {59.9, "0:59"}, {60, "1:00"}, {3599, "59:59"}, {3599.99, "59:59"}, {3600, "1:00:00"}, {86399, "23:59:59"}, {90061, "25:01:01"},
    };
    // Fractions are cut, not rounded: 59.9 gives 0:59 and 3599.99 gives 59:59. Hours appear from
    // 3600 on and don't wrap at a day: 90061 = 25 * 3600 + 60 + 1, so 25:01:01. Negative, NaN and
    // infinite input gives 0:00.
    for (const auto& c : cases)
        EXPECT_EQ(DurationFormatter::hms(c.seconds), s(c.text)) << c.seconds;
    // Finite, yet far beyond any 64-bit integer; the exact text is left open, it just must not be
    // empty.
    EXPECT_FALSE(DurationFormatter::hms(1e300).isEmpty());
}

TEST(StoreHelpersTest, DemoPseudonymsAreStableByByteSum)
{
    EXPECT_EQ(DemoModeService::companies().size(), 8);
    EXPECT_EQ(DemoModeService::meetingTitles().size(), 12);
    EXPECT_EQ(DemoModeService::characters().size(), 24);
    // The index is the byte sum modulo the list size. Sixteen bytes of 255 add up to 4080, which
    // 8, 12 and 24 all divide, so this id lands on entry 0 just like the zero id. Changing a
    // list's size can break that.
    const QUuid zeros = QUuid::fromRfc4122(QByteArray(16, char(0)));
    const QUuid ones = QUuid::fromRfc4122(QByteArray(16, char(0xFF)));
    for (const QUuid& id : {zeros, ones}) {
        EXPECT_EQ(DemoModeService::companyName(id), DemoModeService::companies()[0]);
        EXPECT_EQ(DemoModeService::meetingTitle(id), DemoModeService::meetingTitles()[0]);
        EXPECT_EQ(DemoModeService::personName(id), DemoModeService::characters()[0]);
    }
    // Both ids sum to 5 with the bytes in different places, so position must not influence the
    // choice; 5 modulo 24 picks entry 5.
    QByteArray a(16, 0), b(16, 0);
    a[0] = 5;
    b[3] = 2;
    b[9] = 3;
    EXPECT_EQ(DemoModeService::personName(QUuid::fromRfc4122(a)), DemoModeService::personName(QUuid::fromRfc4122(b)));
    EXPECT_EQ(DemoModeService::personName(QUuid::fromRfc4122(a)), DemoModeService::characters()[5]);
    // One-word pseudonym: two capitals; two words: both first letters.
    EXPECT_EQ(DemoModeService::initials(zeros), TextRules::fullUppercase(DemoModeService::characters()[0].left(2)));
    QByteArray two(16, 0);
    // Sum 15 picks entry 15, which has to stay a two-word name; the assertion below stops the test
    // before words[1] is read if it isn't.
    two[0] = 15;
    const QStringList words = DemoModeService::characters()[15].split(QLatin1Char(' '));
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(DemoModeService::initials(QUuid::fromRfc4122(two)), words[0].left(1) + words[1].left(1));
    for (const QString& t : DemoModeService::meetingTitles())
        EXPECT_TRUE(t.size() >= 15 && t.size() <= 22) << t.toStdString();
}

TEST(StoreHelpersTest, NormalFormFoldsAndCollapses)
{
    // Covers case, accents, punctuation and outer spaces together; the hyphen turns into a word
    // break instead of vanishing.
    EXPECT_EQ(TextNormalForm::of(s("  Dr. Hans-Peter Müller!")), s("dr hans peter muller"));
    EXPECT_EQ(TextNormalForm::of(s("--")), QString());
    EXPECT_EQ(TextNormalForm::tokens(s("Müller-Lüdenscheidt GmbH")), list({"muller", "ludenscheidt", "gmbh"}));
}

TEST(StoreHelpersTest, SpellingGuardReasons)
{
    using G = SpellingCorrectionGuard::Grund;
    const struct {
        const char* from;
        const char* to;
        QStringList known;
        QStringList vocab;
        // No value means the correction is accepted. The lists decide otherwise equal pairs:
        // Muller to Müller passes when only Müller is known, but is refused once Tom Muller is a
        // known person or muller is in the vocabulary, because the spelling to be replaced is then
        // itself in use.
        std::optional<G> grund;
    } cases[] = {
        {"Dr. Meier", "Dr Meier", {}, {}, G::selbstMapping},
        {"--", "!!", {}, {}, G::selbstMapping},
        // Only the case differs: a spelling of its own, unless a key term or
        // a person's name is written exactly so.
        {"iphone", "iPhone", {}, list({"iPhone"}), std::nullopt},
        {"Sap", "SAP", list({"Tom Sapper"}), list({"SAP"}), std::nullopt},
        {"Sap", "SAP", {}, list({"Sap"}), G::vokabularKollision},
        {"ANNA", "Anna", list({"ANNA Berg"}), {}, G::fremdnameKollision},
        {"Hans Peter Meier", "Meier", {}, {}, G::kurzform},
        {"Christoph", "Chris", {}, {}, G::kurzform},
        {"Christ", "Chris", {}, {}, std::nullopt},
        {"Hans Peter Meier", "Hans Meier", {}, {}, std::nullopt},
        {"Meier", "Hans Meier", {}, {}, G::expansion},
        {"Anna", "Hanna", list({"Anna Schmidt", "Hanna Berg"}), {}, G::fremdnameKollision},
        {"Anna", "Anna Schmidt", list({"Anna Schmidt"}), {}, G::expansion},
        {"Berg", "Burg", list({"Burg", "Hanna Berg"}), {}, G::fremdnameKollision},
        {"AZURE", "Asure", {}, list({"Azure"}), G::vokabularKollision},
        {"...", "Meier", {}, list({"", "..."}), G::beliebig},
        // Spellings as written: ß and umlauts count.
        {"Strasse", "Straße", {}, list({"Straße"}), std::nullopt},
        {"STRAẞE", "Straße", {}, {}, std::nullopt},
        {"Muller", "Müller", list({"Hans Müller"}), list({"Müller"}), std::nullopt},
        {"Muller", "Müller", list({"Tom Muller"}), {}, G::fremdnameKollision},
        {"Muller", "Müller", {}, list({"muller"}), G::vokabularKollision},
    };
    for (const auto& c : cases) {
        const auto r = SpellingCorrectionGuard::pruefe({s(c.from)}, s(c.to), c.known, c.vocab);
        if (c.grund) {
            // Asserted, not expected, because the next lines index entry 0; a failure here ends
            // the whole table, not just this row.
            ASSERT_EQ(r.abgelehnt.size(), 1) << c.from;
            EXPECT_EQ(r.abgelehnt[0].grund, *c.grund) << c.from << " -> " << c.to;
            EXPECT_EQ(r.abgelehnt[0].eintrag, s(c.from));
            EXPECT_TRUE(r.akzeptiert.isEmpty());
        } else {
            EXPECT_EQ(r.akzeptiert, QStringList{s(c.from)}) << c.from << " -> " << c.to;
        }
    }
    // Several spellings in one call are judged individually and come back in input order.
    const auto all = SpellingCorrectionGuard::pruefe(list({"Meyer", "Meier", "Maier"}), s("Mayer"), {}, {});
    EXPECT_EQ(all.akzeptiert, list({"Meyer", "Meier", "Maier"}));
    const auto none = SpellingCorrectionGuard::pruefe({}, s("Mayer"), {}, {});
    EXPECT_TRUE(none.akzeptiert.isEmpty() && none.abgelehnt.isEmpty());
    EXPECT_EQ(SpellingCorrectionGuard::grundFromRawValue(s("expansion")), G::expansion);
    // The lookup is case-sensitive, and an unknown value gives an empty result.
    EXPECT_FALSE(SpellingCorrectionGuard::grundFromRawValue(s("Expansion")));
}

TEST(StoreHelpersTest, ReviewHashIgnoresOuterSpaceAndCase)
{
    // The SHA-256 digest of lowercase abc in UTF-8, which pins the algorithm as well as the
    // encoding.
    EXPECT_EQ(ReviewHashService::hash(s("abc")), s("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(ReviewHashService::hash(s("  ABC\n")), ReviewHashService::hash(s("abc")));
    EXPECT_EQ(ReviewHashService::hash(s("ÄRGER")), ReviewHashService::hash(s("ärger")));
    // Only outer space is dropped; a doubled space inside the text still changes the hash.
    EXPECT_NE(ReviewHashService::hash(s("a  b")), ReviewHashService::hash(s("a b")));
    const QString h = ReviewHashService::hash(QString());
    EXPECT_EQ(h.size(), 64);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(h).hasMatch());
}

TEST(StoreHelpersTest, ProcessedMarkerTogglesSavesAndLogs)
{
    ManualClock clock;
    // Time stands still unless advanced, which the exact comparison after the third toggle relies
    // on.
    ManualClock::Scope scope(clock);
    QDir().mkpath(TestEnvironment::home() + QStringLiteral("/s"));
    auto store = ModelContainer::open(StoreSchema::shared(), TestEnvironment::home() + QStringLiteral("/s/x.store"));
    ASSERT_TRUE(store);
    auto t = Transcription::create(QStringLiteral("T"), clock.now(), QStringLiteral("de"));
    store->mainContext().insert(t);
    ProcessedMarker::umschalten(*t, store->mainContext());
    const auto first = t->processedAt();
    ASSERT_TRUE(first);
    // No pending changes proves that the toggle saved the context itself.
    EXPECT_FALSE(store->mainContext().hasChanges());
    ProcessedMarker::umschalten(*t, store->mainContext());
    EXPECT_FALSE(t->processedAt());
    clock.advance(5000);
    ProcessedMarker::umschalten(*t, store->mainContext());
    // Marking again takes the current time, 5000 ms after the first mark, and doesn't restore the
    // old one.
    EXPECT_EQ(*t->processedAt(), first->addMSecs(5000));
    const QString log = TestEnvironment::readLog();
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [ProcessedMarker] P78 processed toggle: markiert=true")));
    EXPECT_TRUE(log.contains(QStringLiteral("[INFO] [ProcessedMarker] P78 processed toggle: markiert=false")));
    // The label names what the next toggle will do, not the present state.
    EXPECT_EQ(ProcessedMarker::menueLabel(std::nullopt), s("Als verarbeitet markieren"));
    EXPECT_EQ(ProcessedMarker::menueLabel(clock.now()), s("Markierung entfernen"));
    EXPECT_EQ(ProcessedMarker::naechsterWert(std::nullopt, clock.now()), clock.now());
}
