/*
 * Drives the prompt library through its widgets with clicks, keys and menu actions, then checks
 * both what is on screen and what reached the settings or the store. The cases share a fixture
 * that holds a temporary store, settings, a hand-driven clock and the view; prompts are usually
 * inserted first and the view opened after them. Labels that vanish after a while are tested by
 * advancing that clock, not by waiting. The two cases about refused saves put their settings on a
 * small mounted disk instead, and the read-only one talks to the view model without any widget.
 */
#include "core/SettingsKeys.h"
#include "models/CustomPrompt.h"
#include "models/StoreSchema.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContainer.h"
#include "presentation/prompts/PromptLibraryViewModel.h"
#include "presentation/prompts/PromptListModel.h"
#include "services/cloud/CloudAuthService.h"
#include "services/export/AgentPromptBuilder.h"
#include "support/ManualClock.h"
#include "support/SmallDisk.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/prompts/PromptLibraryView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Decodes the literal as UTF-8, which the umlauts in titles, texts and button names need.
QString u(const char* s) { return QString::fromUtf8(s); }

// The order of the fields matters: the store and the settings lie in `dir`, and `scope` is built
// from `clock`. `view` stands last, so it is destroyed first, while the context, the account
// service and the settings it was built with still exist.
struct Screen {
    QTemporaryDir dir {TestEnvironment::home() + QStringLiteral("/promptview-XXXXXX")};
    std::unique_ptr<ModelContainer> store = ModelContainer::open(StoreSchema::shared(), dir.path() + u("/Test.store"));
    ModelContext& ctx = store->mainContext();
    UserDefaults defaults {dir.path() + u("/settings.ini")};
    CloudAuthService auth {nullptr};
    ManualClock clock;
    ManualClock::Scope scope {clock};
    std::unique_ptr<PromptLibraryView> view;

    // Inserts without saving. A later check that the context has no changes therefore also shows
    // that the action under test saved.
    std::shared_ptr<CustomPrompt> prompt(const char* title, const char* text, bool builtIn = false)
    {
        auto p = CustomPrompt::create(u(title), u(text), builtIn);
        ctx.insert(p);
        return p;
    }
    // The caller takes over the new view: open() puts it into `view`, the screenshot factories
    // hand it to the renderer.
    PromptLibraryView* make()
    {
        return new PromptLibraryView(ctx, auth, defaults);
    }
    // The events are processed before returning because clickRow() and contextMenu() need rows
    // that are laid out, and shown() needs a view on screen.
    void open()
    {
        view.reset(make());
        view->resize(1000, 640);
        view->show();
        QApplication::processEvents();
    }
    // Null when no child has that name and type. The view must be open.
    template <class T = QWidget>
    T* find(const char* name) const
    {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // A name that matches nothing counts as not shown, so a renamed widget also passes an
    // EXPECT_FALSE. isVisible() is false as well when only a parent is hidden.
    bool shown(const char* name) const
    {
        auto* w = find(name);
        return w && w->isVisible();
    }
    QListView* list() const { return find<QListView>("promptList"); }
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the list itself. The row must be within the visible part.
    void clickRow(int row)
    {
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    }
    // Ask for the row anew after each insertion or deletion; the handover row counts as a row too.
    int rowOf(const std::shared_ptr<CustomPrompt>& p) const { return view->model().list().rowOf(p.get()); }
    // Emits the request directly instead of pressing the right button. The menu must open without
    // blocking, or the emit would not return before the look-up. As the look-up goes by name,
    // close an earlier menu before asking for the next.
    QMenu* contextMenu(int row)
    {
        const QRect r = list()->visualRect(list()->model()->index(row, 0));
        emit list()->customContextMenuRequested(r.center());
        QApplication::processEvents();
        return find<QMenu>("promptContextMenu");
    }
};
}

