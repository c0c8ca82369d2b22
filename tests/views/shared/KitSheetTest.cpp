/*
 * Drives the sheet, its header, the kit buttons, the inline text editor and the delete
 * confirmation with simulated clicks and keys, and checks the results through counters raised in
 * callbacks. Sheet tests build a SheetFixture, add widgets to its layout and only then call
 * showSheet(), which waits until the sheet is active so that focus works. Much of it is about who
 * gets Escape and Return when an editor, a focused button, a header and a default button could all
 * claim them. The tests that switch the language share one service and set it back to German at
 * their end.
 */
#include "views/LinkButton.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselIconButton.h"
#include "views/shared/BriselInlineTextEdit.h"
#include "views/shared/BriselSheet.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/CreateRowButton.h"
#include "views/shared/GoogleSignInButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SuggestionChip.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"

#include "localization/LocalizationService.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// A main window with a sheet over it, the sheet active.
struct SheetFixture {
    // Parent of the sheet and therefore its owner: destroying the fixture destroys the sheet and
    // everything added to it.
    QWidget window;
    // Not an owning pointer; tests must not delete it.
    BriselSheet* sheet;
    explicit SheetFixture()
    {
        window.resize(600, 400);
        window.show();
        sheet = new BriselSheet(&window);
        sheet->resize(300, 200);
        // Installs itself on the sheet through its parent argument. Tests add widgets through
        // sheet->layout(), which would be null without it.
        new QVBoxLayout(sheet);
    }
    // Call it once the widgets are in place. A widget becomes QApplication::focusWidget() only in
    // an active window, so the wait has to end before focus is set or checked.
    void showSheet()
    {
        sheet->show();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    }
};

// Finds a button by its exact shown text, so pass the localized string. Returns null when none
// matches, and callers assert on that before using it. The box keeps ownership.
QAbstractButton* buttonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}
}

TEST(KitSheetTest, HeaderCloseRule)
{
    // The first two fields say which callbacks the header is given, the last two how often each
    // must have run after one click.
    struct Case {
        bool dismiss, onClose;
        int expectDismiss, expectOnClose;
    };
    // With both callbacks given only onClose runs; dismiss runs only when it stands alone. With
    // neither, the click must simply do nothing.
    for (const Case c : {Case{true, true, 0, 1}, Case{true, false, 1, 0}, Case{false, true, 0, 1}, Case{false, false, 0, 0}}) {
        int dismissed = 0, closed = 0;
        // In the false branch nullptr turns into an empty std::function, the same as giving no
        // callback.
        BriselSheetHeader header(QStringLiteral("Titel"), c.dismiss ? std::function<void()>([&] { ++dismissed; }) : nullptr,
            c.onClose ? std::function<void()>([&] { ++closed; }) : nullptr);
        header.closeButton()->click();
        EXPECT_EQ(dismissed, c.expectDismiss);
        EXPECT_EQ(closed, c.expectOnClose);
    }
}

TEST(KitSheetTest, EscapeOnASheetHeaderRunsOnCloseOnly)
{
    SheetFixture f;
    int dismissed = 0, closed = 0;
    // The dismiss callback would really close the sheet, so a wrong choice shows twice: in the
    // counter and in the sheet's visibility.
    auto* header = new BriselSheetHeader(QStringLiteral("Teilnehmer hinzufügen"), [&] { ++dismissed; f.sheet->dismiss(); },
        [&] { ++closed; });
    f.sheet->layout()->addWidget(header);
    f.showSheet();

    QTest::keyClick(f.sheet, Qt::Key_Escape);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(f.sheet->isVisible());

    // The window manager's close goes through the same rule.
    f.sheet->close();
    // The count goes on from the Escape above, so 2 means one more run.
    EXPECT_EQ(closed, 2);
    EXPECT_TRUE(f.sheet->isVisible());
}

