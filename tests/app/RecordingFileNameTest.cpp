#include "app/AppState.h"
#include "app/RecordingFileName.h"
#include "models/Transcription.h"
#include "support/IdleRecorder.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

TEST(RecordingFileNameTest, TypedTitlesBecomeOneFileInTheRecordingsFolder)
{
    const std::pair<QString, QString> cases[] = {
        {"Kickoff", "Kickoff"},
        {"Q3/Q4", "Q3Q4"},
        {"../x", "..x"},
        {"..\\..\\etc", "....etc"},
        {" Ä: Öl? ", "Ae Oel"},
        {"///", "Meeting"},
    };
    for (const auto& [title, base] : cases)
        EXPECT_EQ(RecordingFileName::fileBaseForTitle(title), base) << title.toStdString();

    AppState state(std::make_unique<IdleRecorder>());
    const QString folder = QDir(TestEnvironment::home()).filePath(QStringLiteral("Documents/Halvora"));
    for (const QString& title : {QStringLiteral("Q3/Q4"), QStringLiteral("../x")}) {
        const QString wav = QDir(TestEnvironment::home()).filePath(QStringLiteral(".local/share/Halvora/temp_recording_t.wav"));
        QDir().mkpath(QFileInfo(wav).absolutePath());
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"), {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "sine=duration=1", wav});
        ASSERT_TRUE(ff.waitForFinished(30000));
        state.setPendingWavURL(wav);
        state.beginSave(title, false, std::nullopt);
        const auto record = state.navigateToTranscription();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->title(), title) << "the title stays as typed";
        ASSERT_TRUE(TestEnvironment::waitUntil([&] { return record->statusRaw() == "complete" || record->statusRaw() == "failed"; }, 30000));
        ASSERT_EQ(record->statusRaw(), QStringLiteral("complete")) << record->errorMessage().value_or(QString()).toStdString();
        const QFileInfo mp3(record->audioURL()->toLocalFile());
        EXPECT_EQ(mp3.absolutePath(), folder);
        EXPECT_EQ(mp3.fileName(), RecordingFileName::fileBaseForTitle(title) + QStringLiteral(".mp3"));
        EXPECT_GT(mp3.size(), 0);
    }
}
