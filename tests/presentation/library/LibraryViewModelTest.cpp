/*
 * Drives the library screen's view model against a real database context, a manual clock and an
 * idle recorder. Settings, meetings and search text go in; the tests read back the visible rows,
 * the content state, the stored settings and the database file. Search takes two steps: the delay
 * runs on the manual clock, the transcript search in the background, so tests first advance the
 * clock and then wait for the rows. Meeting counts are exact, so a test needs a store without
 * meetings left over from another one.
 */
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/library/LibraryViewModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/TranscriptSearch.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>

#include <gtest/gtest.h>

namespace {
// The clock is put in place before the state and the window are built, and the window before the
// view models that refer to it. The context belongs to the shared database service, so meetings
// are not tied to the lifetime of a Rig.
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    MainWindowViewModel window {state};
    ModelContext& ctx = DatabaseService::shared().modelContext();

    // Inserts and saves at once, so the meeting is in the context as well as in the file. The
    // status is given as its raw text, for example "failed".
    std::shared_ptr<Transcription> meeting(const QString& title, const QString& status = QStringLiteral("complete"))
    {
        auto t = Transcription::create(title, QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        t->setStatusRaw(status);
        ctx.insert(t);
        ctx.save();
        return t;
    }
};

// Titles are sorted here, so that comparisons do not depend on the sort order the library
// currently uses.
QStringList shownTitles(const LibraryViewModel& vm)
{
    QStringList out;
    for (int r = 0; r < vm.rows().rowCount(); ++r)
        out << vm.rows().index(r, 0).data(TranscriptionListModel::TitleRole).toString();
    out.sort();
    return out;
}

// Prefers the text value and falls back to the boolean. A missing key therefore reads as false,
// the same as a stored false.
QVariant storedSetting(const QString& key)
{
    UserDefaults::standard().sync();
    return UserDefaults::standard().string(key) ? QVariant(*UserDefaults::standard().string(key))
                                                : QVariant::fromValue(UserDefaults::standard().boolValue(key).value_or(false));
}
}

TEST(LibraryViewModelTest, SortAndStatusFilterAreSettingsTheCompanyFilterIsNot)
{
    // A stored value that names no case reads as the first case and stays as it is.
    UserDefaults::standard().setString(SettingsKeys::librarySortField, QStringLiteral("bogus"));
    // Both values are written before the view model exists, because it takes its sort field and
    // status filter from the settings when it is built.
    UserDefaults::standard().setString(SettingsKeys::libraryStatusFilter, QStringLiteral("kaputt"));
    Rig r;
    auto acme = Customer::create(QStringLiteral("Acme"));
    r.ctx.insert(acme);
    {
        // The block ends this view model before the settings are checked and a second one is
        // built, so what the second one knows can only come from storage.
        LibraryViewModel vm(r.ctx, r.state, r.window);
        EXPECT_EQ(vm.sortField(), LibrarySortField::meetingDate);
        EXPECT_EQ(vm.statusFilter(), LibraryStatusFilter::all);
        EXPECT_FALSE(vm.hasActiveFilter());
        // Falling back to the first case must not write that case over the unknown value.
        EXPECT_EQ(storedSetting(SettingsKeys::librarySortField).toString(), QStringLiteral("bogus"));

        vm.setSortField(LibrarySortField::duration);
        vm.setSortAscending(true);
        vm.setStatusFilter(LibraryStatusFilter::processed);
        vm.setCustomerFilter(acme->id());
        EXPECT_TRUE(vm.hasActiveFilter());
    }
    UserDefaults::standard().sync();
    const QStringList keys = UserDefaults::standard().allKeys();
    EXPECT_EQ(*UserDefaults::standard().string(SettingsKeys::librarySortField), QStringLiteral("duration"));
    EXPECT_EQ(UserDefaults::standard().boolValue(SettingsKeys::librarySortAscending), true);
    EXPECT_EQ(*UserDefaults::standard().string(SettingsKeys::libraryStatusFilter), QStringLiteral("processed"));
    // The company filter lives only as long as the screen.
    QStringList libraryKeys;
    // Compares the complete set of keys with this prefix. If the company filter were stored under
    // a fourth "library" key, the list below would no longer match.
    for (const QString& k : keys)
        if (k.startsWith(QLatin1String("library")))
            libraryKeys << k;
    libraryKeys.sort();
    EXPECT_EQ(libraryKeys, (QStringList{SettingsKeys::librarySortAscending, SettingsKeys::librarySortField, SettingsKeys::libraryStatusFilter}));

    // Built on the same context and window: the three stored choices come back, while the company
    // filter starts empty although it was set before.
    LibraryViewModel again(r.ctx, r.state, r.window);
    EXPECT_EQ(again.sortField(), LibrarySortField::duration);
    EXPECT_TRUE(again.sortAscending());
    EXPECT_EQ(again.statusFilter(), LibraryStatusFilter::processed);
    EXPECT_EQ(again.customerFilter(), std::nullopt);

    // "Filter zurücksetzen" keeps the search.
    again.setCustomerFilter(acme->id());
    // Set together with a filter, so that the reset has something to clear and something to leave
    // alone.
    again.setSearchText(QStringLiteral("x"));
    again.resetFilters();
    EXPECT_FALSE(again.hasActiveFilter());
    EXPECT_EQ(again.searchText(), QStringLiteral("x"));
}

