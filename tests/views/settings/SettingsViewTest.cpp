// The settings section on screen: its five tabs, what their controls store,
// the dump's outcome, the folder panels, the language switch inside the main
// window, the what's-new dialog, and how each page looks.
#include "app/AppState.h"
#include "core/AppVersion.h"
#include "core/SettingsKeys.h"
#include "localization/LocalizationService.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ScreenShots.h"
#include "views/RootView.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/settings/ChangelogView.h"
#include "views/settings/SettingsView.h"
#include "views/settings/WhatsNewDialog.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Returns the settings file exactly as it stands on disk, so two calls can be compared for a write
// in between. The sync comes first because a change still held in memory would otherwise not be in
// the bytes. A file that cannot be opened gives "<absent>", which keeps it apart from an existing
// but empty file.
QByteArray settingsBytes()
{
    UserDefaults::standard().sync();
    QFile f(Paths::settingsFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

using UiTest::find;

// Goes through the button's own click(), so its signals fire as for a user, and a disabled button
// does nothing. The result of find is used at once, so the name must exist under root.
void click(QWidget* root, const char* name) { find<QAbstractButton>(root, name)->click(); }

// The segment a picker shows as chosen (-1: none), and choosing one as a click would.
int chosen(QWidget* root, const char* picker) { return find<SegmentedPicker>(root, picker)->currentIndex(); }
void choose(QWidget* root, const char* picker, int segment) { find<SegmentedPicker>(root, picker)->activate(segment); }

// Panels and alerts are windows of their own, so they are looked up among the application's
// top-level widgets instead of under the view. Only a visible one counts: a closed panel that
// still awaits deletion is passed over, and nullptr means that none is open.
template <class T>
T* topLevel(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->objectName() == name && t->isVisible())
            return t;
    return nullptr;
}

// The order of the members matters: the clock's scope is entered before the state is built and
// left after the state is gone. Tests declare their views after the rig, so that these are
// destroyed before the state they were given.
struct Rig {
    ManualClock clock;
    ManualClock::Scope scope {clock};
    AppState state {std::make_unique<IdleRecorder>()};

    // Each call builds a fresh view on the same state. Tabs count from 0 in the order Konto,
    // Transkription, Export, Erweitert, Über, so open(3) shows Erweitert. Events are processed
    // before returning, so tests find the page shown and laid out.
    std::unique_ptr<SettingsView> open(int tab = 0)
    {
        auto view = std::make_unique<SettingsView>(state);
        view->resize(760, 900);
        view->show();
        view->findChild<QTabWidget*>(QStringLiteral("settingsTabs"))->setCurrentIndex(tab);
        QApplication::processEvents();
        return view;
    }
};

// The settings section as the main window shows it, on the given tab, to a
// user past onboarding who has seen this version's news.
struct SettingsInWindow {
    // Set before the state and the window read them.
    bool pastOnboarding = [] {
        // Members are initialised in the order of their declaration, so these writes come before
        // rig and root. In the constructor's body they would come too late, with the window
        // already built.
        UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
        UserDefaults::standard().setString(SettingsKeys::whatsNewLastSeenVersion, AppVersion::version());
        return true;
    }();
    Rig rig;
    RootView root {rig.state};
    // Points into the tree that root owns and is null if the section did not appear. Once the
    // window rebuilds its content, as after a change of language, it must not be used any more.
    SettingsView* settings = nullptr;

    explicit SettingsInWindow(int tab)
    {
        root.resize(1100, 800);
        root.show();
        // The section is asked for through the state, not by a click in the sidebar. The events
        // processed next let the window act on it before the page is searched for.
        rig.state.setPendingSidebarSection(SidebarSection::settings);
        QApplication::processEvents();
        settings = root.findChild<SettingsView*>();
        // A constructor cannot use gtest's ASSERT macros, so the pointer stays null here and each
        // test asserts on it.
        if (!settings)
            return;
        settings->findChild<QTabWidget*>(QStringLiteral("settingsTabs"))->setCurrentIndex(tab);
        QApplication::processEvents();
    }
};
}

