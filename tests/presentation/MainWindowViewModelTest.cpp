/*
 * Tests the main window's model against a real app state, and the sidebar's list model against the
 * shared store. Other parts of the app leave requests in the state, such as a section, a meeting
 * to open, a toast, an error or voice memos; the window model takes them over, clears them there
 * and turns them into its own selection or queue. Delays run on a manual clock, so tests step to
 * the last millisecond before an event and then over it. Meetings go into the process-wide store
 * and stay there, so counts are compared with a starting value.
 */
#include "app/AppState.h"
#include "models/Transcription.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/SidebarModel.h"
#include "services/store/DatabaseService.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace {
// The order of the members matters: the clock must be in force before the state is built, and the
// model refers to the state. Destruction runs the other way round, so the model goes first.
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};
    MainWindowViewModel model {state};
};

// An empty function as retry makes a notice that offers nothing to repeat.
ErrorNotice notice(const QString& text, std::function<void()> retry)
{
    ErrorNotice n;
    n.text = text;
    n.retry = std::move(retry);
    return n;
}

std::shared_ptr<Transcription> meeting(const QString& title)
{
    return DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt,
        QStringLiteral("de"), false);
}
}

TEST(MainWindowViewModelTest, SectionsAndGroupsKeepTheirOrder)
{
    using S = SidebarSection;
    // The order is part of the check, as the sidebar lists sections in it.
    EXPECT_EQ(SidebarSections::all(), (QList<S> {S::welcome, S::library, S::prompts, S::participants, S::customers,
                                          S::audioMerge, S::transcriptMerge, S::settings, S::workshop}));
    struct Case { SidebarGroup group; QList<S> sections; };
    // The recording group holds no section at all, because its sidebar rows are commands that
    // start something instead of opening a page.
    const Case cases[] = {
        {SidebarGroup::welcome, {S::welcome}},
        {SidebarGroup::library, {S::library, S::participants, S::customers}},
        {SidebarGroup::recording, {}},
        {SidebarGroup::tools, {S::prompts, S::audioMerge, S::transcriptMerge, S::workshop}},
        {SidebarGroup::settings, {S::settings}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarGroups::sections(c.group), c.sections) << int(c.group);
    // Identifiers are exact German texts.
    EXPECT_EQ(SidebarSections::fromRawValue(QStringLiteral("Audio zusammenführen")), S::audioMerge);
    // Matching is case-sensitive: the library's identifier is written with a capital T, so this
    // text gives no section rather than a near match.
    EXPECT_EQ(SidebarSections::fromRawValue(QStringLiteral("transkripte")), std::nullopt);
}

TEST(MainWindowViewModelTest, DetailColumnOnlyForASelectionInTheLibrary)
{
    struct Case { std::optional<SidebarSection> section; bool selection; bool shown; };
    const Case cases[] = {
        {SidebarSection::library, true, true},
        {SidebarSection::library, false, false},
        {SidebarSection::participants, true, false},
        {std::nullopt, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindowViewModel::showDetailColumn(c.section, c.selection), c.shown);

    // Visiting another section keeps the selection for the way back.
    Rig r;
    // A new window starts on the welcome section. Leaving the library hides the detail column
    // through the section alone; the selected meeting is untouched, so coming back shows it again
    // without a new selection.
    EXPECT_EQ(r.model.selectedSection(), SidebarSection::welcome);
    const auto t = meeting(QStringLiteral("Weekly"));
    r.model.setSelectedSection(SidebarSection::library);
    r.model.setSelectedTranscription(t);
    EXPECT_TRUE(r.model.showDetailColumn());
    r.model.setSelectedSection(SidebarSection::participants);
    EXPECT_FALSE(r.model.showDetailColumn());
    r.model.setSelectedSection(SidebarSection::library);
    EXPECT_EQ(r.model.selectedTranscription(), t);
    EXPECT_TRUE(r.model.showDetailColumn());
}

TEST(MainWindowViewModelTest, SectionAndNavigationRequestsAreConsumed)
{
    Rig r;
    const auto t = meeting(QStringLiteral("Weekly"));
    r.model.setSelectedTranscription(t);
    // The model reacts inside the setter, so the section has changed and the request is gone by
    // the next line. Clearing it is what lets the same request count as a change next time.
    r.state.setPendingSidebarSection(SidebarSection::settings);
    EXPECT_EQ(r.model.selectedSection(), SidebarSection::settings);
    EXPECT_EQ(r.state.pendingSidebarSection(), std::nullopt);
    EXPECT_EQ(r.model.selectedTranscription(), t) << "a section request keeps the selection";

    // The section switches at once, the transcription follows 0.1 s later.
    const auto other = meeting(QStringLiteral("Kickoff"));
    // The request is cleared at once although the selection still shows the old meeting. Between
    // the two steps the library is open with the earlier selection, and 99 + 1 ms mark the exact
    // moment of the change.
    r.state.setNavigateToTranscription(other);
    EXPECT_EQ(r.state.navigateToTranscription(), nullptr);
    EXPECT_EQ(r.model.selectedSection(), SidebarSection::library);
    EXPECT_EQ(r.model.selectedTranscription(), t);
    r.clock.advance(99);
    EXPECT_EQ(r.model.selectedTranscription(), t);
    r.clock.advance(1);
    EXPECT_EQ(r.model.selectedTranscription(), other);

    // The same request again is acted on again.
    r.model.setSelectedSection(SidebarSection::welcome);
    // Had the first request been left in the state, setting the same meeting again would change
    // nothing and the window would stay on the welcome section.
    r.state.setNavigateToTranscription(other);
    EXPECT_EQ(r.model.selectedSection(), SidebarSection::library);
}

TEST(MainWindowViewModelTest, SectionRequestedBeforeTheWindowLandsWhenItIsShown)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    AppState state(std::make_unique<IdleRecorder>());
    // The request is made before any window model exists to hear of it. Building the model does
    // not apply it either; windowShown() picks up what is waiting.
    state.setPendingSidebarSection(SidebarSection::customers);
    MainWindowViewModel model(state);
    EXPECT_EQ(model.selectedSection(), SidebarSection::welcome);
    model.windowShown();
    EXPECT_EQ(model.selectedSection(), SidebarSection::customers);
    EXPECT_EQ(state.pendingSidebarSection(), std::nullopt);
}

TEST(MainWindowViewModelTest, EveryToastTextStaysTwoSecondsFromItsOwnArrival)
{
    Rig r;
    r.state.setFlashToastMessage(QStringLiteral("Aufnahme gespeichert"));
    r.clock.advance(1000);
    // The second text arrives at 1000 ms, so it must last until 3000 ms. At 2000 ms the first
    // text's time is up, and that must not clear its successor; the steps of 999 and 1 ms then
    // find the end at 3000.
    r.state.setFlashToastMessage(QStringLiteral("Transkription gestartet"));
    r.clock.advance(1000);
    EXPECT_EQ(r.state.flashToastMessage(), QStringLiteral("Transkription gestartet")) << "the first timer clears nothing";
    r.clock.advance(999);
    EXPECT_TRUE(r.state.flashToastMessage().has_value());
    r.clock.advance(1);
    EXPECT_EQ(r.state.flashToastMessage(), std::nullopt);

    // The same text once more after it went is shown for its full time again.
    r.state.setFlashToastMessage(QStringLiteral("Transkription gestartet"));
    r.clock.advance(1999);
    EXPECT_TRUE(r.state.flashToastMessage().has_value());
    r.clock.advance(1);
    EXPECT_EQ(r.state.flashToastMessage(), std::nullopt);
}

TEST(MainWindowViewModelTest, RetryRunsOnceAndANoticeItRaisesStays)
{
    Rig r;
    int runs = 0;
    r.state.setErrorNotice(notice(QStringLiteral("Upload fehlgeschlagen"), [&runs] { ++runs; }));
    ASSERT_TRUE(r.state.errorNotice().has_value());
    r.model.retryErrorNotice();
    // The first call has already taken the notice away, so the second finds nothing to run. A
    // double click therefore cannot start the upload twice.
    r.model.retryErrorNotice();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.state.errorNotice(), std::nullopt);

    // A retry that fails again presents its own notice; that one is not swept away.
    r.state.setErrorNotice(notice(QStringLiteral("Upload fehlgeschlagen"), [&r] {
        r.state.setErrorNotice(notice(QStringLiteral("Wieder fehlgeschlagen"), {}));
    }));
    // The old notice has to be removed before its retry runs. Removing it afterwards would delete
    // the new notice that the retry has just set.
    r.model.retryErrorNotice();
    ASSERT_TRUE(r.state.errorNotice().has_value());
    EXPECT_EQ(r.state.errorNotice()->text, QStringLiteral("Wieder fehlgeschlagen"));
    r.model.closeErrorNotice();
    EXPECT_EQ(r.state.errorNotice(), std::nullopt);
}