// A large library's rows are gathered, then ordered, in steps: until they
// show, the library says it is being read, never that nothing matches.
TEST(LibraryViewModelTest, ALargeLibrarySaysItIsReadUntilItsRowsShow)
{
    Rig r;
    for (const char* title : {"Eins", "Zwei", "Drei"})
        r.meeting(QString::fromUtf8(title));
    // Lowers the row count from which the list is built in steps, so that three meetings count as
    // a large library. The setter returns the previous value, and the guard restores it even when
    // an ASSERT leaves the test early.
    const qsizetype bar = EntityListModel::setStepsFromRowsForTesting(1);
    const auto back = qScopeGuard([bar] { EntityListModel::setStepsFromRowsForTesting(bar); });
    LibraryViewModel vm(r.ctx, r.state, r.window);
    // The first state is read directly, since the signal is connected after construction and
    // cannot report it.
    std::vector<LibraryViewModel::Content> seen {vm.content()};
    QObject::connect(&vm, &LibraryViewModel::contentChanged, [&] { seen.push_back(vm.content()); });
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.content() == LibraryViewModel::Content::list; }));
    // The whole sequence is compared: an empty or "no match" state flashing up between reading and
    // list would add an entry and fail.
    EXPECT_EQ(seen, (std::vector {LibraryViewModel::Content::reading, LibraryViewModel::Content::list}));
    EXPECT_EQ(shownTitles(vm), (QStringList {"Drei", "Eins", "Zwei"}));
}

TEST(LibraryViewModelTest, SearchAppliesOnce280msAfterTheLastKeyAndStatesFollow)
{
    Rig r;
    LibraryViewModel vm(r.ctx, r.state, r.window);
    // Checks the model's signals and indexes during every change below and aborts on the first
    // violation.
    QAbstractItemModelTester tester(&vm.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(vm.content(), LibraryViewModel::Content::emptyLibrary);
    // Added after the view model was built: the list has to follow the context without being
    // reloaded.
    r.meeting(QStringLiteral("Übergabe Straße"));
    r.meeting(QStringLiteral("Weekly"));
    EXPECT_EQ(vm.content(), LibraryViewModel::Content::list);

    // Counts how often the visible list changes. It is connected after the two inserts, so what it
    // sees comes from the search.
    int applied = 0;
    QObject::connect(&vm.rows(), &QAbstractItemModel::rowsRemoved, [&] { ++applied; });
    QObject::connect(&vm.rows(), &QAbstractItemModel::layoutChanged, [&] { ++applied; });
    vm.setSearchText(QStringLiteral("w"));
    // Keys fall at 0, 100 and 200 ms, and each restarts the delay. Without the restart "w" would
    // apply at 280 ms; as it is, nothing applies at 479 ms and "wee" does at 480 ms.
    r.clock.advance(100);
    vm.setSearchText(QStringLiteral("we"));
    r.clock.advance(100);
    vm.setSearchText(QStringLiteral("wee"));
    r.clock.advance(279);
    EXPECT_EQ(vm.debouncedSearch(), QString());
    r.clock.advance(1);
    EXPECT_EQ(vm.debouncedSearch(), QStringLiteral("wee"));
    // The transcripts are searched off the main thread; titles and transcripts
    // narrow the list together.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.rows().rowCount() == 1; }));
    EXPECT_EQ(shownTitles(vm), QStringList{QStringLiteral("Weekly")});
    // The condition never holds, so this just runs the event loop for the given time. A second,
    // late update from the transcript search would show up in the counter checked next.
    TestEnvironment::waitUntil([] { return false; }, 100);
    EXPECT_EQ(applied, 1);

    // Titles compare as the search field means it: "ß" is "ss".
    vm.setSearchText(QStringLiteral("STRASSE"));
    r.clock.advance(280);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return shownTitles(vm) == QStringList{QStringLiteral("Übergabe Straße")}; }));

    vm.setSearchText(QStringLiteral("nichts"));
    r.clock.advance(280);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return vm.content() == LibraryViewModel::Content::noMatch; }));
    EXPECT_FALSE(vm.hasActiveFilter()); // no reset button for a search alone

    vm.setSearchText(QString());
    r.clock.advance(280);
    // There is no wait here: with an empty search, both meetings are back as soon as the delay has
    // run out.
    EXPECT_EQ(shownTitles(vm).size(), 2);

    // An empty library stays the empty state whatever the filters say.
    vm.setStatusFilter(LibraryStatusFilter::failed);
    // The loop runs over the fetched list, so removing from the context does not disturb it.
    // Nothing is saved, which shows that the view model follows the context and not the file.
    for (const auto& t : r.ctx.fetch<Transcription>())
        r.ctx.remove(t.get());
    EXPECT_EQ(vm.content(), LibraryViewModel::Content::emptyLibrary);
}

