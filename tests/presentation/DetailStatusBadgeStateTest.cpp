/*
 * Checks what the status badge of the detail screen shows for a given state of a meeting: kind,
 * colour, text and, while a job runs, upload percentage or remaining time.
 * DetailStatusBadgeState::evaluate gets all it needs in one Input, the present moment included, so
 * no test has to wait or set a clock. Most cases go through a helper that fills this Input from a
 * status and a few numbers. The expected texts are German, and the one test that switches the
 * shared language to English switches it back.
 */
#include "localization/LocalizationService.h"
#include "presentation/DetailStatusBadgeState.h"
#include "services/pricing/TranscriptionProgress.h"

#include <gtest/gtest.h>

namespace {
using Kind = DetailStatusBadgeState::Kind;
using Tint = DetailStatusBadgeState::Tint;
const QDateTime kStart(QDate(2026, 3, 14), QTime(9, 0));

// Elapsed time, duration and estimate are in seconds. The defaults describe a job that has just
// started, with no progress, no known length and no estimate of its own.
DetailStatusBadgeState at(const QString& status, bool current, QVariant progress = {}, double elapsed = 0, double duration = 0,
    std::optional<double> estimate = std::nullopt, bool started = true)
{
    DetailStatusBadgeState::Input in;
    in.statusRaw = status;
    in.isCurrent = current;
    in.progress = progress;
    if (started)
        in.transcriptionStartedAt = kStart;
    // The present is derived from the start, so 30 elapsed seconds become kStart plus 30000 ms. It
    // is set even if the start itself is left out.
    in.now = kStart.addMSecs(qint64(elapsed * 1000));
    in.currentDuration = duration;
    in.estimatedTranscriptionTotal = estimate;
    return DetailStatusBadgeState::evaluate(in);
}
QVariant upload(qint64 b, qint64 t) { return QVariant::fromValue(TranscriptionProgress::uploading(b, t)); }
}

TEST(DetailStatusBadgeStateTest, EachStatusShowsItsPillOrBadge)
{
    struct Case {
        const char* status;
        bool current;
        Kind kind;
        Tint tint;
        const char* text;
    };
    // For "uploading" and "transcribing" the second value decides: a meeting that is not the
    // current job only waits. A status the code doesn't know, such as "nichts", is shown like a
    // failed one.
    const Case cases[] = {
        {"recording", true, Kind::spinnerPill, Tint::primary, "Aufnahme läuft"},
        {"converting", true, Kind::spinnerPill, Tint::primary, "Konvertiere..."},
        {"analyzing", true, Kind::spinnerPill, Tint::primary, "Analysiere..."},
        {"uploading", false, Kind::waitingPill, Tint::primary, "Wartet…"},
        {"transcribing", false, Kind::waitingPill, Tint::primary, "Wartet…"},
        {"needsSpeakerAssignment", false, Kind::badge, Tint::warning, "Sprecher zuordnen"},
        {"complete", true, Kind::badge, Tint::success, "Fertig"},
        {"failed", false, Kind::badge, Tint::error, "Fehlgeschlagen"},
        {"nichts", false, Kind::badge, Tint::error, "Fehlgeschlagen"},
    };
    for (const Case& c : cases) {
        const auto s = at(QString::fromUtf8(c.status), c.current);
        SCOPED_TRACE(c.status);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.tint, c.tint);
        EXPECT_EQ(s.text, QString::fromUtf8(c.text));
    }
}

// A meeting with values the store cannot give reads as damaged, or as not
// readable when a read failed on a file not found damaged; never as finished
// or waiting, whatever its stored status.
TEST(DetailStatusBadgeStateTest, AMeetingWhoseValuesCannotBeReadIsShownDamagedOrUnreadable)
{
    using F = MeetingReadGate::Failure;
    for (const auto& [why, text] : {std::pair {F::damage, "Beschädigt"}, std::pair {F::failedRead, "Nicht lesbar"}})
        for (const char* status : {"complete", "needsSpeakerAssignment", "failed", "transcribing", "nichts"}) {
            SCOPED_TRACE(status);
            DetailStatusBadgeState::Input in;
            in.statusRaw = QString::fromUtf8(status);
            in.now = kStart;
            // Set on top of an ordinary status, so the loop shows that the read failure outranks
            // even "complete" and "transcribing".
            in.unreadable = why;
            const auto s = DetailStatusBadgeState::evaluate(in);
            EXPECT_EQ(s.kind, Kind::badge);
            EXPECT_EQ(s.tint, Tint::error);
            EXPECT_EQ(s.text.toStdString(), text);
        }
}