TEST(PromptLibraryViewTest, FirstOpenShowsHandoverRowEmptyStateAndStoresTheDefaultTemplate)
{
    Screen s;
    // Without the key beforehand, the value checked below can only come from opening the view.
    ASSERT_FALSE(s.defaults.contains(SettingsKeys::exportAgentPromptTemplate));
    s.open();
    EXPECT_EQ(s.defaults.string(SettingsKeys::exportAgentPromptTemplate), AgentPromptBuilder::defaultTemplate());
    // The store is empty, so the one row is the handover row.
    EXPECT_EQ(s.list()->model()->rowCount(), 1);
    EXPECT_TRUE(s.shown("promptsEmptyState"));
    EXPECT_TRUE(s.shown("promptPlaceholder"));
    EXPECT_TRUE(s.shown("signInHint"));
    // No events are processed before the next check: the hint has to follow the session directly.
    s.auth.saveSession(u("a"), u("r"), u("anna@example.com"), u("u1"));
    EXPECT_FALSE(s.shown("signInHint")) << "signing in hides the hint at once";

    s.clickRow(PromptListModel::handoverRow);
    ASSERT_TRUE(s.shown("handoverPane"));
    auto* editor = s.find<QPlainTextEdit>("handoverEditor");
    EXPECT_EQ(editor->toPlainText(), AgentPromptBuilder::defaultTemplate());
    // setPlainText() signals a change as typing does, so it reaches the draft but must not reach
    // the settings.
    editor->setPlainText(u("Analysiere {title}"));
    EXPECT_EQ(s.defaults.string(SettingsKeys::exportAgentPromptTemplate), AgentPromptBuilder::defaultTemplate())
        << "typing stores nothing";
    s.find<QAbstractButton>("saveHandoverButton")->click();
    EXPECT_EQ(s.defaults.string(SettingsKeys::exportAgentPromptTemplate), u("Analysiere {title}"));
    EXPECT_TRUE(s.shown("handoverSavedLabel"));
    s.clock.advance(2000);
    EXPECT_FALSE(s.shown("handoverSavedLabel"));
    s.find<QAbstractButton>("resetHandoverButton")->click();
    EXPECT_EQ(editor->toPlainText(), AgentPromptBuilder::defaultTemplate());
}

