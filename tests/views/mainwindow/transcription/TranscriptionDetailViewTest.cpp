/*
 * Drives the transcription detail screen as a user would, by clicks, keys and a hand-moved clock,
 * and checks what it shows, stores and plays. A test usually sets the stored tab first, builds a
 * meeting in the shared database, then opens a view on it, because the tab is read from settings
 * that outlive a view. Widgets are looked up by object name in the open view, so the lookups need
 * an open view before them. Some results are there at once; others come through the event loop,
 * the clock or an ffmpeg run, and are waited for.
 */
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "services/store/DatabaseService.h"
#include "platform/Paths.h"
#include "support/AudioTestUtil.h"
#include "support/FullDisk.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/SpeakerFixtures.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "views/HalvoraCommands.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/shared/SymbolButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// The order of the members matters: the clock's scope is entered before the app state and the view
// exist, and since members are destroyed in reverse, the view goes first, then the commands and
// the app state it was built with.
class TranscriptionDetailViewTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualClock::Scope scope{clock};
    AppState appState{std::make_unique<IdleRecorder>()};
    // The keyboard commands the application gives every window (Ctrl+F among them).
    HalvoraCommands commands{appState};
    std::unique_ptr<TranscriptionDetailView> view;

    // Builds and saves a German meeting with two speakers, where every third utterance is B's and
    // the others are A's. Each utterance takes a slot of seven seconds: with five texts the last
    // one runs from 29 to 34 and the duration is 35. The audio path points at a file the fixture
    // does not create, so tests that need sound set their own URL afterwards and save again.
    std::shared_ptr<Transcription> meeting(const QString& title, const QStringList& texts)
    {
        auto t = DatabaseService::shared().createTranscription(
            title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt, QStringLiteral("de"), false);
        auto anna = StoredParticipant::create(QStringLiteral("Anna Berg"), std::nullopt, std::nullopt, nullptr);
        auto jonas = StoredParticipant::create(QStringLiteral("Jonas Weber"), std::nullopt, std::nullopt, nullptr);
        DatabaseService::shared().modelContext().insert(anna);
        DatabaseService::shared().modelContext().insert(jonas);
        // The participants go into the model context first; the speaker mapping is handed only raw
        // pointers to them.
        SpeakerFixtures::assign(t.get(), {{"A", anna.get()}, {"B", jonas.get()}});
        QList<Utterance> list;
        for (int i = 0; i < texts.size(); ++i)
            list.append(Utterance(i % 3 == 2 ? QStringLiteral("B") : QStringLiteral("A"), texts[i], i * 7.0 + 1, i * 7.0 + 6));
        t->setUtterances(list);
        t->setDuration(texts.size() * 7.0);
        t->setAudioURL(QUrl::fromLocalFile(QStringLiteral("/nicht/vorhanden.mp3")));
        DatabaseService::shared().save();
        return t;
    }

    // Replaces the view under test. The new view is constructed before the assignment destroys the
    // old one, so both exist for a moment; a test that needs the old one gone first resets it
    // itself. The commands are attached to each new view, or Ctrl+F would not reach it.
    TranscriptionDetailView* open(const std::shared_ptr<Transcription>& t)
    {
        view = std::make_unique<TranscriptionDetailView>(t, appState);
        commands.reachFrom(*view);
        EXPECT_TRUE(UiTest::showActive(*view, {900, 640}));
        return view.get();
    }

    template <class T>
    T* find(const QString& name) const
    {
        // The search goes through all descendants and gives null when the name is absent or the
        // widget is not a T. Some tests use that null to show that a widget is gone.
        return view->findChild<T*>(name);
    }
    QString shownTab() const
    {
        // A tab page is recognised by its dynamic property. isVisible() also asks that the
        // ancestors are shown, so this works only on an opened view; without a visible page the
        // result is an empty string.
        for (QWidget* w : view->findChildren<QWidget*>())
            if (w->property("detailTab").isValid() && w->isVisible())
                return w->property("detailTab").toString();
        return {};
    }
    QString counter() const { return find<QLabel>(QStringLiteral("matchCounter"))->text(); }

    static QStringList storedTexts(const Transcription& t)
    {
        // Reads the texts out of the serialized JSON and not from the utterance objects, so a
        // correction that changed only the objects in memory would be noticed. The data must be
        // present, as it is dereferenced unchecked.
        QStringList out;
        for (const QJsonValue& v : QJsonDocument::fromJson(*t.utterancesData()).array())
            out << v.toObject().value(QStringLiteral("text")).toString();
        return out;
    }

    // Rows 1, 2 and 3 hold the word "budget" in three spellings of case, rows 0 and 4 do not: the
    // search test counts on exactly three matches.
    const QStringList budgetTexts{QStringLiteral("Guten Morgen zusammen."), QStringLiteral("Wir sprechen über das Budget."),
        QStringLiteral("Welches budget meinst du?"), QStringLiteral("Das BUDGET für das zweite Quartal."),
        QStringLiteral("Alles klar, danke.")};
};
}