TEST(KitSheetTest, EscapeDismissesThroughTheHeaderOrDoesNothing)
{
    {
        SheetFixture f;
        // dismissAction() gives the header a callback that closes this sheet, so Escape travels
        // from the sheet to the header and back.
        f.sheet->layout()->addWidget(new BriselSheetHeader(QStringLiteral("Titel"), f.sheet->dismissAction()));
        f.showSheet();
        QTest::keyClick(f.sheet, Qt::Key_Escape);
        EXPECT_FALSE(f.sheet->isVisible());
        EXPECT_EQ(f.sheet->result(), QDialog::Rejected);
    }
    {
        SheetFixture f;
        // The header has a close button but no callback behind it, so Escape finds a button that
        // does nothing and must not fall back to the dialog's own closing.
        f.sheet->layout()->addWidget(new BriselSheetHeader(QStringLiteral("Titel")));
        f.showSheet();
        QTest::keyClick(f.sheet, Qt::Key_Escape);
        // QDialog handles Escape by calling reject(). Calling it directly checks that the refusal
        // holds there too, and not just for the key.
        f.sheet->reject();
        EXPECT_TRUE(f.sheet->isVisible());
    }
    {
        // A sheet without any close button closes as a dialog does.
        SheetFixture f;
        f.showSheet();
        QTest::keyClick(f.sheet, Qt::Key_Escape);
        EXPECT_FALSE(f.sheet->isVisible());
    }
}

// Return and the keypad's Enter press a focused kit button as Space does,
// and the sheet's default button stays untouched by them.
TEST(KitSheetTest, ReturnEnterAndSpacePressTheFocusedKitButton)
{
    // Factories rather than finished buttons, because each button is destroyed with the sheet of
    // its own round.
    const std::function<QAbstractButton*()> kinds[] = {
        [] { return new BriselButton(QStringLiteral("Zurück"), QStringLiteral("arrow.left"), BriselButton::ButtonStyle::secondary, false); },
        [] { return new BriselIconButton(QStringLiteral("trash")); },
        [] { return new GoogleSignInButton(QStringLiteral("Mit Google anmelden")); },
        [] { return new SuggestionChip(QStringLiteral("Anna")); },
        [] { return new CreateRowButton(QStringLiteral("plus"), QStringLiteral("Neu"), 8); },
        [] { return new LinkButton(QStringLiteral("Überspringen"), 13, [](const QPalette& p) { return p.color(QPalette::Link); }); },
    };
    for (const auto& make : kinds) {
        SheetFixture f;
        auto* fallback = new QPushButton(QStringLiteral("OK"));
        // A dialog presses its default button on a Return that the focused widget leaves
        // unhandled. This one makes such a leak countable.
        fallback->setDefault(true);
        QAbstractButton* button = make();
        f.sheet->layout()->addWidget(button);
        f.sheet->layout()->addWidget(fallback);
        int pressed = 0, defaulted = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++pressed; });
        QObject::connect(fallback, &QAbstractButton::clicked, [&] { ++defaulted; });
        f.showSheet();
        button->setFocus(Qt::TabFocusReason);
        // The class name in the message tells which kind failed, since all of them run through the
        // same lines.
        ASSERT_EQ(QApplication::focusWidget(), button) << button->metaObject()->className();
        QTest::keyClick(button, Qt::Key_Return);
        // The keypad's Enter is a different key code from Return and arrives with the keypad
        // modifier, so it needs its own press.
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(button, Qt::Key_Space);
        // One press for each of the three keys; a button that reacted twice to one of them would
        // give more.
        EXPECT_EQ(pressed, 3) << button->metaObject()->className();
        EXPECT_EQ(defaulted, 0) << button->metaObject()->className();
        EXPECT_TRUE(f.sheet->isVisible()) << button->metaObject()->className();
        // Disabled, it takes nothing.
        button->setEnabled(false);
        // Sent to the sheet, as a disabled button cannot hold the focus. The default button may
        // take this Return, so defaulted is not checked again.
        QTest::keyClick(f.sheet, Qt::Key_Return);
        EXPECT_EQ(pressed, 3) << button->metaObject()->className();
    }
}

