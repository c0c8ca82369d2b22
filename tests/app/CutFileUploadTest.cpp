// A file cut off after it was written still states its whole length in its
// container. What is uploaded must never claim more than it holds: the
// backend here measures what it receives, as one that trusts the header
// does, and reports that as the result's length.
#include "app/AppState.h"
#include "app/pipeline/TranscriptionPipeline.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "services/audio/FFmpegDuration.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/BackendAppState.h"
#include "support/CollectingNotifications.h"
#include "support/FakeBackend.h"
#include "support/FifoTrap.h"
#include "support/IdleRecorder.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace AudioTestUtil;

namespace {
const QString kUpload = QStringLiteral("/storage/upload/");

class CutFileUploadTest : public ::testing::Test, protected BackendAppState {
protected:
    ManualClock clock;
    ManualClock::Scope scope {clock};

    void SetUp() override
    {
        fake.setBalanceCents(5000);
        fake.setKeptBodyLimit(64 * 1024 * 1024);
        // The result's length is the one the received file states.
        fake.setHandler(QStringLiteral("/api/transcribe/result"), [this](const FakeBackend::Request&) {
            const FakeBackend::Request upload = lastUpload();
            const double seconds = statedLength(upload.body, extension_);
            const QJsonArray utterances {QJsonObject {{"speaker", "A"}, {"text", "Guten Morgen."}, {"start", 0.5}, {"end", 2.0}}};
            return FakeBackend::Reply::json({{"text", "Guten Morgen."}, {"utterances", utterances}, {"duration", seconds},
                {"detected_speakers", QJsonArray {"A"}}, {"language", "de"}, {"cost_cents", 3}, {"new_balance_cents", 4997}});
        });
        openState();
        ASSERT_TRUE(TestEnvironment::signIn());
    }
    void TearDown() override { closeState(); }

    FakeBackend::Request lastUpload() const { return fake.lastRequestUnder(kUpload); }

    // Imports and transcribes the file; the meeting once its job has ended.
    std::shared_ptr<Transcription> transcribe(const QString& file, const QString& title)
    {
        extension_ = QFileInfo(file).suffix();
        state->startTranscription(file, title, std::nullopt, std::nullopt, false);
        std::shared_ptr<Transcription> r;
        const bool ended = TestEnvironment::waitUntil([&] {
            const auto found = DatabaseService::shared().modelContext().fetch<Transcription>(
                [&](const Transcription& t) { return t.title() == title; });
            r = found.empty() ? nullptr : found.front();
            return r && !state->isTranscribing() && !state->pipeline().transcriptions().isDraining()
                && QStringList {"failed", "needsSpeakerAssignment", "complete", "analyzing"}.contains(r->statusRaw());
        }, 90000);
        EXPECT_TRUE(ended) << title.toStdString();
        return r;
    }

    QString extension_;
};
}

TEST_F(CutFileUploadTest, ACutFileIsUploadedAsAStreamCopyThatStatesWhatItHolds)
{
    struct Kind {
        const char* extension;
        QStringList args;
    };
    const Kind kinds[] = {
        {"m4a", {"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"}},
        {"flac", {}},
        {"mp3", {"-b:a", "64k"}},
        {"aiff", {}},
    };
    for (const Kind& kind : kinds) {
        const QString ext = QString::fromLatin1(kind.extension);
        SCOPED_TRACE(kind.extension);
        // 125 s stated, cut off after 20 s worth of bytes.
        const QString whole = makeAudio(home(QStringLiteral("Ganz.") + ext), QStringLiteral("sine=duration=125"), kind.args);
        QDir().mkpath(home(QStringLiteral("Import")));
        const QString cut = cutCopy(whole, home(QStringLiteral("Import/Teil.") + ext), 20.0 / 125);
        ASSERT_NEAR(durationOf(cut), 125, 1) << "the cut file still states the whole";
        const double holds = FFmpegDuration::decodedSeconds(cut).value_or(-1);
        ASSERT_GT(holds, 15);
        ASSERT_LT(holds, 21);

        fake.clearLog();
        const auto r = transcribe(cut, QStringLiteral("Teil ") + ext);
        ASSERT_TRUE(r);
        EXPECT_NE(r->statusRaw(), QStringLiteral("failed")) << r->errorMessage().value_or(QString()).toStdString();
        const FakeBackend::Request upload = lastUpload();
        ASSERT_FALSE(upload.body.isEmpty());
        EXPECT_EQ(upload.body.size(), upload.bodySize) << "the whole upload was kept";
        EXPECT_NEAR(statedLength(upload.body, ext), holds, 1.0) << "what was sent states what it holds";
        EXPECT_NEAR(r->duration(), holds, 1.0) << "the meeting's length follows";
        const QJsonObject asked = fake.requests(QStringLiteral("/api/transcribe/upload-url")).first().json();
        EXPECT_EQ(asked.value(QStringLiteral("file_name")).toString(), QStringLiteral("Teil_upload.") + ext);
        // The copy goes once the backend has it; the user's file stays as it was.
        EXPECT_TRUE(QDir(Paths::tempDir()).entryList({QStringLiteral("*_upload.*")}, QDir::Files).isEmpty());
        EXPECT_EQ(QFileInfo(cut).size(), qint64(QFileInfo(whole).size() * 20.0 / 125));
    }

    // A whole file is sent as it is.
    const QString whole = makeAudio(home(QStringLiteral("Import/Ganz.mp3")), QStringLiteral("sine=duration=6"), {"-b:a", "64k"});
    fake.clearLog();
    const auto r = transcribe(whole, QStringLiteral("Ganz"));
    ASSERT_TRUE(r);
    QFile original(whole);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(lastUpload().body, original.readAll());
    EXPECT_NEAR(r->duration(), 6, 0.2);
}

// A meeting's audio that cannot be measured (empty, a FIFO, a link to a
// device) is refused with its reason before anything is sent or paid for,
// and a FIFO holds nothing.
TEST_F(CutFileUploadTest, AFileThatCannotBeMeasuredIsRefusedBeforeAnyUpload)
{
    FifoTrap trap;
    const QString empty = home(QStringLiteral("Import/Leer.m4a"));
    QDir().mkpath(home(QStringLiteral("Import")));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString fifo = home(QStringLiteral("Import/Rohr.m4a"));
    ASSERT_TRUE(trap.make(fifo));
    const QString device = home(QStringLiteral("Import/Nullen.mp3"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    for (const QString& file : {empty, fifo, device}) {
        SCOPED_TRACE(file.toStdString());
        fake.clearLog();
        const auto r = transcribe(file, QFileInfo(file).completeBaseName());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->statusRaw(), QStringLiteral("failed"));
        EXPECT_EQ(r->errorMessage().value_or(QString()),
            QStringLiteral("Die Audiodatei lässt sich nicht lesen und wird nicht hochgeladen: ") + QFileInfo(file).fileName());
        for (const FakeBackend::Request& q : fake.requests())
            EXPECT_FALSE(q.path.startsWith(kUpload) || q.path == QLatin1String("/api/transcribe/upload-url")
                || q.path == QLatin1String("/api/transcribe/start"))
                << q.path.toStdString();
    }
    EXPECT_FALSE(trap.fired());
}
