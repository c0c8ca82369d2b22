// The whole road as a user walks it, through the windows of the built program:
// first start, a recording of two voices, the save form, transcription by the
// fake backend, the speakers, the summary and its review, the export, a
// restart; and the same road through a backend that fails on the way.
#include "e2e/EndToEndWorld.h"

#include "services/audio/FFmpegDuration.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <iostream>
#include <condition_variable>
#include <mutex>

namespace {
QString u(const char* s) { return QString::fromUtf8(s); }

constexpr auto kEmail = "lea.sommer@example.com";
constexpr auto kPassword = "road-test-7";
constexpr auto kTitle = "Projektstart Nordlicht";
constexpr auto kCompany = "Nordwind Süd GmbH";
constexpr auto kAnna = "Anna Müller";
constexpr auto kJonas = "Jonas Großmann";

// A backend answer the test lets out when it has seen what the user sees
// while the program waits for it.
class Gate {
public:
    // How long the backend was held back, in ms.
    qint64 open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
        return held_.isValid() ? held_.elapsed() : 0;
    }
    // On the server's thread. Never blocks the road for good.
    void pass()
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
    }
    bool reached() const { return reached_; }
    void markReached()
    {
        std::lock_guard lock(mutex_);
        held_.start();
        reached_ = true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
    QElapsedTimer held_;
    std::atomic<bool> reached_ = false;
};

// The transcript the fake service hands back: the dialogue the voices speak.
// Its label map has the two people the wrong way round, as a service's guess
// can; who names whom in the first lines is what puts them right. "Nortlicht"
// is the service mishearing the project's name.
QJsonObject transcriptResult()
{
    auto utterance = [](const char* speaker, const char* text, double start, double end) {
        return QJsonObject{{u("speaker"), u(speaker)}, {u("text"), u(text)}, {u("start"), start}, {u("end"), end}};
    };
    const QJsonArray utterances{
        utterance("A", "Guten Morgen Anna, schön, dass du Zeit hast.", 0.4, 3.1),
        utterance("B", "Danke Jonas, ich habe die Zahlen für das Projekt Nortlicht mitgebracht.", 3.5, 7.6),
        utterance("A", "Gut, Anna, dann fangen wir mit dem Zeitplan an.", 8.0, 10.9),
        utterance("B", "Einverstanden Jonas, der Start ist im März.", 11.3, 14.2),
    };
    QStringList text;
    for (const QJsonValue& v : utterances)
        text << v.toObject().value(u("text")).toString();
    return QJsonObject{{u("text"), text.join(QLatin1Char(' '))}, {u("utterances"), utterances}, {u("duration"), 20.0},
        {u("detected_speakers"), QJsonArray{u("A"), u("B")}}, {u("speaker_mapping"), QJsonObject{{u("A"), u(kAnna)}, {u("B"), u(kJonas)}}},
        {u("language"), u("de")}, {u("cost_cents"), 4}, {u("new_balance_cents"), 4996}};
}

QJsonObject analysisResult()
{
    const QJsonObject item{{u("quote"), u("die Zahlen für das Projekt Nortlicht")}, {u("suspected_name"), u("Nortlicht")},
        {u("observed"), u("Nortlich")}, {u("kind"), u("term")}, {u("confidence"), 0.55},
        {u("question"), u("Heißt das Projekt wirklich „Nortlicht“?")}};
    // The model answers with a JSON object, fenced as models tend to.
    const QJsonObject summary{{u("summary"), u("Anna und Jonas starten das Projekt Nortlicht; Beginn im März.")},
        {u("hashtags"), QJsonArray{u("Projektstart"), u("Zeitplan")}}, {u("keywords"), QJsonArray{u("Nortlicht"), u("März")}}};
    return QJsonObject{{u("result"), u("```json\n") + QString::fromUtf8(QJsonDocument(summary).toJson()) + u("```")},
        {u("review_items"), QJsonArray{item}}, {u("cost_cents"), 2}, {u("new_balance_cents"), 4994}};
}

