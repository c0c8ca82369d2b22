/*
 * Drives the participant list, its detail panel, the add sheet and the speaker counter as real
 * widgets, finding controls by object name and checking both what they show and what ends up in
 * the store. The directory tests share one model context, which is cleared or seeded before a view
 * is built on it, so pointers taken from it hold only until the next clear or restart. The
 * remembered detail tab lives in the shared user defaults: a test sets it before creating the
 * panel and removes it afterwards. Deletions and tab changes finish through posted events, so the
 * event loop is pumped before widgets are looked up again.
 */
#include "app/AppState.h"
#include "core/SettingsKeys.h"
#include "models/Customer.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/ParticipantDirectoryModel.h"
#include "presentation/ParticipantDirectoryRules.h"
#include "presentation/ParticipantProfileEditorModel.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "services/store/DatabaseService.h"
#include "support/DirectoryStore.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/PartlyReadLibrary.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "support/ui/ShowActive.h"
#include "views/mainwindow/participants/AddParticipantSheet.h"
#include "views/mainwindow/participants/ParticipantCompanyPopover.h"
#include "views/mainwindow/participants/ParticipantDetailPanel.h"
#include "views/mainwindow/participants/ParticipantListView.h"
#include "views/mainwindow/participants/ParticipantProfileTab.h"
#include "views/mainwindow/participants/TranscriptionMiniRow.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/BriselSectionHeader.h"
#include "views/shared/CreateRowButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SpeakerCountControl.h"
#include "views/shared/SymbolButton.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Decodes the literal as UTF-8, so umlauts in labels, names and object names such as
// "detailTab-Schlüsselbegriffe" compare equal to the widgets' own text.
QString u(const char* s) { return QString::fromUtf8(s); }

using DirectoryStore::ctx;
using DirectoryStore::person;

// Collects the transcript rows that would show if root were shown. Testing against root rather
// than the screen leaves out rows hidden inside the panel, while a window that is not up does not
// empty the result.
QList<QWidget*> visibleRows(QWidget* root)
{
    QList<QWidget*> out;
    for (auto* w : root->findChildren<TranscriptionMiniRow*>())
        if (w->isVisibleTo(root))
            out << w;
    return out;
}
}