TEST(SettingsViewTest, OpensOnTheAccountTabAndLookingWritesNothing)
{
    Rig rig;
    // Taken after the state is built and before the view is, so that only what the view writes
    // counts as a difference.
    const QByteArray before = settingsBytes();
    const QStringList keysBefore = UserDefaults::standard().allKeys();
    auto view = rig.open();
    auto* tabs = find<QTabWidget>(view.get(), "settingsTabs");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Must stop the test on failure: the loop below indexes five labels by the tab's number, and a
    // sixth tab would read past them.
    ASSERT_EQ(tabs->count(), 5);
    const QStringList labels {QStringLiteral("Konto"), QStringLiteral("Transkription"), QStringLiteral("Export"),
        QStringLiteral("Erweitert"), QStringLiteral("Über")};
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_EQ(tabs->tabText(i), labels[i]);
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
    }
    // Gives writes that were put off by a short delay the chance to happen before the comparison.
    rig.clock.advance(100);
    EXPECT_EQ(settingsBytes(), before);
    EXPECT_EQ(UserDefaults::standard().allKeys(), keysBefore);
    // Passes when nothing has the focus, when it lies outside the view, or when it is on something
    // other than a text field.
    QWidget* focused = QApplication::focusWidget();
    EXPECT_FALSE(focused && view->isAncestorOf(focused) && qobject_cast<QLineEdit*>(focused)) << "no field holds the focus";
}

TEST(SettingsViewTest, TranscriptionAndExportControlsStoreAtOnce)
{
    Rig rig;
    auto view = rig.open(1);
    EXPECT_EQ(chosen(view.get(), "defaultLanguagePicker"), 0) << "Deutsch";
    // The store holds a code, not the segment's number: segment 2 is kept as "auto".
    choose(view.get(), "defaultLanguagePicker", 2);
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::assemblyAIDefaultLanguage), QStringLiteral("auto"));
    EXPECT_EQ(chosen(view.get(), "defaultLanguagePicker"), 2);
    // This toggle is shown as on but cannot be changed by the user.
    auto* profile = find<QAbstractButton>(view.get(), "profileAutoUpdateToggle");
    EXPECT_TRUE(profile->isChecked());
    EXPECT_FALSE(profile->isEnabled());
    // A single click ends in false, so the toggle has to start out as on.
    click(view.get(), "autoSummaryToggle");
    EXPECT_EQ(UserDefaults::standard().boolValue(SettingsKeys::analysisAutoSummary), false);
    EXPECT_FALSE(find<QAbstractButton>(view.get(), "autoSummaryToggle")->isChecked());

    view->findChild<QTabWidget*>(QStringLiteral("settingsTabs"))->setCurrentIndex(2);
    QApplication::processEvents();
    // The label is looked up once and read again after each change, so the page has to update it
    // in place and not replace it.
    auto* info = find<QLabel>(view.get(), "audioQualityInfo");
    EXPECT_EQ(info->text(), QStringLiteral("~28 MB pro Stunde · Stereo · 64 kbps"));
    EXPECT_EQ(chosen(view.get(), "channelsPicker"), 1) << "Stereo";
    // Segment and stored value differ by one here: segment 0 is Mono and stores a channel count of
    // 1.
    choose(view.get(), "channelsPicker", 0);
    EXPECT_EQ(UserDefaults::standard().intValue(SettingsKeys::audioChannels), 1);
    // Only the channel word changes, as the size depends on the bit rate: 64 kbit/s for 3600 s is
    // 28,800 KB, and divided by 1024 that is about 28 MB.
    EXPECT_EQ(info->text(), QStringLiteral("~28 MB pro Stunde · Mono · 64 kbps"));

    choose(view.get(), "exportFormatPicker", 1);
    EXPECT_EQ(find<QLabel>(view.get(), "exportFormatHint")->text(), QStringLiteral("Einfacher Text ohne Formatierung — universell lesbar."));

    auto* notice = find(view.get(), "vaultNotice");
    EXPECT_TRUE(notice->isVisible());
    auto* vault = find<QLineEdit>(view.get(), "vaultPathField");
    // One typed character is enough to store the path and hide the notice; no Return or change of
    // focus is needed.
    QTest::keyClicks(vault, QStringLiteral("/"));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::exportObsidianVaultPath), QStringLiteral("/"));
    QTest::keyClick(vault, Qt::Key_Backspace);
    EXPECT_TRUE(notice->isVisible());
    // A null and an empty QString compare equal, so this holds whether the key is removed or
    // stored as empty.
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::exportObsidianVaultPath), QString());

    // A bit rate the picker does not offer: no segment, its own estimate.
    UserDefaults::standard().setString(SettingsKeys::audioBitrate, QStringLiteral("96k"));
    // The value was written straight to the store with the page open, so picker and label have to
    // follow the store and not just their own clicks.
    EXPECT_EQ(chosen(view.get(), "bitratePicker"), -1);
    // 96 kbit/s for an hour is 43,200 KB, about 42 MB when divided by 1024. Mono is still there
    // from the choice made above.
    EXPECT_EQ(info->text(), QStringLiteral("~42 MB pro Stunde · Mono · 96 kbps"));
}