// Dates and clock times vary from run to run; everything else of a note is fixed.
QString masked(QString note)
{
    note.replace(QRegularExpression(u("\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}(:\\d{2})?)?")), u("<DATE>"));
    note.replace(QRegularExpression(u("\\b\\d{1,2}\\.\\d{1,2}\\.\\d{4}\\b")), u("<DATE>"));
    return note;
}

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class EndToEndTest : public ::testing::Test {
protected:
    EndToEndWorld world;
    UiDriverClient& ui = world.ui();
    QString road = u("road");
    QString appearance = u("light");
    QString recordings;
    QString vault;
    // Wall time the road spent in waits it asks for (recording, backend held
    // back, screenshots), kept apart from the program's own time.
    qint64 deliberateMs = 0;
    QElapsedTimer roadTimer;
    // How long the recorder ran, pause left out, as the test clicked it.
    qint64 recordedMs = 0;

    void SetUp() override
    {
        ASSERT_TRUE(world.start()) << world.error().toStdString();
        // The voices are rendered before the road starts: the test's own work.
        ASSERT_FALSE(world.dialogueFile().isEmpty()) << world.error().toStdString();
        FakeBackend& b = world.backend();
        b.addAccount(u(kEmail), u(kPassword), u("user-lea"));
        b.setBalanceCents(5000);
        b.setReply(u("/api/transcribe/result"), FakeBackend::Reply::json(transcriptResult()));
        b.setReply(u("/api/analyze"), FakeBackend::Reply::json(analysisResult()));
        recordings = world.home() + u("/Aufnahmen");
        vault = world.home() + u("/Notizen");
        QDir().mkpath(recordings);
        QDir().mkpath(vault);
        // The vault lies on a small disk that the road lets run full once.
        world.smallDisk(vault);
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << world.appReport().toStdString() << std::endl;
        if (HasFailure() && ui.connected()) {
            // What the screen showed when the road broke, and its widgets.
            world.shot(road + u("-broken-") + appearance);
            QFile dump(EndToEndWorld::shotDir() + QLatin1Char('/') + road + u("-broken-") + appearance + u(".txt"));
            if (dump.open(QIODevice::WriteOnly)) {
                for (const QString& w : ui.windows())
                    dump.write(ui.tree(w.section(QLatin1Char(':'), 0, 0)).toUtf8() + "\n");
            }
        }
        world.killApp();
    }

    void shot(const char* step)
    {
        QElapsedTimer t;
        t.start();
        // Short transitions (a tab's underline, a fading banner) end first.
        TestEnvironment::waitUntil([] { return false; }, 300);
        world.shot(QStringLiteral("%1-%2-%3").arg(road, QLatin1String(step), appearance));
        deliberateMs += t.elapsed();
    }

    // For the road benchmark: the time outside the deliberate waits and the
    // program's memory, written where HALVORA_E2E_FIGURES says.
    void writeFigures(qint64 residentBytes)
    {
        const QString file = qEnvironmentVariable("HALVORA_E2E_FIGURES");
        if (file.isEmpty())
            return;
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(QJsonDocument(QJsonObject{{u("road_ms"), double(roadTimer.elapsed() - deliberateMs)},
                                      {u("deliberate_ms"), double(deliberateMs)}, {u("rss_bytes"), double(residentBytes)}})
                        .toJson());
    }

    // The appearance as the user switches it: settings, advanced tab, colour scheme.
    void switchAppearance(const QString& scheme)
    {
        ASSERT_TRUE(ui.trigger(u("main"), u("settingsCommand"))) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("main/settingsTabs")));
        ASSERT_TRUE(ui.tab(u("main/settingsTabs"), u("Erweitert"))) << ui.lastError().toStdString();
        const QString picker = u("main/colorSchemePicker");
        const QString title = scheme == u("dark") ? u("Dunkel") : u("Hell");
        ASSERT_TRUE(ui.waitVisible(picker));
        ASSERT_TRUE(ui.tab(picker, title)) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitFor([&] { return ui.find(picker).value(u("current")).toString() == title; })) << ui.tree(picker).toStdString();
        appearance = scheme;
        shot("00-settings");
    }

    // Real time the road has to let pass (a recording): counted apart.
    void deliberateWait(int ms)
    {
        QElapsedTimer t;
        t.start();
        TestEnvironment::waitUntil([] { return false; }, ms);
        deliberateMs += t.elapsed();
    }

    // A folder chosen in the program's own folder panel, as a user types it.
    void chooseFolder(const QString& button, const QString& folder)
    {
        ASSERT_TRUE(ui.click(button)) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("folderPanel"))) << ui.windows().join(u(", ")).toStdString();
        ASSERT_TRUE(ui.typeIntoFilePanel(u("folderPanel"), folder)) << ui.lastError().toStdString();
    }

    // First start: the wizard to its end, signed in, folders chosen.
    void onboard()
    {
        roadTimer.start();
        ASSERT_TRUE(world.launchApp()) << world.error().toStdString();
        ASSERT_TRUE(ui.waitVisible(u("main/onboardingWizard"), 20000)) << ui.windows().join(u(", ")).toStdString();
        if (ui.visible(u("main/microphoneCard/requestButton"))) {
            ASSERT_TRUE(ui.click(u("main/microphoneCard/requestButton")));
        }
        shot("01-welcome");
        ASSERT_TRUE(ui.clickWhenReady(u("main/nextButton"))) << ui.lastError().toStdString();

        ASSERT_TRUE(ui.waitVisible(u("main/foldersStep")));
        ASSERT_NO_FATAL_FAILURE(chooseFolder(u("main/recordingsRow/chooseFolderButton"), recordings));
        ASSERT_NO_FATAL_FAILURE(chooseFolder(u("main/exportsRow/chooseFolderButton"), vault));
        ASSERT_TRUE(ui.waitFor([&] { return ui.text(u("main/recordingsRow/folderPath")) == recordings; }))
            << ui.text(u("main/recordingsRow/folderPath")).toStdString();
        // Each pick lands on its own; the second may come after the first is shown.
        EXPECT_TRUE(ui.waitFor([&] { return ui.text(u("main/exportsRow/folderPath")) == vault; }))
            << ui.text(u("main/exportsRow/folderPath")).toStdString();
        shot("02-folders");
        ASSERT_TRUE(ui.click(u("main/nextButton")));

        ASSERT_TRUE(ui.signInOnTheWizard(u(kEmail), u(kPassword))) << ui.lastError().toStdString();
        EXPECT_EQ(ui.text(u("main/signedInEmail")), u(kEmail));
        shot("03-signed-in");
        ASSERT_TRUE(ui.clickWhenReady(u("main/finishButton")));

        // The sheet after the wizard leads straight to the first recording.
        ASSERT_TRUE(ui.waitVisible(u("PostOnboardingView")));
        shot("04-ready");
        ASSERT_TRUE(ui.click(u("PostOnboardingView/startFirstRecordingButton")));
        ASSERT_TRUE(ui.waitVisible(u("recorder-window/recordButton"))) << ui.windows().join(u(", ")).toStdString();
        // It opens ready to record: the keyboard rests on RECORD.
        EXPECT_TRUE(ui.waitFor([&] { return ui.find(u("recorder-window/recordButton")).value(u("focused")).toBool(); }))
            << ui.tree(u("recorder-window")).toStdString();
    }

    // Records for about `seconds` in two halves with a pause between; the
    // dialogue plays into the room throughout.
    void record(int seconds)
    {
        shot("05-recorder");
        ASSERT_TRUE(world.playIntoRoom(world.dialogueFile()));
        // Each half counts what the room played while the recorder ran: the
        // microphone hears nothing before the room's feeder speaks, however
        // early the test clicked.
        Span span(world);
        // Started as the window opened: Return where the keyboard rests.
        ASSERT_TRUE(ui.waitFor([&] { return ui.enabled(u("recorder-window/recordButton")); }));
        ASSERT_TRUE(ui.keyFocused(u("recorder-window"), u("Return")));
        span.begin();
        ASSERT_TRUE(ui.waitVisible(u("recorder-window/pauseButton")));
        deliberateWait(seconds * 500);
        shot("06-recording");
        ASSERT_TRUE(ui.click(u("recorder-window/pauseButton")));
        recordedMs = span.end();
        ASSERT_TRUE(ui.waitVisible(u("PauseReminderWindow"))) << ui.windows().join(u(", ")).toStdString();
        EXPECT_TRUE(ui.visible(u("recorder-window/pausedText")));
        shot("07-paused");
        ASSERT_TRUE(ui.click(u("PauseReminderWindow/resumeButton")));
        span.begin();
        ASSERT_TRUE(ui.waitFor([&] { return !ui.visible(u("PauseReminderWindow")); }));
        deliberateWait(seconds * 500);
        ASSERT_TRUE(ui.click(u("recorder-window/stopButton")));
        recordedMs += span.end();
    }

    // One stretch of recording, in ms: what the room played from its
    // beginning to its end, or the wall time when the room cannot say.
    class Span {
    public:
        explicit Span(EndToEndWorld& world)
            : world_(world)
        {
        }
        void begin()
        {
            wall_.start();
            played_ = world_.roomPlayedSeconds();
        }
        qint64 end()
        {
            const qint64 wall = wall_.elapsed();
            const std::optional<double> played = world_.roomPlayedSeconds();
            if (!played || !played_)
                return wall;
            return qint64((*played - *played_) * 1000);
        }

    private:
        EndToEndWorld& world_;
        QElapsedTimer wall_;
        std::optional<double> played_;
    };

    // The MP3 in the recordings folder holds what was recorded, pause left out.
    void expectRecordingSaved()
    {
        // The name is reserved (empty) at the save; the MP3 is written beside
        // it and stands under it only once it is whole, and the WAV goes then.
        QStringList mp3;
        ASSERT_TRUE(ui.waitFor([&] {
            mp3 = QDir(recordings).entryList({u("*.mp3")}, QDir::Files);
            return !mp3.isEmpty() && QFileInfo(recordings + QLatin1Char('/') + mp3.first()).size() > 0;
        }, 30000)) << QDir(recordings).entryList(QDir::Files | QDir::Hidden).join(u(", ")).toStdString();
        EXPECT_EQ(mp3, QStringList{u(kTitle) + u(".mp3")});
        ASSERT_TRUE(ui.waitFor([&] { return temporaryRecordings().isEmpty(); })) << "the WAV is gone once the MP3 is there";
        EXPECT_EQ(QDir(recordings).entryList(QDir::Files | QDir::Hidden), mp3) << "nothing half-written beside it";
        const std::optional<double> seconds = FFmpegDuration::seconds(recordings + QLatin1Char('/') + mp3.first());
        ASSERT_TRUE(seconds);
        // Nothing of the pause is in it, and nothing lost on either side of it.
        // The program opens its input after the click arrives, later the more
        // loaded the machine is, so the file may fall short of what the room
        // played meanwhile by that much.
        const double recorded = recordedMs / 1000.0;
        EXPECT_LE(*seconds, recorded + 1.0);
        EXPECT_GE(*seconds, recorded - 2.0 - 0.1 * recorded);
    }

    QStringList temporaryRecordings() const
    {
        return QDir(world.appDataDir()).entryList({u("temp_recording_*.wav")}, QDir::Files);
    }

    // The form after stopping: title, a new company, two new people, transcribed.
    void save()
    {
        ASSERT_TRUE(ui.waitVisible(u("saveSheet/titleField"))) << ui.windows().join(u(", ")).toStdString();
        ASSERT_EQ(temporaryRecordings().size(), 1) << "the recording waits as a WAV while the form is open";
        ASSERT_TRUE(ui.key(u("saveSheet/titleField"), u("A"), true));
        ASSERT_TRUE(ui.type(u("saveSheet/titleField"), u(kTitle)));
        ASSERT_TRUE(ui.type(u("saveSheet/companySearchField"), u(kCompany)));
        ASSERT_TRUE(ui.clickWhenReady(u("saveSheet/companyCreateRow")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.tree(u("saveSheet/selectedCompanies")).contains(u(kCompany)); }))
            << ui.tree(u("saveSheet")).toStdString();
        // The people are typed as a user types them: a click into the
        // search field, then name, Return, name, Return, wherever the focus
        // is. A chip shows the first name and the initial of the last.
        ASSERT_TRUE(ui.clickWhenReady(u("saveSheet/participantSearchField")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.find(u("saveSheet/participantSearchField")).value(u("focused")).toBool(); }));
        for (const auto& [person, chipText] : {std::pair{kAnna, "Anna M."}, std::pair{kJonas, "Jonas G."}}) {
            const QString chip = u(chipText);
            ASSERT_TRUE(ui.typeFocused(u("saveSheet"), u(person)));
            ASSERT_TRUE(ui.keyFocused(u("saveSheet"), u("Return")));
            ASSERT_TRUE(ui.waitFor([&] { return ui.tree(u("saveSheet/participantChips")).contains(chip); }))
                << ui.tree(u("saveSheet")).toStdString();
            EXPECT_TRUE(ui.find(u("saveSheet/participantSearchField")).value(u("focused")).toBool()) << person;
            EXPECT_TRUE(ui.text(u("saveSheet/participantSearchField")).isEmpty()) << person;
        }
        // Part of a name typed, umlaut and all: Return takes nobody, not even
        // the one person the search finds, nor the part as a new person;
        // Down onto her row and Return take her.
        const auto removeAnna = [&] {
            ASSERT_TRUE(ui.click(u("saveSheet/participantChips/chipRemove")));
            ASSERT_TRUE(ui.waitFor([&] { return !ui.tree(u("saveSheet/participantChips")).contains(u("Anna M.")); }));
        };
        ASSERT_NO_FATAL_FAILURE(removeAnna());
        ASSERT_TRUE(ui.typeFocused(u("saveSheet"), u("Müll")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.visible(u("saveSheet/candidateRows")) && ui.rows(u("saveSheet/candidateRows")).size() == 1; }))
            << ui.tree(u("saveSheet")).toStdString();
        ASSERT_TRUE(ui.keyFocused(u("saveSheet"), u("Return")));
        EXPECT_EQ(ui.text(u("saveSheet/participantSearchField")), u("Müll"));
        EXPECT_FALSE(ui.tree(u("saveSheet/participantChips")).contains(u("Anna M.")));
        ASSERT_TRUE(ui.keyFocused(u("saveSheet"), u("Down")));
        ASSERT_TRUE(ui.keyFocused(u("saveSheet"), u("Return")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.tree(u("saveSheet/participantChips")).contains(u("Anna M.")); }))
            << ui.tree(u("saveSheet")).toStdString();
        EXPECT_TRUE(ui.text(u("saveSheet/participantSearchField")).isEmpty());
        // A person picked with the mouse leaves the keyboard in the search
        // field, empty: the next Return adds nobody and confirms nothing.
        ASSERT_NO_FATAL_FAILURE(removeAnna());
        ASSERT_TRUE(ui.typeFocused(u("saveSheet"), u("Anna")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.visible(u("saveSheet/candidateRows")) && ui.rows(u("saveSheet/candidateRows")).size() == 1; }))
            << ui.tree(u("saveSheet")).toStdString();
        ASSERT_TRUE(ui.clickRow(u("saveSheet/candidateRows"), 0)) << ui.lastError().toStdString();
        ASSERT_TRUE(ui.waitFor([&] { return ui.tree(u("saveSheet/participantChips")).contains(u("Anna M.")); }));
        EXPECT_TRUE(ui.find(u("saveSheet/participantSearchField")).value(u("focused")).toBool());
        EXPECT_TRUE(ui.text(u("saveSheet/participantSearchField")).isEmpty());
        ASSERT_TRUE(ui.keyFocused(u("saveSheet"), u("Return")));
        // Return in a text field never confirms the form: nothing is paid for yet.
        ASSERT_TRUE(ui.keyFocused(u("saveSheet"), u("Return")));
        ASSERT_TRUE(ui.key(u("saveSheet/titleField"), u("Return")));
        // Keys are taken in order: once this one is in, the Returns were.
        ASSERT_TRUE(ui.type(u("saveSheet/titleField"), u("!")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.text(u("saveSheet/titleField")) == u(kTitle) + u("!"); }));
        ASSERT_TRUE(ui.key(u("saveSheet/titleField"), u("Backspace")));
        ASSERT_TRUE(ui.waitFor([&] { return ui.text(u("saveSheet/titleField")) == u(kTitle); }));
        ASSERT_TRUE(ui.find(u("saveSheet")).value(u("visible")).toBool());
        EXPECT_EQ(world.backend().requestCount(u("/api/transcribe/upload-url")), 0);
        EXPECT_EQ(temporaryRecordings().size(), 1) << "nothing saved yet";
        ASSERT_TRUE(ui.find(u("saveSheet/transcribeSwitch")).value(u("checked")).toBool()) << "signed in, transcription is on";
        shot("08-save-form");
        ASSERT_TRUE(ui.clickWhenReady(u("saveSheet/confirmButton")));
        ASSERT_TRUE(ui.waitFor([&] { return !ui.visible(u("saveSheet")); }));
    }


    // The meeting waits for its speakers: from its row to the speaker window.
    void openSpeakerWindow()
    {
        ASSERT_TRUE(ui.waitFor([&] { return rowShows(u("Sprecher zuordnen")); }, 30000)) << libraryRow().join(u(" | ")).toStdString();
        ASSERT_TRUE(ui.clickRow(u("main/libraryList"), 0));
        ASSERT_TRUE(ui.clickWhenReady(u("main/assignSpeakersButton"))) << ui.tree(u("main/detailToolbar")).toStdString();
        ASSERT_TRUE(ui.waitVisible(u("speaker-assignment/confirmButton"))) << ui.windows().join(u(", ")).toStdString();
    }

    // What the first row of the library shows.
    QStringList libraryRow()
    {
        const QList<QStringList> rows = ui.paintedRows(u("main/libraryList"));
        return rows.isEmpty() ? QStringList() : rows.first();
    }
    // A finished meeting's row carries no status badge, only its title and facts.
    bool rowSettled()
    {
        const QString row = libraryRow().join(u(" | "));
        if (!row.contains(u(kTitle)))
            return false;
        for (const char* badge : {"Konvertiere", "Wartet", "Lade hoch", "Transkribiere", "Sprecher zuordnen", "Analysiere", "Fehlgeschlagen"})
            if (row.contains(u(badge)))
                return false;
        return true;
    }
    // One value of the store, read beside the running program.
    QString storeValue(const char* sql)
    {
        sqlite3* db = nullptr;
        QString value;
        if (sqlite3_open_v2(QFile::encodeName(world.storeFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return value;
    }
    bool rowShows(const QString& text)
    {
        const QStringList row = libraryRow();
        return std::any_of(row.begin(), row.end(), [&](const QString& v) { return v.contains(text); });
    }
};
}

TEST_F(EndToEndTest, RecordSaveTranscribeReviewExportAndStartAgain)
{
    FakeBackend& b = world.backend();
    // The upload and the first status answer wait until the library was seen in that state.
    auto upload = std::make_shared<Gate>();
    auto polling = std::make_shared<Gate>();
    b.setHandler(u("/storage/upload/1"), [upload](const FakeBackend::Request&) {
        upload->markReached();
        upload->pass();
        return FakeBackend::Reply::json(QJsonObject{{u("Key"), u("uploads/1")}});
    });
    b.setHandler(u("/api/transcribe/status"), [polling](const FakeBackend::Request&) {
        polling->markReached();
        polling->pass();
        return FakeBackend::Reply::json(QJsonObject{{u("status"), u("completed")}});
    });

    ASSERT_NO_FATAL_FAILURE(onboard());
    ASSERT_NO_FATAL_FAILURE(record(20));
    ASSERT_NO_FATAL_FAILURE(save());

    ASSERT_NO_FATAL_FAILURE(expectRecordingSaved());

    // The library row follows the job: upload, transcription, the speakers' turn.
    ASSERT_TRUE(ui.waitFor([&] { return upload->reached(); }, 30000));
    ASSERT_TRUE(ui.waitFor([&] { return rowShows(u("Lade hoch")); })) << libraryRow().join(u(" | ")).toStdString();
    shot("09-library-uploading");
    deliberateMs += upload->open();
    ASSERT_TRUE(ui.waitFor([&] { return polling->reached(); }, 30000));
    ASSERT_TRUE(ui.waitFor([&] { return rowShows(u("Transkribiere")); })) << libraryRow().join(u(" | ")).toStdString();
    shot("10-library-transcribing");
    deliberateMs += polling->open();

    // The speaker window comes with the people put right by who named whom.
    ASSERT_NO_FATAL_FAILURE(openSpeakerWindow());
    EXPECT_EQ(ui.text(u("speaker-assignment/speakerCard-A/assignedName")), u(kJonas));
    EXPECT_EQ(ui.text(u("speaker-assignment/speakerCard-B/assignedName")), u(kAnna));
    shot("11-speakers");
    ASSERT_TRUE(ui.clickWhenReady(u("speaker-assignment/confirmButton")));

    // The summary arrives and the row says the meeting is done.
    ASSERT_TRUE(ui.waitFor([&] { return b.requestCount(u("/api/analyze")) == 1; }, 30000));
    ASSERT_TRUE(ui.waitFor([&] { return rowSettled(); }, 30000)) << libraryRow().join(u(" | ")).toStdString();
    EXPECT_EQ(b.requestCount(u("/api/analyze")), 1) << "one summary for one meeting";
    shot("12-library-done");
    ASSERT_TRUE(ui.clickRow(u("main/libraryList"), 0));
    ASSERT_TRUE(ui.clickWhenReady(u("main/detailTab.Analyse")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.text(u("main/summaryText")).contains(u("starten das Projekt")); }))
        << ui.tree(u("main/AIAnalysisView")).toStdString();
    shot("13-analysis");

    // One review item: the project's name was misheard.
    ASSERT_TRUE(ui.clickWhenReady(u("main/reviewItemRow/reviewCorrectButton")));
    ASSERT_TRUE(ui.waitVisible(u("main/reviewCorrectionField")));
    ASSERT_TRUE(ui.type(u("main/reviewCorrectionField"), u("Nordlicht")));
    ASSERT_TRUE(ui.key(u("main/reviewCorrectionField"), u("Return")));
    ASSERT_TRUE(ui.waitFor([&] { return !ui.visible(u("main/reviewCorrectionField")); }));
    shot("14-review-corrected");

    // Export into the vault chosen at the start; the note is the golden one.
    ASSERT_TRUE(ui.clickWhenReady(u("main/detailTab.Export")));
    ASSERT_TRUE(ui.clickWhenReady(u("main/exportButton")));
    ASSERT_TRUE(ui.waitFor([&] { return !QDir(vault).entryList({u("*.md")}, QDir::Files, QDir::Name).isEmpty(); }));
    shot("15-exported");
    const QStringList notes = QDir(vault).entryList({u("*.md")}, QDir::Files);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.first().endsWith(u(" - Projektstart Nordlicht.md"))) << notes.first().toStdString();
    const QString note = masked(readFile(vault + QLatin1Char('/') + notes.first()));
    QFile::remove(EndToEndWorld::shotDir() + u("/note.md"));
    QFile actual(EndToEndWorld::shotDir() + u("/note.md"));
    if (actual.open(QIODevice::WriteOnly))
        actual.write(note.toUtf8());
    EXPECT_EQ(note, readFile(QStringLiteral(HALVORA_TEST_SOURCE_DIR) + u("/e2e/golden/road-note.md")))
        << "the masked note is in build/e2e/note.md";

    // The vault's disk runs full: the toolbar's export fails and says so; the
    // note stays whole and the meeting keeps the time of its last export.
    const QString notePath = vault + QLatin1Char('/') + notes.first();
    const QString written = readFile(notePath);
    const QString exportedAt = storeValue("SELECT ZLASTEXPORTEDAT FROM ZTRANSCRIPTION");
    ASSERT_FALSE(exportedAt.isEmpty());
    world.smallDisk(vault).setFreeBytes(200);
    ASSERT_TRUE(ui.clickWhenReady(u("main/detailToolbar/exportMenuButton")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.visible(u("main/errorBanner")); })) << ui.tree(u("main")).toStdString();
    EXPECT_EQ(ui.text(u("main/errorBannerText")), u("Fehler beim Schreiben: Auf dem Datenträger ist kein Platz mehr frei."));
    shot("15b-export-disk-full");
    EXPECT_FALSE(ui.visible(u("main/exportToast"))) << "no success notice";
    EXPECT_EQ(readFile(notePath), written);
    EXPECT_EQ(QDir(vault).entryList(QDir::Files | QDir::Hidden), notes) << "nothing half-written beside it";
    EXPECT_EQ(storeValue("SELECT ZLASTEXPORTEDAT FROM ZTRANSCRIPTION"), exportedAt);
    world.smallDisk(vault).clear();
    // The note opens in the notes app through the desktop.
    ASSERT_TRUE(ui.clickWhenReady(u("main/exportOpenInObsidian")));
    ASSERT_TRUE(ui.waitFor([&] { return !world.openedUrls().isEmpty(); }));
    EXPECT_TRUE(world.openedUrls().first().startsWith(u("obsidian://open?path="))) << world.openedUrls().first().toStdString();

    // Quit and start again: the meeting is there with every value.
    const qint64 residentAtEnd = world.appResidentBytes();
    ASSERT_TRUE(world.quitApp()) << world.error().toStdString() << world.appOutput().toStdString();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(world.storeFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        auto scalar = [db](const char* sql) {
            sqlite3_stmt* st = nullptr;
            QString value;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            return value;
        };
        EXPECT_EQ(scalar("PRAGMA integrity_check"), u("ok"));
        EXPECT_EQ(scalar("SELECT count(*) FROM ZTRANSCRIPTION"), u("1"));
        EXPECT_EQ(scalar("SELECT count(*) FROM ZCUSTOMER"), u("1"));
        EXPECT_EQ(scalar("SELECT count(*) FROM ZSTOREDPARTICIPANT"), u("2"));
        EXPECT_EQ(scalar("SELECT count(*) FROM ZSPEAKERMAPPING"), u("2"));
        sqlite3_close(db);
    }
    ASSERT_TRUE(world.launchApp()) << world.error().toStdString();
    ASSERT_TRUE(ui.waitVisible(u("main/sidebarList"), 20000)) << ui.windows().join(u(", ")).toStdString();
    ASSERT_TRUE(ui.clickRowTitled(u("main/sidebarList"), u("Transkripte"))) << ui.lastError().toStdString();
    ASSERT_TRUE(ui.waitFor([&] { return !libraryRow().isEmpty(); })) << ui.tree(u("main")).toStdString();
    const QString row = libraryRow().join(u(" | "));
    EXPECT_TRUE(rowSettled()) << row.toStdString();
    for (const char* value : {kTitle, kCompany, "0:20"})
        EXPECT_TRUE(row.contains(u(value))) << value << " in " << row.toStdString();
    shot("16-after-restart");
    writeFigures(std::max(residentAtEnd, world.appResidentBytes()));
}

