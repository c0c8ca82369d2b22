// A meeting whose stored transcript the library file can no longer give: the
// real store file with the pages of that transcript overwritten, opened the
// way a start opens it, shown by the real detail screen, with the fake
// backend on 127.0.0.1 watching for anything that would be charged.
#include "app/AppState.h"
#include "app/analysis/MeetingSummaryService.h"
#include "models/Transcription.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/persistence/SqliteDatabase.h"
#include "services/store/DatabaseService.h"
#include "support/AudioTestUtil.h"
#include "support/FakeBackend.h"
#include "support/IdleRecorder.h"
#include "support/StoreRestarts.h"
#include "support/TestEnvironment.h"
#include "support/ui/ScreenShots.h"
#include "views/mainwindow/transcription/TranscriptionDetailView.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/KitLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace {
QString storeFile() { return Paths::xdgDataHome() + QStringLiteral("/Halvora/Halvora.store"); }

const QString kDamagedTitle = QStringLiteral("Quartalsgespräch Muster AG");
const QString kAbsentTitle = QStringLiteral("Erstgespräch Beta Logistik");
const QString kReadableTitle = QStringLiteral("Kurze Abstimmung");
// Long enough to fill dozens of overflow pages, each of which holds the marker.
const QByteArray kMarker = "Zeile-des-Transkripts-";
const QString kUnreadable
    = QStringLiteral("Das Transkript dieses Meetings kann nicht gelesen werden: die Bibliotheksdatei ist beschädigt.");
const QString kStoreDamaged = QStringLiteral("Die Bibliotheksdatei ist beschädigt: kostenpflichtige Schritte starten nicht, "
                                             "weil ihr Ergebnis nicht gespeichert werden könnte.");

QString longTranscript()
{
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QString::fromLatin1(kMarker) + QString::number(i) + QLatin1Char(' ');
    return text;
}

using StoreRestarts::restart;

