// A recording is known by what it holds, wherever it lies: a file imported
// before and then renamed, moved or found again on a stick plugged in anew
// is refused in words with its meeting opened, and the meeting follows the
// file; a file that only holds the same (a copy beside the first) brings the
// form, which names the meeting it seems to be. Real main window, real
// ffmpeg, the fake backend on 127.0.0.1 counting uploads and starts.
#include "localization/L10n.h"
#include "models/Transcription.h"
#include "presentation/PostRecordingReviewModel.h"
#include "support/ui/ImportWindow.h"
#include "support/ui/ScreenShots.h"
#include "views/review/ImportReviewWrapper.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace AudioTestUtil;
using namespace ImportWindow;

namespace {
class RecordingIdentityRoadsTest : public ImportWindowTest {
protected:
    int uploads() const
    {
        int n = 0;
        for (const FakeBackend::Request& r : fake.requests())
            n += r.path.startsWith(kUpload);
        return n;
    }
    int starts() const { return fake.requestCount(QStringLiteral("/api/transcribe/start")); }

    // The meeting made of `file` through the picker, transcribed, once it
    // has noted its file.
    std::shared_ptr<Transcription> imported(const QString& file, const QString& title)
    {
        QDialog* form = pick(file);
        EXPECT_TRUE(form);
        if (!form)
            return nullptr;
        const auto first = save(form, title, true);
        EXPECT_TRUE(first);
        EXPECT_TRUE(first && TestEnvironment::waitUntil([&] {
            tick();
            return first->audioIdentity().has_value();
        }, 30000));
        return first;
    }

    bool refusalSaid()
    {
        if (!TestEnvironment::waitUntil([&] {
                tick();
                return appState->lastError().has_value() || importForm() != nullptr;
            }, 30000))
            return false;
        for (int i = 0; i < 20; ++i)
            tick();
        return appState->lastError().has_value();
    }

    // Plugged in again, a stick has another device number: the meeting noted
    // its file with the one it had then.
    static void notedOnAnotherDevice(Transcription& meeting)
    {
        QStringList parts = meeting.audioIdentity()->split(QLatin1Char(':'));
        parts[0] = QString::number(parts[0].toULongLong() + 7);
        meeting.setAudioIdentity(parts.join(QLatin1Char(':')));
        ASSERT_TRUE(DatabaseService::shared().save());
    }
};

bool move(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::rename(from, to);
}
}