TEST(KitSheetTest, CornerCloseButtonSitsTopRightAndCloses)
{
    SheetFixture f;
    bool presented = true;
    // The helper makes the button and puts it in the sheet's corner without the layout. The
    // callback must both change the caller's state and dismiss the sheet.
    BriselCloseButton* button = briselSheetCloseButton(f.sheet, [&] {
        presented = false;
        f.sheet->dismiss();
    });
    f.showSheet();
    // 12 px from the top and right edges at 24 × 24: x is 300 - 12 - 24 = 264.
    EXPECT_EQ(button->geometry(), QRect(300 - 12 - 24, 12, 24, 24));
    f.sheet->resize(420, 260);
    QApplication::processEvents();
    // The button has to follow the right edge after a resize: x is now 420 - 12 - 24 = 384, and y
    // stays 12.
    EXPECT_EQ(button->geometry().topLeft(), QPoint(420 - 12 - 24, 12));
    QTest::keyClick(f.sheet, Qt::Key_Escape);
    // Shows that Escape ran the callback. A plain dialog close would hide the sheet too, but leave
    // presented true.
    EXPECT_FALSE(presented);
    EXPECT_FALSE(f.sheet->isVisible());
}

TEST(KitSheetTest, DeleteConfirmationRunsPerformOnlyOnLoeschen)
{
    QWidget screen;
    screen.show();
    BriselDeleteConfirmation confirmation(&screen);
    int performed = 0;
    bool storedDuringPerform = false;
    // Makes a new request on each call, with the same texts every time; the check on ids at the
    // end relies on that.
    auto request = [&] {
        return DeleteConfirmationRequest(QStringLiteral("<b>Acme</b> löschen?"), QStringLiteral("Alle Daten & Notizen"),
            [&] {
                ++performed;
                // Read while perform runs, because afterwards the request is gone and the order
                // could no longer be seen.
                storedDuringPerform = confirmation.request().has_value();
            });
    };

    // "Löschen": perform runs once, while the request is still stored; then it is gone.
    confirmation.setRequest(request());
    QMessageBox* box = confirmation.messageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("<b>Acme</b> löschen?"));
    // With QMessageBox's default format the <b> tags would be taken as markup and vanish from the
    // question.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->informativeText(), QStringLiteral("Alle Daten & Notizen"));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    QAbstractButton* remove = buttonWithText(box, localized("Löschen"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(box->buttonRole(remove), QMessageBox::DestructiveRole);
    // The click comes from the event loop, as a user's would, and not from inside this function.
    // With the button as receiver, the timer does nothing if the button is destroyed first.
    QTimer::singleShot(0, remove, &QAbstractButton::click);
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_EQ(performed, 1);
    EXPECT_TRUE(storedDuringPerform);
    EXPECT_FALSE(confirmation.request().has_value());

    // "Abbrechen", Escape and closing the box never run it.
    for (int way = 0; way < 3; ++way) {
        confirmation.setRequest(request());
        // Fetched again after each setRequest(); the pointer from the previous round must not be
        // reused.
        box = confirmation.messageBox();
        ASSERT_NE(box, nullptr);
        if (way == 0) {
            QAbstractButton* cancel = buttonWithText(box, localized("Abbrechen"));
            ASSERT_NE(cancel, nullptr);
            // QMessageBox takes a single button with the reject role as its escape button. The
            // Escape and close() rounds depend on it, since a box without an escape button ignores
            // both.
            EXPECT_EQ(box->buttonRole(cancel), QMessageBox::RejectRole);
            cancel->click();
        } else if (way == 1) {
            box->activateWindow();
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->close();
        }
        QApplication::processEvents();
        EXPECT_EQ(performed, 1) << way;
        EXPECT_FALSE(confirmation.request().has_value()) << way;
    }

    // Two requests with the same texts are different requests.
    EXPECT_NE(request().id, request().id);
}