// Three meetings with their audio, closed as a clean quit leaves them: one
// with a long transcript, one that was never transcribed, one with a short
// transcript that stays readable.
void writeLibrary(const QString& audio)
{
    ASSERT_FALSE(DatabaseService::start());
    DatabaseService& db = DatabaseService::shared();
    const QDateTime when(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    auto damaged = Transcription::create(kDamagedTitle, when, QStringLiteral("de"));
    damaged->setAudioURL(QUrl::fromLocalFile(audio));
    damaged->setDuration(3);
    damaged->setStatusRaw(QStringLiteral("complete"));
    damaged->setTranscriptText(longTranscript());
    damaged->setRawTranscriptText(longTranscript());
    damaged->setUtterances({Utterance(QStringLiteral("A"), longTranscript(), 0, 3)});
    db.modelContext().insert(damaged);
    auto absent = Transcription::create(kAbsentTitle, when.addDays(1), QStringLiteral("de"));
    absent->setAudioURL(QUrl::fromLocalFile(audio));
    absent->setDuration(3);
    absent->setStatusRaw(QStringLiteral("failed"));
    db.modelContext().insert(absent);
    auto readable = Transcription::create(kReadableTitle, when.addDays(2), QStringLiteral("de"));
    readable->setAudioURL(QUrl::fromLocalFile(audio));
    readable->setStatusRaw(QStringLiteral("complete"));
    readable->setTranscriptText(QStringLiteral("A: Wir verschieben den Termin auf Donnerstag."));
    db.modelContext().insert(readable);
    ASSERT_TRUE(db.save());
    StoreRestarts::quitAndFinishOneTimeWork();
}

// Overwrites with noise every overflow page that holds transcript text: such
// a page starts with the number of the next one (zero bytes in a file this
// small), where a b-tree page starts with its type. The rows themselves, and
// with them the library list, stay readable.
int damageTranscriptPages()
{
    QFile f(storeFile());
    if (!f.open(QIODevice::ReadWrite))
        return -1;
    const QByteArray bytes = f.readAll();
    const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
    QRandomGenerator rng(65);
    int damaged = 0;
    for (qint64 at = pageSize; at + pageSize <= bytes.size(); at += pageSize) {
        const QByteArray page = bytes.mid(at, pageSize);
        if (page[0] != '\0' || !page.contains(kMarker))
            continue;
        QByteArray noise(pageSize, '\0');
        for (char& c : noise)
            c = char(rng.bounded(256));
        f.seek(at);
        f.write(noise);
        ++damaged;
    }
    return damaged;
}

std::shared_ptr<Transcription> meetingTitled(const QString& title)
{
    for (const auto& t : DatabaseService::shared().fetchAllTranscriptions())
        if (t->title() == title)
            return t;
    return nullptr;
}

// What reached the backend that is charged or leads to a charge.
QStringList paidRequests(const FakeBackend& fake)
{
    QStringList paths;
    for (const FakeBackend::Request& q : fake.requests())
        if (q.path.startsWith(QLatin1String("/api/transcribe")) || q.path.startsWith(QLatin1String("/storage"))
            || q.path.startsWith(QLatin1String("/legacy")) || q.path == QLatin1String("/api/analyze")
            || q.path == QLatin1String("/api/review"))
            paths << q.path;
    return paths;
}

class DamagedTranscriptTest : public ::testing::Test {
protected:
    FakeBackend fake;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<TranscriptionDetailView> view;

    void SetUp() override
    {
        const QString audio = AudioTestUtil::makeAudio(AudioTestUtil::home(QStringLiteral("Aufnahmen/Termin.m4a")),
            QStringLiteral("sine=frequency=440:duration=3"));
        writeLibrary(audio);
        ASSERT_GT(damageTranscriptPages(), 0) << "no page of the transcript was found";
        const auto opened = DatabaseService::start();
        ASSERT_FALSE(opened) << opened->toStdString();
        appState = std::make_unique<AppState>(std::make_unique<IdleRecorder>());

        fake.exportAsBackendURL();
        fake.addAccount(QStringLiteral("anna@example.com"), QStringLiteral("geheim123"), QStringLiteral("user-7"));
        ASSERT_TRUE(TestEnvironment::signIn());
    }

    void open(const std::shared_ptr<Transcription>& t)
    {
        view = std::make_unique<TranscriptionDetailView>(t, *appState);
        view->resize(960, 680);
        view->show();
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    QWidget* shown(const QString& name) const
    {
        auto* w = view->findChild<QWidget*>(name);
        return w && w->isVisible() ? w : nullptr;
    }

    // A user who sees the button presses it.
    void pressIfOffered(const QString& name)
    {
        if (auto* b = qobject_cast<QAbstractButton*>(shown(name)); b && b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton);
    }

    // Waits long enough for an upload to begin, had anything started one;
    // the last thing the user was told is the refusal.
    void expectNothingCharged(const QString& toldWhy)
    {
        TestEnvironment::waitUntil([this] { return !paidRequests(fake).isEmpty(); }, 1500);
        const QStringList paid = paidRequests(fake);
        EXPECT_TRUE(paid.isEmpty()) << paid.join(u' ').toStdString();
        EXPECT_EQ(appState->lastError().value_or(QString()).toStdString(), toldWhy.toStdString());
    }
};
}

// The damaged meeting says its transcript cannot be read, never that it has
// none, and offers no transcription: a result bought now could not be kept.
TEST_F(DamagedTranscriptTest, AnUnreadableTranscriptIsShownAsDamagedAndNothingIsCharged)
{
    const auto t = meetingTitled(kDamagedTitle);
    ASSERT_TRUE(t);
    open(t);

    EXPECT_TRUE(DatabaseService::shared().damage()) << "the read met the damage and reported it";
    auto* notice = qobject_cast<BriselEmptyState*>(shown(QStringLiteral("transcriptUnreadable")));
    EXPECT_TRUE(notice) << "the transcript is shown as absent";
    if (notice) {
        EXPECT_EQ(notice->titleLabel()->text().toStdString(), "Transkript beschädigt");
        EXPECT_EQ(notice->messageLabel()->text().toStdString(), kUnreadable.toStdString());
    }
    EXPECT_FALSE(shown(QStringLiteral("transcriptAbsent")));

    pressIfOffered(QStringLiteral("transcribeNowButton"));
    EXPECT_FALSE(shown(QStringLiteral("transcribeNowButton")));
    // Around the screen, as the retry of an error notice or a second window would.
    appState->transcribeExisting(t);
    appState->retryTranscription(t);
    expectNothingCharged(kUnreadable);

    ScreenShots::render(QStringLiteral("detail-transcript-damaged"), [&] { return new TranscriptionDetailView(t, *appState); },
        QSize(960, 520));
}

// Another meeting of the damaged store still has its audio and no transcript:
// its paid buttons stay in place, disabled, and say why; no road around them
// starts a charged job either.
TEST_F(DamagedTranscriptTest, WhileTheStoreIsDamagedNoPaidStepStartsAndTheButtonsSayWhy)
{
    // Reading the damaged transcript is what finds the damage.
    meetingTitled(kDamagedTitle)->utterances();
    ASSERT_TRUE(DatabaseService::shared().damage());
    const auto t = meetingTitled(kAbsentTitle);
    ASSERT_TRUE(t);
    open(t);

    const QString& reason = kStoreDamaged;
    EXPECT_TRUE(shown(QStringLiteral("transcriptAbsent")));
    for (const char* name : {"transcribeNowButton", "transcribeAsWorkshopButton", "retryButton"}) {
        auto* b = shown(QString::fromUtf8(name));
        ASSERT_TRUE(b) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
        EXPECT_EQ(b->toolTip().toStdString(), reason.toStdString()) << name;
    }
    auto* note = qobject_cast<QLabel*>(shown(QStringLiteral("paidStepRefusal")));
    EXPECT_TRUE(note);
    if (note)
        EXPECT_EQ(note->text().toStdString(), reason.toStdString());

    pressIfOffered(QStringLiteral("transcribeNowButton"));
    pressIfOffered(QStringLiteral("retryButton"));
    appState->transcribeExisting(t);
    appState->retryTranscription(t);
    appState->startTranscription(t->audioURL()->toLocalFile(), QStringLiteral("Import"), QStringLiteral("de"), std::nullopt, false);
    // A readable meeting is not summarised either: the summary could not be kept.
    std::optional<Result<void, QString>> summary;
    MeetingSummaryService::regenerateSummary(meetingTitled(kReadableTitle)->id(), DatabaseService::shared().modelContext(),
        appState.get(), [&](Result<void, QString> r) { summary = std::move(r); });
    TestEnvironment::waitUntil([&] { return summary.has_value(); }, 3000);
    EXPECT_TRUE(summary && !*summary && summary->error() == reason);
    expectNothingCharged(reason);

    ScreenShots::render(QStringLiteral("detail-paid-steps-refused"), [&] { return new TranscriptionDetailView(t, *appState); },
        QSize(960, 520));
}
