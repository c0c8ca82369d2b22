/*
 * Drives the form shown after a recording with simulated mouse and keyboard input, and checks what
 * a save, a cancel or a calendar invitation leaves in the app state, the database, the log and on
 * disk. Typically a test sets a pending WAV path and title on the shared state, opens the form,
 * works its fields and clicks confirm or cancel; it then reads the result back from the state or
 * the store. Tests with invitees first write a calendar file and rebuild the state, so pending
 * values have to be set after that step. Clicks queue further work, so events are processed before
 * results are read.
 */
#include "app/AppState.h"
#include "app/pipeline/ConversionQueue.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Meeting.h"
#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/UserDefaults.h"
#include "presentation/CalendarPickerViewModel.h"
#include "presentation/PostRecordingReviewModel.h"
#include "services/audio/AudioRecorderService.h"
#include "services/calendar/CalendarService.h"
#include "services/export/ObsidianExportService.h"
#include "services/store/DatabaseService.h"
#include "services/audio/WavLayout.h"
#include "support/AudioTestUtil.h"
#include "support/ManualClock.h"
#include "support/RecordingStart.h"
#include "support/TestEnvironment.h"
#include "support/ui/FindWidget.h"
#include "support/ui/ReviewSheetFixture.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"
#include "views/review/PostRecordingReviewSheet.h"
#include "views/shared/BriselButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using UiTest::find;

// Adds to the shared fixture a form with text already typed, a running calendar event and access
// to the suggestion chips. Note that runningEvent() replaces the state: a sheet opened before it
// was built on the former one, and pending values set before it do not carry over.
class PostRecordingReviewSheetTest : public ReviewSheetFixture {
protected:
    // The form shown and active, `text` typed into its field `field`.
    PostRecordingReviewSheet* typedInto(const char* field, const QString& text)
    {
        // The sheet is handed to the caller and nothing here deletes it. In this file it is used
        // within screenshot factories, which return it as the widget to draw.
        auto* sheet = new PostRecordingReviewSheet(*state, nullptr);
        sheet->resize(920, 620);
        sheet->show();
        sheet->activateWindow();
        // Without an active window QApplication::focusWidget() is null and the typed keys would
        // have no target. It is an EXPECT because gtest's fatal assertions need a function
        // returning void, and this one returns the sheet.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        QTest::mouseClick(sheet->findChild<QWidget*>(QString::fromLatin1(field)), Qt::LeftButton);
        // The keys go to whichever widget the click gave the focus, as they would for a user, not
        // straight to the named field.
        QTest::keyClicks(QApplication::focusWidget(), text);
        return sheet;
    }
    // A running event in the user's calendar folder with these ATTENDEE
    // values, chosen as the recorder's calendar row chooses it.
    void runningEvent(const QDateTime& now, const QStringList& attendees)
    {
        // Writes a time in iCalendar's UTC form, with T and Z as quoted literals. 09:30:00 UTC on
        // 2 March 2026 becomes 20260302T093000Z.
        const auto utc = [](const QDateTime& t) { return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); };
        // The event began ten minutes before `now` and ends fifty minutes after it, so it is under
        // way: with `now` at 09:30 it lasts from 09:20 to 10:20.
        QStringList lines {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//Test//Halvora//DE"),
            QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:abstimmung"), QStringLiteral("DTSTAMP:20260101T000000Z"),
            QStringLiteral("SUMMARY:Abstimmung"), QStringLiteral("DTSTART:") + utc(now.addSecs(-10 * 60)),
            QStringLiteral("DTEND:") + utc(now.addSecs(50 * 60))};
        // A caller's value brings its own parameters, the colon and the address, so "CN=Jan
        // Peters:mailto:x" turns into the line "ATTENDEE;CN=Jan Peters:mailto:x".
        for (const QString& a : attendees)
            lines << QStringLiteral("ATTENDEE;") + a;
        lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
        // iCalendar ends its lines with CR LF, the last one included, so one more is added after
        // the join.
        TestEnvironment::writeFile(QStringLiteral(".calendars/arbeit/termine.ics"), (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        // The new state is built once the calendar file is in place. Whatever was set on the
        // former state is gone with it, which is why callers set the pending WAV and title after
        // this helper.
        state = std::make_unique<AppState>(std::make_unique<IdleRecorder>());
        CalendarPickerViewModel picker(*state, state->calendarService());
        picker.appear();
        // The picker chooses the meeting some time after appear(), so the helper waits for it. A
        // failed ASSERT leaves this helper alone; a test that must stop as well wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return state->selectedMeeting().has_value(); }));
        picker.disappear();
    }
    static QStringList chipTexts(QWidget* sheet)
    {
        // Lists the texts in the order findChildren() meets the chips, and the tests compare that
        // order exactly. isVisible() is false as long as a parent is hidden, so a sheet that is
        // not shown yields an empty list.
        QStringList out;
        for (QAbstractButton* chip : sheet->findChildren<QAbstractButton*>(QStringLiteral("vorschlagChip")))
            if (chip->isVisible())
                out << chip->text();
        return out;
    }
    static QAbstractButton* chip(QWidget* sheet, const QString& text)
    {
        // The whole text has to match: "Jan" does not find the chip "Jan (?)". Without a visible
        // match the result is null, so a test that clicks the chip depends on it being on offer.
        for (QAbstractButton* chip : sheet->findChildren<QAbstractButton*>(QStringLiteral("vorschlagChip")))
            if (chip->isVisible() && chip->text() == text)
                return chip;
        return nullptr;
    }
};
}

