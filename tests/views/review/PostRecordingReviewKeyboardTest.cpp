// The form's keyboard and pickers: where Return, Tab and Backspace go, what a
// search takes and what the pickers and chips show.
#include "app/AppState.h"
#include "models/Customer.h"
#include "models/Meeting.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ReviewSheetFixture.h"
#include "support/ui/TypeText.h"
#include "views/review/PostRecordingReviewSheet.h"
#include "views/shared/BriselButton.h"
#include "views/shared/SegmentedPicker.h"
#include "views/shared/SelectedChip.h"
#include "views/shared/SuggestionChip.h"
#include "views/shared/SwitchToggle.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using UiTest::find;

class PostRecordingReviewKeyboardTest : public ReviewSheetFixture {};
}

// Typed as a user types: every key goes wherever the keyboard focus is.
TEST_F(PostRecordingReviewKeyboardTest, ReturnInItsTextFieldsNeverConfirmsTheForm)
{
    const QString wav = makeWav(QStringLiteral("temp_recording_keys.wav"));
    state->setPendingWavURL(wav);
    state->setPendingFilename(QStringLiteral("Kickoff"));
    QPointer<PostRecordingReviewSheet> sheet = open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    const auto keyboard = []() -> QWidget* {
        QWidget* w = QApplication::focusWidget();
        return w ? w : QApplication::activeWindow();
    };
    const qsizetype savesBefore = log().count(QStringLiteral("beginSave:"));
    const auto confirmed = [&] {
        return !sheet || !sheet->isVisible() || log().count(QStringLiteral("beginSave:")) > savesBefore;
    };

    auto* search = find<QLineEdit>(sheet, "participantSearchField");
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_EQ(keyboard(), search);
    for (const QString& name : {QStringLiteral("Eva Roth"), QStringLiteral("Frank Weiss")}) {
        QTest::keyClicks(keyboard(), name);
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_FALSE(confirmed()) << name.toStdString();
        EXPECT_EQ(storedPeople(name).size(), 0u) << name.toStdString() << ": stored only with the confirmation";
        EXPECT_EQ(keyboard(), search) << "ready for the next name";
        EXPECT_TRUE(search->text().isEmpty());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int chips = 0;
    for (QWidget* chip : sheet->findChildren<QWidget*>(QStringLiteral("participantChip")))
        chips += chip->isVisible() ? 1 : 0;
    EXPECT_EQ(chips, 2);

    // Return in the title or the main speaker's field does not confirm either.
    find<SegmentedPicker>(sheet, "workshopPicker")->activate(2);
    for (const char* field : {"titleField", "mainSpeakerField"}) {
        auto* edit = find<QLineEdit>(sheet, field);
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_EQ(keyboard(), edit) << field;
        QTest::keyClicks(keyboard(), QStringLiteral("Dr. Weber"));
        QTest::keyClick(keyboard(), Qt::Key_Return);
        QTest::keyClick(keyboard(), Qt::Key_Enter, Qt::KeypadModifier);
        QApplication::processEvents();
        ASSERT_FALSE(confirmed()) << field;
    }

    // Nor anywhere else but on the confirm button itself.
    auto* language = find<SegmentedPicker>(sheet, "languagePicker");
    language->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keyboard(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_FALSE(confirmed());
    find(sheet, "confirmButton")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keyboard(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(confirmed());
    const auto record = state->navigateToTranscription();
    ASSERT_TRUE(record);
    QStringList people = record->expectedParticipants();
    people.sort();
    EXPECT_EQ(people, QStringList({"Dr. Weber", "Eva Roth", "Frank Weiss"}));
}

// Return in the people search takes a person by her whole name, written
// any way, drawn highlighted; a part of a name takes nobody, even when the
// search lists one person only; a typed name that matches nobody is the new
// person. In the company search Return takes the one match. The names are
// typed as a German keyboard types them.
TEST_F(PostRecordingReviewKeyboardTest, ReturnTakesAWholeNameAndTheOneCompanyMatch)
{
    company(QStringLiteral("Nordwind Brückenbau GmbH"));
    company(QStringLiteral("Nordstern AG"));
    person(QStringLiteral("Jürgen Groß"));
    person(QStringLiteral("Jürgen Weiß"));
    person(QStringLiteral("Anna Müller"));
    db().save();
    state->setPendingFilename(QStringLiteral("Übergabe"));
    QPointer<PostRecordingReviewSheet> sheet = open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    const auto chips = [&](const char* box) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList shown;
        for (auto* label : find(sheet, box)->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                shown << label->text();
        shown.sort();
        return shown;
    };
    const qsizetype people = db().modelContext().fetchCount<StoredParticipant>();

    auto* search = find<QLineEdit>(sheet, "participantSearchField");
    QTest::mouseClick(search, Qt::LeftButton);
    struct Case {
        const char* typed;
        QStringList chipsAfter;
        QString leftInField;
    };
    const QList<Case> cases {
        {"Jürgen", {}, QStringLiteral("Jürgen")}, // two match: Return takes none
        {"Jürgen G", {}, QStringLiteral("Jürgen G")}, // one match, but a part of her name
        {"jürgen groß", {QStringLiteral("Jürgen G.")}, QString()},
        {"anna", {QStringLiteral("Jürgen G.")}, QStringLiteral("anna")},
        {"Anna Müller", {QStringLiteral("Anna M."), QStringLiteral("Jürgen G.")}, QString()},
        {"Anna Müller", {QStringLiteral("Anna M."), QStringLiteral("Jürgen G.")}, QStringLiteral("Anna Müller")}, // chosen: no row left
        // Other spaces, case, umlaut spelling or "Last, First": the stored person, not a new one.
        {"Juergen  WEISS", {QStringLiteral("Anna M."), QStringLiteral("Jürgen G."), QStringLiteral("Jürgen W.")}, QString()},
        {"Weiß, Jürgen", {QStringLiteral("Anna M."), QStringLiteral("Jürgen G."), QStringLiteral("Jürgen W.")},
            QStringLiteral("Weiß, Jürgen")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        search->clear();
        UiTest::typeText(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        ASSERT_EQ(search->text(), QString::fromUtf8(c.typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(sheet && sheet->isVisible()) << "Return never confirms the form";
        EXPECT_EQ(chips("participantChips"), c.chipsAfter);
        EXPECT_EQ(search->text(), c.leftInField);
        EXPECT_EQ(QApplication::focusWidget(), search);
    }
    EXPECT_EQ(db().modelContext().fetchCount<StoredParticipant>(), people) << "nobody new";
    // A name that matches nobody is the new person, "ß" and all.
    search->clear();
    UiTest::typeText(search, QStringLiteral("Grete Straßer"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(chips("participantChips").contains(QStringLiteral("Grete S.")));
    EXPECT_EQ(storedPeople(QStringLiteral("Grete Straßer")).size(), 0u) << "stored only with the confirmation";

    // "Nord" finds two companies: Return takes none; "Nordw" finds one,
    // highlighted over the offer to create "Nordw", and Return takes it.
    auto* companySearch = find<QLineEdit>(sheet, "companySearchField");
    QTest::mouseClick(companySearch, Qt::LeftButton);
    UiTest::typeText(companySearch, QStringLiteral("Nord"));
    QTest::keyClick(companySearch, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(chips("selectedCompanies"), QStringList());
    EXPECT_EQ(companySearch->text(), QStringLiteral("Nord"));
    UiTest::typeText(companySearch, QStringLiteral("w"));
    ASSERT_TRUE(find(sheet, "companyCreateRow")->isVisible());
    QTest::keyClick(companySearch, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(chips("selectedCompanies"), QStringList {QStringLiteral("Nordwind Brückenbau GmbH")});
    EXPECT_EQ(db().modelContext().fetchCount<Customer>(), 2) << "no company \"Nordw\"";
    EXPECT_EQ(QApplication::focusWidget(), companySearch);
    EXPECT_TRUE(companySearch->text().isEmpty());
}

TEST_F(PostRecordingReviewKeyboardTest, PickersCalendarChipsAndColumns)
{
    auto a = company(QStringLiteral("Alpha AG"));
    auto bea = person(QStringLiteral("Bea Busch"), a.get());
    person(QStringLiteral("Zoe Zander"));
    db().save();
    state->setPendingFilename(QStringLiteral("Kickoff"));
    state->setSelectedMeeting(Meeting(QStringLiteral("m1"), QStringLiteral("Kickoff"), QDateTime::currentDateTimeUtc(),
        QDateTime::currentDateTimeUtc().addSecs(3600),
        {Participant(QStringLiteral("mailto:nina@n.example"), QStringLiteral("Nina Neu"), QStringLiteral("nina@n.example"), false)},
        QStringLiteral("Cal")));
    QPointer<PostRecordingReviewSheet> sheet = open(QSize(700, 620));
    EXPECT_TRUE(find(sheet, "singleColumnStack"));
    sheet->resize(900, 620);
    QApplication::processEvents();
    EXPECT_TRUE(find(sheet, "twoColumnGrid"));

    // A calendar chip for an unknown attendee makes the person in the form;
    // the store has him with the confirmation.
    auto* chip = find<SuggestionChip>(sheet, "vorschlagChip");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Nina Neu"));
    QTest::mouseClick(chip, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(storedPeople(QStringLiteral("Nina Neu")).size(), 0u);
    EXPECT_FALSE(find(sheet, "terminVorschlaegeZeile")->isVisible());
    EXPECT_FALSE(db().modelContext().hasChanges());

    // Choosing a company narrows the people to its own, under its name.
    auto* companySearch = find<QLineEdit>(sheet, "companySearchField");
    companySearch->setFocus();
    QTest::keyClicks(companySearch, QStringLiteral("alp"));
    auto* results = find<QListView>(sheet, "companyResultList");
    ASSERT_EQ(results->model()->rowCount(), 1);
    QTest::mouseClick(results->viewport(), Qt::LeftButton, {}, results->visualRect(results->model()->index(0, 0)).center());
    auto* search = find<QLineEdit>(sheet, "participantSearchField");
    search->setFocus();
    QApplication::processEvents();
    auto* rows = find<QListView>(sheet, "candidateRows");
    EXPECT_EQ(find<QLabel>(sheet, "sectionHeader")->text(), QStringLiteral("Mitarbeiter von Alpha AG"));
    ASSERT_EQ(rows->model()->rowCount(), 1);
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), QStringLiteral("Bea Busch"));

    // Return in a search field adds the typed name; it never confirms the form.
    QTest::keyClicks(search, QStringLiteral("Paul Pohl"));
    QTest::keyClick(search, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(storedPeople(QStringLiteral("Paul Pohl")).size(), 0u);
    EXPECT_FALSE(state->navigateToTranscription());

    // A typed company that is not there yet: Return in its field takes the
    // create row shown under it, as Return takes a typed person, and never
    // confirms the form. The field keeps the keyboard for the next search.
    companySearch->setFocus();
    QTest::keyClicks(companySearch, QStringLiteral("Gamma GmbH"));
    ASSERT_TRUE(find<QAbstractButton>(sheet, "companyCreateRow")->isVisible());
    QTest::keyClick(companySearch, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(db().modelContext().fetchCount<Customer>(), 2);
    EXPECT_EQ(QApplication::focusWidget(), companySearch);
    EXPECT_FALSE(state->navigateToTranscription());

    // Keynote needs a main speaker while transcription is on.
    find<SegmentedPicker>(sheet, "workshopPicker")->activate(2);
    auto* confirm = find<BriselButton>(sheet, "confirmButton");
    EXPECT_FALSE(confirm->isEnabled());
    // The resting button says why, beside it and as its tooltip.
    auto* refusal = find<QLabel>(sheet, "confirmRefusal");
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), QStringLiteral("Benenne den Hauptsprecher der Keynote."));
    EXPECT_EQ(confirm->toolTip(), refusal->text());
    auto* main = find<QLineEdit>(sheet, "mainSpeakerField");
    auto* matches = find<QListView>(sheet, "mainSpeakerSuchTreffer");
    // Her name last name first is hers.
    QTest::keyClicks(main, QStringLiteral("Busch, Bea"));
    ASSERT_EQ(matches->model()->rowCount(), 1);
    EXPECT_EQ(matches->model()->index(0, 0).data().toString(), QStringLiteral("Bea Busch"));
    main->selectAll();
    QTest::keyClicks(main, QStringLiteral("bea"));
    ASSERT_EQ(matches->model()->rowCount(), 1);
    QTest::mouseClick(matches->viewport(), Qt::LeftButton, {}, matches->visualRect(matches->model()->index(0, 0)).center());
    EXPECT_EQ(main->text(), QStringLiteral("Bea Busch"));
    EXPECT_FALSE(matches->isVisible());
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_FALSE(refusal->isVisible());
    find<SwitchToggle>(sheet, "transcribeSwitch")->click();
    EXPECT_FALSE(find(sheet, "workshopSektion")->isVisible());
    (void)bea;
}

// The company results lie in the form, under the field: they push the people
// picker down instead of covering it and its label, and the keyboard never
// lands in them by Tab, so that a name typed after Tab goes to the people
// picker and never becomes a company. A chosen company goes by keyboard: its
// mark is in the Tab chain right before the field, and Backspace in the empty
// field takes back the last one.
TEST_F(PostRecordingReviewKeyboardTest, TheCompanyFieldsKeyboardAndResultsLeaveTheNextFieldAlone)
{
    company(QStringLiteral("Nordwind GmbH"));
    company(QStringLiteral("Nordlicht AG"));
    db().save();
    state->setPendingFilename(QStringLiteral("Kickoff"));
    // Two columns, and one column where the picker sits low in a scrolled form.
    for (const QSize size : {QSize(920, 620), QSize(700, 560)}) {
        SCOPED_TRACE(size.width());
        QPointer<PostRecordingReviewSheet> sheet = open(size);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QWidget* content = find(sheet, "reviewContent");
        auto* field = find<QLineEdit>(sheet, "companySearchField");
        QWidget* below = find(sheet, "teilnehmerPicker");
        const auto inContent = [&](QWidget* w) { return QRect(w->mapTo(content, QPoint()), w->size()); };
        find<QScrollArea>(sheet, "reviewScroll")->ensureWidgetVisible(field);
        QApplication::processEvents();

        // The empty field lists every company, above the people picker.
        QTest::mouseClick(field, Qt::LeftButton);
        QApplication::processEvents();
        auto* box = find(sheet, "companyResults");
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(find<QListView>(sheet, "companyResultList")->model()->rowCount(), 2);
        EXPECT_LT(inContent(box).bottom(), inContent(below).top()) << "the results cover the people picker";

        // Tab goes on to the people's field; the name typed there and Return
        // add a person, not a company.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), find(sheet, "participantSearchField"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Jonas"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(sheet && sheet->isVisible());
        EXPECT_EQ(db().modelContext().fetchCount<Customer>(), 2);
        // A person, in the form until the confirmation stores him.
        const auto people = find(sheet, "participantChips")->findChildren<SelectedChip*>();
        EXPECT_EQ(people.size(), 1);
        EXPECT_EQ(storedPeople(QStringLiteral("Jonas")).size(), 0u);
        // Backspace in the people's empty field takes him back, as in the company field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(find(sheet, "participantChips")->findChildren<SelectedChip*>().isEmpty());

        // A company chosen by keyboard, then taken back by Backspace in the
        // empty field, then chosen again and removed by its mark.
        const auto chips = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return find(sheet, "selectedCompanies")->findChildren<SelectedChip*>().size();
        };
        const auto choose = [&] {
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field, QStringLiteral("Nordw"));
            QTest::keyClick(field, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(chips(), 1);
        };
        choose();
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(chips(), 0);
        choose();
        QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("chipRemove"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(sheet && sheet->isVisible()) << "Return on the mark saved the form";
        EXPECT_EQ(chips(), 0);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(db().modelContext().fetchCount<Customer>(), 2);
        delete sheet;
    }
}