TEST_F(EndToEndTest, FailuresOnTheWayEndRetryableAndEachRetryAsksTheBackendOnce)
{
    road = u("failures");
    FakeBackend& b = world.backend();
    // The first upload fails with an answer of the backend, and so does the
    // first status request of the job that follows.
    b.enqueueReply(u("/storage/upload/1"), FakeBackend::Reply::error(500, u("Storage unavailable")));
    b.enqueueReply(u("/api/transcribe/status"), FakeBackend::Reply::error(503, u("Service overloaded")));

    ASSERT_NO_FATAL_FAILURE(onboard());
    ASSERT_NO_FATAL_FAILURE(switchAppearance(u("dark")));
    ASSERT_NO_FATAL_FAILURE(record(4));
    ASSERT_NO_FATAL_FAILURE(save());
    ASSERT_NO_FATAL_FAILURE(expectRecordingSaved());

    auto retryAfterFailure = [&](const char* step) {
        ASSERT_TRUE(ui.waitFor([&] { return rowShows(u("Fehlgeschlagen")); }, 30000)) << libraryRow().join(u(" | ")).toStdString();
        ASSERT_TRUE(ui.clickRow(u("main/libraryList"), 0));
        ASSERT_TRUE(ui.waitVisible(u("main/retryButton"))) << ui.tree(u("main/detailToolbar")).toStdString();
        shot(step);
        ASSERT_TRUE(ui.visible(u("main/errorBanner")));
        const QString failure = ui.text(u("main/errorBannerText"));
        ASSERT_TRUE(ui.click(u("main/retryButton")));
        ASSERT_TRUE(ui.waitFor([&] { return !rowShows(u("Fehlgeschlagen")); }));
        // The banner spoke of the failure the toolbar just retried (the next
        // failure of the road may already have put up its own).
        EXPECT_TRUE(ui.waitFor([&] { return !ui.visible(u("main/errorBanner")) || ui.text(u("main/errorBannerText")) != failure; }));
    };
    ASSERT_NO_FATAL_FAILURE(retryAfterFailure("09-upload-failed"));
    // A server error while the job runs is waited out like a dropped
    // connection: the meeting goes on with the job it started, never a second.

    ASSERT_NO_FATAL_FAILURE(openSpeakerWindow());
    shot("11-speakers");
    ASSERT_TRUE(ui.clickWhenReady(u("speaker-assignment/confirmButton")));
    ASSERT_TRUE(ui.waitFor([&] { return rowSettled(); }, 30000)) << libraryRow().join(u(" | ")).toStdString();
    ASSERT_TRUE(ui.clickRow(u("main/libraryList"), 0));
    ASSERT_TRUE(ui.clickWhenReady(u("main/detailTab.Analyse")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.text(u("main/summaryText")).contains(u("starten das Projekt")); }));
    shot("13-analysis");
    ASSERT_TRUE(ui.clickWhenReady(u("main/detailTab.Export")));
    shot("15-export");

    // Two attempts: each asked for one upload address and sent the file once;
    // only the one that uploaded started a job, and the server error while
    // that job ran was waited out on the same job.
    EXPECT_EQ(b.requestCount(u("/api/transcribe/upload-url")), 2);
    QStringList uploads;
    for (const FakeBackend::Request& r : b.requests())
        if (r.method == "PUT")
            uploads << r.path;
    EXPECT_EQ(uploads, (QStringList{u("/storage/upload/1"), u("/storage/upload/2")}));
    EXPECT_EQ(b.requests(u("/api/transcribe/start")).size(), 1);
    QStringList polled;
    for (const FakeBackend::Request& r : b.requests(u("/api/transcribe/status")))
        polled << r.queryItem(u("job_id"));
    EXPECT_GE(polled.size(), 2);
    EXPECT_EQ(polled.count(u("job-1")), polled.size());
    EXPECT_EQ(b.requestCount(u("/api/transcribe/result")), 1);
    EXPECT_EQ(b.requestCount(u("/api/analyze")), 1);
}

