#include "core/TextRules.h"
#include "models/Transcription.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "services/store/TranscriptSearch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

// The library's search run by SQLite over the saved rows finds exactly the
// meetings the in-memory rule finds: title or transcript, case-insensitive,
// "ß" as "ss", diacritics counting, no match ending inside a character, the
// text used unchanged.
namespace {
struct Meeting {
    QString title;
    std::optional<QString> transcript;
};

const Meeting kMeetings[] = {
    {QStringLiteral("Übergabe Straße"), std::nullopt},
    {QStringLiteral("U\u0308bergabe"), QStringLiteral("Protokoll")}, // Ü as U and a combining diaeresis
    {QStringLiteral("Weekly"), QStringLiteral("Wir sprechen über die HAUPTSTRASSE und den Fuß")},
    {QStringLiteral("Café"), QStringLiteral("Cafe\u0301 am Markt")},
    {QStringLiteral("Jour fixe"), QStringLiteral("MÜLLER sagt: Größe zählt")},
    {QStringLiteral("Einzelwort"), QStringLiteral("Ohneleerzeichen")},
    {QStringLiteral("Kelvin"), QStringLiteral("273 \u212A und ſtraße")}, // Kelvin sign, long s
    {QStringLiteral("Leer"), QString()},
    {QStringLiteral("ẞ-Versalien"), QStringLiteral("GROẞ")},
    {QStringLiteral("Zeichen"), QStringLiteral("q\u0323 unter dem Punkt, a\u20D7 mit Pfeil")},
};

const QString kSearches[] = {
    QStringLiteral("übergabe"), QStringLiteral("uber"), QStringLiteral("über"), QStringLiteral("strasse"), QStringLiteral("STRASSE"),
    QStringLiteral("straße"), QStringLiteral("fuss"), QStringLiteral("cafe"), QStringLiteral("caf"), QStringLiteral("café"),
    QStringLiteral("müller"), QStringLiteral("MULLER"), QStringLiteral("grösse"), QStringLiteral("größe"), QStringLiteral(" "),
    QStringLiteral("  "), QStringLiteral("k und"), QStringLiteral("gross"), QStringLiteral("q"), QStringLiteral("a"), QStringLiteral("protokoll "),
    QStringLiteral("e\u0301"), QStringLiteral("é"), QStringLiteral("ss"),
};
}

TEST(TranscriptSearchTest, SqliteFindsWhatTheInMemoryRuleFinds)
{
    ModelContext& ctx = DatabaseService::shared().modelContext();
    for (const Meeting& m : kMeetings) {
        auto t = Transcription::create(m.title, QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setTranscriptText(m.transcript);
        ctx.insert(t);
    }
    ASSERT_TRUE(DatabaseService::shared().save());

    for (const QString& search : kSearches) {
        QSet<QUuid> expected;
        for (const auto& t : ctx.fetch<Transcription>()) {
            const auto transcript = t->transcriptText();
            if (TextRules::caseInsensitiveContains(t->title(), search) || (transcript && TextRules::caseInsensitiveContains(*transcript, search)))
                expected.insert(t->id());
        }
        const QSet<QUuid> found = TranscriptSearch::searchFile(DatabaseService::databaseURL(), search);
        EXPECT_EQ(found, expected) << "search \"" << search.toStdString() << "\": " << found.size() << " vs " << expected.size();
    }

    // A few answers pinned, so both sides cannot drift together.
    auto titlesFor = [&](const QString& search) {
        QStringList titles;
        for (const QUuid& id : TranscriptSearch::searchFile(DatabaseService::databaseURL(), search))
            titles << ctx.find<Transcription>(id)->title();
        titles.sort();
        return titles;
    };
    EXPECT_EQ(titlesFor(QStringLiteral("STRASSE")), (QStringList{QStringLiteral("Kelvin"), QStringLiteral("Weekly"), QStringLiteral("Übergabe Straße")}));
    EXPECT_EQ(titlesFor(QStringLiteral("cafe")), QStringList{});
    EXPECT_EQ(titlesFor(QStringLiteral("über")).size(), 3);
    EXPECT_FALSE(titlesFor(QStringLiteral(" ")).contains(QStringLiteral("Einzelwort")));
    EXPECT_TRUE(titlesFor(QString()).isEmpty());
}

TEST(TranscriptSearchTest, TheFunctionAnswersInPlainSql)
{
    SqliteDatabase db;
    ASSERT_TRUE(db.open(QStringLiteral(":memory:"), SqliteDatabase::Mode::ReadWriteCreate));
    ASSERT_TRUE(TranscriptSearch::registerFunction(db));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains('Große Runde', 'GROSSE')")), 1);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains('Runde', 'x')")), 0);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains(NULL, 'x')")), 0);
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT library_contains('Runde', NULL)")), 0);
}