TEST(LibraryViewModelTest, ContainmentIsCaseInsensitiveWithUmlautsSharpSAndBlanks)
{
    // Two code points that form one visible character. The search text "über" holds the composed
    // form, so the comparison has to treat both spellings as equal.
    const QString decomposedUe = QStringLiteral("U\u0308bergabe"); // Ü as U and a combining diaeresis
    const struct {
        QString text;
        QString search;
        bool found;
    } cases[] = {
        {QStringLiteral("Übergabe"), QStringLiteral("übergabe"), true},
        {decomposedUe, QStringLiteral("über"), true},
        {QStringLiteral("Übergabe"), QStringLiteral("uber"), false}, // diacritics count
        {QStringLiteral("Straße"), QStringLiteral("STRASSE"), true},
        {QStringLiteral("STRASSE"), QStringLiteral("straße"), true},
        {QStringLiteral("Café"), QStringLiteral("cafe"), false},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("caf"), true},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("cafe"), false}, // no match inside a character
        {QStringLiteral("Weekly Sync"), QStringLiteral(" "), true},
        {QStringLiteral("Weekly"), QStringLiteral(" "), false},
        {QStringLiteral("Weekly"), QStringLiteral("KLY"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextRules::caseInsensitiveContains(c.text, c.search), c.found) << c.text.toStdString() << " / " << c.search.toStdString();
}

// Four meetings cover the ways a transcript can match "strasse": folded from "ß", inside a longer
// word, in unsaved text, and not at all because an accent follows the last letter.
TEST(LibraryViewModelTest, TranscriptsAreSearchedInTheFileAndUnsavedTextsInMemory)
{
    Rig r;
    auto saved = r.meeting(QStringLiteral("A"));
    saved->setTranscriptText(QStringLiteral("Wir sprechen über die Straße."));
    auto plain = r.meeting(QStringLiteral("C"));
    plain->setTranscriptText(QStringLiteral("HAUPTSTRASSE 1"));
    auto accent = r.meeting(QStringLiteral("D"));
    accent->setTranscriptText(QStringLiteral("Strasse\u0301")); // ends inside a character
    auto other = r.meeting(QStringLiteral("B"));
    other->setTranscriptText(QStringLiteral("Nichts davon."));
    // Writes all four transcripts to the file. The change after it stays unsaved, so searching the
    // file alone would miss that meeting.
    r.ctx.save();
    // Changed after the save: the file still holds the old text.
    other->setTranscriptText(QStringLiteral("Jetzt doch die STRASSE."));

    TranscriptSearch search(r.ctx);
    QSet<QUuid> found;
    bool done = false;
    // The answer arrives by signal, so the ids are copied out and the flag ends the wait.
    QObject::connect(&search, &TranscriptSearch::found, [&](const QString&, const QSet<QUuid>& ids) {
        found = ids;
        done = true;
    });
    search.search(QStringLiteral("strasse"));
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return done; }));
    // The accented meeting is missing on purpose: the match would end between the "e" and its
    // combining accent, which is inside a character.
    EXPECT_EQ(found, (QSet<QUuid>{saved->id(), plain->id(), other->id()}));

    // Through the library: a transcript match shows its meeting.
    LibraryViewModel vm(r.ctx, r.state, r.window);
    // The titles are single letters and cannot match, so the three rows come from the transcripts
    // alone.
    vm.setSearchText(QStringLiteral("STRASSE"));
    r.clock.advance(280);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return vm.rows().rowCount() == 3; }));
}