TEST(KitSheetTest, DeleteConfirmationButtonsInEnglish)
{
    // The service is shared by all tests, so German is restored on the last line. The checks
    // between are EXPECTs, which do not leave the function early and skip that.
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    QWidget screen;
    BriselDeleteConfirmation confirmation(&screen);
    confirmation.setRequest(DeleteConfirmationRequest(QStringLiteral("T"), QStringLiteral("M"), [] {}));
    QStringList texts;
    for (QAbstractButton* b : confirmation.messageBox()->buttons())
        texts << b->text();
    // localized() runs while English is set, so both sides come from the same language. contains()
    // leaves the order of the buttons open, as that differs between platforms.
    EXPECT_TRUE(texts.contains(localized("Löschen")));
    EXPECT_TRUE(texts.contains(localized("Abbrechen")));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}

TEST(KitSheetTest, InlineEditSavesTrimmedAndRefusesBlanks)
{
    int saves = 0;
    // The false before the callback refuses blank values; the callback counts completed saves.
    BriselInlineTextEdit edit(QStringLiteral("Bert"), QStringLiteral("Name"), Theme::font(13), Theme::font(13), 14, false,
        [&] { ++saves; });
    QString observed;
    QObject::connect(&edit, &BriselInlineTextEdit::textChanged, [&](const QString& t) { observed = t; });
    edit.show();
    EXPECT_EQ(edit.displayLabel()->toolTip(), localized("Klicken zum Bearbeiten"));

    // A click on the label starts editing from the current value.
    QTest::mouseClick(edit.displayLabel(), Qt::LeftButton);
    // Fatal, because the lines below work on the open editor.
    ASSERT_TRUE(edit.isEditing());
    EXPECT_EQ(edit.draft(), QStringLiteral("Bert"));

    edit.editor()->setText(QStringLiteral("  Anna  "));
    edit.saveButton()->click();
    EXPECT_FALSE(edit.isEditing());
    EXPECT_EQ(edit.text(), QStringLiteral("Anna"));
    // The signal must carry the trimmed value, not the draft with its spaces.
    EXPECT_EQ(observed, QStringLiteral("Anna"));
    EXPECT_EQ(saves, 1);

    // Blanks with allowEmpty false: the editor stays open, nothing written.
    edit.beginEditing();
    edit.editor()->setText(QStringLiteral(" \t "));
    // The draft trims to an empty string, which this editor refuses: it stays open, keeps the
    // draft exactly as typed and does not run onSave.
    edit.save();
    EXPECT_TRUE(edit.isEditing());
    EXPECT_EQ(edit.draft(), QStringLiteral(" \t "));
    EXPECT_EQ(edit.text(), QStringLiteral("Anna"));
    EXPECT_EQ(saves, 1);

    // Cancel leaves the value; the next edit starts from it, not from the draft.
    edit.cancelButton()->click();
    EXPECT_FALSE(edit.isEditing());
    EXPECT_EQ(edit.text(), QStringLiteral("Anna"));
    edit.beginEditing();
    EXPECT_EQ(edit.draft(), QStringLiteral("Anna"));

    // An unchanged value still saves and still runs onSave.
    edit.save();
    // The first save counted 1, the refused one nothing, and this unchanged one brings it to 2.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(edit.text(), QStringLiteral("Anna"));
}

