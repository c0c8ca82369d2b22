// Meetings that name one audio file (a library from before imports refused
// that) are said at the start in the main window's band, by title and file,
// with the file written in another way for one of them (a link), until the
// library leaves each its own.
#include "app/AppState.h"
#include "app/pipeline/TempFolderSweep.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/MainWindowView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

namespace {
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
    EXPECT_EQ(text->text(), QStringLiteral("„Lied“ und „Lied zwei“ verwenden dieselbe Audio-Datei ") + song
            + QStringLiteral(". Ihre Aufnahme wird weder gekürzt noch ersetzt, weil das jedes dieser Meetings träfe."));
    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(text->text(), QStringLiteral("“Lied” and “Lied zwei” use the same audio file ") + song
            + QStringLiteral(". Their recording is neither trimmed nor replaced, as that would affect each of these meetings."));
    LocalizationService::shared().setLanguage(QStringLiteral("de"));

    // Each save while the band shows says what holds then.
    auto other = meetingOn(QStringLiteral("Anderes"), own);
    ASSERT_TRUE(DatabaseService::shared().save());
    QApplication::processEvents();
    EXPECT_TRUE(band->isVisible());
    EXPECT_TRUE(text->text().contains(QStringLiteral("„Eigenes“ und „Anderes“ verwenden dieselbe Audio-Datei ") + own))
        << text->text().toStdString();

    DatabaseService::shared().modelContext().remove(second.get());
    DatabaseService::shared().modelContext().remove(other.get());
    ASSERT_TRUE(DatabaseService::shared().save());
    QApplication::processEvents();
    EXPECT_FALSE(band->isVisible());
}