// Saves without transcription while signed out: the title is trimmed, two people and one nameless
// speaker are recorded, and the WAV is still turned into an MP3 named after the title.
TEST_F(PostRecordingReviewSheetTest, SignedOutSaveWritesTheMeetingAndItsMp3)
{
    auto anna = person(QStringLiteral("Anna Berg"));
    auto tom = person(QStringLiteral("Tom Roth"));
    db().save();
    const QString wav = makeWav(QStringLiteral("temp_recording_sheet.wav"));
    state->setPendingWavURL(wav);
    state->setPendingFilename(QStringLiteral("2026-03-02 - Meeting"));
    // A QPointer turns null once the sheet is deleted. The checks after closing therefore accept
    // either a deleted sheet or one that is merely hidden.
    QPointer<PostRecordingReviewSheet> sheet = open();

    auto* title = find<QLineEdit>(sheet, "titleField");
    EXPECT_EQ(title->text(), QStringLiteral("2026-03-02 - Meeting"));
    auto* confirm = find<BriselButton>(sheet, "confirmButton");
    title->clear();
    QTest::keyClicks(title, QStringLiteral("   "));
    EXPECT_FALSE(confirm->isEnabled()) << "blanks are no title";
    title->clear();
    // The blanks around the word must not reach the record: the log, the title and the MP3's file
    // name below all expect plain "Kickoff".
    QTest::keyClicks(title, QStringLiteral(" Kickoff "));
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_TRUE(find(sheet, "signInNote")->isVisible());
    EXPECT_FALSE(find(sheet, "guthabenHinweis")->isVisible());

    // Two people picked through the search, one speaker without a name.
    auto* search = find<QLineEdit>(sheet, "participantSearchField");
    auto* rows = find<QListView>(sheet, "candidateRows");
    for (const QString& name : {QStringLiteral("Anna"), QStringLiteral("Tom")}) {
        search->setFocus();
        // Emptied in each round so that the second name is not appended to text left over from the
        // first.
        search->clear();
        QTest::keyClicks(search, name);
        // Exactly one row has to be left, or the click on row 0 below could pick somebody else.
        ASSERT_EQ(rows->model()->rowCount(), 1) << name.toStdString();
        // visualRect() is given in the coordinates of the viewport, so the click goes to the
        // viewport and not to the list view itself.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    }
    search->clear();
    QTest::keyClick(search, Qt::Key_Escape); // the search field keeps Escape: the form stays
    ASSERT_TRUE(sheet && sheet->isVisible());
    // Counts one more speaker without naming anybody. With Anna and Tom that makes the three
    // expected speakers checked below, while the list of people stays at two.
    QTest::mouseClick(find<QAbstractButton>(sheet, "unknownPlus"), Qt::LeftButton);

    EXPECT_EQ(confirm->title(), QStringLiteral("Ohne Transkription speichern"));
    QTest::mouseClick(confirm, Qt::LeftButton);
    // Lets the work queued by the click run, such as the closing of the sheet, before the outcome
    // is checked.
    QApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_TRUE(log().contains(QStringLiteral("beginSave: filename=Kickoff, transcribe=false, wav=temp_recording_sheet.wav")));
    const auto record = state->navigateToTranscription();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title(), QStringLiteral("Kickoff"));
    // Sorted because the order in which the people are stored is not what this test is about.
    QStringList people = record->expectedParticipants();
    people.sort();
    EXPECT_EQ(people, QStringList({"Anna Berg", "Tom Roth"}));
    EXPECT_TRUE(state->selectedParticipants().isEmpty()) << "the next recording starts without them";
    EXPECT_EQ(record->speakersExpected(), 3);
    // The conversion goes on after the form has closed. Waiting for either end state keeps a
    // failed conversion from using up the thirty seconds; the checks on the MP3 then tell the two
    // apart.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return record->statusRaw() == "complete" || record->statusRaw() == "failed"; }, 30000));
    EXPECT_EQ(QFileInfo(record->audioURL()->toLocalFile()).fileName(), QStringLiteral("Kickoff.mp3"));
    EXPECT_TRUE(QFile::exists(record->audioURL()->toLocalFile()));
    // The temporary WAV goes once the MP3 has taken its place, so this may be checked only after
    // the wait above.
    EXPECT_FALSE(QFile::exists(wav));
}