TEST(MainWindowViewModelTest, ANewVoiceMemoChoiceReplacesTheWaitingOnes)
{
    Rig r;
    // The window model empties the state's list right away and keeps the files in its own queue.
    // After /a.m4a is taken, /b.m4a still waits, and the next choice drops it instead of lining up
    // behind it.
    r.state.setSelectedVoiceMemoURLs({QStringLiteral("/a.m4a"), QStringLiteral("/b.m4a")});
    EXPECT_TRUE(r.state.selectedVoiceMemoURLs().isEmpty());
    EXPECT_EQ(r.model.takeNextVoiceMemo(), QStringLiteral("/a.m4a"));
    r.state.setSelectedVoiceMemoURLs({QStringLiteral("/c.m4a"), QStringLiteral("/d.m4a"), QStringLiteral("/e.m4a")});
    EXPECT_EQ(r.model.voiceMemoImportQueue(),
        (QStringList {QStringLiteral("/c.m4a"), QStringLiteral("/d.m4a"), QStringLiteral("/e.m4a")}));
}

TEST(MainWindowViewModelTest, CalendarSuggestionsForTheSaveSheet)
{
    // The current time is an argument of the function under test, so a fixed value is enough and
    // no clock is needed.
    const QDateTime now(QDate(2026, 3, 14), QTime(10, 0));
    auto people = [](const char* name) {
        return QList<Participant> {Participant(QStringLiteral("mailto:x"), QString::fromUtf8(name), std::nullopt, false)};
    };
    // Start and end are minutes relative to now. The single attendee carries the meeting's name,
    // so the name in the result tells which meeting was picked.
    auto m = [&](const char* name, int startMin, int endMin) {
        return Meeting(QString::fromUtf8(name), QString::fromUtf8(name), now.addSecs(startMin * 60), now.addSecs(endMin * 60),
            people(name), QStringLiteral("Work"));
    };
    const Meeting chosen = m("Chosen", 60, 120);
    const Meeting chosenEmpty(QStringLiteral("E"), QStringLiteral("E"), now, now.addSecs(60), {}, QStringLiteral("Work"));
    struct Case {
        const char* what;
        std::optional<Meeting> selected;
        std::optional<Meeting> current;
        QList<Meeting> upcoming;
        std::optional<QString> expected; // name of the attendee, nullopt for no list
    };
    // The order of choice is the selected meeting, then the current one if it is running, then the
    // upcoming list. From that list a meeting counts once it has begun and until half an hour
    // after its end: an end 29 minutes ago is accepted, 31 is not. Among several the latest end
    // wins, so B, ending in 20 minutes, beats C, ending in 10.
    const Case cases[] = {
        {"chosen wins", chosen, m("Now", -10, 10), {m("Up", -10, 10)}, QStringLiteral("Chosen")},
        {"running current", std::nullopt, m("Now", -10, 10), {}, QStringLiteral("Now")},
        {"current not running", std::nullopt, m("Later", 10, 20), {m("Up", -10, 10)}, QStringLiteral("Up")},
        {"ended 29 min ago", std::nullopt, std::nullopt, {m("Past", -90, -29)}, QStringLiteral("Past")},
        {"ended 31 min ago", std::nullopt, std::nullopt, {m("Past", -90, -31)}, std::nullopt},
        {"not started", std::nullopt, std::nullopt, {m("Future", 5, 60)}, std::nullopt},
        {"latest end wins", std::nullopt, std::nullopt, {m("A", -60, -5), m("B", -30, 20), m("C", -20, 10)}, QStringLiteral("B")},
        {"tie keeps the earlier", std::nullopt, std::nullopt, {m("First", -60, 10), m("Second", -30, 10)}, QStringLiteral("First")},
        {"nothing", std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = MainWindowViewModel::recordCalendarParticipants(c.selected, c.current, c.upcoming, now);
        // Whether there is a list at all is compared first, because the lines below read the value
        // inside.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) {
            ASSERT_EQ(got->size(), 1) << c.what;
            EXPECT_EQ(got->first().name(), *c.expected) << c.what;
        }
    }
    // An empty list differs from no list: the user chose this meeting, so the function must not go
    // on to look for another one.
    const auto empty = MainWindowViewModel::recordCalendarParticipants(chosenEmpty, std::nullopt, {}, now);
    ASSERT_TRUE(empty.has_value()) << "a chosen meeting without attendees gives an empty list, not none";
    EXPECT_TRUE(empty->isEmpty());
}