TEST_F(TranscriptionDetailViewTest, StoredTabOpensAndAChoiceCarriesOverToTheNextMeeting)
{
    // The stored name matches none of the tabs the test expects to open, so the view has to fall
    // back to the transcript.
    UserDefaults::standard().setString(SettingsKeys::libraryDetailTab, QStringLiteral("Kommentare"));
    open(meeting(QStringLiteral("Kick-off"), budgetTexts));
    EXPECT_EQ(shownTab(), QStringLiteral("Transkript"));
    ASSERT_NE(find<QWidget>(QStringLiteral("TranscriptEditorView")), nullptr);
    // The keyboard on a control of the tab the click ends.
    QWidget* inTab = nullptr;
    // Takes the first control that is visible, enabled and reachable by Tab, whichever it is, so
    // the test does not depend on how the editor is laid out.
    for (QWidget* w : find<QWidget>(QStringLiteral("TranscriptEditorView"))->findChildren<QWidget*>())
        if (!inTab && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            inTab = w;
    ASSERT_NE(inTab, nullptr);
    inTab->setFocus(Qt::TabFocusReason);

    auto* analysis = find<QAbstractButton>(QStringLiteral("detailTab.Analyse"));
    // The click removes the page that holds the focused control. Unless the focus is moved to the
    // clicked tab, it is lost with that control.
    QTest::mouseClick(analysis, Qt::LeftButton);
    EXPECT_EQ(shownTab(), QStringLiteral("Analyse"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("TranscriptEditorView")), nullptr) << "only the chosen tab exists";
    EXPECT_EQ(QApplication::focusWidget(), analysis) << "the keyboard went nowhere with the tab it was in";
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::libraryDetailTab), QStringLiteral("Analyse"));

    // This is a new view on another meeting, so the tab can only have come from the stored
    // setting.
    open(meeting(QStringLiteral("Review"), budgetTexts));
    EXPECT_EQ(shownTab(), QStringLiteral("Analyse"));
}

