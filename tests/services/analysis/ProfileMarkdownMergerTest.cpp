/*
 * Pins down where a merged proposal lands in a Markdown people profile, and which differences in a
 * text the review hash ignores. The merge tests are tables: a row gives a profile, a proposal and
 * an optional section hint, and the whole resulting text is compared, so a lost blank line fails
 * just like a wrong section. The interface language is state shared through LocalizationService.
 * The first test counts on German being in force, while the second switches the language row by
 * row and sets German again at its end.
 */
#include "localization/LocalizationService.h"
#include "models/CustomPrompt.h"
#include "services/analysis/ProfileMarkdownMerger.h"
#include "services/analysis/ReviewHashService.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }
}

TEST(ProfileMarkdownMergerTest, PlacesTheBulletByHintOrUnderNotizen)
{
    // Expected texts are derived from the template, so they follow its wording. The rows copy it
    // first because replace() edits in place; were a heading missing, the copy would stay as it is
    // and the row would demand that no bullet be added.
    const QString profile = CustomPrompt::peopleProfileTemplateText();
    struct Case {
        const char* name;
        QString existing;
        const char* content;
        std::optional<QString> hint;
        QString expected;
    };
    // Where no notes heading is found, a section is appended behind one blank line: "# A\n- x"
    // gets two line breaks before it, "# A\n" one, and the empty profile also one, so its result
    // begins with a break.
    const Case cases[] = {
        {"hinted section, newest first", profile, "  Duzt alle  \n", u("Kommunikationsstil"),
            QString(profile).replace(u("## Kommunikationsstil\n"), u("## Kommunikationsstil\n- Duzt alle\n"))},
        {"unknown hint goes to Notizen", profile, "Segelt", u("Hobbys"),
            QString(profile).replace(u("## Notizen\n"), u("## Notizen\n- Segelt\n"))},
        {"hint with its own hashes is no title", profile, "Segelt", u("## Privat"),
            QString(profile).replace(u("## Notizen\n"), u("## Notizen\n- Segelt\n"))},
        {"hint differing in case", profile, "Segelt", u("privat"),
            QString(profile).replace(u("## Notizen\n"), u("## Notizen\n- Segelt\n"))},
        {"heading with blanks around", u("# A\n  ## Notizen\t\n- alt"), "neu", std::nullopt, u("# A\n  ## Notizen\t\n- neu\n- alt")},
        {"heading after a no-break space", u("\u00a0## Privat\n- x"), "neu", u("Privat"), u("\u00a0## Privat\n- neu\n- x")},
        {"decomposed heading matches composed hint", u("## Privat Mu\u0308ller"), "neu", u("Privat M\u00fcller"),
            u("## Privat Mu\u0308ller\n- neu")},
        {"carriage return keeps the heading from matching", u("## Notizen\r"), "neu", std::nullopt,
            u("## Notizen\r\n\n## Notizen\n- neu")},
        {"no Notizen, last line with text", u("# A\n- x"), "neu", std::nullopt, u("# A\n- x\n\n## Notizen\n- neu")},
        {"no Notizen, ends with a line break", u("# A\n"), "neu", std::nullopt, u("# A\n\n## Notizen\n- neu")},
        {"empty profile", QString(), "neu", std::nullopt, u("\n## Notizen\n- neu")},
        {"first of two equal headings", u("## Notizen\n- a\n## Notizen"), "neu", std::nullopt, u("## Notizen\n- neu\n- a\n## Notizen")},
        {"several lines stay one bullet", u("## Notizen"), "eins\nzwei", std::nullopt, u("## Notizen\n- eins\nzwei")},
        {"blank proposal changes nothing", u("# A \n"), " \n\t", u("Privat"), u("# A \n")},
        {"empty proposal changes nothing", u("x"), "", std::nullopt, u("x")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileMarkdownMerger::merge(c.existing, u(c.content), c.hint), c.expected) << c.name;
}

// A profile starts from the template in the interface language; proposals land
// in that profile's own sections, whichever language the hint names them in.
TEST(ProfileMarkdownMergerTest, ProfilesFromEitherTemplateTakeProposalsIntoTheirOwnSections)
{
    LocalizationService::shared().setLanguage(u("en"));
    // Needs the language set above, since localized() translates into the one in force.
    const QString english = localized(CustomPrompt::peopleProfileTemplateText());
    // Guards the rows below: without these headings the expected text would be the profile
    // unchanged.
    ASSERT_TRUE(english.contains(u("\n## Communication Style\n")) && english.contains(u("\n## Notes\n")));
    // Taken without localized(), so it stays German although English is in force here.
    const QString german = CustomPrompt::peopleProfileTemplateText();
    const auto below = [](const QString& profile, const char* heading, const char* bullet) {
        return QString(profile).replace(u(heading) + u("\n"), u(heading) + u("\n") + u(bullet) + u("\n"));
    };
    struct Case {
        const char* name;
        const char* language;
        QString existing;
        std::optional<QString> hint;
        QString expected;
    };
    // The profile's own headings decide the language of a new notes section: "## Role & Context"
    // gets "## Notes" even under a German interface. Free text has no known heading, so there the
    // interface language decides.
    const Case cases[] = {
        {"German hint, English profile", "en", english, u("Kommunikationsstil"), below(english, "## Communication Style", "- neu")},
        {"English hint, English profile", "en", english, u("Role & Context"), below(english, "## Role & Context", "- neu")},
        {"English hint, German profile", "de", german, u("Personal"), below(german, "## Privat", "- neu")},
        {"no hint, English profile", "en", english, std::nullopt, below(english, "## Notes", "- neu")},
        {"unknown hint, English profile in German", "de", english, u("Hobbys"), below(english, "## Notes", "- neu")},
        {"German notes hint, English profile", "de", english, u("Notizen"), below(english, "## Notes", "- neu")},
        {"no hint, German profile in English", "en", german, std::nullopt, below(german, "## Notizen", "- neu")},
        {"English profile without notes, German interface", "de", u("# A\n## Role & Context\n- x"), std::nullopt,
            u("# A\n## Role & Context\n- x\n\n## Notes\n- neu")},
        {"German profile without notes, English interface", "en", u("## Privat\n- x\n"), std::nullopt,
            u("## Privat\n- x\n\n## Notizen\n- neu")},
        {"free text in English", "en", u("Met at the fair"), std::nullopt, u("Met at the fair\n\n## Notes\n- neu")},
        {"free text in German", "de", u("Messe"), std::nullopt, u("Messe\n\n## Notizen\n- neu")},
        {"the first notes heading of either language", "de", u("## Notes\n## Notizen"), std::nullopt,
            u("## Notes\n- neu\n## Notizen")},
    };
    for (const Case& c : cases) {
        LocalizationService::shared().setLanguage(u(c.language));
        EXPECT_EQ(ProfileMarkdownMerger::merge(c.existing, u("neu"), c.hint), c.expected) << c.name;
    }
    // Proposals merged one after another never open a second notes section.
    LocalizationService::shared().setLanguage(u("en"));
    // "# A" has no known section, so p0 opens "## Notes". The next two passes find that heading
    // and insert directly below it, which leaves p2 on top.
    QString profile = u("# A");
    for (int i = 0; i < 3; ++i)
        profile = ProfileMarkdownMerger::merge(profile, u("p%1").arg(i), u("Hobbys"));
    EXPECT_EQ(profile, u("# A\n\n## Notes\n- p2\n- p1\n- p0"));
    // Later tests in the same process expect German headings again.
    LocalizationService::shared().setLanguage(u("de"));
}

TEST(ProfileMarkdownMergerTest, HashIgnoresCaseAndOuterBlanksOnly)
{
    const QString base = ReviewHashService::hash(u("Spielt Tennis im Verein"));
    // Fixes the textual form: 64 lower-case hex digits, which is 256 bits.
    EXPECT_TRUE(QRegularExpression(u("^[0-9a-f]{64}$")).match(base).hasMatch());
    EXPECT_EQ(ReviewHashService::hash(u("  spielt TENNIS im verein\n")), base);
    // Case is ignored beyond ASCII too.
    EXPECT_EQ(ReviewHashService::hash(u("ÄRGER")), ReviewHashService::hash(u("ärger")));
    // Blanks inside the text count: two between the first words make another hash.
    EXPECT_NE(ReviewHashService::hash(u("Spielt  Tennis im Verein")), base);
    EXPECT_NE(ReviewHashService::hash(u("Spielt Golf im Verein")), base);
}
