/*
 * Checks how a typed meeting title becomes the name of the MP3 that a save leaves in the
 * recordings folder. Both tests first ask RecordingFileName for the name alone, then send real
 * saves through AppState and look at the file on disk. saveOneSecond joins the two: it places a
 * WAV, starts the save and hands back the meeting once its status has settled. That status may be
 * a failure, so callers check it before they use the audio.
 */
#include "app/AppState.h"
#include "app/RecordingFileName.h"
#include "core/FileNameBounds.h"
#include "models/Transcription.h"
#include "support/AudioTestUtil.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
// A second of sound where the recorder leaves its WAV, saved under the title
// as "Speichern" does; the meeting once its conversion has ended, or none.
std::shared_ptr<Transcription> saveOneSecond(AppState& state, const QString& title, const QString& wavName)
{
    const QString wav = QDir(TestEnvironment::home()).filePath(QStringLiteral(".local/share/Halvora/") + wavName);
    // Callers reuse one WAV name for several saves. With an old file left here, the check below
    // would pass even if no new audio was made.
    QFile::remove(wav);
    if (!QFileInfo::exists(AudioTestUtil::makeAudio(wav, QStringLiteral("sine=duration=1"))))
        return nullptr;
    state.setPendingWavURL(wav);
    state.beginSave(title, false, std::nullopt);
    std::shared_ptr<Transcription> record = state.navigateToTranscription();
    if (!record) {
        ADD_FAILURE() << "the save made no meeting";
        return nullptr;
    }
    // A failed save ends the wait too, so the caller can print the meeting's error message instead
    // of running into the timeout.
    if (!TestEnvironment::waitUntil([&] { return record->statusRaw() == "complete" || record->statusRaw() == "failed"; },
            AudioTestUtil::toolEndsWithinMs)) {
        ADD_FAILURE() << "the save did not end";
        return nullptr;
    }
    return record;
}
}

TEST(RecordingFileNameTest, TypedTitlesBecomeOneFileInTheRecordingsFolder)
{
    const std::pair<QString, QString> cases[] = {
        {"Kickoff", "Kickoff"},
        {"Q3/Q4", "Q3Q4"},
        {"../x", "x"},
        {"..\\..\\etc", "etc"},
        {"..", "Meeting"},
        {". .versteckt", "versteckt"},
        {"v1.0", "v1.0"},
        {" Ä: Öl? ", "Ae Oel"},
        {"///", "Meeting"},
        {"Rechnung\u202Efdp.exe", "Rechnungfdp.exe"},
        {"\u200EA\u200F\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u061CB", "AB"},
        {"\u202E", "Meeting"},
    };
    for (const auto& [title, base] : cases)
        EXPECT_EQ(RecordingFileName::fileBaseForTitle(title), base) << title.toStdString();

    AppState state(std::make_unique<IdleRecorder>());
    const QString folder = QDir(TestEnvironment::home()).filePath(QStringLiteral("Documents/Halvora"));
    for (const QString& title : {QStringLiteral("Q3/Q4"), QStringLiteral("../x"), QStringLiteral(".versteckt"), QStringLiteral("..Plan"),
             QStringLiteral("Rechnung\u202Efdp.exe")}) {
        const auto record = saveOneSecond(state, title, QStringLiteral("temp_recording_t.wav"));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->title(), title) << "the title stays as typed";
        ASSERT_EQ(record->statusRaw(), QStringLiteral("complete")) << record->errorMessage().value_or(QString()).toStdString();
        // Read only after the status is known to be complete, since audioURL() is dereferenced
        // here without a check.
        const QFileInfo mp3(record->audioURL()->toLocalFile());
        EXPECT_EQ(mp3.absolutePath(), folder);
        EXPECT_EQ(mp3.fileName(), RecordingFileName::fileBaseForTitle(title) + QStringLiteral(".mp3"));
        EXPECT_FALSE(mp3.isHidden()) << mp3.fileName().toStdString();
        EXPECT_GT(mp3.size(), 0);
    }
}

// A title of any length or line makes a file the file system takes: cut by
// bytes at whole characters, with room for a number and the partial file,
// so the save goes through, also for a second recording of the same title.
TEST(RecordingFileNameTest, EveryTitleSavesWithinTheFileSystemsLimits)
{
    QString attendees;
    for (int i = 0; i < 30; ++i)
        attendees += QStringLiteral("Jürgen Weißmann-%1 - ").arg(i);
    // One visible character made of two code points, eight bytes in UTF-8. Forty of them are 160
    // QChars but 320 bytes, so a limit counted in QChars would let them through.
    const QString emoji = QString::fromUtf8("👍🏽");
    const QString titles[] = {
        attendees + QStringLiteral("Übergabe"),
        QString(300, QLatin1Char('a')),
        emoji.repeated(40),
        QStringLiteral("Übergabe\nProjekt\r\n\x01Start"),
    };
    for (const QString& title : titles) {
        const QString base = RecordingFileName::fileBaseForTitle(title);
        // This leaves 224 bytes for the base, room for 28 of the emoji above.
        EXPECT_LE(base.toUtf8().size(), 255 - 31) << title.toStdString();
        EXPECT_FALSE(base.contains(QLatin1Char('\n')) || base.contains(QLatin1Char('\r')) || base.contains(QChar(1)));
        EXPECT_TRUE(title.toUtf8().size() < 255 || base.toUtf8().size() > 200) << "cut no shorter than it must be";
    }
    EXPECT_EQ(RecordingFileName::fileBaseForTitle(titles[3]), QStringLiteral("Uebergabe Projekt Start"));
    EXPECT_TRUE(RecordingFileName::fileBaseForTitle(titles[2]).endsWith(emoji)) << "no character is cut in half";
    // The first three bytes are "ab" and a space, and a space at the cut goes too.
    EXPECT_EQ(FileNameBounds::boundedBytes(QStringLiteral("ab cd"), 3), QStringLiteral("ab"));

    AppState state(std::make_unique<IdleRecorder>());
    QStringList names;
    for (const QString& title : {titles[0], titles[0], titles[2], titles[3]}) {
        const auto record = saveOneSecond(state, title, QStringLiteral("temp_recording_long.wav"));
        ASSERT_TRUE(record);
        ASSERT_EQ(record->statusRaw(), QStringLiteral("complete")) << record->errorMessage().value_or(QString()).toStdString();
        const QFileInfo mp3(record->audioURL()->toLocalFile());
        EXPECT_TRUE(mp3.exists());
        // The whole name may use all 255 bytes, as the number and the ending come on top of the
        // bounded base.
        EXPECT_LE(mp3.fileName().toUtf8().size(), 255);
        names << mp3.fileName();
    }
    EXPECT_NE(names[0], names[1]) << "the second of one title takes a number";
}