TEST(ParticipantListViewTest, SearchGroupSelectAndOpenATranscript)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    // Stored before the view exists, because the panel created by the later selection opens on the
    // tab named here.
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Transkripte"));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantListView view(state, ctx());
    view.resize(1000, 640);
    view.show();
    QApplication::processEvents();

    auto* list = view.findChild<QListView*>(u("participantList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 3);
    // The search ignores case but not the umlaut: "MÜLLER" finds one of the three people, while
    // "Muller" finds nobody. Clearing the field afterwards brings the full list back for the steps
    // below.
    view.findChild<QLineEdit*>(u("participantSearchField"))->setText(u("MÜLLER"));
    EXPECT_EQ(list->model()->rowCount(), 1);
    view.findChild<QLineEdit*>(u("participantSearchField"))->setText(u("Muller"));
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_TRUE(list->isVisible()); // an empty result is an empty list, no message
    view.findChild<QLineEdit*>(u("participantSearchField"))->clear();

    // With grouping on, row 0 is a company heading instead of a person. The second click turns
    // grouping off again, which the selection below relies on when it takes row 0 to be Anna.
    view.findChild<SymbolButton*>(u("groupButton"))->click();
    EXPECT_EQ(list->model()->index(0, 0).data(ParticipantDirectoryModel::TitleRole).toString(), u("Acme GmbH"));
    view.findChild<SymbolButton*>(u("groupButton"))->click();

    // As long as nobody is selected, a placeholder fills the detail side; the panel is looked for
    // only after the selection and a turn of the event loop.
    EXPECT_TRUE(view.findChild<QWidget*>(u("detailPlaceholder")));
    list->setCurrentIndex(list->model()->index(0, 0));
    QApplication::processEvents();
    auto* panel = view.findChild<ParticipantDetailPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->participant(), anna);
    // The remembered tab: transcripts, newest first, and a row opens its meeting.
    auto* count = panel->findChild<QWidget*>(u("transcriptCountHeader"));
    ASSERT_TRUE(count);
    // Two rows belong to Anna. Their y values are compared because the order of the child list
    // says nothing about the order on screen.
    const QList<QWidget*> rows = visibleRows(panel);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_LT(rows[0]->y(), rows[1]->y());
    // The click does not open a window here; the row leaves the meeting in the app state as a
    // navigation target, and the test reads it from there. The upper row is the meeting titled
    // "Review".
    QTest::mouseClick(rows[0], Qt::LeftButton);
    ASSERT_TRUE(state.navigateToTranscription());
    EXPECT_EQ(state.navigateToTranscription()->title(), u("Review"));
    EXPECT_TRUE(ScreenShots::clippedTexts(&view).isEmpty()) << ScreenShots::clippedTexts(&view).join(u("\n")).toStdString();

    // Hiding the detail leaves the list; showing it again keeps the person.
    view.findChild<SymbolButton*>(u("detailButton"))->click();
    EXPECT_FALSE(view.findChild<QWidget*>(u("participantDetailColumn"))->isVisible());
    view.findChild<SymbolButton*>(u("detailButton"))->click();
    QApplication::processEvents();
    EXPECT_EQ(view.findChild<ParticipantDetailPanel*>()->participant(), anna);

    // The panel's delete asks first and clears the selection.
    panel = view.findChild<ParticipantDetailPanel*>();
    // The panel is looked up anew, since hiding and showing the detail may have replaced the
    // widget that the earlier pointer named.
    panel->findChild<SymbolButton*>(u("deleteParticipantButton"))->click();
    auto* confirmation = view.findChild<BriselDeleteConfirmation*>();
    ASSERT_TRUE(confirmation && confirmation->request());
    EXPECT_EQ(confirmation->request()->title, u("Anna Berg löschen?"));
    // Runs the action held by the request directly, in place of a click on the confirming button.
    // Only now does the person go, taking the list from three rows to two; from here on anna must
    // not be used.
    confirmation->request()->perform();
    QApplication::processEvents();
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(view.findChild<QWidget*>(u("detailPlaceholder")));
    // The defaults outlive this test, so the tab is removed to let later ones start from the
    // standard tab.
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

TEST(ParticipantListViewTest, RoleAndEmailEditsOpenWithTheKeyboardInThem)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantListView view(state, ctx());
    // Keyboard focus exists only in an active window, so a plain show() would not be enough for
    // the hasFocus() and focusWidget() checks below.
    ASSERT_TRUE(UiTest::showActive(view, {1000, 640}));
    auto* list = view.findChild<QListView*>(u("participantList"));
    list->setCurrentIndex(list->model()->index(0, 0));
    QApplication::processEvents();
    auto* panel = view.findChild<ParticipantDetailPanel*>();
    ASSERT_TRUE(panel);

    // Each case names an edit, the text to type and a way to read the stored value back. The
    // readers are std::function because every lambda has its own type, and they turn an unset
    // value into an empty string so that it can be compared.
    const struct {
        const char* edit;
        const char* typed;
        std::function<QString()> stored;
    } cases[] = {
        {"roleEdit", "Prokuristin", [&] { return anna->role().value_or(QString()); }},
        {"emailEdit", "anna.berg@acme.de", [&] { return anna->email().value_or(QString()); }},
    };
    for (const auto& c : cases) {
        auto* edit = panel->findChild<BriselInlineTextEdit*>(u(c.edit));
        ASSERT_TRUE(edit) << c.edit;
        // Parks the focus in the list first, so focus in the editor can only come from the click,
        // and the second case does not profit from the first.
        list->setFocus();
        QTest::mouseClick(edit->displayLabel(), Qt::LeftButton);
        ASSERT_TRUE(edit->isEditing()) << c.edit;
        EXPECT_TRUE(edit->editor()->hasFocus()) << c.edit;
        // Typed straight away, without a click into the field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        // The keys go to whichever widget has the focus, not to the editor by name, so a missing
        // focus would show up as a missing value. The select-all before it makes the typing
        // replace the old text, and Return then commits it and ends editing.
        QTest::keyClicks(QApplication::focusWidget(), u(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(edit->isEditing());
        EXPECT_EQ(c.stored(), u(c.typed));
    }
}

TEST(ParticipantListViewTest, ProfileTabShowsTheTemplateAndSavesIt)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    DirectoryStore::clear();
    auto* anna = person("Anna Berg");
    int saves = 0;
    // The tab is given its saving as a callback. The counter shows that one click calls it once,
    // and returning true reports success, after which the tab shows its saved state.
    ParticipantProfileTab tab(anna, [&] { ++saves; return true; });
    tab.resize(500, 480);
    tab.show();
    auto* editor = tab.findChild<QPlainTextEdit*>(u("profileEditor"));
    auto* save = tab.findChild<BriselButton*>(u("saveProfileButton"));
    // A person without a profile gets the template as the draft. It is not stored yet, so the hint
    // is up, no stamp is shown and saving is possible without a single key typed.
    EXPECT_EQ(editor->toPlainText(), ParticipantDirectoryRules::profileTemplate());
    EXPECT_TRUE(tab.findChild<QWidget*>(u("profileHintBanner"))->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>(u("profileStamp"))->isVisible());
    EXPECT_TRUE(save->isEnabled());
    save->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(anna->profileMarkdown(), ParticipantDirectoryRules::profileTemplate());
    EXPECT_TRUE(tab.findChild<QWidget*>(u("savedIndicator"))->isVisible());
    EXPECT_TRUE(tab.findChild<QWidget*>(u("profileStamp"))->isVisible());
    EXPECT_FALSE(tab.findChild<QWidget*>(u("profileHintBanner"))->isVisible());
    // Once draft and stored text are the same there is nothing to save, so the button goes dead;
    // the appended line makes them differ and wakes it again.
    EXPECT_FALSE(save->isEnabled());
    editor->appendPlainText(u("- mag Segeln"));
    EXPECT_TRUE(save->isEnabled());
}

// Typing in the profile and looking at the key terms keeps the draft: it
// stays until it is saved.
TEST(ParticipantListViewTest, ProfileDraftOutlivesATabSwitch)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    anna->setProfileMarkdown(u("# Anna"));
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Profil"));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    auto* editor = panel.findChild<QPlainTextEdit*>(u("profileEditor"));
    // The cursor has to be moved to the end, or the typed line would land in front of the heading.
    // Return and the text then turn "# Anna" into "# Anna\n- mag Segeln".
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, u("- mag Segeln"));
    QTest::mouseClick(panel.findChild<QPushButton*>(u("detailTab-Schlüsselbegriffe")), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(panel.findChild<QWidget*>(u("participantKeytermsTab")));
    QTest::mouseClick(panel.findChild<QPushButton*>(u("detailTab-Profil")), Qt::LeftButton);
    QApplication::processEvents();
    // processEvents() alone does not carry out deleteLater() here, so the deferred deletions are
    // sent explicitly. That way a tab on its way out is really gone and cannot be the one
    // findChild returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();

    // Fetched again because the first editor may have been destroyed by the two tab changes. The
    // text must therefore survive even if the widget does not.
    editor = panel.findChild<QPlainTextEdit*>(u("profileEditor"));
    ASSERT_TRUE(editor && editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), u("# Anna\n- mag Segeln"));
    EXPECT_EQ(anna->profileMarkdown(), u("# Anna")) << "nothing is stored before saving";
    auto* save = panel.findChild<BriselButton*>(u("saveProfileButton"));
    EXPECT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(anna->profileMarkdown(), u("# Anna\n- mag Segeln"));
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