TEST(SettingsViewTest, FolderPanelStoresTheChosenFolderOnlyWhenConfirmed)
{
    Rig rig;
    auto view = rig.open(2);
    // Within this test the name hides the helper function chosen().
    QTemporaryDir chosen;
    click(view.get(), "chooseRecordingFolder");
    // The panel is found right after the click, so opening it must not block: a panel run in its
    // own event loop would keep click() from returning.
    auto* panel = topLevel<QFileDialog>(QStringLiteral("folderPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Standard-Aufnahmeordner wählen"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Auswählen"));
    // Nothing chosen yet: somewhere in the user's home, never the program's working directory.
    EXPECT_TRUE(panel->directory().absolutePath().startsWith(TestEnvironment::home())) << panel->directory().absolutePath().toStdString();
    // Whole on the screen.
    EXPECT_TRUE(panel->screen()->availableGeometry().contains(panel->geometry())) << panel->geometry().width() << "x" << panel->geometry().height();
    panel->reject();
    QApplication::processEvents();
    // Asks for the key itself, not its value, so that even an empty path stored on cancelling
    // would fail.
    EXPECT_FALSE(UserDefaults::standard().contains(SettingsKeys::recordingDefaultFolderPath));

    click(view.get(), "chooseRecordingFolder");
    // Looked up again, since the cancelled panel is not to be reused through the old pointer.
    panel = topLevel<QFileDialog>(QStringLiteral("folderPanel"));
    ASSERT_NE(panel, nullptr);
    // The panel is put in the parent folder and the temporary folder is selected there, as a user
    // would pick it from the list.
    panel->setDirectory(QFileInfo(chosen.path()).path());
    panel->selectFile(chosen.path());
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
    QApplication::processEvents();
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::recordingDefaultFolderPath), chosen.path());
    EXPECT_EQ(find<QLineEdit>(view.get(), "recordingFolderField")->text(), chosen.path());

    // The next panel starts in the folder now set.
    click(view.get(), "chooseRecordingFolder");
    panel = topLevel<QFileDialog>(QStringLiteral("folderPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), QDir(chosen.path()).absolutePath());
    panel->reject();
    QApplication::processEvents();
}

TEST(SettingsViewTest, DumpShowsItsOutcomeAndLogsNeedAFile)
{
    Rig rig;
    QTemporaryDir dir;
    // The folder "dumps" does not exist yet, so the dump has to create it before it can write its
    // one file there.
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath, dir.filePath(QStringLiteral("dumps")));
    auto view = rig.open(3);
    auto* created = find(view.get(), "dumpCreatedConfirmation");
    auto* failed = find(view.get(), "dumpFailedLine");
    EXPECT_FALSE(created->isVisible());
    click(view.get(), "createDumpButton");
    // Checked without processing events first: the dump is done and its outcome shown by the time
    // the click returns.
    EXPECT_TRUE(created->isVisible());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("dumps"))).entryList(QDir::Files).size(), 1);
    // The confirmation goes away on the manual clock, so the test does not have to wait for it in
    // real time.
    rig.clock.advance(2000);
    EXPECT_FALSE(created->isVisible());

    // Leaves an empty plain file on disk. No folder can be made beneath a file, so a dump to
    // "blocker/dumps" fails whatever rights the user running the test has.
    QFile(dir.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly);
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath, dir.filePath(QStringLiteral("blocker/dumps")));
    EXPECT_EQ(find<QLabel>(view.get(), "dumpFolderText")->text(), SettingsViewModel::shownPath(dir.filePath(QStringLiteral("blocker/dumps"))));
    click(view.get(), "createDumpButton");
    EXPECT_FALSE(created->isVisible()) << "no confirmation for a dump that was not written";
    EXPECT_TRUE(failed->isVisible());

    // Switching debugging off hides the dump's controls, while the button for sharing the log
    // stays.
    click(view.get(), "debugEnabledToggle");
    EXPECT_EQ(UserDefaults::standard().boolValue(SettingsKeys::debugEnabled), false);
    EXPECT_FALSE(find(view.get(), "dumpControls")->isVisible());
    EXPECT_TRUE(find(view.get(), "shareLogButton")->isVisible());

    // Without a log file the button has to answer with the alert. The result is ignored because
    // there may be no file to remove.
    QFile::remove(SettingsViewModel::logFilePath());
    click(view.get(), "shareLogButton");
    QApplication::processEvents();
    auto* alert = topLevel<QMessageBox>(QStringLiteral("noLogAlert"));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Noch keine Log-Datei vorhanden"));
    alert->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_EQ(topLevel<QMessageBox>(QStringLiteral("noLogAlert")), nullptr);
}