TEST(MainWindowViewModelTest, SidebarRowsGroupsAndTheLibraryCount)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    // Counted relative to what earlier cases of this process stored.
    const qint64 before = DatabaseService::shared().modelContext().fetchCount<Transcription>();
    for (const char* title : {"A", "B", "C"})
        meeting(QString::fromUtf8(title));
    SidebarModel model(&DatabaseService::shared().modelContext());
    // The tester follows the model's signals and aborts the run as soon as they or the index
    // functions break the rules of Qt item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    using K = SidebarModel::RowKind;
    struct Row { K kind; const char* text; const char* symbol; };
    const Row expected[] = {
        {K::section, "Willkommen", "hand.wave"},
        {K::header, "Bibliothek", ""},
        {K::section, "Transkripte", "waveform"},
        {K::section, "Teilnehmer", "person.2"},
        {K::section, "Unternehmen", "building.2"},
        {K::header, "Aufnahme", ""},
        {K::command, "Neue Aufnahme", "mic.fill"},
        {K::command, "Audio importieren", "doc.badge.plus"},
        {K::command, "Sprachmemo importieren", "mic.badge.plus"},
        {K::header, "Werkzeuge", ""},
        {K::section, "Prompts", "text.quote"},
        {K::section, "Audio zusammenführen", "rectangle.stack.badge.plus"},
        {K::section, "Transkripte zusammenführen", "text.append"},
        {K::section, "Workshop", "person.wave.2"},
        {K::section, "Einstellungen", "gear"},
    };
    ASSERT_EQ(model.rowCount(), int(std::size(expected)));
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex idx = model.index(i);
        EXPECT_EQ(idx.data(SidebarModel::KindRole).value<K>(), expected[i].kind) << i;
        EXPECT_EQ(idx.data().toString(), QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(idx.data(SidebarModel::SymbolRole).toString(), QString::fromUtf8(expected[i].symbol)) << i;
        // Headers and commands cannot be selected. Selection stands for the open section, and
        // neither of them is one.
        EXPECT_EQ(bool(model.flags(idx) & Qt::ItemIsSelectable), expected[i].kind == K::section) << i;
        // Rows count from 0, so row 2 is the library. The other rows return an invalid value
        // rather than 0, which lets a view tell "no badge" from "empty library".
        EXPECT_EQ(idx.data(SidebarModel::CountRole).isValid(), i == 2) << "only the library row is counted";
    }
    // Row 14 is the settings row. It has no header above it, so this role is what marks the start
    // of its group.
    EXPECT_TRUE(model.index(14).data(SidebarModel::GroupStartRole).toBool()) << "settings sit apart";

    // This index is kept across the saves below. It stays usable because a changed count alters
    // the data of the row, while the rows themselves remain.
    const QModelIndex library = model.indexOf(SidebarSection::library);
    EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), before + 3);
    // Inserting is not enough: the badge follows saves.
    auto extra = Transcription::create(QStringLiteral("D"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
    DatabaseService::shared().modelContext().insert(extra);
    EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), before + 3);
    DatabaseService::shared().save();
    EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), before + 4);
    // Removing the extra meeting shows that the badge also goes down on a save.
    DatabaseService::shared().modelContext().remove(extra.get());
    DatabaseService::shared().save();
    EXPECT_EQ(library.data(SidebarModel::CountRole).toLongLong(), before + 3);
}