// The settings on a full disk: "Speichern" says in words that the template
// was not written and keeps it in the editor; nothing says "Gespeichert".
// With room again, the next save writes it, and a new start reads it.
TEST(PromptLibraryViewTest, AHandoverSaveOnAFullDiskIsSaidAsNotSavedAndKeptForTheNextSave)
{
    Screen s;
    // Mounted inside the fixture's directory and declared after it, so it is destroyed before that
    // directory is removed.
    const SmallDisk disk(s.dir.path() + u("/disk"), "1m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    const QString file = disk.at + u("/settings.ini");
    // The fixture's settings lie outside the small disk, so this case builds its own settings and
    // its own view instead of calling open().
    UserDefaults defaults(file);
    // Puts a real settings file on the disk while there is room, so that onDisk() has something to
    // read later.
    defaults.setString(u("seen"), u("1"));
    ASSERT_TRUE(defaults.sync());
    PromptLibraryView view(s.ctx, s.auth, defaults);
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();
    auto* list = view.findChild<QListView*>(u("promptList"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(PromptListModel::handoverRow, 0)).center());
    QApplication::processEvents();
    auto* editor = view.findChild<QPlainTextEdit*>(u("handoverEditor"));
    ASSERT_TRUE(editor);
    // Filled only after the view is open: opening stores the default template, and the refusal
    // should hit the save alone.
    disk.fill();
    editor->setPlainText(u("Analysiere {title} gründlich"));
    view.findChild<QAbstractButton*>(u("saveHandoverButton"))->click();
    QApplication::processEvents();
    auto* error = view.findChild<QLabel*>(u("handoverSaveError"));
    ASSERT_TRUE(error);
    EXPECT_FALSE(view.findChild<QWidget*>(u("handoverSavedLabel"))->isVisible()) << "a save the disk refused is said as saved";
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().startsWith(u("Nicht gespeichert"))) << error->text().toStdString();
    EXPECT_EQ(editor->toPlainText(), u("Analysiere {title} gründlich"));
    // Read from the disk: another reader in this process would share the unwritten change.
    const auto onDisk = [&file] {
        // Opens the file anew on each call. A file that cannot be read gives an empty string,
        // which passes the check for absence but fails the one after the release.
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_FALSE(onDisk().contains(u("Analysiere"))) << onDisk().toStdString();
    // The factory builds a further view on the same settings and presses save again while the disk
    // is still full, so that the picture shows the refusal. It has to run before release().
    const auto shots = ScreenShots::renderChecked(u("prompts-handover-not-saved"), [&]() -> QWidget* {
        auto* shown = new PromptLibraryView(s.ctx, s.auth, defaults);
        shown->resize(1000, 640);
        shown->show();
        auto* rows = shown->findChild<QListView*>(u("promptList"));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(PromptListModel::handoverRow, 0)).center());
        shown->findChild<QAbstractButton*>(u("saveHandoverButton"))->click();
        return shown;
    }, QSize(1000, 640));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u'|').toStdString();

    disk.release();
    // Nothing is typed again: what gets written is the text the editor kept.
    view.findChild<QAbstractButton*>(u("saveHandoverButton"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(view.findChild<QWidget*>(u("handoverSavedLabel"))->isVisible());
    EXPECT_FALSE(error->isVisible());
    // The text is compared only up to "gr", so the check does not depend on how the file writes
    // the "ü".
    EXPECT_TRUE(onDisk().contains(u("Analysiere {title} gr"))) << onDisk().toStdString();
}

TEST(PromptLibraryViewTest, NewPromptTwiceLeavesOneBlankPromptAndHidesTheEmptyState)
{
    Screen s;
    s.prompt("People-Profile-Template", "# {Name}", true);
    s.open();
    EXPECT_TRUE(s.shown("promptsEmptyState")) << "built-in prompts alone";
    s.find<QAbstractButton>("newPromptButton")->click();
    // The second press comes while the first prompt is still blank and must reuse it, hence
    // exactly one prompt that is not built in.
    s.find<QAbstractButton>("newPromptButton")->click();
    QApplication::processEvents();
    const auto blank = s.ctx.fetch<CustomPrompt>([](const CustomPrompt& p) { return !p.isBuiltIn(); });
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(s.list()->currentIndex().row(), s.rowOf(blank.front())) << "the list highlights the new prompt";
    EXPECT_FALSE(s.shown("promptsEmptyState"));
    ASSERT_TRUE(s.shown("promptDetailPane"));
    auto* save = s.find<QAbstractButton>("savePromptButton");
    // Title and text are both still blank; once both are filled in below, the button is enabled.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(s.shown("resetPromptButton"));

    // The spaces show two stages: the row repeats the draft as typed, "  Action Items  ", while
    // saving stores the trimmed "Action Items".
    QTest::keyClicks(s.find<QLineEdit>("promptTitleField"), u("  Action Items  "));
    s.find<QPlainTextEdit>("promptTextEditor")->setPlainText(u("Liste alle Aufgaben"));
    EXPECT_EQ(s.list()->model()->index(s.rowOf(blank.front()), 0).data(PromptListModel::TitleRole).toString(),
        u("  Action Items  ")) << "the row follows typing";
    ASSERT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(blank.front()->title(), u("Action Items"));
    EXPECT_FALSE(s.ctx.hasChanges());
}

// "Prompt erstellen" pressed by keyboard goes with the empty state it
// stands in: the keyboard goes on to the new prompt's title, and what is
// typed next names the prompt.
TEST(PromptLibraryViewTest, PromptErstellenByKeyboardLeavesTheKeyboardOnTheNewTitle)
{
    Screen s;
    s.open();
    // focusWidget() is null while no window of the application is active, so the focus checks need
    // this wait.
    QApplication::setActiveWindow(s.view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.view.get()));
    auto* create = s.find<QAbstractButton>("createPromptButton");
    ASSERT_TRUE(create && create->isVisible());
    create->setFocus(Qt::TabFocusReason);
    QTest::keyClick(create, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(s.shown("promptsEmptyState"));
    QWidget* keyboard = QApplication::focusWidget();
    ASSERT_NE(keyboard, nullptr) << "the keyboard is nowhere";
    EXPECT_EQ(keyboard->objectName(), u("promptTitleField"));
    // Typed into whatever holds the focus, not into a field looked up by name; only so does the
    // next check prove where the keys go.
    QTest::keyClicks(keyboard, u("Aufgaben"));
    EXPECT_EQ(s.find<QLineEdit>("promptTitleField")->text(), u("Aufgaben"));
}

TEST(PromptLibraryViewTest, ProfileTemplateResetShowsSavedForTwoSeconds)
{
    Screen s;
    // The text differs from the built-in template, so the reset has something to change.
    auto tpl = s.prompt("People-Profile-Template", "von Hand geändert", true);
    s.prompt("Action Items", "Liste");
    s.open();
    s.clickRow(s.rowOf(tpl));
    ASSERT_TRUE(s.shown("resetPromptButton"));
    EXPECT_FALSE(s.shown("promptSavedLabel"));
    s.find<QAbstractButton>("resetPromptButton")->click();
    EXPECT_EQ(tpl->promptText(), CustomPrompt::peopleProfileTemplateText());
    EXPECT_EQ(s.find<QPlainTextEdit>("promptTextEditor")->toPlainText(), CustomPrompt::peopleProfileTemplateText());
    // The reset is stored at once, without a press on the save button.
    EXPECT_FALSE(s.ctx.hasChanges());
    EXPECT_TRUE(s.shown("promptSavedLabel"));
    // Tests both sides of the limit: still shown at 1999 ms, gone at 1999 + 1 = 2000 ms.
    s.clock.advance(1999);
    EXPECT_TRUE(s.shown("promptSavedLabel"));
    s.clock.advance(1);
    EXPECT_FALSE(s.shown("promptSavedLabel"));
}

// Tab leaves a prompt's text for the buttons below it, as in every field;
// the text kept the key and "Speichern" took seven Shift+Tab.
TEST(PromptLibraryViewTest, TabLeavesThePromptTextForItsButtons)
{
    Screen s;
    auto own = s.prompt("Action Items", "Liste");
    s.open();
    s.clickRow(s.rowOf(own));
    auto* text = s.find<QPlainTextEdit>("promptTextEditor");
    ASSERT_NE(text, nullptr);
    text->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(text->window()));
    text->setFocus(Qt::TabFocusReason);
    QTest::keyClick(text, Qt::Key_Tab);
    // A Tab taken by the editor would have added a tab character to "Liste".
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Liste"));
    ASSERT_NE(QApplication::focusWidget(), text);
    QWidget* keyboard = QApplication::focusWidget();
    // Follows the focus from widget to widget. The limit of 20 steps ends the walk if the chain
    // never reaches the button, and a lost focus ends it too; the check below then fails.
    for (int step = 0; step < 20 && keyboard && keyboard->objectName() != QStringLiteral("savePromptButton"); ++step) {
        QTest::keyClick(keyboard, Qt::Key_Tab);
        keyboard = QApplication::focusWidget();
    }
    EXPECT_EQ(keyboard, s.find<QWidget>("savePromptButton"));
}