TEST(KitSheetTest, InlineEditEmptyAndBlankValuesDisplay)
{
    BriselInlineTextEdit edit(QStringLiteral("x"), QStringLiteral("Rolle hinzufügen"), Theme::font(12), Theme::font(12), 12,
        true);
    edit.show();
    edit.beginEditing();
    edit.editor()->setText(QStringLiteral("   "));
    edit.save();
    EXPECT_FALSE(edit.isEditing());
    // Three spaces trim to an empty string, which is accepted here because the last constructor
    // argument is true. The stored value stays empty; the placeholder appears on the label only.
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.displayLabel()->text(), QStringLiteral("Rolle hinzufügen"));
    EXPECT_EQ(edit.displayLabel()->textColor(), Theme::color(Theme::Role::secondaryLabel, edit.palette()));

    // A value of blanks only is not empty: shown as it is, in the label colour.
    edit.setText(QStringLiteral("  "));
    // setText() stores the value as given. Trimming belongs to save(), so blanks can still get in
    // this way.
    EXPECT_EQ(edit.displayLabel()->text(), QStringLiteral("  "));
    EXPECT_EQ(edit.displayLabel()->textColor(), Theme::color(Theme::Role::label, edit.palette()));
}

TEST(KitSheetTest, EscapeInTheInlineEditorEndsTheEditNotTheSheet)
{
    SheetFixture f;
    int closed = 0;
    // Both callbacks are given, so an Escape that reaches the header would raise closed and leave
    // the sheet open.
    f.sheet->layout()->addWidget(new BriselSheetHeader(QStringLiteral("Titel"), f.sheet->dismissAction(), [&] { ++closed; }));
    auto* edit = new BriselInlineTextEdit(QStringLiteral("Acme"), QStringLiteral("Unternehmensname"), Theme::font(13),
        Theme::font(13), 14, false);
    f.sheet->layout()->addWidget(edit);
    auto* okButton = new QPushButton(QStringLiteral("OK"));
    // Stands ready to catch a Return that the editor fails to keep to itself.
    okButton->setDefault(true);
    int defaultPressed = 0;
    QObject::connect(okButton, &QPushButton::clicked, [&] { ++defaultPressed; });
    f.sheet->layout()->addWidget(okButton);
    f.showSheet();

    edit->beginEditing();
    edit->editor()->setFocus();
    edit->editor()->setText(QStringLiteral("Acme GmbH"));
    QTest::keyClick(edit->editor(), Qt::Key_Escape);
    EXPECT_FALSE(edit->isEditing());
    // Escape drops the draft "Acme GmbH" and the old value stays.
    EXPECT_EQ(edit->text(), QStringLiteral("Acme"));
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(f.sheet->isVisible());

    // Return saves in place and does not press the sheet's default button.
    edit->beginEditing();
    edit->editor()->setFocus();
    edit->editor()->setText(QStringLiteral(" Acme AG "));
    QTest::keyClick(edit->editor(), Qt::Key_Return);
    EXPECT_FALSE(edit->isEditing());
    // Return takes the same path as the save button, trimming included: " Acme AG " becomes "Acme
    // AG".
    EXPECT_EQ(edit->text(), QStringLiteral("Acme AG"));
    EXPECT_EQ(defaultPressed, 0);

    // With the editor closed, Escape reaches the header again.
    QTest::keyClick(f.sheet, Qt::Key_Escape);
    // Also gives the earlier closed == 0 its meaning: the header does react to Escape, so it was
    // the open editor that held the key back.
    EXPECT_EQ(closed, 1);
}

TEST(KitSheetTest, InlineEditTooltipsInEnglish)
{
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    BriselInlineTextEdit edit(QStringLiteral("x"), QStringLiteral("Name"), Theme::font(13), Theme::font(13), 14, false);
    EXPECT_EQ(edit.displayLabel()->toolTip(), localized("Klicken zum Bearbeiten"));
    EXPECT_EQ(edit.saveButton()->toolTip(), localized("Speichern (Enter)"));
    EXPECT_EQ(edit.cancelButton()->toolTip(), localized("Abbrechen (Esc)"));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    // The same widget, not a new one, must show German again, so its tooltips have to follow a
    // change of language while it exists.
    EXPECT_EQ(edit.saveButton()->toolTip(), QStringLiteral("Speichern (Enter)"));
}
