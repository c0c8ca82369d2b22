// Meetings that name one audio file (a library from before imports refused
// that) are said at the start in the main window's band, by title and file,
// with the file written in another way for one of them (a link), until the
// library leaves each its own.
#include "app/AppState.h"
#include "app/pipeline/TempFolderSweep.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/WorkPool.h"
#include "platform/persistence/ModelContext.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
// Outside text stands apart in the band's sentence.
QString apart(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

std::shared_ptr<Transcription> meetingOn(const QString& title, const QString& audio)
{
    auto t = DatabaseService::shared().createTranscription(title, QDateTime::currentDateTimeUtc(), nullptr, std::nullopt,
        QStringLiteral("de"), false);
    t->setAudioURL(QUrl::fromLocalFile(audio));
    t->setDuration(2);
    return t;
}
}

TEST(SharedAudioNoticeTest, MeetingsOnOneFileAreSaidInTheBandUntilEachHasItsOwn)
{
    using AudioTestUtil::home;
    ManualClock clock;
    ManualClock::Scope scope {clock};
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    const QString song = AudioTestUtil::makeAudio(home(QStringLiteral("Musik/Lied.mp3")), QStringLiteral("sine=duration=2"));
    const QString link = home(QStringLiteral("Musik/Verweis.mp3"));
    ASSERT_TRUE(QFile::link(song, link));
    const QString own = AudioTestUtil::makeAudio(home(QStringLiteral("Musik/Eigenes.mp3")), QStringLiteral("sine=duration=2"));
    meetingOn(QStringLiteral("Lied"), song);
    auto second = meetingOn(QStringLiteral("Lied zwei"), link);
    meetingOn(QStringLiteral("Eigenes"), own);
    ASSERT_TRUE(DatabaseService::shared().save());
    // The start's look beside the window finds them.
    TempFolderSweep::sweepAtStart().waitForFinished();
    QApplication::processEvents();

    std::vector<std::unique_ptr<AppState>> states;
    const ScreenShots::Checked checked = ScreenShots::renderChecked(QStringLiteral("main-window-shared-audio"), [&]() -> QWidget* {
        states.push_back(std::make_unique<AppState>(std::make_unique<IdleRecorder>()));
        return new MainWindowView(*states.back());
    }, QSize(1000, 700));
    EXPECT_EQ(checked.clipped, QStringList());
    states.clear();

    AppState state(std::make_unique<IdleRecorder>());
    MainWindowView window(state);
    window.resize(1000, 700);
    window.show();
    QApplication::processEvents();
    auto* band = window.findChild<QWidget*>(QStringLiteral("sharedAudioNotice"));
    auto* text = window.findChild<QLabel*>(QStringLiteral("sharedAudioNoticeText"));
    ASSERT_TRUE(band && text);
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(text->text(), QStringLiteral("„") + apart(QStringLiteral("Lied")) + QStringLiteral("“ und „") + apart(QStringLiteral("Lied zwei"))
            + QStringLiteral("“ verwenden dieselbe Audio-Datei ") + apart(song)
            + QStringLiteral(". Ihre Aufnahme wird weder gekürzt noch ersetzt, weil das jedes dieser Meetings träfe."));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(text->text(), QStringLiteral("“") + apart(QStringLiteral("Lied")) + QStringLiteral("” and “") + apart(QStringLiteral("Lied zwei"))
            + QStringLiteral("” use the same audio file ") + apart(song)
            + QStringLiteral(". Their recording is neither trimmed nor replaced, as that would affect each of these meetings."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));

    // Each save while the band shows says what holds then.
    auto other = meetingOn(QStringLiteral("Anderes"), own);
    ASSERT_TRUE(DatabaseService::shared().save());
    const QString both = QStringLiteral("„") + apart(QStringLiteral("Eigenes")) + QStringLiteral("“ und „") + apart(QStringLiteral("Anderes"))
        + QStringLiteral("“ verwenden dieselbe Audio-Datei ") + apart(own);
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return text->text().contains(both); }, 30000)) << text->text().toStdString();
    EXPECT_TRUE(band->isVisible());

    DatabaseService::shared().modelContext().remove(second.get());
    DatabaseService::shared().modelContext().remove(other.get());
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return band->isHidden(); }, 30000));
}