TEST(PromptLibraryViewTest, ContextMenuDeletesOnlyOwnPromptsAfterConfirmation)
{
    Screen s;
    auto builtIn = s.prompt("People-Profile-Template", "# {Name}", true);
    auto mine = s.prompt("Action Items", "Liste");
    auto other = s.prompt("Zusammenfassung", "Kurz");
    s.open();

    QMenu* menu = s.contextMenu(s.rowOf(builtIn));
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QAction*>(u("editPromptAction")), nullptr);
    // A built-in prompt can be edited, but its menu has no delete action at all.
    EXPECT_EQ(menu->findChild<QAction*>(u("deletePromptAction")), nullptr);
    menu->close();
    QApplication::processEvents();

    // Selects a different prompt from the one about to be deleted, so that the end of the test can
    // tell whether the selection survives the removal.
    s.clickRow(s.rowOf(other));
    menu = s.contextMenu(s.rowOf(mine));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(u("deletePromptAction"))->trigger();
    QApplication::processEvents();
    // The message box must open without blocking as well, since it is looked up and answered from
    // here.
    auto* box = s.view->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u("Prompt wirklich löschen?"));
    for (QAbstractButton* b : box->buttons())
        if (b->text() == u("Löschen"))
            b->click();
    QApplication::processEvents();
    // The test's own shared pointer keeps the object alive, so it can still be asked after the
    // deletion.
    EXPECT_TRUE(mine->isDeleted());
    EXPECT_FALSE(s.ctx.hasChanges());
    ASSERT_TRUE(s.view->model().selection());
    EXPECT_EQ(s.view->model().selection()->prompt, other) << "another prompt's selection stays";
    // The row is looked up again because removing a prompt can move the others.
    EXPECT_EQ(s.list()->currentIndex().row(), s.rowOf(other));
}