TEST(SettingsViewTest, SwitchingTheAppearanceRepaintsTheOpenSettingsPageAndItsPickers)
{
    SettingsInWindow window(3);
    auto* settings = window.settings;
    ASSERT_NE(settings, nullptr);
    // The background of an unchosen segment, a little inside its top edge.
    auto segmentIsDark = [&](const char* name, int index) {
        auto* picker = find<SegmentedPicker>(settings, name);
        const QRect segment = picker->segmentRect(index);
        const QImage shot = picker->grab().toImage();
        // Two pixels below the top edge the sample hits the segment's background and not its
        // title, which would spoil the measure. A lightness under 128, half of the range, counts
        // as dark.
        return shot.pixelColor(segment.center().x(), segment.top() + 2).lightness() < 128;
    };

    // The page was built in the desktop's light look and stays on screen
    // while the appearance changes under it.
    for (const auto& [scheme, dark] : {std::pair{"dark", true}, std::pair{"light", false}}) {
        // Dark comes first, as the page starts out light; the second round then checks the way
        // back.
        Theme::shared().applyColorScheme(QString::fromLatin1(scheme));
        QApplication::processEvents();
        // The palette alone would not show a picker that kept its old painting, so the two checks
        // after it look at drawn pixels.
        EXPECT_EQ(Theme::isDark(settings->palette()), dark) << scheme;
        EXPECT_EQ(segmentIsDark("colorSchemePicker", 1), dark) << scheme << ": an unchosen segment";
        EXPECT_EQ(segmentIsDark("languagePicker", 2), dark) << scheme;
    }
    // The theme is shared by the whole process, so it is put back for the tests that follow.
    Theme::shared().applyColorScheme(QStringLiteral("system"));
}