// The review sheet writes accepted suggestions into the stored profile while
// the panel keeps the Profile tab's draft: a draft nobody edited shows the new
// text, an edited one stays and asks before it overwrites the accepted lines.
TEST(ParticipantListViewTest, ProfileDraftFollowsTheStoredProfileUnlessEdited)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    anna->setProfileMarkdown(u("# Anna\n\n## Notizen"));
    // The review context needs the shared pointer that owns the person, while seeding returns a
    // plain one. The loop finds the owner of this very object by address, so both names refer to
    // the same stored profile.
    std::shared_ptr<StoredParticipant> shared;
    for (const auto& p : ctx().fetch<StoredParticipant>())
        if (p.get() == anna)
            shared = p;
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Profil"));
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna, state, ctx(), {});
    panel.resize(720, 560);
    panel.show();
    QApplication::processEvents();

    // Switches tabs by a real click and then flushes the deferred deletions, so that the lookups
    // in editor() and save() meet only the tab now present.
    const auto showTab = [&](const char* title) {
        QTest::mouseClick(panel.findChild<QPushButton*>(u("detailTab-") + u(title)), Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // Plays one whole review: a context with a single suggestion to add a line under "Notizen" for
    // Anna, loaded, accepted and closed. load() has to come before accept(), as the sheet has to
    // take in the suggestion first. The result is written to the stored profile and never to the
    // draft directly, which is what lets the callers watch how the draft reacts.
    const auto acceptInReview = [&](const char* content) {
        auto context = std::make_shared<ReviewSheetContext>();
        context->diffsByParticipant = {{shared, {{u("add"), u(content), u("Notizen")}}}};
        state.setReviewSheetContext(context);
        ReviewSheetModel sheet(context, ctx(), state);
        sheet.load();
        sheet.accept(1);
        sheet.close();
    };
    // Looked up on each call instead of being kept, as a tab change can replace these widgets.
    const auto editor = [&] { return panel.findChild<QPlainTextEdit*>(u("profileEditor")); };
    const auto save = [&] { return panel.findChild<BriselButton*>(u("saveProfileButton")); };
    // Answers the overwrite question by the text on its button. ASSERT_TRUE is allowed because the
    // lambda returns nothing; on failure it leaves the lambda alone, not the test. The closing
    // flush removes the answered box, so the next call cannot find it in place of a new one.
    const auto answer = [&](const char* button) {
        auto* box = panel.findChild<QMessageBox*>(u("profileOverwriteDialog"));
        ASSERT_TRUE(box && box->isVisible()) << button;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == u(button))
                QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // Unedited, merged while another tab is shown, then while it is shown.
    showTab("Schlüsselbegriffe");
    acceptInReview("mag Segeln");
    showTab("Profil");
    EXPECT_EQ(editor()->toPlainText(), u("# Anna\n\n## Notizen\n- mag Segeln"));
    EXPECT_FALSE(save()->isEnabled());
    // The accepted line goes directly under its heading, ahead of older ones: "- spielt Tennis"
    // lands above "- mag Segeln". The open editor takes it over at once and counts as unedited, so
    // saving stays off.
    acceptInReview("spielt Tennis");
    EXPECT_EQ(editor()->toPlainText(), u("# Anna\n\n## Notizen\n- spielt Tennis\n- mag Segeln"));
    EXPECT_FALSE(save()->isEnabled());

    // Edited, and merged into meanwhile: the edit stays, saving asks first.
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClicks(editor(), u("- eigene Notiz"));
    // Both texts are kept for comparison, since they now part ways: this one ends in "- eigene
    // Notiz" and lacks "- fährt Rad", while the merged one below has it the other way round.
    const QString edited = editor()->toPlainText();
    showTab("Schlüsselbegriffe");
    acceptInReview("fährt Rad");
    const QString merged = anna->profileMarkdown();
    showTab("Profil");
    EXPECT_EQ(editor()->toPlainText(), edited);
    QTest::mouseClick(save(), Qt::LeftButton);
    // Cancelling must be free of effects: the stored text keeps the accepted line and the editor
    // keeps the edit, so the same question can be asked again by the next click.
    answer("Abbrechen");
    EXPECT_EQ(anna->profileMarkdown(), merged);
    EXPECT_EQ(editor()->toPlainText(), edited);
    QTest::mouseClick(save(), Qt::LeftButton);
    // Overwriting stores the draft as it stands, without merging, so "- fährt Rad" is gone from
    // the profile afterwards.
    answer("Überschreiben");
    EXPECT_EQ(anna->profileMarkdown(), edited);
    EXPECT_FALSE(save()->isEnabled());

    // Discarding the edit shows what was stored meanwhile.
    QTest::keyClicks(editor(), u(" (alt)"));
    // This time the suggestion arrives while the edited draft is in view. It must not replace the
    // edit, because the save click below is still expected to ask.
    acceptInReview("liest gern");
    const QString latest = anna->profileMarkdown();
    QTest::mouseClick(save(), Qt::LeftButton);
    // Discarding goes the other way: the editor takes the stored text and nothing is written.
    // Draft and profile agree again, so the button is off.
    answer("Verwerfen");
    EXPECT_EQ(editor()->toPlainText(), latest);
    EXPECT_EQ(anna->profileMarkdown(), latest);
    EXPECT_FALSE(save()->isEnabled());
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

TEST(ParticipantListViewTest, AddSheetCreatesAPersonAndDropsAnUnusedNewCompany)
{
    DirectoryStore::clear();
    {
        // The block makes sure the sheet is rejected and destroyed before the companies are
        // counted below.
        AddParticipantSheet sheet(ctx(), false, nullptr);
        sheet.show();
        auto* save = sheet.findChild<BriselButton*>(u("saveParticipantButton"));
        EXPECT_FALSE(save->isEnabled());
        sheet.findChild<QPushButton*>(u("newCustomerButton"))->click();
        // The blanks around the name are dropped: "  Neu AG  " appears in the picker as "Neu AG".
        // Creating the company also selects it.
        sheet.findChild<QLineEdit*>(u("newCustomerNameField"))->setText(u("  Neu AG  "));
        sheet.findChild<BriselButton*>(u("createCustomerButton"))->click();
        EXPECT_EQ(sheet.findChild<QComboBox*>(u("customerPicker"))->currentText(), u("Neu AG"));
        // The company was made for a person who is never saved, so rejecting the sheet has to take
        // it back; the count below is 0 and not 1.
        sheet.reject();
    }
    EXPECT_EQ(ctx().fetchCount<Customer>(), 0);

    AddParticipantSheet sheet(ctx(), false, nullptr);
    sheet.show();
    sheet.findChild<QPushButton*>(u("newCustomerButton"))->click();
    sheet.findChild<QLineEdit*>(u("newCustomerNameField"))->setText(u("Neu AG"));
    sheet.findChild<BriselButton*>(u("createCustomerButton"))->click();
    // A last name is enough to save, and the person is then called just "Roth", with no blank left
    // over from the missing first name.
    sheet.findChild<QLineEdit*>(u("lastNameField"))->setText(u("Roth"));
    sheet.findChild<QLineEdit*>(u("emailField"))->setText(u(" t@r.de "));
    sheet.findChild<BriselButton*>(u("saveParticipantButton"))->click();
    const auto people = ctx().fetch<StoredParticipant>();
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0]->name(), u("Roth"));
    // Unlike the company's name, the e-mail is stored exactly as typed, blanks included. A role
    // left empty is stored as no value, not as an empty string.
    EXPECT_EQ(people[0]->email(), u(" t@r.de "));
    EXPECT_EQ(people[0]->role(), std::nullopt);
    ASSERT_TRUE(people[0]->customer());
    EXPECT_EQ(people[0]->customer()->name(), u("Neu AG"));
    EXPECT_EQ(ctx().fetchCount<Customer>(), 1);
}