// A start over a library whose meetings are still read beside the window:
// the band names the meetings on one file without reading them, or asking
// the file system about each, on the main thread; a save while it shows
// looks again beside the window.
TEST(SharedAudioNoticeTest, TheBandReadsNoMeetingOnTheMainThread)
{
    using AudioTestUtil::home;
    ManualClock clock;
    ManualClock::Scope scope {clock};
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    const QString song = AudioTestUtil::makeAudio(home(QStringLiteral("Musik/Lied.mp3")), QStringLiteral("sine=duration=2"));
    for (int i = 0; i < 30; ++i)
        meetingOn(QStringLiteral("Termin %1").arg(i), home(QStringLiteral("Musik/Termin %1.mp3").arg(i)));
    meetingOn(QStringLiteral("Lied"), song);
    // Outside text: a title too long for any window, a mark that would turn
    // the sentence's direction.
    const QString longTitle = QStringLiteral("W").repeated(255);
    meetingOn(longTitle, song);
    meetingOn(QStringLiteral("Umkehr \u202E rückwärts"), song);
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_NO_FATAL_FAILURE(StoreRestarts::restartWithMeetingsWaiting());
    ModelContext& context = DatabaseService::shared().modelContext();
    const auto waits = [&context] { return context.waitsToRead(Transcription::entityDescription().index); };

    AppState state(std::make_unique<IdleRecorder>());
    // Not shown: its first frame would start the read beside it.
    MainWindowView window(state);
    auto* band = window.findChild<QWidget*>(QStringLiteral("sharedAudioNotice"));
    auto* text = window.findChild<QLabel*>(QStringLiteral("sharedAudioNoticeText"));
    ASSERT_TRUE(band && text);
    TempFolderSweep::sweepAtStart().waitForFinished();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !band->isHidden(); }, 30000));
    EXPECT_TRUE(waits()) << "the band read the meetings on the main thread";
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("„") + apart(QStringLiteral("Lied")) + QStringLiteral("“, „")
                    + apart(QStringLiteral("W").repeated(30) + QStringLiteral("…") + QStringLiteral("W").repeated(30)) + QStringLiteral("“ und „")
                    + apart(QStringLiteral("Umkehr \u202E rückwärts")) + QStringLiteral("“ verwenden dieselbe Audio-Datei ") + apart(song)))
        << text->text().toStdString();
    EXPECT_LT(window.minimumSizeHint().width(), 1200) << "the band widened the window";

    // A save while it shows: a new company, no meeting read.
    context.insert(Customer::create(QStringLiteral("Neu GmbH")));
    ASSERT_TRUE(DatabaseService::shared().save());
    ASSERT_TRUE(TestEnvironment::waitUntil([] { return WorkPool::shared().running().isEmpty(); }, 30000));
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(waits()) << "the look after a save read the meetings on the main thread";
    EXPECT_FALSE(band->isHidden());
}

// A meeting made on a file another meeting has (a file written over in
// place with another recording, imported again) is said in the band at once,
// not only at the next start.
TEST(SharedAudioNoticeTest, ANewMeetingOnAFileAMeetingHasIsSaidAtOnce)
{
    using AudioTestUtil::home;
    ManualClock clock;
    ManualClock::Scope scope {clock};
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    const QString file = AudioTestUtil::makeAudio(home(QStringLiteral("Musik/Termin.m4a")), QStringLiteral("sine=duration=2"));
    meetingOn(QStringLiteral("Erster Termin"), file);
    ASSERT_TRUE(DatabaseService::shared().save());
    TempFolderSweep::sweepAtStart().waitForFinished();
    AppState state(std::make_unique<IdleRecorder>());
    MainWindowView window(state);
    auto* band = window.findChild<QWidget*>(QStringLiteral("sharedAudioNotice"));
    ASSERT_TRUE(band);
    QApplication::processEvents();
    EXPECT_TRUE(band->isHidden());

    meetingOn(QStringLiteral("Zweiter Termin"), file);
    ASSERT_TRUE(DatabaseService::shared().save());
    EXPECT_TRUE(TestEnvironment::waitUntil([&] { return !band->isHidden(); }, 30000));
}