TEST_F(RecordingIdentityRoadsTest, AFileRenamedMovedOrPluggedInAgainIsRefusedAndItsMeetingFollowsIt)
{
    const auto mp3 = [](const QString& path, int frequency) {
        return makeAudio(path, QStringLiteral("sine=frequency=%1:duration=6").arg(frequency), {"-b:a", "64k"});
    };
    struct Row {
        const char* name;
        QString file;
        QString now;
        std::function<bool(Transcription&)> change;
    };
    const QString podcast = mp3(inbox(QStringLiteral("podcast.mp3")), 410);
    const QString memo = makeAudio(inbox(QStringLiteral("Sprachmemo.m4a")), QStringLiteral("sine=frequency=520:duration=6"), {"-c:a", "aac"});
    const QString aiff = makeAudio(inbox(QStringLiteral("Studio.aiff")), QStringLiteral("sine=frequency=630:duration=6"));
    const QString stick = mp3(inbox(QStringLiteral("Stick/interview.mp3")), 850);
    const Row rows[] = {
        {"renamed", podcast, inbox(QStringLiteral("podcast-alt.mp3")), [&](Transcription&) {
             return move(podcast, inbox(QStringLiteral("podcast-alt.mp3")));
         }},
        {"a voice memo moved to another folder", memo, learning(QStringLiteral("Memo vom Montag.m4a")), [&](Transcription&) {
             return move(memo, learning(QStringLiteral("Memo vom Montag.m4a")));
         }},
        {"an AIFF renamed", aiff, inbox(QStringLiteral("Studio 2.aiff")), [&](Transcription&) {
             return move(aiff, inbox(QStringLiteral("Studio 2.aiff")));
         }},
        {"on a stick plugged in again", stick, stick, [&](Transcription& m) {
             notedOnAnotherDevice(m);
             return !::testing::Test::HasFatalFailure();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto first = imported(row.file, QStringLiteral("Erst ") + row.name);
        ASSERT_TRUE(first);
        const bool takenAsItIs = first->audioURL()->toLocalFile() == row.file;
        const QString ownCopy = first->audioURL()->toLocalFile();
        ASSERT_TRUE(row.change(*first));
        const size_t count = meetings().size();
        const int sent = uploads();
        const int started = starts();
        appState->setLastError(std::nullopt);
        // Past the store's guard against a double save of one file.
        clock.advance(qint64(DatabaseService::duplicateWindowSeconds * 1000) + 1000);

        ASSERT_TRUE(choose(row.now));
        ASSERT_TRUE(refusalSaid()) << "taken as a new recording";
        EXPECT_EQ(*appState->lastError(), L10n::audioAlreadyImported(first->title()));
        EXPECT_EQ(importForm(), nullptr);
        EXPECT_EQ(meetings().size(), count);
        EXPECT_EQ(uploads(), sent);
        EXPECT_EQ(starts(), started);
        // The meeting's audio is where the file went; a copy of ours stays.
        EXPECT_EQ(first->audioURL()->toLocalFile(), takenAsItIs ? row.now : ownCopy);
        EXPECT_TRUE(QFileInfo::exists(first->audioURL()->toLocalFile()));
    }
}

// A file holding what a meeting's file holds while that one still stands
// (a copy beside it, a copy of a converted MKA read from elsewhere) is no
// proof: the form comes and names the meeting, and nothing is sent or
// started before the user confirms.
TEST_F(RecordingIdentityRoadsTest, AFileThatOnlyHoldsTheSameIsAskedAboutInTheForm)
{
    const QString mp3 = makeAudio(inbox(QStringLiteral("Vortrag.mp3")), QStringLiteral("sine=frequency=330:duration=6"), {"-b:a", "64k"});
    const QString mka = makeAudio(inbox(QStringLiteral("Interview.mka")), QStringLiteral("sine=frequency=440:duration=6"),
        {"-c:a", "libvorbis"});
    const QString mp3Moved = makeAudio(inbox(QStringLiteral("Umzug.mp3")), QStringLiteral("sine=frequency=740:duration=6"), {"-b:a", "64k"});
    struct Row {
        const char* name;
        QString file;
        QString copy;
        bool originalGoes;
    };
    const Row rows[] = {
        {"a copy beside the file taken as it is", mp3, learning(QStringLiteral("Vortrag Kopie.mp3")), false},
        {"a converted file read again from elsewhere", mka, learning(QStringLiteral("Stick/Interview.mka")), true},
        // Another file of one size whose start, middle and end are the same
        // could be another recording: with the first gone, it is asked about.
        {"moved to another file system", mp3Moved, learning(QStringLiteral("Archiv/Umzug.mp3")), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto first = imported(row.file, QStringLiteral("Erst ") + row.name);
        ASSERT_TRUE(first);
        QDir().mkpath(QFileInfo(row.copy).absolutePath());
        ASSERT_TRUE(QFile::copy(row.file, row.copy));
        if (row.originalGoes)
            ASSERT_TRUE(QFile::remove(row.file));
        const int sent = uploads();
        const int started = starts();
        clock.advance(qint64(DatabaseService::duplicateWindowSeconds * 1000) + 1000);

        QDialog* form = pick(row.copy);
        ASSERT_TRUE(form);
        QLabel* likely = nullptr;
        EXPECT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            likely = form->findChild<QLabel*>(QStringLiteral("importLikelyMeeting"));
            return likely && likely->isVisible();
        }, 30000)) << "the form did not ask";
        ASSERT_TRUE(likely);
        EXPECT_EQ(likely->text(), L10n::audioLikelyOf(first->title()));
        EXPECT_EQ(uploads(), sent);
        EXPECT_EQ(starts(), started);
        click(form->findChild<QWidget*>(QStringLiteral("cancelButton")));
        ASSERT_TRUE(TestEnvironment::waitUntil([&] {
            tick();
            return importForm() == nullptr;
        }, 5000));
        EXPECT_EQ(uploads(), sent);
        EXPECT_EQ(starts(), started);
        if (&row != &rows[0])
            continue;
        const auto shots = ScreenShots::renderChecked(QStringLiteral("import-form-likely"), [&]() -> QWidget* {
            auto* shown = new ImportReviewWrapper(*appState, row.copy, PostRecordingReviewModel::storeCompaniesByName(),
                PostRecordingReviewModel::storePeopleByName());
            shown->show();
            TestEnvironment::waitUntil([shown] {
                auto* line = shown->findChild<QLabel*>(QStringLiteral("importLikelyMeeting"));
                return line && line->isVisible();
            }, 30000);
            return shown;
        }, QSize(920, 760));
        EXPECT_TRUE(shots.clipped.isEmpty()) << shots.clipped.join(QStringLiteral(", ")).toStdString();
    }
}