// The new-person sheet by keyboard: Return on the company picker opens its
// list, never the new company's box; Escape in that box closes the box
// alone, and the sheet stays with the person typed into it and the keyboard
// back on "+ Neues Unternehmen anlegen".
TEST(ParticipantListViewTest, AddSheetsCompanyPickerAndNewCompanyByKeys)
{
    // As the program does at its start.
    FocusedControlKeys::install();
    DirectoryStore::clear();
    // Gives the picker a company to list. It also sets the count for the end of the test, where 1
    // means that the abandoned "Neu AG" was not created.
    ctx().insert(Customer::create(u("Acme GmbH")));
    AddParticipantSheet sheet(ctx(), false, nullptr);
    ASSERT_TRUE(UiTest::showActive(sheet, sheet.sizeHint()));
    auto* first = sheet.findChild<QLineEdit*>(u("firstNameField"));
    auto* picker = sheet.findChild<QComboBox*>(u("customerPicker"));
    auto* newCompany = sheet.findChild<QPushButton*>(u("newCustomerButton"));
    auto* newName = sheet.findChild<QLineEdit*>(u("newCustomerNameField"));
    ASSERT_TRUE(first && picker && newCompany && newName);
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(first, u("Tom"));

    picker->setFocus(Qt::TabFocusReason);
    // In a Qt dialog, a Return that the focused control does not use goes on to the default
    // button. Both checks are needed: the list has to open, and the key must not also press a
    // button.
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_TRUE(picker->view()->isVisible()) << "Return did not open the companies";
    EXPECT_FALSE(newName->isVisible()) << "Return opened the new company's box";
    picker->hidePopup();
    QApplication::processEvents();
    // The picker's list is a popup window and can take the activation with it, so the sheet is
    // made active again before focus is tested further.
    ASSERT_TRUE(UiTest::showActive(sheet, sheet.size()));

    newCompany->setFocus(Qt::TabFocusReason);
    QTest::keyClick(newCompany, Qt::Key_Return);
    ASSERT_TRUE(newName->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), newName);
    QTest::keyClicks(newName, u("Neu AG"));
    // A line edit leaves Escape unused and Qt passes it on to its parents, where a dialog would
    // answer by closing. The box has to catch it on the way, hand the focus back to its button and
    // leave "Tom" untouched.
    QTest::keyClick(newName, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.isVisible()) << "Escape closed the sheet with the person typed";
    EXPECT_FALSE(newName->isVisible());
    EXPECT_EQ(first->text(), u("Tom"));
    EXPECT_EQ(QApplication::focusWidget(), newCompany);
    EXPECT_EQ(ctx().fetchCount<Customer>(), 1);
}