TEST(SettingsViewTest, ChoosingEnglishRelabelsEveryTabAndKeepsTheUserThere)
{
    SettingsInWindow window(3);
    auto* settings = window.settings;
    ASSERT_NE(settings, nullptr);
    choose(settings, "colorSchemePicker", 2);
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::appearanceColorScheme), QStringLiteral("dark"));
    // From here on the old page may be deleted, so settings is not touched again and the new page
    // is looked up below.
    choose(settings, "languagePicker", 2);
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::appLanguage), QStringLiteral("en"));

    // The window's content is rebuilt in English; the old one goes first.
    QApplication::processEvents();
    // processEvents() does not carry out deleteLater() when called outside an event loop, so these
    // deletions are sent by hand. Without this the old page could still be found beside the new
    // one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.rig.clock.advance(0);
    QApplication::processEvents();
    const QList<SettingsView*> shown = window.root.findChildren<SettingsView*>();
    ASSERT_EQ(shown.size(), 1);
    auto* tabs = shown.first()->findChild<QTabWidget*>(QStringLiteral("settingsTabs"));
    EXPECT_EQ(tabs->currentIndex(), 3) << "back on the tab the language was chosen on";
    const QStringList labels {QStringLiteral("Account"), QStringLiteral("Transcription"), QStringLiteral("Export"),
        QStringLiteral("Advanced"), QStringLiteral("About")};
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->tabText(i), labels[i]);
    EXPECT_EQ(chosen(shown.first(), "languagePicker"), 2) << "English";
    // A language is listed under its own name, so "Deutsch" stays as it is in the English
    // interface.
    EXPECT_EQ(find<SegmentedPicker>(shown.first(), "languagePicker")->titles().at(1), QStringLiteral("Deutsch"));
    // The language is shared as well, and other tests compare German texts.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST(SettingsViewTest, WhatsNewListsTheNewReleasesAndRemembersTheVersion)
{
    UserDefaults::standard().setBool(SettingsKeys::onboardingCompleted, true);
    UserDefaults::standard().setString(SettingsKeys::whatsNewLastSeenVersion, QStringLiteral("1.7.1"));
    Rig rig;
    {
        WhatsNewDialog dialog(QStringLiteral("2.9.1"), QStringLiteral("1.7.1"));
        dialog.show();
        rig.clock.advance(0);
        EXPECT_EQ(find<QLabel>(&dialog, "whatsNewTitle")->text(), QStringLiteral("Was ist neu in Halvora 2.9.1"));
        EXPECT_EQ(dialog.entriesToShow().size(), 21);
        EXPECT_TRUE(dialog.isVisible());
        // Dismissing is what stores the dialog's version, 2.9.1, as the last one seen; the check
        // after the block reads it back.
        click(&dialog, "whatsNewDismiss");
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::whatsNewLastSeenVersion), QStringLiteral("2.9.1"));
    // The next start with the same version shows nothing.
    RootView::checkWhatsNew(rig.state, QStringLiteral("2.9.1"));
    // Moves the clock on so that a request made with a delay would have shown up by now.
    rig.clock.advance(800);
    EXPECT_FALSE(rig.state.showWhatsNew());

    // With nothing to list the dialog closes by itself and still remembers.
    WhatsNewDialog empty(QStringLiteral("3.0.0"), QStringLiteral("2.9.1"));
    empty.show();
    EXPECT_TRUE(empty.entriesToShow().isEmpty());
    // The dialog closes itself through the clock, so the clock has to be run, even if by 0, before
    // it is looked at.
    rig.clock.advance(0);
    EXPECT_FALSE(empty.isVisible());
    EXPECT_EQ(UserDefaults::standard().string(SettingsKeys::whatsNewLastSeenVersion), QStringLiteral("3.0.0"));

    // The root view presents it for its request and clears the request on close.
    UserDefaults::standard().setString(SettingsKeys::whatsNewLastSeenVersion, QStringLiteral("0.9"));
    // Built after the last seen version is set to 0.9, so that the older version makes the list
    // longer than the one above.
    RootView root(rig.state);
    root.show();
    QApplication::processEvents();
    rig.state.setShowWhatsNew(true);
    // Read right after the request, so the root view has to open the sheet at once. The cast gives
    // null for any other sheet, which the assertion catches.
    auto* sheet = qobject_cast<WhatsNewDialog*>(root.openSheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->entriesToShow().size(), 33);
    click(sheet, "whatsNewDismiss");
    QApplication::processEvents();
    EXPECT_FALSE(rig.state.showWhatsNew());
}