// A new recording's first length, written while its transcript is shown,
// is no trim: no "trimmed to" banner.
TEST_F(TranscriptionDetailViewTest, FirstLengthOfANewRecordingShowsNoTrimBanner)
{
    // The transcript tab is chosen explicitly because the banner is looked up, and must exist,
    // before the length changes.
    UserDefaults::standard().setString(SettingsKeys::libraryDetailTab, QStringLiteral("Transkript"));
    auto t = meeting(QStringLiteral("Neu"), budgetTexts);
    // Overrides the 35 seconds the fixture gave, so that the later step goes from 0 to 11 and not
    // from one real length to another.
    t->setDuration(0);
    DatabaseService::shared().save();
    open(t);
    auto* banner = find<QWidget>(QStringLiteral("trimConfirmationBanner"));
    ASSERT_NE(banner, nullptr);
    t->setDuration(11);
    DatabaseService::shared().save();
    // Lets queued updates reach the view; without it the banner could be hidden merely because the
    // change had not arrived yet.
    QApplication::processEvents();
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(TranscriptionDetailViewTest, FindBarSearchesStepsAndResetsWhenClosed)
{
    // With no stored tab the view opens on its default, the transcript, which holds the list to be
    // searched.
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    open(meeting(QStringLiteral("Budgetrunde"), budgetTexts));
    auto* bar = find<QWidget>(QStringLiteral("findBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());

    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    auto* field = find<QLineEdit>(QStringLiteral("findField"));
    EXPECT_TRUE(field->hasFocus());
    // The blanks and capitals are deliberate. Taken literally, " BUDGET " would miss "das Budget."
    // in row 1, where a full stop follows; three matches come out only if the query is trimmed and
    // case is ignored.
    QTest::keyClicks(field, QStringLiteral(" BUDGET "));
    EXPECT_EQ(counter(), QStringLiteral("Keine Treffer")) << "nothing before the debounce";
    // Time stands still until the clock is moved, so the search has not run before this line and
    // is due after it, with no real waiting.
    clock.advance(180);
    EXPECT_EQ(counter(), QStringLiteral("1/3"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter(), QStringLiteral("2/3"));
    QTest::keyClick(field, Qt::Key_Return);
    // From 2/3 the first of these two steps reaches 3/3 and the second wraps round to 1/3.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(counter(), QStringLiteral("1/3"));

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    // Opening the bar again must not bring back the old query or its count.
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(counter(), QStringLiteral("Keine Treffer"));
}

TEST_F(TranscriptionDetailViewTest, FindingARowFarDownScrollsItIntoViewOnceItIsLaidOut)
{
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    QStringList texts;
    // The fillers take rows 0 to 599 and none contains the searched word, so the only match is row
    // 600, far below the first screenful.
    for (int i = 0; i < 600; ++i)
        texts << QStringLiteral("Beitrag %1").arg(i);
    texts << QStringLiteral("Das Schlusswort");
    open(meeting(QStringLiteral("Langer Workshop"), texts));
    auto* list = find<QListView>(QStringLiteral("utteranceList"));
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("findField")), QStringLiteral("schlusswort"));
    clock.advance(180);
    EXPECT_EQ(counter(), QStringLiteral("1/1"));
    const QModelIndex last = list->model()->index(600, 0);
    // The counter is right as soon as the search has run, but the scrolling may need the row's
    // layout first, hence the wait. A row that touches the viewport is enough; it need not be
    // wholly visible.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return list->viewport()->rect().intersects(list->visualRect(last)); }))
        << "the last row was never scrolled into view";
}

TEST_F(TranscriptionDetailViewTest, InlineCorrectionStoresTrimmedTextAndUnchangedTextWritesNothing)
{
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    auto t = meeting(QStringLiteral("Korrektur"), budgetTexts);
    open(t);
    auto* list = find<QListView>(QStringLiteral("utteranceList"));
    ASSERT_NE(list, nullptr);
    // The spy is set up after the meeting is stored and opened, so the saves of the fixture are
    // not counted.
    QSignalSpy saves(&DatabaseService::shared().modelContext(), &ModelContext::didSave);

    // Corrects one row as a user does. A failed ASSERT inside the lambda leaves only the lambda,
    // and the test goes on after the call. Use it once per row: it expects the field to open with
    // the fixture's original text.
    const auto editRow = [&](int row, const QString& text) {
        // The click position is derived from the row's painted rectangle, 120 pixels in from the
        // left and 8 above the bottom, so it falls on the text and not on what is drawn above it.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        const QPoint onText(r.left() + 120, r.bottom() - 8);
        // A double-click is a press and a release followed by the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onText);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onText);
        auto* editor = list->findChild<QLineEdit*>(QStringLiteral("utteranceEditor"));
        ASSERT_NE(editor, nullptr) << "a double-click opens the edit field";
        EXPECT_EQ(editor->text(), budgetTexts[row]);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The field commits and closes after its key press, and the tab stores after that.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // Deletions asked for with deleteLater() are not carried out by processEvents() here, so
        // they are forced. Otherwise the next call could find the closed editor of the row before.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // The added blank and line break disappear in trimming, which leaves the stored text. This row
    // comes first so that the save count can still be checked against zero.
    editRow(1, QStringLiteral(" Wir sprechen über das Budget.\n"));
    EXPECT_EQ(saves.count(), 0) << "unchanged text writes nothing";
    editRow(0, QStringLiteral("  Neuer Text  "));
    EXPECT_EQ(saves.count(), 1);
    // The correction is checked in the stored JSON and in the list's model, since either could be
    // left behind.
    EXPECT_EQ(storedTexts(*t).first(), QStringLiteral("Neuer Text"));
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Neuer Text"));
    EXPECT_EQ(list->findChild<QLineEdit*>(QStringLiteral("utteranceEditor")), nullptr);
}

TEST_F(TranscriptionDetailViewTest, ScreenIsLookedAt)
{
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    QStringList texts;
    // Cycles through the five short texts for twelve rows; rows 1, 5 and 9 get the long addition,
    // so wrapped and single-line rows stand next to each other in the picture.
    for (int i = 0; i < 12; ++i)
        texts << budgetTexts[i % budgetTexts.size()]
                + (i % 4 == 1 ? QStringLiteral(" Dazu kommt eine längere Ausführung, die über mehr als eine Zeile "
                                               "laufen muss, damit der Umbruch im Bild zu sehen ist.")
                              : QString());
    auto t = meeting(QStringLiteral("Quartalsplanung mit der Muster AG"), texts);
    // The view is built by a callback, so each picture can start from a fresh one. Four files are
    // expected for one name.
    const QStringList paths = ScreenShots::render(
        QStringLiteral("transcription-detail"),
        [&] {
            auto* w = new TranscriptionDetailView(t, appState);
            return w;
        },
        QSize(900, 640));
    EXPECT_EQ(paths.size(), 4);

    // The check for cut-off texts needs a view that is laid out, so one is opened at the same size
    // as the pictures.
    open(t);
    EXPECT_EQ(ScreenShots::clippedTexts(view.get()), QStringList());
}

// A meeting stored before files of several sound tracks came as
// single-stream copies, whose copy cannot be made (the disk is full): the
// player never opens the file as it is, and the player's place says why
// nothing plays. With room again, the next opening brings it to one.
TEST_F(TranscriptionDetailViewTest, AFileThatCannotBeBroughtToOneStreamIsSaidWhereThePlayerStands)
{
    // Where the full disk cannot be simulated the test returns at once and passes without checking
    // anything.
    if (!FullDisk::runsHere())
        return;
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    auto t = meeting(QStringLiteral("Bildschirmaufnahme mit Mikrofon"), budgetTexts);
    // Makes a file with two sound tracks: a 300 Hz tone of three seconds and, as a second input, a
    // 3000 Hz tone of two. The two -map options keep both as streams of their own; ffmpeg would
    // otherwise pick a single audio stream.
    const QString twoTracks = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Bildschirm.m4a")),
        QStringLiteral("sine=f=300:duration=3"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=f=3000:duration=2"), QStringLiteral("-map"),
            QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    t->setAudioURL(QUrl::fromLocalFile(twoTracks));
    DatabaseService::shared().save();
    // The disk is filled only now, after the recording has been written and the meeting saved, so
    // that nothing but the copy fails.
    FullDisk disk(Paths::tempDir());
    disk.setFreeBytes(0);
    const QString unplayable = QStringLiteral("Die Aufnahme kann nicht abgespielt werden: Sie enthält mehrere Tonspuren oder "
                                              "Abschnitte, und sie konnte nicht in eine einzige umgewandelt werden.");
    const QString preparing = QStringLiteral("Die Aufnahme wird für die Wiedergabe vorbereitet …");
    // Waits up to a minute for the label to show exactly this text. It is looked up anew on each
    // poll, since it may not exist yet when the waiting starts.
    const auto shown = [this](const QString& text) {
        return TestEnvironment::waitUntil([&] {
            auto* line = find<QLabel>(QStringLiteral("unplayableLabel"));
            return line && line->isVisible() && line->text() == text;
        }, 60000);
    };
    open(t);
    // While the copy is tried, the player says so where it stands.
    EXPECT_TRUE(shown(preparing)) << "nothing said while the copy was tried";
    ASSERT_TRUE(shown(unplayable)) << "the player's place never said why nothing plays";
    // A failed copy must leave the meeting pointing at its original file, or the later attempt
    // would have nothing to convert.
    EXPECT_EQ(t->audioURL()->toLocalFile(), twoTracks);
    EXPECT_TRUE(TestEnvironment::readLog().contains(QStringLiteral("No single-stream copy of Bildschirm.m4a")));
    EXPECT_EQ(ScreenShots::clippedTexts(view.get()), QStringList());
    ScreenShots::render(QStringLiteral("transcription-detail-unplayable"), [&] {
        auto* w = new TranscriptionDetailView(t, appState);
        // Waits inside the callback so the picture shows the final message, not the preparing one.
        // The view is not shown yet, so isVisible() would be false throughout; isHidden() looks at
        // the label's own state. Both translations are compared because the picture may be taken
        // in either language.
        TestEnvironment::waitUntil([w] {
            auto* line = w->findChild<QLabel*>(QStringLiteral("unplayableLabel"));
            return line && !line->isHidden() && line->text() != QStringLiteral("Die Aufnahme wird für die Wiedergabe vorbereitet …")
                && line->text() != QStringLiteral("The recording is being prepared for playback …");
        }, 60000);
        return w;
    }, QSize(900, 640));

    // The old view is closed before room returns, so the successful attempt belongs to the view
    // opened next.
    view.reset();
    disk.clear();
    open(t);
    EXPECT_TRUE(shown(preparing));
    // Success is seen by the meeting's URL: it moves from the two-track file to the copy.
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return t->audioURL()->toLocalFile() != twoTracks; }, 60000));
    EXPECT_FALSE(find<QLabel>(QStringLiteral("unplayableLabel"))->isVisible());
}

TEST_F(TranscriptionDetailViewTest, AClickOnTheSeekTrackSeeksThere)
{
    // The test needs real playback and is skipped where no sound server can be had.
    SKIP_WITHOUT_PULSE();
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    auto t = meeting(QStringLiteral("Abstimmung"), budgetTexts);
    t->setAudioURL(QUrl::fromLocalFile(AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("abstimmung.mp3")),
        QStringLiteral("sine=frequency=440:duration=40"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")})));
    DatabaseService::shared().save();
    open(t);
    auto* track = find<QSlider>(QStringLiteral("scrubber"));
    ASSERT_NE(track, nullptr);
    auto* elapsed = find<QLabel>(QStringLiteral("elapsedTimeLabel"));
    // The slider counts milliseconds, so the 40-second tone brings its maximum to about 40000.
    // Before that length arrives a click has no real range to land in.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return track->maximum() > 30000; })) << "the length never arrived: "
                                                                                     << AudioTestUtil::stillWaiting().toStdString();

    // Three quarters along the track, away from the handle at the start.
    QTest::mouseClick(track, Qt::LeftButton, Qt::NoModifier, QPoint(track->width() * 3 / 4, track->height() / 2));
    // The cast avoids an integer division, which would give 0. A click at three quarters should
    // give about 30000 of 40000; the tolerance allows 28 to 32 seconds, which covers the handle's
    // width and rounding.
    const double fraction = double(track->value()) / track->maximum();
    EXPECT_NEAR(fraction, 0.75, 0.05);
    EXPECT_NE(elapsed->text(), QStringLiteral("0:00"));
}

// The tabs and "Exportieren" go by keyboard: Return and Space press the one
// that holds the keyboard, and Space there is no longer the window's play
// key, nor Right its seek.
TEST_F(TranscriptionDetailViewTest, TheFocusedTabOrButtonTakesReturnAndSpaceBeforeThePlayer)
{
    SKIP_WITHOUT_PULSE();
    UserDefaults::standard().remove(SettingsKeys::libraryDetailTab);
    auto t = meeting(QStringLiteral("Abstimmung"), budgetTexts);
    t->setAudioURL(QUrl::fromLocalFile(AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("abstimmung.m4a")),
        QStringLiteral("sine=frequency=440:duration=40"))));
    DatabaseService::shared().save();
    open(t);
    // Playing is read off the button's symbol: any symbol but the play one counts. Without a
    // button the answer is false, so it says something only while the player exists.
    const auto playing = [&] {
        auto* play = find<SymbolButton>(QStringLiteral("playPauseButton"));
        return play && play->name() != QLatin1String("play.circle.fill");
    };
    const auto tab = [&](const char* name) { return find<QAbstractButton>(QStringLiteral("detailTab.") + QLatin1String(name)); };
    // The sound must be loaded before Space is tried, or "did not play" would hold for the wrong
    // reason.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return find<QSlider>(QStringLiteral("scrubber"))->maximum() > 30000; }));

    // On the transcript, where the player is: Space on the focused tab is the tab's.
    tab("Transkript")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tab("Transkript"), Qt::Key_Space);
    EXPECT_EQ(shownTab(), QStringLiteral("Transkript"));
    EXPECT_FALSE(playing()) << "Space on a tab played the audio";
    // Right moves the keyboard to the next tab and seeks nothing.
    QTest::keyClick(tab("Transkript"), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), tab("Analyse"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("elapsedTimeLabel"))->text(), QStringLiteral("0:00"));
    // "Exportieren" takes Return.
    auto* exportButton = find<QAbstractButton>(QStringLiteral("exportMenuButton"));
    ASSERT_NE(exportButton, nullptr);
    // Counting clicked() shows that Return pressed the button itself, exactly once.
    QSignalSpy pressed(exportButton, &QAbstractButton::clicked);
    exportButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(exportButton, Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_FALSE(playing());

    // Return, Space and the keypad's Enter choose the focused tab.
    const struct {
        const char* tab;
        Qt::Key key;
    } presses[] = {{"Analyse", Qt::Key_Return}, {"Export", Qt::Key_Space}, {"Transkript", Qt::Key_Enter}};
    // The order leads from the transcript through the other two tabs and back, so each press has
    // to change the page, and the player is there again for the last check.
    for (const auto& p : presses) {
        tab(p.tab)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab(p.tab), p.key);
        EXPECT_EQ(shownTab(), QLatin1String(p.tab));
    }
    EXPECT_FALSE(playing());
}