TEST(ParticipantListViewTest, SpeakerCountControlStepsTheGivenCount)
{
    int count = 2;
    // The control works on the caller's number through a getter and a setter, so each step is
    // checked on the variable itself.
    SpeakerCountControl control([&] { return count; }, [&](int v) { count = v; }, false);
    control.show();
    auto* minus = control.findChild<SymbolButton*>(u("speakerCountMinus"));
    auto* plus = control.findChild<SymbolButton*>(u("speakerCountPlus"));
    minus->click();
    EXPECT_EQ(count, 1);
    // One speaker is the least: from 2 the first click gives 1 and turns the minus button off.
    // click() on a disabled button does nothing, so the second one leaves 1, and plus leads back
    // to 2.
    EXPECT_FALSE(minus->isEnabled());
    minus->click();
    EXPECT_EQ(count, 1);
    plus->click();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(control.findChild<KitLabel*>(u("speakerCountTitle"))->text(), u("Erwartete Sprecher"));
    SpeakerCountControl compact([&] { return count; }, [&](int v) { count = v; }, true);
    EXPECT_EQ(compact.findChild<KitLabel*>(u("speakerCountTitle"))->text(), u("Sprecher:"));
}

TEST(ParticipantListViewTest, ScreensAreLookedAt)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    AppState state(std::make_unique<IdleRecorder>());
    // Returns a factory rather than a widget, so the tab is stored right before the view that
    // reads it is built. The tab's name is captured by value, because the outer parameter is gone
    // by the time the factory runs; state and anna live in the test and are captured by reference.
    const auto screen = [&](const char* tab) {
        return [&, tab] {
            UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u(tab));
            auto* view = new ParticipantListView(state, ctx());
            view->model().setSelectedParticipant(anna->id());
            return static_cast<QWidget*>(view);
        };
    };
    ScreenShots::render(u("participants-profile"), screen("Profil"), QSize(1000, 640));
    // The question before an edited draft overwrites a profile changed meanwhile.
    std::vector<std::unique_ptr<ParticipantProfileTab>> tabs;
    ScreenShots::render(u("participants-profile-overwrite"), [&]() -> QWidget* {
        // The picture shows only the message box, but that box is found among the tab's children.
        // The vector therefore holds on to the tab after the factory has returned.
        tabs.push_back(std::make_unique<ParticipantProfileTab>(anna, [] { return true; }));
        // The draft has to be edited before the profile changes. In the other order the unedited
        // draft would follow the profile. Now the two differ when save is clicked, which brings up
        // the question.
        tabs.back()->model().setDraft(u("# Anna\n- eigene Notiz"));
        anna->setProfileMarkdown(anna->profileMarkdown() + u("\n- mag Segeln"));
        tabs.back()->findChild<BriselButton*>(u("saveProfileButton"))->click();
        return tabs.back()->findChild<QMessageBox*>(u("profileOverwriteDialog"));
    });
    ScreenShots::render(u("participants-keyterms"), screen("Schlüsselbegriffe"), QSize(1000, 640));
    ScreenShots::render(u("participants-transcripts"), screen("Transkripte"), QSize(1000, 640));
    // The panel with one of its company windows open, drawn into the picture
    // where it opens (a window of its own is not part of the panel's image).
    for (const char* name : {"Cetus Consulting", "Delta Engineering GmbH", "Epsilon Labs"})
        ctx().insert(Customer::create(u(name)));
    // Builds a factory for a panel with one company window open. The panel sits at the host's
    // origin with the host's size, and the host is shown first so that the click and the global
    // positions have a real window to refer to.
    const auto withPopover = [&](const char* button, const char* popoverName, const char* typed) {
        return [&, button, popoverName, typed] {
            auto* host = new QWidget;
            host->resize(720, 620);
            auto* panel = new ParticipantDetailPanel(anna, state, ctx(), {}, host);
            panel->setGeometry(0, 0, 720, 620);
            host->show();
            QApplication::processEvents();
            QTest::mouseClick(panel->findChild<QWidget*>(u(button)), Qt::LeftButton);
            auto* open = panel->findChild<ParticipantCompanyPopover*>(u(popoverName));
            QTest::keyClicks(open->findChild<QLineEdit*>(u("companySearchField")), u(typed));
            QApplication::processEvents();
            // Worked out while the popover is still a window of its own. After the change of
            // parent its global position would no longer tell where it had opened.
            const QPoint at = host->mapFromGlobal(open->mapToGlobal(QPoint(0, 0)));
            // Keeps the popover from being deleted should it be closed while it changes from a
            // window into a plain child of the host.
            open->setAttribute(Qt::WA_DeleteOnClose, false);
            open->setParent(host, Qt::Widget);
            open->move(at);
            // Changing the parent hides a widget, so it has to be shown again; raising it puts it
            // above the panel, which fills the whole host.
            open->show();
            open->raise();
            return host;
        };
    };
    ScreenShots::render(u("participants-main-company-popover"), withPopover("mainCompanyButton", "mainCompanyPopover", ""),
        QSize(720, 620));
    ScreenShots::render(u("participants-further-companies-popover"),
        withPopover("addFurtherCompanyButton", "furtherCompaniesPopover", "e"), QSize(720, 620));
    ScreenShots::render(u("participants-add-sheet"), [&] { return static_cast<QWidget*>(new AddParticipantSheet(ctx(), false, nullptr)); });
    ScreenShots::render(u("speaker-count"), [&] {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        // Static because the controls go on calling these lambdas after the factory has returned,
        // when an ordinary local would be gone. Both controls share the one number.
        static int n = 3;
        layout->addWidget(new SpeakerCountControl([] { return n; }, [](int v) { n = v; }, false, box));
        layout->addWidget(new SpeakerCountControl([] { return n; }, [](int v) { n = v; }, true, box));
        return box;
    });
    // Left to the end, since anna is no longer valid after this. The empty screen therefore builds
    // its view itself instead of using screen(), which selects her by id.
    DirectoryStore::clear();
    ScreenShots::render(u("participants-empty"), [&] { return static_cast<QWidget*>(new ParticipantListView(state, ctx())); },
        QSize(900, 560));
    UserDefaults::standard().remove(SettingsKeys::participantDetailTab);
}