TEST(DetailStatusBadgeStateTest, UploadShowsPercentAndBytesOnlyOnceATotalIsKnown)
{
    // With a total of 0 there is nothing to divide by, so the pill keeps its spinner and shows
    // neither percentage nor bar.
    auto first = at(QStringLiteral("uploading"), true, upload(0, 0));
    EXPECT_EQ(first.kind, Kind::spinnerPill);
    EXPECT_EQ(first.text, QStringLiteral("Lade hoch..."));
    EXPECT_FALSE(first.showsUploadBar);

    // 1048576 of 4194304 bytes are exactly a quarter, hence 25%.
    auto quarter = at(QStringLiteral("uploading"), true, upload(1048576, 4194304));
    EXPECT_EQ(quarter.kind, Kind::uploadPill);
    EXPECT_EQ(quarter.text, QStringLiteral("Lade hoch... 25%"));
    EXPECT_TRUE(quarter.showsUploadBar);
    EXPECT_EQ(quarter.bytesUploaded * 4, quarter.totalBytes);
    EXPECT_TRUE(quarter.bytesText.contains(QStringLiteral(" / ")));
    EXPECT_EQ(at(QStringLiteral("uploading"), true, upload(2, 3)).text, QStringLiteral("Lade hoch... 66%")) << "truncated";
}

TEST(DetailStatusBadgeStateTest, LiveTranscriptionEstimatesAndStopsAtNinetyFivePercent)
{
    // 600 s of audio, no stored samples: 600 × 0.08 + 25 = 73 s.
    auto early = at(QStringLiteral("transcribing"), true, {}, 30, 600);
    EXPECT_EQ(early.kind, Kind::livePill);
    EXPECT_EQ(early.text, QStringLiteral("Transkribiere... 0:30"));
    ASSERT_TRUE(early.showsEta);
    EXPECT_NEAR(early.etaFraction, 30.0 / 73.0, 1e-9);
    // 73 − 30 leaves 43 seconds, which is less than a minute and is not given as a number.
    EXPECT_EQ(early.etaText, QStringLiteral("ca. < 1 Min. verbleibend"));
    EXPECT_FALSE(early.overdue);

    auto late = at(QStringLiteral("transcribing"), true, {}, 80, 600);
    // 80 of 73 seconds would be about 1.1. The fraction stops at 0.95, so the bar never looks
    // finished while the job still runs.
    EXPECT_DOUBLE_EQ(late.etaFraction, 0.95);
    EXPECT_TRUE(late.overdue);
    EXPECT_EQ(late.etaText, QStringLiteral("Dauert länger als geschätzt …"));

    // 3600 × 0.08 + 25 = 313 s; less the 10 s elapsed, 303 s remain, shown as 5 minutes.
    EXPECT_EQ(at(QStringLiteral("transcribing"), true, {}, 10, 3600).etaText, QStringLiteral("ca. 5 Min. verbleibend"));
    EXPECT_NEAR(at(QStringLiteral("transcribing"), true, {}, 10, 0, 100.0).etaFraction, 0.1, 1e-9) << "the job's own estimate";
    // Without a length the fixed 25 seconds of the formula are not used on their own; no remaining
    // time is shown.
    EXPECT_FALSE(at(QStringLiteral("transcribing"), true, {}, 10, 0).showsEta) << "no estimate at all";
    EXPECT_EQ(at(QStringLiteral("transcribing"), true, {}, 10, 600, {}, false).kind, Kind::spinnerPill) << "no start time yet";

    // The 600 s of audio would allow an estimate, as above, but a retry takes over the text and
    // hides the remaining time.
    auto retry = at(QStringLiteral("transcribing"), true, QVariant::fromValue(TranscriptionProgress::retrying(2, 3)), 10, 600);
    EXPECT_EQ(retry.text, QStringLiteral("Verbindung unterbrochen (2/3)..."));
    EXPECT_FALSE(retry.showsEta);

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    // The second argument marks the job as overdue, and the text then gives no remaining time.
    EXPECT_EQ(DetailStatusBadgeState::etaRemainingText(0, true), QStringLiteral("Taking longer than estimated …"));
    EXPECT_EQ(DetailStatusBadgeState::etaRemainingText(30, false), QStringLiteral("approx. < 1 min remaining"));
    // The language service is shared with the other tests, whose expected texts are German.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