TEST(PromptLibraryViewTest, Screenshots)
{
    Screen s;
    // Drawn before any prompt is inserted, so the picture shows the empty state.
    ScreenShots::render(u("prompt-library-empty"), [&] { return static_cast<QWidget*>(s.make()); }, QSize(1000, 640));

    auto tpl = s.prompt("People-Profile-Template", "", true);
    tpl->setPromptText(CustomPrompt::peopleProfileTemplateText());
    s.prompt("Action Items", "Liste alle Aufgaben mit Verantwortlichen und Fristen auf.");
    s.prompt("Zusammenfassung für den Kunden", "Fasse das Gespräch in fünf Sätzen zusammen.\nZweite Zeile");
    // Returns a factory: 0 selects the handover row, anything else the template. `which` is
    // captured by value because the factory outlives this call; the fixture and `tpl` live until
    // the test ends.
    auto select = [&](int which) {
        return [&, which] {
            auto* v = s.make();
            if (which == 0)
                v->model().setSelection(PromptSelection::handover());
            else
                v->model().setSelection(PromptSelection::of(tpl));
            return static_cast<QWidget*>(v);
        };
    };
    ScreenShots::render(u("prompt-library-template"), select(1), QSize(1000, 640));
    ScreenShots::render(u("prompt-library-handover"), select(0), QSize(1000, 640));

    s.open();
    s.clickRow(s.rowOf(tpl));
    // Clipped texts are looked for once per pane, first with the prompt's detail and then with the
    // handover editor.
    EXPECT_TRUE(ScreenShots::clippedTexts(s.view.get()).isEmpty()) << ScreenShots::clippedTexts(s.view.get()).join(u("\n")).toStdString();
    s.clickRow(PromptListModel::handoverRow);
    EXPECT_TRUE(ScreenShots::clippedTexts(s.view.get()).isEmpty()) << ScreenShots::clippedTexts(s.view.get()).join(u("\n")).toStdString();
}

// The settings' folder read-only (not full): the save is said as not made in
// the same words, and once the folder takes writes again the next save
// writes the template and is said as saved.
TEST(PromptLibraryViewTest, AHandoverSaveOnAReadOnlySettingsFolderIsSaidAsNotSaved)
{
    Screen s;
    const SmallDisk disk(s.dir.path() + u("/disk"), "1m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    const QString file = disk.at + u("/settings.ini");
    UserDefaults defaults(file);
    defaults.setString(u("seen"), u("1"));
    // The file has to be written before the remount, as nothing can be created afterwards.
    ASSERT_TRUE(defaults.sync());
    PromptLibraryViewModel model(s.ctx, defaults);
    // Called while the folder still takes writes, so that the refusal concerns only the save
    // below.
    model.handoverEditorAppeared();
    ASSERT_TRUE(disk.remount(MS_RDONLY));
    model.setHandoverDraft(u("Prüfe {title}"));
    model.saveHandover();
    EXPECT_FALSE(model.handoverSaved()) << "a save the read-only folder refused is said as saved";
    ASSERT_TRUE(model.handoverSaveError().has_value());
    EXPECT_EQ(model.handoverDraft(), u("Prüfe {title}"));
    // Without the read-only flag the disk is writable again. The next save sets no new draft, so
    // it writes the one kept from the refused attempt.
    ASSERT_TRUE(disk.remount(0));
    model.saveHandover();
    EXPECT_TRUE(model.handoverSaved());
    EXPECT_FALSE(model.handoverSaveError().has_value());
    // Reads the file itself, since the model's own settings object could answer from memory. "Pr"
    // again stops short of the umlaut.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(u("Pr"))) << "the save once writable wrote nothing";
}