// Two people of one name in the list: what the row does not show already
// (here their e-mails, as both work for the same company) follows the name.
TEST(ParticipantListViewTest, NamesakesAreToldApartOnScreen)
{
    ManualClock clock;
    ManualClock::Scope scope(clock);
    StoredParticipant* anna = DirectoryStore::seedSmallDirectory();
    // Same name and same company, with only the e-mail different and no role, so the e-mail is all
    // that can tell the two apart.
    auto namesake = StoredParticipant::create(anna->name(), u("zweite@beispiel.example"), std::nullopt, anna->customer());
    ctx().insert(namesake);
    AppState state(std::make_unique<IdleRecorder>());
    const auto make = [&] {
        auto* view = new ParticipantListView(state, ctx());
        view->model().setSelectedParticipant(anna->id());
        return static_cast<QWidget*>(view);
    };
    std::unique_ptr<QWidget> view(make());
    auto* list = view->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    QStringList shown;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, 0).data().toString().startsWith(anna->name()))
            shown << list->model()->index(r, 0).data().toString();
    // Sorted so that the comparison does not depend on how the list places equal names. The
    // expected order in turn needs Anna's address to sort before "zweite@".
    shown.sort();
    EXPECT_EQ(shown, QStringList({anna->name() + u(" · ") + *anna->email(), anna->name() + u(" · zweite@beispiel.example")}));
    ScreenShots::render(u("participants-namesakes"), make, QSize(1000, 640));
    ctx().remove(namesake.get());
}