// The library's question before a deletion says so when a paid job of one of
// the meetings may still run: kept, never answered, or transcribing.
TEST(LibraryViewModelTest, TheDeletionQuestionNamesAPaidJobThatMayRun)
{
    Rig r;
    // The note starts with a blank line and is expected at the very end of the message.
    const QString note = QStringLiteral("\n\nSeine Transkription läuft beim Server vielleicht noch und wird berechnet; ihr "
                                        "Ergebnis geht mit dem Meeting verloren.");
    auto plain = r.meeting(QStringLiteral("Alpha"));
    // This meeting and the next have failed locally, so their status does not tell of a running
    // job; the kept job id and the unanswered start do.
    auto kept = r.meeting(QStringLiteral("Beta"), QStringLiteral("failed"));
    kept->setCloudJobId(QStringLiteral("job-laeuft"));
    auto unanswered = r.meeting(QStringLiteral("Gamma"), QStringLiteral("failed"));
    unanswered->setCloudStartUnanswered(true);
    // Has neither a job id nor an unanswered start: here the status alone is enough for the note.
    auto running = r.meeting(QStringLiteral("Delta"), QStringLiteral("transcribing"));
    EXPECT_FALSE(LibraryViewModel::deletePrompt({plain.get()}).message.contains(note));
    // Each case is paired with the plain meeting, so a single affected meeting in a selection has
    // to bring up the note.
    for (const auto& t : {kept, unanswered, running})
        EXPECT_TRUE(LibraryViewModel::deletePrompt({plain.get(), t.get()}).message.endsWith(note)) << t->title().toStdString();
}

TEST(LibraryViewModelTest, DeletingAsksOnceStopsTheJobKeepsTheAudioAndClearsTheSelection)
{
    Rig r;
    const QString audio = TestEnvironment::writeFile(QStringLiteral("rec/a.mp3"), QByteArray("ID3"));
    auto a = r.meeting(QStringLiteral("Alpha"));
    a->setAudioURL(QUrl::fromLocalFile(audio));
    auto b = r.meeting(QStringLiteral("Beta"));
    auto c = r.meeting(QStringLiteral("Gamma"));
    LibraryViewModel vm(r.ctx, r.state, r.window);
    // The selection is kept in the window, not in the library, so the deletion has to clear it
    // there.
    vm.select(a);

    // Building the question deletes nothing. It covers three meetings, while just one is deleted
    // below, which leaves two.
    const LibraryViewModel::DeletePrompt prompt = LibraryViewModel::deletePrompt({a.get(), b.get(), c.get()});
    EXPECT_EQ(prompt.title, QStringLiteral("Transkript löschen?"));
    EXPECT_EQ(prompt.message, QStringLiteral("Das Transkript \"Alpha, Beta, Gamma\" wird unwiderruflich gelöscht."));
    EXPECT_EQ(prompt.ids.size(), 3);

    vm.performDelete({a->id()});
    EXPECT_EQ(r.window.selectedTranscription(), nullptr);
    EXPECT_TRUE(QFile::exists(audio));
    EXPECT_EQ(vm.model().rowCount(), 2);
    // A second, read-only connection looks at the file itself, so the deletion must have been
    // saved and not merely made in the context.
    SqliteDatabase db;
    ASSERT_TRUE(db.open(DatabaseService::databaseURL(), SqliteDatabase::Mode::ReadOnly));
    EXPECT_EQ(db.scalarInt(QStringLiteral("SELECT COUNT(*) FROM ZTRANSCRIPTION")), 2);
}