TEST(SettingsViewTest, TheAboutPageScrollsToItsLastWrappedLine)
{
    Rig rig;
    auto view = rig.open(4);
    auto* thanks = view->findChild<QLabel*>(QStringLiteral("thanksText"));
    ASSERT_NE(thanks, nullptr);
    // Every wrapped line has its room, and the page reaches down to it.
    EXPECT_GE(thanks->height(), thanks->heightForWidth(thanks->width()));
    QScrollArea* scroll = nullptr;
    // Climbs from the label to the nearest scroll area around it. If there is none the loop ends
    // at the top with null.
    for (QWidget* w = thanks->parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    // Measured after scrolling to the end, in the viewport's coordinates. The whole label has to
    // lie inside, so a last line cut off at the bottom fails, and so would a text taller than the
    // viewport.
    const QRect shown(thanks->mapTo(scroll->viewport(), QPoint(0, 0)), thanks->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y() << "+" << shown.height() << " in " << scroll->viewport()->height();
}

// The About page speaks of this system's keys and its tray icon, in each
// language as the menus name the keys.
TEST(SettingsViewTest, TheAboutPageNamesTheKeysAndTheTrayOfThisSystem)
{
    Rig rig;
    struct Language {
        const char* code;
        // Each of these must occur somewhere in the collected text, and none of the words in
        // foreign may.
        QStringList keys;
        QStringList foreign;
    };
    const Language languages[] = {
        {"de", {"Strg+N", "Strg+R", "Tray-Symbol"}, {"Cmd+", "Menüleiste"}},
        {"en", {"Ctrl+N", "Ctrl+R", "tray icon"}, {"Cmd+", "menu bar"}},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.code);
        // Set before the view is built, so that its texts are made in this language from the
        // start.
        LocalizationService::shared().setLanguage(QString::fromLatin1(language.code));
        auto view = rig.open(4);
        QString page;
        // Collects labels at any depth, whether visible or not. The line break keeps the end of
        // one text and the start of the next from forming a word together.
        for (QLabel* label : view->findChildren<QLabel*>())
            page += label->text() + QLatin1Char('\n');
        // The release notes hand out their texts through shownTexts(), so they are added to the
        // labels' texts.
        for (ChangelogView* notes : view->findChildren<ChangelogView*>())
            page += notes->shownTexts().join(QLatin1Char('\n'));
        for (const QString& key : language.keys)
            EXPECT_TRUE(page.contains(key)) << key.toStdString();
        for (const QString& word : language.foreign)
            EXPECT_FALSE(page.contains(word)) << word.toStdString();
    }
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST(SettingsViewTest, Screens)
{
    Rig rig;
    // A path this long tests whether the folder's line copes with the page's width without
    // clipping its text.
    UserDefaults::standard().setString(SettingsKeys::debugDumpFolderPath,
        Paths::homeDir() + QStringLiteral("/Dokumente/Halvora/Sicherungen/Datenbank/Ein/ziemlich/langer/Pfad"));
    // In the order of the tabs, as the loop uses the tab's number as the index.
    const char* names[] = {"settings-konto", "settings-transkription", "settings-export", "settings-erweitert", "settings-ueber"};
    for (int tab = 0; tab < 5; ++tab) {
        {
            // This view lives only for the clipping check and is gone before the picture is made
            // from a view of its own.
            auto view = rig.open(tab);
            const QStringList clipped = ScreenShots::clippedTexts(view.get());
            EXPECT_TRUE(clipped.isEmpty()) << names[tab] << ": " << qPrintable(clipped.join(QLatin1Char('\n')));
        }
        ScreenShots::render(QString::fromLatin1(names[tab]), [&] {
            auto* view = new SettingsView(rig.state);
            view->findChild<QTabWidget*>(QStringLiteral("settingsTabs"))->setCurrentIndex(tab);
            return view;
        }, QSize(760, 860));
    }
    // In its place: the main window's content column at the window's least size.
    const auto inMainWindow = [&] {
        // Asked for anew for each window and before it is built, so that every one of them opens
        // on the settings.
        rig.state.setPendingSidebarSection(SidebarSection::settings);
        return new MainWindowView(rig.state);
    };
    ScreenShots::render(QStringLiteral("settings-in-main-window"), inMainWindow, QSize(1000, 700));
    ScreenShots::render(QStringLiteral("settings-in-main-window-maximized"), inMainWindow, QSize(1600, 1000));
    ScreenShots::render(QStringLiteral("whats-new"), [] { return new WhatsNewDialog(QStringLiteral("2.9.1"), QStringLiteral("2.8.1")); },
        QSize(540, 500));
}