// The title is renamed by keyboard as by a click: the keys open the field,
// Return keeps and Escape leaves it, and the keyboard comes back to the title.
TEST_F(TranscriptionDetailViewTest, TheTitleIsRenamedByKeys)
{
    auto t = meeting(QStringLiteral("Kick-off"), budgetTexts);
    open(t);
    auto* title = find<QWidget>(QStringLiteral("detailTitleArea"));
    auto* field = find<QLineEdit>(QStringLiteral("titleField"));
    ASSERT_TRUE(title && field);
    ASSERT_TRUE(title->focusPolicy() & Qt::TabFocus) << "no key reaches the title";
    // The ring shows round the words, outside them, not over them.
    view->setAttribute(Qt::WA_KeyboardFocusChange);
    title->setFocus(Qt::TabFocusReason);
    // Several widgets may carry the ring's name, so the visible one is taken.
    QWidget* ring = nullptr;
    for (QWidget* r : view->findChildren<QWidget*>(QStringLiteral("focusRing")))
        if (r->isVisible())
            ring = r;
    ASSERT_NE(ring, nullptr) << "the keyboard is on the title, and nothing shows it";
    auto* words = find<QLabel>(QStringLiteral("detailTitle"));
    // The rectangle of the words alone, in the coordinates of the ring's parent. The label can be
    // wider than its text, so the width comes from the font metrics.
    const QRect wordsAt(words->mapTo(ring->parentWidget(), QPoint()),
        QSize(words->fontMetrics().horizontalAdvance(words->text()), words->height()));
    // Asks for two pixels of room on each side: words from x 10 to 69 need a ring from at most 8
    // to at least 71.
    EXPECT_TRUE(ring->geometry().adjusted(2, 2, -2, -2).contains(wordsAt)) << "the ring crosses the title's words";
    EXPECT_LT(ring->width(), words->width() / 2) << "a short title's ring rounds the whole row";
    // Written from the right, the words stand where the label puts them: the ring rounds it whole.
    t->setTitle(QStringLiteral("اجتماع الميزانية"));
    QApplication::processEvents();
    // The focus is taken away and given back so that the ring is placed for the new title.
    title->clearFocus();
    title->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ring->isVisible());
    EXPECT_TRUE(ring->geometry().contains(QRect(words->mapTo(ring->parentWidget(), QPoint()), words->size())))
        << "a title written from the right is ringed where its words are not";
    // Demo mode: no key renames the title any more, so the keyboard moves on.
    appState.setIsDemoMode(true);
    QApplication::processEvents();
    EXPECT_NE(QApplication::focusWidget(), title) << "the title kept the keyboard where no key acts";
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_FALSE(ring->isVisible());
    // Renaming has to be possible again before the keys are tried below.
    appState.setIsDemoMode(false);
    QApplication::processEvents();
    t->setTitle(QStringLiteral("Kick-off"));
    // Each row gives the key that opens the field, what is typed, the key that ends it and the
    // title expected then. The rows build on each other: the second is abandoned, so it still
    // expects "Auftakt" from the first.
    const struct {
        Qt::Key opens;
        QString typed;
        Qt::Key ends;
        QString kept;
    } walks[] = {
        {Qt::Key_F2, QStringLiteral("Auftakt"), Qt::Key_Return, QStringLiteral("Auftakt")},
        {Qt::Key_Return, QStringLiteral("Verworfen"), Qt::Key_Escape, QStringLiteral("Auftakt")},
        {Qt::Key_Space, QStringLiteral("Auftakt & Plan"), Qt::Key_Return, QStringLiteral("Auftakt & Plan")},
    };
    for (const auto& walk : walks) {
        const std::string step = QKeySequence(walk.opens).toString().toStdString();
        title->setFocus(Qt::TabFocusReason);
        QTest::keyClick(title, walk.opens);
        ASSERT_TRUE(field->isVisible()) << step;
        EXPECT_EQ(QApplication::focusWidget(), field) << step;
        // The field opens with the current title; selecting it makes the typed text replace it
        // instead of joining it.
        field->selectAll();
        QTest::keyClicks(field, walk.typed);
        QTest::keyClick(field, walk.ends);
        EXPECT_FALSE(field->isVisible()) << step;
        EXPECT_EQ(t->title(), walk.kept) << step;
        EXPECT_EQ(QApplication::focusWidget(), title) << step << ": the keyboard went nowhere with the field";
    }
    // A held Space opens the field once it is let go, and its repeats never
    // type over the title the field opens with.
    title->setFocus(Qt::TabFocusReason);
    // Only the press is sent, so Space counts as held until the release further down.
    QTest::keyPress(title, Qt::Key_Space);
    for (int repeat = 0; repeat < 3; ++repeat) {
        // The last argument marks the events as auto-repeat, as a held key produces them. They go
        // to whatever has the focus: had the field opened too early, the blanks would land in it
        // and the text comparison below would fail.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(QApplication::focusWidget(), &down);
        QApplication::sendEvent(QApplication::focusWidget(), &up);
    }
    EXPECT_FALSE(field->isVisible()) << "the field opened before Space was let go";
    QTest::keyRelease(title, Qt::Key_Space);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), t->title());
    QTest::keyClick(field, Qt::Key_Escape);
}