TEST_F(EndToEndTest, AQuitDuringTheUploadIsNamedAfterTheNextStart)
{
    road = u("quit-upload");
    FakeBackend& b = world.backend();
    auto upload = std::make_shared<Gate>();
    b.setHandler(u("/storage/upload/1"), [upload](const FakeBackend::Request&) {
        upload->markReached();
        upload->pass();
        return FakeBackend::Reply::json(QJsonObject{{u("Key"), u("uploads/1")}});
    });
    ASSERT_NO_FATAL_FAILURE(onboard());
    ASSERT_NO_FATAL_FAILURE(record(4));
    ASSERT_NO_FATAL_FAILURE(save());
    ASSERT_NO_FATAL_FAILURE(expectRecordingSaved());
    ASSERT_TRUE(ui.waitFor([&] { return upload->reached(); }, 30000));
    ASSERT_TRUE(ui.waitFor([&] { return rowShows(u("Lade hoch")); })) << libraryRow().join(u(" | ")).toStdString();
    ASSERT_TRUE(world.quitApp()) << world.error().toStdString() << world.appOutput().toStdString();
    upload->open();

    // At the next start the meeting can be retried, and the reason stands beside Retry.
    ASSERT_TRUE(world.launchApp()) << world.error().toStdString();
    ASSERT_TRUE(ui.waitVisible(u("main/sidebarList"), 20000));
    ASSERT_TRUE(ui.clickRowTitled(u("main/sidebarList"), u("Transkripte"))) << ui.lastError().toStdString();
    ASSERT_TRUE(ui.waitFor([&] { return rowShows(u("Fehlgeschlagen")); })) << libraryRow().join(u(" | ")).toStdString();
    ASSERT_TRUE(ui.clickRow(u("main/libraryList"), 0));
    ASSERT_TRUE(ui.waitVisible(u("main/retryButton")));
    ASSERT_TRUE(ui.waitVisible(u("main/detailErrorLine")));
    EXPECT_EQ(ui.text(u("main/detailErrorLine")), u("Unterbrochen: Halvora wurde beendet, bevor die Transkription fertig war."));
    shot("20-failed-after-restart");
}