// A person's transcripts are counted only once the meetings are read whole:
// while they are read beside the window the tab says so, reads nothing and
// fills in when they are; after a read that failed part-way it says they
// were not read instead of counting those that were.
TEST(ParticipantListViewTest, APersonsTranscriptsAreCountedOnlyWhenTheMeetingsWereReadWhole)
{
    DirectoryStore::seedSmallDirectory();
    // The restart below reads the library back from storage, so the seeded people and meetings
    // have to be saved first.
    ASSERT_TRUE(DatabaseService::shared().save());
    UserDefaults::standard().setString(SettingsKeys::participantDetailTab, u("Transkripte"));
    // A guard instead of a last line, so the setting is also removed when one of the ASSERTs
    // leaves the test early.
    const auto back = qScopeGuard([] { UserDefaults::standard().remove(SettingsKeys::participantDetailTab); });
    // Looks Anna up by name on every call, because a restart replaces the objects and the seeded
    // pointer would be stale. If she is not there the result is null, which the callers check
    // before building a panel on it.
    const auto anna = [] {
        for (const auto& p : ctx().fetch<StoredParticipant>())
            if (p->name() == u("Anna Berg"))
                return p.get();
        return static_cast<StoredParticipant*>(nullptr);
    };
    // Reads the title from whatever header the panel has at the moment, since filling in the tab
    // may rebuild it. The header has to exist, as the pointer is not checked.
    const auto header = [](QWidget& panel) { return panel.findChild<BriselSectionHeader*>(u("transcriptCountHeader"))->title(); };
    {
        StoreRestarts::restartWithMeetingsWaiting();
        AppState state(std::make_unique<IdleRecorder>());
        ModelContext& context = ctx();
        const int meetings = Transcription::entityDescription().index;
        // Asked for and held, as between two of its steps: nothing here may end it.
        context.readWaitingRowsAside();
        // Stopping right after the start leaves the meetings unread, so the waiting state holds
        // still for the checks instead of passing by while events are processed.
        context.stopReadingAside();
        ASSERT_TRUE(anna());
        ParticipantDetailPanel panel(anna(), state, context, [] {});
        panel.resize(700, 600);
        panel.show();
        QApplication::processEvents();
        // Opening the tab must not force the read. If it did, the header would show a count at
        // once and the waiting text would not be tested.
        EXPECT_TRUE(context.waitsToRead(meetings)) << "the person's tab read the meetings at once";
        EXPECT_EQ(header(panel), u("Transkripte werden gelesen …"));
        EXPECT_FALSE(panel.findChild<KitLabel*>(u("noTranscripts"))) << "no meeting is not said while they are read";
        const auto shots = ScreenShots::renderChecked(u("person-transcripts-reading"),
            [&] { return static_cast<QWidget*>(new ParticipantDetailPanel(anna(), state, context, [] {})); }, QSize(700, 600));
        EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(u("; ")).toStdString();
        context.readWaitingRowsAside();
        // Waits for both conditions, as the panel may hear of the finished read only after the
        // context has stopped waiting. Testing the title right after the read could still meet the
        // old text.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !context.waitsToRead(meetings) && header(panel) == u("2 Transkripte"); }));
        EXPECT_EQ(visibleRows(&panel).size(), 2);
    }
    QString why;
    // The block above has ended, so its panel and state are gone before another library is opened
    // beneath them. This one stops part-way through its meetings but still has Anna, so only the
    // count is in doubt.
    ASSERT_TRUE(PartlyReadLibrary::open(2000, u("Gamma KG"), &why)) << why.toStdString();
    ASSERT_TRUE(anna());
    AppState state(std::make_unique<IdleRecorder>());
    ParticipantDetailPanel panel(anna(), state, ctx(), [] {});
    EXPECT_EQ(header(panel), u("Transkripte nicht gelesen"));
}
