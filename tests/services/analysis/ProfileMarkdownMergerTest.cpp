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
    const QString profile = CustomPrompt::peopleProfileTemplateText();
    struct Case {
        const char* name;
        QString existing;
        const char* content;
        std::optional<QString> hint;
        QString expected;
    };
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

TEST(ProfileMarkdownMergerTest, HashIgnoresCaseAndOuterBlanksOnly)
{
    const QString base = ReviewHashService::hash(u("Spielt Tennis im Verein"));
    EXPECT_TRUE(QRegularExpression(u("^[0-9a-f]{64}$")).match(base).hasMatch());
    EXPECT_EQ(ReviewHashService::hash(u("  spielt TENNIS im verein\n")), base);
    EXPECT_EQ(ReviewHashService::hash(u("ÄRGER")), ReviewHashService::hash(u("ärger")));
    EXPECT_NE(ReviewHashService::hash(u("Spielt  Tennis im Verein")), base);
    EXPECT_NE(ReviewHashService::hash(u("Spielt Golf im Verein")), base);
}