// The people typed into the form belong to the company chosen in it, whichever
// was filled in first; and the next form starts without that company.
TEST_F(PostRecordingReviewSheetTest, TheNotesCompaniesDoNotDependOnTheOrderOfFillingTheForm)
{
    struct Order {
        bool companyFirst;
        QString company, first, second;
    };
    // Both rounds share one database, so each has a company and people of its own. With repeated
    // names the second round would meet records left by the first: the company would no longer be
    // new, and the check for a single stored person would lose its meaning.
    const QList<Order> orders {{true, QStringLiteral("Nordwind"), QStringLiteral("Eva Roth"), QStringLiteral("Frank Weiss")},
        {false, QStringLiteral("Ostwind"), QStringLiteral("Gina Hahn"), QStringLiteral("Hans Vogt")}};
    const QString vault = QDir(TestEnvironment::home()).filePath(QStringLiteral("Vault"));
    QDir().mkpath(vault);
    for (const Order& order : orders) {
        SCOPED_TRACE(order.company.toStdString());
        state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_%1.wav").arg(order.company)));
        state->setPendingFilename(order.company + QStringLiteral(" Kickoff"));
        QPointer<PostRecordingReviewSheet> sheet = open();
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        EXPECT_FALSE(find(sheet, "selectedCompanies")->isVisible()) << "no company of the meeting before";

        // No stored company matches the typed name, so Down lands on the row that creates one and
        // Return takes it. The ASSERT leaves this lambda alone, hence the ASSERT_NO_FATAL_FAILURE
        // around its calls.
        const auto chooseCompany = [&] {
            auto* field = find<QLineEdit>(sheet, "companySearchField");
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(QApplication::focusWidget(), order.company);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            ASSERT_EQ(QApplication::focusWidget(), find(sheet, "companyCreateRow"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        // Return after an unknown name creates that person and adds her. The second name is typed
        // without another click, so the focus has to stay in the search field after the first.
        const auto typePeople = [&] {
            QTest::mouseClick(find<QLineEdit>(sheet, "participantSearchField"), Qt::LeftButton);
            for (const QString& name : {order.first, order.second}) {
                QTest::keyClicks(QApplication::focusWidget(), name);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
        };
        if (order.companyFirst) {
            ASSERT_NO_FATAL_FAILURE(chooseCompany());
            typePeople();
        } else {
            typePeople();
            ASSERT_NO_FATAL_FAILURE(chooseCompany());
        }
        QTest::mouseClick(find<BriselButton>(sheet, "confirmButton"), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_TRUE(!sheet || !sheet->isVisible());

        // The two spoke; the note names them under their company.
        const auto record = state->navigateToTranscription();
        ASSERT_TRUE(record);
        QList<SpeakerMapping*> mappings;
        for (const QString& name : {order.first, order.second}) {
            // Exactly one stored person per name: the form must neither fail to create her nor
            // create her twice.
            const auto people = storedPeople(name);
            ASSERT_EQ(people.size(), 1u) << name.toStdString();
            // The speaker letter comes from the number of mappings so far: 0 gives "A" for the
            // first person, 1 gives "B" for the second.
            auto m = SpeakerMapping::create(QString(QChar(char16_t(u'A' + mappings.size()))), mappings.size(), people.front().get());
            // Inserted into the model context before the local handle goes out of scope, because
            // the list keeps bare pointers that are used after the loop.
            db().modelContext().insert(m);
            mappings << m.get();
        }
        record->setSpeakerMappings(mappings);
        // Its transcription done: a note is written only of a finished
        // transcript, and not while the pipeline still holds the run the
        // form started (its result would replace the note).
        state->cancelTranscription(record);
        record->setTranscriptText(QStringLiteral("A: Guten Morgen."));
        record->setStatus(TranscriptionStatus::complete);
        // The mappings, the transcript and the finished status are set and saved before the
        // export, which builds the note from this record.
        db().save();
        const auto written = ObsidianExportService::exportTranscription(*record, vault, false);
        ASSERT_TRUE(written) << written.error().description().toStdString();
        QFile note(written.value());
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(note.readAll());
        // Cuts the customers block out of the note. The newline in front of "tags:" ties the end
        // to the start of a line and is itself left out of the cut, so the text compared below
        // ends with the last participant.
        const qsizetype from = text.indexOf(QStringLiteral("customers:"));
        const qsizetype to = text.indexOf(QStringLiteral("\ntags:"));
        ASSERT_TRUE(from >= 0 && to > from) << text.toStdString();
        // The same expectation holds for both rounds. For the first it reads company "Nordwind"
        // with "Eva Roth" and "Frank Weiss" beneath it, in the order of their speaker letters.
        EXPECT_EQ(text.mid(from, to - from),
            QStringLiteral("customers:\n  - company: \"%1\"\n    participants:\n      - \"%2\"\n      - \"%3\"")
                .arg(order.company, order.first, order.second));
    }
}

// Goes through the three ways a cancel can end: going back keeps the form and the file, discarding
// deletes the file and clears the pending path, and with nothing pending the form closes without a
// question.
TEST_F(PostRecordingReviewSheetTest, CancelAsksBeforeTheRecordingIsDiscarded)
{
    const QString wav = makeWav(QStringLiteral("temp_recording_gone.wav"));
    state->setPendingWavURL(wav);
    state->setShowReviewSheet(true);
    QPointer<PostRecordingReviewSheet> sheet = open();

    QTest::mouseClick(find<QAbstractButton>(sheet, "cancelButton"), Qt::LeftButton);
    // The question is a child of the sheet and does not block: the click above returns while it is
    // still open, and so the test can look it up and press its buttons.
    auto* box = find<QMessageBox>(sheet, "discardConfirm");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Aufnahme verwerfen?"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Die Aufnahme geht dann unwiderruflich verloren."));
    // Draws a separate box with the same texts instead of the live one, since render() takes a
    // function that builds the widget. If the wording checked above changes, it has to change here
    // too.
    ScreenShots::render(QStringLiteral("discard-question"), [] {
        auto* question = new QMessageBox(QMessageBox::Warning, QString(), localized("Aufnahme verwerfen?"));
        question->setInformativeText(localized("Die Aufnahme geht dann unwiderruflich verloren."));
        question->addButton(localized("Verwerfen"), QMessageBox::DestructiveRole);
        question->setDefaultButton(question->addButton(localized("Zurück"), QMessageBox::RejectRole));
        return question;
    });
    find<QPushButton>(box, "backButton")->click();
    QApplication::processEvents();
    EXPECT_TRUE(sheet && sheet->isVisible());
    EXPECT_TRUE(QFile::exists(wav));

    QTest::keyClick(sheet, Qt::Key_Escape); // the header's close rule: the same question
    // Looked up afresh, because the box found earlier has already been answered.
    box = find<QMessageBox>(sheet, "discardConfirm");
    ASSERT_TRUE(box);
    find<QPushButton>(box, "discardButton")->click();
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(wav));
    EXPECT_TRUE(log().contains(QStringLiteral("discardRecording: WAV bewusst geloescht — temp_recording_gone.wav")));
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_FALSE(state->pendingWavURL().has_value());

    // Without a waiting recording, cancel just closes; closing hands over to cancelSave.
    sheet = open();
    // The discard above cleared the pending path, so this time the click leads straight to closing
    // and to the log line.
    QTest::mouseClick(find<QAbstractButton>(sheet, "cancelButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_TRUE(log().contains(QStringLiteral("cancelSave: review sheet geschlossen")));
}

// In import mode the form has nothing to do with the pending recording. Cancelling must neither
// ask about it nor delete it, even though the state still holds its path.
TEST_F(PostRecordingReviewSheetTest, ImportModeCancelLeavesAWaitingRecordingAlone)
{
    const QString wav = makeWav(QStringLiteral("temp_recording_waiting.wav"));
    state->setPendingWavURL(wav);
    PostRecordingReviewModel::Inputs in;
    in.isImportMode = true;
    in.defaultTitle = QStringLiteral("Import");
    // Does nothing, as this test cancels and has no use for a confirmation.
    in.onConfirm = [](const QString&, const QString&, bool, const RecordingSetUp&) {};
    auto* extras = new QLabel(QStringLiteral("extras"));
    extras->setObjectName(QStringLiteral("importExtras"));
    QPointer<PostRecordingReviewSheet> sheet = new PostRecordingReviewSheet(*state, in, nullptr, extras, &window);
    sheet->open();
    QApplication::processEvents();
    // The widget passed in by the caller is placed in the form's left column, so its parent is now
    // that column and no longer empty.
    EXPECT_EQ(find<QLabel>(sheet, "importExtras")->parentWidget()->objectName(), QStringLiteral("leftColumn"));
    QTest::mouseClick(find<QAbstractButton>(sheet, "cancelButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(sheet->findChild<QMessageBox*>(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(QFile::exists(wav));
    // The closed sheet is still alive here, as the calls after the cancel click assume, so the
    // test deletes it itself.
    delete sheet;
}

// Runs the whole way from recording to stored MP3 through the main window. The form is not opened
// by the test: stopping the recording has to bring it up.
TEST_F(PostRecordingReviewSheetTest, AStoppedRecordingOpensTheFormAndIsSavedAsAMeeting)
{
    ManualClock clock;
    // The manual clock is in force before the state is built, so that the app's delays run on the
    // time the test sets.
    ManualClock::Scope scope(clock);
    state = std::make_unique<AppState>(); // the real recorder on the test sound server
    MainWindowView main(*state);
    main.resize(1100, 760);
    main.show();
    QApplication::processEvents();
    // Searches below the main window on each call, as the sheet does not exist until some time
    // after the stop.
    const auto saveSheet = [&] { return main.findChild<PostRecordingReviewSheet*>(); };
    state->startRecording();
    ASSERT_TRUE(state->isRecording()) << state->lastError().value_or(QString()).toStdString();
    // Kept now, while the recording runs, to check at the end that this very file is gone.
    const QString wav = state->audioRecorder().currentRecordingURL();
    // About five seconds of 16-bit audio at 44.1 kHz, one channel at least.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return QFileInfo(wav).size() > 5 * 44100 * 2; }, 20000));
    // The sound arrives in real time, but the app's clock is moved by hand. It is advanced by the
    // five seconds that the awaited 441000 bytes stand for in one channel.
    clock.advance(5000);
    state->stopRecording();
    // The form does not come up within stopRecording() itself. It follows after a short delay on
    // the app's clock, which the 500 ms below cover.
    EXPECT_FALSE(saveSheet());
    clock.advance(500);
    QApplication::processEvents();
    QPointer<PostRecordingReviewSheet> sheet = saveSheet();
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the form appears on its own";
    const QString title = find<QLineEdit>(sheet, "titleField")->text();
    EXPECT_EQ(title, state->pendingFilename());
    EXPECT_FALSE(sheet->findChild<QWidget*>(QStringLiteral("endedEarlyNotice"))) << "the user's own stop needs no reason";

    // Earlier cases of this program may have saved meetings of their own.
    const auto before = db().fetchAllTranscriptions();
    QTest::mouseClick(find<BriselButton>(sheet, "confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // The main window takes the navigation request; the meeting is in the store.
    auto stored = db().fetchAllTranscriptions();
    // Takes out the meetings that were there before the click, so what is left is what this save
    // added: exactly one.
    std::erase_if(stored, [&](const auto& t) { return std::find(before.begin(), before.end(), t) != before.end(); });
    ASSERT_EQ(stored.size(), 1u);
    const auto record = stored.front();
    EXPECT_EQ(record->title(), title);
    // Waits for both the queue and the record, so that the status is not read while a conversion
    // is still at work or the record is still marked as converting.
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !state->pipeline().conversions().isDraining() && record->statusRaw() != "converting"; }, 30000));
    EXPECT_EQ(record->statusRaw(), QStringLiteral("complete"));
    const QFileInfo mp3(record->audioURL()->toLocalFile());
    EXPECT_EQ(mp3.absolutePath(), QDir(TestEnvironment::home()).filePath(QStringLiteral("Documents/Halvora")));
    EXPECT_GT(mp3.size(), 10000);
    EXPECT_FALSE(QFile::exists(wav));
    // Leaves a second of slack below the nominal five, since the length of real sound does not
    // match the clock to the sample.
    EXPECT_GE(record->duration(), 4.0);
}

// Strangers on an invitation whose names only contain a stored name, or are
// contained in one, or whose address's local part names one, are offered, not
// taken; only the whole name (in either order) or a known address is the
// person. An address goes only to the person the user chose for its invitee.
TEST_F(PostRecordingReviewSheetTest, AnInviteeIsAStoredPersonOnlyByHerAddressOrHerWholeName)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Cuts the time to the whole minute, 09:30:45.123 becoming 09:30:00.000. The calendar format
    // carries no milliseconds, and the same value starts the manual clock, so the event and the
    // app agree on the present.
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    // The stored people are set against the invitees below. "Jan" is contained in "Jan Peters",
    // "Anna Berg" in "Anna Berg-Schäfer", "Jan Roth" is "Roth, Jan" turned round, and "Tom"
    // appears just in the local part of an address.
    auto nordwind = company(QStringLiteral("Nordwind"));
    auto suedstern = company(QStringLiteral("Südstern"));
    auto jan = person(QStringLiteral("Jan"), nordwind.get());
    auto anna = person(QStringLiteral("Anna Berg"), suedstern.get());
    auto janRoth = person(QStringLiteral("Jan Roth"), suedstern.get());
    auto tom = person(QStringLiteral("Tom"), nordwind.get());
    ASSERT_TRUE(db().save());
    // The third name is quoted because of its comma. The fourth invitee has no CN, so a name has
    // to be made from the address: tom.kranz becomes "Tom Kranz" in the chips below.
    ASSERT_NO_FATAL_FAILURE(runningEvent(now, {QStringLiteral("CN=Jan Peters:mailto:jan.peters@extern.example"),
        QStringLiteral("CN=Anna Berg-Schäfer:mailto:abs@extern.example"),
        QStringLiteral("CN=\"Roth, Jan\":mailto:jan.roth@suedstern.example"),
        QStringLiteral("ROLE=REQ-PARTICIPANT:mailto:tom.kranz@extern.example")}));
    EXPECT_EQ(state->speakerCount(), 4);
    EXPECT_FALSE(state->generateFilename().contains(QStringLiteral("extern.example"))) << state->generateFilename().toStdString();
    state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_invitees.wav")));
    state->setPendingFilename(QStringLiteral("2026-03-02 - Abstimmung"));
    QPointer<PostRecordingReviewSheet> sheet = open();
    auto* model = sheet->findChild<PostRecordingReviewModel*>();

    EXPECT_EQ(model->selectedParticipantIDs(), QSet<QUuid> {janRoth->id()}) << "only her whole name is sure";
    // A chip with "(?)" proposes a stored person for an invitee, and the plain chip after it
    // offers the invitee under the invitation's own name. Three invitees are unsettled and give
    // two chips each; "Roth, Jan" is already matched and gives none.
    EXPECT_EQ(chipTexts(sheet), QStringList({"Jan (?)", "Jan Peters", "Anna Berg (?)", "Anna Berg-Schäfer", "Tom (?)", "Tom Kranz"}));

    // Anna Berg taken for her invitee; Jan picked through the search, not
    // for his invitee; Tom's proposal left alone.
    ASSERT_TRUE(chip(sheet, QStringLiteral("Anna Berg (?)")));
    QTest::mouseClick(chip(sheet, QStringLiteral("Anna Berg (?)")), Qt::LeftButton);
    auto* search = find<QLineEdit>(sheet, "participantSearchField");
    auto* rows = find<QListView>(sheet, "candidateRows");
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Jan"));
    QModelIndex janRow;
    // The search for "Jan" may also list "Jan Roth", so the row is found by its exact text and not
    // by its position.
    for (int r = 0; r < rows->model()->rowCount(); ++r)
        if (rows->model()->index(r, 0).data().toString() == QStringLiteral("Jan"))
            janRow = rows->model()->index(r, 0);
    ASSERT_TRUE(janRow.isValid());
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(janRow).center());
    QApplication::processEvents();
    // Qt's processEvents() does not carry out deleteLater() here, so the deletions are run
    // explicitly. Otherwise chips already replaced could still be found among the children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Anna's two chips are gone because the user answered for her invitee. Jan's remain although
    // he is now selected: picked through the search, he says nothing about who "Jan Peters" is.
    EXPECT_EQ(chipTexts(sheet), QStringList({"Jan (?)", "Jan Peters", "Tom (?)", "Tom Kranz"}));
    QTest::mouseClick(find<BriselButton>(sheet, "confirmButton"), Qt::LeftButton);
    QApplication::processEvents();

    // Learnt without a click, since her whole name, in reverse order, had matched the invitee.
    EXPECT_EQ(janRoth->email(), QStringLiteral("jan.roth@suedstern.example"));
    EXPECT_EQ(anna->email(), QStringLiteral("abs@extern.example")) << "the user chose her for that invitee";
    EXPECT_EQ(jan->email(), std::nullopt) << "a proposal left alone teaches nothing";
    EXPECT_EQ(tom->email(), std::nullopt);
    const auto record = state->navigateToTranscription();
    ASSERT_TRUE(record);
    // The stored order does not matter, so both lists are sorted before the comparison. Tom is
    // missing from them because his proposal was not taken up.
    QList<QUuid> people = record->expectedParticipantIDs().value_or(QList<QUuid> {});
    std::sort(people.begin(), people.end());
    QList<QUuid> expected {jan->id(), anna->id(), janRoth->id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(people, expected);
}

// A proposal picked and taken back again (its chip's × or Backspace in the
// empty search) teaches no address, even when the person is then chosen
// through the search as herself; the invitee's chips come back with it.
TEST_F(PostRecordingReviewSheetTest, AProposalTakenBackTeachesNothingAndBringsItsChipsBack)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    auto nordwind = company(QStringLiteral("Nordwind"));
    auto jan = person(QStringLiteral("Jan"), nordwind.get());
    auto tom = person(QStringLiteral("Tom"), nordwind.get());
    ASSERT_TRUE(db().save());
    ASSERT_NO_FATAL_FAILURE(runningEvent(now, {QStringLiteral("CN=Jan Peters:mailto:jan.peters@extern.example"),
        QStringLiteral("ROLE=REQ-PARTICIPANT:mailto:tom.kranz@extern.example")}));
    state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_taken_back.wav")));
    state->setPendingFilename(QStringLiteral("2026-03-02 - Abstimmung"));
    QPointer<PostRecordingReviewSheet> sheet = open();
    auto* model = sheet->findChild<PostRecordingReviewModel*>();
    // The starting set of chips, which has to come back unchanged each time a proposal is taken
    // back.
    const QStringList offered {"Jan (?)", "Jan Peters", "Tom (?)", "Tom Kranz"};
    ASSERT_EQ(chipTexts(sheet), offered);
    auto* search = find<QLineEdit>(sheet, "participantSearchField");
    auto* rows = find<QListView>(sheet, "candidateRows");
    // Removes replaced chips for good: pending events first, then the deferred deletions, then
    // whatever events those deletions caused in turn.
    const auto settle = [] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // Picks the row whose text is exactly the name. The field is not cleared here, so a second
    // call depends on the first pick having emptied it; "JanTom" would match no row and fail the
    // ASSERT.
    const auto chooseInSearch = [&](const QString& name) {
        search->setFocus();
        QTest::keyClicks(search, name);
        QModelIndex row;
        for (int r = 0; r < rows->model()->rowCount(); ++r)
            if (rows->model()->index(r, 0).data().toString() == name)
                row = rows->model()->index(r, 0);
        ASSERT_TRUE(row.isValid()) << name.toStdString();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(row).center());
        settle();
    };

    // Jan taken back with his chip's ×, Tom with Backspace.
    QTest::mouseClick(chip(sheet, QStringLiteral("Jan (?)")), Qt::LeftButton);
    settle();
    EXPECT_EQ(chipTexts(sheet), QStringList({"Tom (?)", "Tom Kranz"}));
    // Jan is the one person selected at this point, so the first participant chip found is his.
    auto* janChip = sheet->findChild<QWidget*>(QStringLiteral("participantChip"));
    ASSERT_TRUE(janChip);
    QTest::mouseClick(janChip->findChild<QAbstractButton*>(QStringLiteral("chipRemove")), Qt::LeftButton);
    settle();
    EXPECT_EQ(chipTexts(sheet), offered) << "the invitee's chips come back";
    QTest::mouseClick(chip(sheet, QStringLiteral("Tom (?)")), Qt::LeftButton);
    settle();
    search->setFocus();
    // With the search empty, Backspace removes a selected person instead of a character. Tom is
    // the sole selection, so nobody is left afterwards.
    QTest::keyClick(search, Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(model->selectedParticipantIDs().isEmpty());
    EXPECT_EQ(chipTexts(sheet), offered);

    // Both attend as themselves.
    ASSERT_NO_FATAL_FAILURE(chooseInSearch(QStringLiteral("Jan")));
    ASSERT_NO_FATAL_FAILURE(chooseInSearch(QStringLiteral("Tom")));
    // Both are selected and yet none counts as coming from the calendar. That difference is what
    // keeps the invitees' addresses from being stored for them on save.
    EXPECT_EQ(model->selectedParticipantIDs(), (QSet<QUuid> {jan->id(), tom->id()}));
    EXPECT_TRUE(model->vomKalenderIDs().isEmpty()) << "chosen by hand, not from the calendar";
    QTest::mouseClick(find<BriselButton>(sheet, "confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(jan->email(), std::nullopt);
    EXPECT_EQ(tom->email(), std::nullopt);
}

TEST_F(PostRecordingReviewSheetTest, AnAddressOfSeveralPeopleIsNoAnswerAndTeachesNobody)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    auto janRoth = person(QStringLiteral("Jan Roth"));
    auto anna = person(QStringLiteral("Anna Berg"));
    ASSERT_TRUE(db().save());
    const QString team = QStringLiteral("team@kunde.example");
    // One round with its own invitation. Each call replaces the state through runningEvent() and
    // then sets the pending values on the new one, so a sheet from an earlier round should be
    // finished with before the next call.
    const auto saveWith = [&](const QStringList& attendees) -> QPointer<PostRecordingReviewSheet> {
        runningEvent(now, attendees);
        state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_team.wav")));
        state->setPendingFilename(QStringLiteral("2026-03-02 - Abstimmung"));
        return open();
    };

    // Two invitees behind one team address: both are theirs by name, the
    // address belongs to neither.
    QPointer<PostRecordingReviewSheet> sheet = saveWith({"CN=Jan Roth:mailto:" + team, "CN=Anna Berg:mailto:" + team});
    auto* model = sheet->findChild<PostRecordingReviewModel*>();
    EXPECT_EQ(model->selectedParticipantIDs(), (QSet<QUuid> {janRoth->id(), anna->id()}));
    QTest::mouseClick(find<BriselButton>(sheet, "confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(janRoth->email(), std::nullopt);
    EXPECT_EQ(anna->email(), std::nullopt);

    // Both hold it already (learnt before): the address says one of them,
    // the whole name says which; a first name alone asks.
    janRoth->setEmail(team);
    anna->setEmail(team);
    // Saved so that the state built by the next saveWith() finds both people with the shared
    // address.
    ASSERT_TRUE(db().save());
    sheet = saveWith({"CN=Jan Roth:mailto:" + team});
    // The address fits Jan Roth and Anna Berg alike, and the whole name decides between them.
    EXPECT_EQ(sheet->findChild<PostRecordingReviewModel*>()->selectedParticipantIDs(), QSet<QUuid> {janRoth->id()});
    sheet->close();
    // Runs the deletion of the closed sheet now, before the next saveWith() replaces the state it
    // was built on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sheet = saveWith({"CN=Jan:mailto:" + team});
    EXPECT_TRUE(sheet->findChild<PostRecordingReviewModel*>()->selectedParticipantIDs().isEmpty());
    // "Jan" is no whole name and the address fits two people, so nobody is taken. Both holders of
    // the address are proposed, and the invitee is also offered under the invitation's own name.
    EXPECT_EQ(chipTexts(sheet), QStringList({"Anna Berg (?)", "Jan Roth (?)", "Jan"}));
}

TEST_F(PostRecordingReviewSheetTest, OnlyAMailtoValueIsAnAddressAndOnlyANameIsAName)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    ManualClock clock(now);
    ManualClock::Scope scope(clock);
    auto tom = person(QStringLiteral("Tom Kranz"));
    auto janRoth = person(QStringLiteral("Jan Roth"));
    auto lea = person(QStringLiteral("Lea Sommer"));
    auto jana = person(QStringLiteral("Jana Müller"));
    ASSERT_TRUE(db().save());
    // Eight invitees, each a case of its own. The first and fourth have an ID in place of a mailto
    // address, and the fourth has no name either. The second and third give their address as the
    // name, in quotes or angle brackets. Then come an escaped comma, an @ written as %40, and one
    // name with two addresses, spelt "Mueller" where the stored person is "Müller".
    ASSERT_NO_FATAL_FAILURE(runningEvent(now, {QStringLiteral("CN=Tom Kranz:urn:uuid:1234-abcd"),
        QStringLiteral("CN='kai.wolf@extern.example':mailto:kai.wolf@extern.example"),
        QStringLiteral("CN=\"<ina.hahn@extern.example>\":mailto:ina.hahn@extern.example"),
        QStringLiteral("ROLE=REQ-PARTICIPANT:urn:uuid:5678-efgh"),
        QStringLiteral("CN=Roth\\, Jan:mailto:jan.roth@suedstern.example"),
        QStringLiteral("CN=Lea Sommer:mailto:Lea.Sommer%40x.example"),
        QStringLiteral("CN=Jana Mueller:mailto:jana@a.example"),
        QStringLiteral("CN=Jana Mueller:mailto:jana@b.example")}));
    // Four names out of eight invitees: three have no real name, and the two called Jana Mueller
    // fall together in the set. The speaker count below still has all eight.
    EXPECT_EQ(state->selectedParticipants(),
        (QSet<QString> {"Tom Kranz", "Roth, Jan", "Lea Sommer", "Jana Mueller"}));
    EXPECT_EQ(state->speakerCount(), 8);
    const QString file = state->generateFilename();
    // The invitees without a name must not slip into the file name by their address or calendar
    // ID.
    EXPECT_FALSE(file.contains(QLatin1Char('@')) || file.contains(QStringLiteral("uuid"))) << file.toStdString();

    state->setPendingWavURL(makeWav(QStringLiteral("temp_recording_ids.wav")));
    state->setPendingFilename(QStringLiteral("2026-03-02 - Abstimmung"));
    QPointer<PostRecordingReviewSheet> sheet = open();
    auto* model = sheet->findChild<PostRecordingReviewModel*>();
    // The second Jana Mueller of another address is asked about, not taken again.
    EXPECT_EQ(model->selectedParticipantIDs(), (QSet<QUuid> {tom->id(), janRoth->id(), lea->id(), jana->id()}));
    // The first Jana Mueller took the stored Jana Müller, with "ue" read as "ü". The second has
    // another address and may be someone else, so the same person is merely proposed for her.
    EXPECT_TRUE(chipTexts(sheet).contains(QStringLiteral("Jana Müller (?)"))) << chipTexts(sheet).join(", ").toStdString();
    QTest::mouseClick(find<BriselButton>(sheet, "confirmButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(tom->email(), std::nullopt) << "a calendar ID is no address";
    EXPECT_EQ(janRoth->email(), QStringLiteral("jan.roth@suedstern.example"));
    // The %40 is decoded to @ before the address is stored, and its capital letters are kept.
    EXPECT_EQ(lea->email(), QStringLiteral("Lea.Sommer@x.example"));
    // The address of the invitee she was taken for; the second one, left as a question, does not
    // replace it.
    EXPECT_EQ(jana->email(), QStringLiteral("jana@a.example"));
}

// Draws the form in its various fillings and sizes. The data holds two companies, a stored invitee
// and one unknown to the database, so that the pictures show both kinds of invitee.
TEST_F(PostRecordingReviewSheetTest, ScreenShots)
{
    auto a = company(QStringLiteral("Beispiel AG"));
    company(QStringLiteral("Nordwind GmbH"));
    auto anna = person(QStringLiteral("Anna Maria Schmidt"), a.get());
    person(QStringLiteral("Tom Roth"), a.get());
    db().save();
    state->setPendingFilename(QStringLiteral("2026-03-02 - Anna Maria Schmidt - Kickoff"));
    state->setSelectedMeeting(Meeting(QStringLiteral("m1"), QStringLiteral("Kickoff"), QDateTime::currentDateTimeUtc(),
        QDateTime::currentDateTimeUtc().addSecs(3600),
        {Participant(QStringLiteral("mailto:anna@b.example"), QStringLiteral("Anna Maria Schmidt"), QStringLiteral("anna@b.example"), false),
            Participant(QStringLiteral("mailto:nina@n.example"), QStringLiteral("Nina Neu"), QStringLiteral("nina@n.example"), false)},
        QStringLiteral("Cal")));
    // The function builds a new sheet whenever it is called, and one renderChecked() call is
    // expected to yield four pictures. The company is selected on the model directly, as no
    // clicking is needed for a still picture.
    const auto shots = ScreenShots::renderChecked(QStringLiteral("save-form"), [&]() -> QWidget* {
        auto* sheet = new PostRecordingReviewSheet(*state, nullptr);
        sheet->findChild<PostRecordingReviewModel*>()->setSelectedCustomerIDs({a->id()});
        return sheet;
    }, QSize(920, 620));
    EXPECT_EQ(shots.paths.size(), 4);
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral(", ")).toStdString();
    ScreenShots::render(QStringLiteral("save-form-narrow"), [&]() -> QWidget* { return new PostRecordingReviewSheet(*state, nullptr); },
        QSize(700, 900));
    // On the keyboard road: "Nord" typed, Down onto the first result.
    ScreenShots::render(QStringLiteral("save-form-keyboard"), [&]() -> QWidget* {
        auto* sheet = typedInto("companySearchField", QStringLiteral("Nord"));
        // "Nord" matches the stored "Nordwind GmbH", so Down moves the focus into the list of
        // results. With no match it would land on the row for creating a company, as in the test
        // of the filling order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), sheet->findChild<QWidget*>(QStringLiteral("companyResultList")));
        return sheet;
    }, QSize(920, 620));
    // The results open above the people picker: "wind" finds a company and
    // offers itself as a new one.
    ScreenShots::render(QStringLiteral("save-form-company-results"),
        [&]() -> QWidget* { return typedInto("companySearchField", QStringLiteral("wind")); }, QSize(920, 620));
    // One match: highlighted, Return takes it; a person by her whole name.
    ScreenShots::render(QStringLiteral("save-form-company-one-match"),
        [&]() -> QWidget* { return typedInto("companySearchField", QStringLiteral("Nordw")); }, QSize(920, 620));
    // Typed in small letters although the stored name is "Tom Roth", so the match does not depend
    // on case.
    ScreenShots::render(QStringLiteral("save-form-person-one-match"),
        [&]() -> QWidget* { return typedInto("participantSearchField", QStringLiteral("tom roth")); }, QSize(920, 620));
}

// Two people of one name read apart in the calendar's suggestions and in the
// search's results: each with her company.
TEST_F(PostRecordingReviewSheetTest, TwoPeopleOfOneNameArePicturedApart)
{
    // The two share a name, and the company is what sets them apart. The invitee below carries an
    // address that neither of them has, so the calendar cannot decide between them.
    person(QStringLiteral("Anna Berg"), company(QStringLiteral("Nordwind")).get());
    person(QStringLiteral("Anna Berg"), company(QStringLiteral("Südstern")).get());
    db().save();
    state->setPendingFilename(QStringLiteral("2026-03-02 - Anna Berg - Kickoff"));
    state->setSelectedMeeting(Meeting(QStringLiteral("m1"), QStringLiteral("Kickoff"), QDateTime::currentDateTimeUtc(),
        QDateTime::currentDateTimeUtc().addSecs(3600),
        {Participant(QStringLiteral("mailto:anna@privat.example"), QStringLiteral("Anna Berg"), QStringLiteral("anna@privat.example"), false)},
        QStringLiteral("Cal")));
    const auto chips = ScreenShots::renderChecked(QStringLiteral("save-form-namesakes"), [&]() -> QWidget* {
        return new PostRecordingReviewSheet(*state, nullptr);
    }, QSize(920, 620));
    // A label that names the company as well needs more room, so nothing may be reported as
    // clipped at this size.
    EXPECT_TRUE(chips.clipped.isEmpty()) << chips.clipped.join(QStringLiteral(", ")).toStdString();
    const auto results = ScreenShots::renderChecked(QStringLiteral("save-form-namesakes-results"),
        [&]() -> QWidget* { return typedInto("participantSearchField", QStringLiteral("Anna")); }, QSize(920, 620));
    EXPECT_TRUE(results.clipped.isEmpty()) << results.clipped.join(QStringLiteral(", ")).toStdString();
}

// An input that goes mid-recording ends it like a stop; the form that follows
// says at its top that the recording ended early and why, in the recorder's
// words, instead of looking like the form after the user's own stop.
TEST_F(PostRecordingReviewSheetTest, ARecordingWhoseInputWentOpensTheFormSayingWhy)
{
    // A sound server of its own, because the test ends it in the middle of the recording; the
    // tests that share the common server must not lose theirs.
    AudioTestUtil::PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << "no pulseaudio to start a private sound server";
    // One channel of 16-bit sound at 44.1 kHz takes 88200 bytes a second, so the size awaited
    // below stands for about one second. Set before the state with its recorder is built.
    UserDefaults::standard().setInt(QStringLiteral("audio.channels"), 1);
    ManualClock clock;
    ManualClock::Scope scope(clock);
    state = std::make_unique<AppState>();
    MainWindowView main(*state);
    main.resize(1100, 760);
    main.show();
    QApplication::processEvents();
    ASSERT_TRUE(startRecordingAndWaitForStream(*state)) << state->lastError().value_or(QString()).toStdString();
    const QString wav = state->audioRecorder().currentRecordingURL();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        // Moves the app's clock along with the polling, so that its timed work goes on while real
        // sound is coming in.
        clock.advance(50);
        return QFileInfo(wav).size() > 44100 * 2;
    }, 15000));

    // Takes the input away from the running recording. The test does not call stopRecording(): the
    // app has to notice the loss and end the recording itself.
    server.end();
    QPointer<PostRecordingReviewSheet> sheet;
    ASSERT_TRUE(TestEnvironment::waitUntil([&] {
        clock.advance(50);
        // Looked up again in each round of the wait, since the sheet comes into being once the
        // loss has been noticed and the delays on the clock have passed.
        sheet = main.findChild<PostRecordingReviewSheet*>();
        return sheet && sheet->isVisible();
    }, 20000)) << "the form appears on its own";
    // Taken from the recorder's own constant and localized, so the check follows the wording if
    // that changes.
    const QString reason = localized(AudioRecorderService::inputLostText);
    const auto* model = sheet->findChild<PostRecordingReviewModel*>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->endedEarlyNotice(), std::optional<QString>(reason));
    const auto* text = find<QLabel>(sheet, "endedEarlyText");
    EXPECT_EQ(text->text(), reason);
    EXPECT_TRUE(text->isVisible());

    // These sheets are built anew and are given nothing but the state, so the state still has to
    // hold the reason after the first form has been opened.
    const auto shots = ScreenShots::renderChecked(QStringLiteral("save-form-ended-early"), [&]() -> QWidget* {
        return new PostRecordingReviewSheet(*state, nullptr);
    }, QSize(920, 620));
    EXPECT_EQ(shots.paths.size(), 4);
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral(", ")).toStdString();
}

// A recording whose file holds its header alone: the form says that there
// is nothing to transcribe, and its switch stays off.
TEST_F(PostRecordingReviewSheetTest, ARecordingWithoutSoundIsOfferedNoTranscription)
{
    const QString wav = makeWav(QStringLiteral("temp_recording_leer.wav"));
    {
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const std::optional<WavLayout> layout = WavLayout::read(f, f.size());
        ASSERT_TRUE(layout);
        // Cuts the file where its sound data begins, which leaves the header and not one byte of
        // sound. The offset is read from the file itself instead of assuming a fixed header
        // length. The block closes the file before the form looks at it.
        ASSERT_TRUE(f.resize(layout->dataOffset));
    }
    state->setPendingWavURL(wav);
    state->setPendingFilename(QStringLiteral("Kurz"));
    // Built directly and held by a unique_ptr, so it is deleted at the end of the test whatever
    // happens to the checks in between.
    std::unique_ptr<PostRecordingReviewSheet> sheet(new PostRecordingReviewSheet(*state, nullptr));
    sheet->resize(920, 620);
    sheet->show();
    QApplication::processEvents();
    auto* refusal = sheet->findChild<QLabel*>(QStringLiteral("transcribeRefusal"));
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_TRUE(refusal->text().contains(QStringLiteral("keinen Ton"))) << refusal->text().toStdString();
    auto* transcribe = sheet->findChild<QAbstractButton*>(QStringLiteral("transcribeSwitch"));
    ASSERT_TRUE(transcribe);
    EXPECT_FALSE(transcribe->isChecked());
    // Being off is not enough: the switch must also be disabled, or the user could ask for a
    // transcription of nothing.
    EXPECT_FALSE(transcribe->isEnabled());
    const auto shots = ScreenShots::renderChecked(QStringLiteral("save-form-no-sound"),
        [&]() -> QWidget* { return new PostRecordingReviewSheet(*state, nullptr); }, QSize(920, 620));
    EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral(", ")).toStdString();
}
