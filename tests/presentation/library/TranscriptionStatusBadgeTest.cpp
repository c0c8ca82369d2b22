/*
 * Checks, row by row, which badge text, tone and flag TranscriptionStatusBadge::content returns
 * for a given input, and that some inputs return no badge at all. Small helpers build each input
 * around one fixed id and start time, so elapsed seconds are plain numbers in the table and no
 * real clock is read. The German texts and time estimates also depend on two pieces of shared
 * state, the language and the stored throughput samples, which are therefore set before the first
 * content call. A short second pass repeats a few texts in English and then puts German back.
 */
#include "localization/LocalizationService.h"
#include "platform/UserDefaults.h"
#include "presentation/library/TranscriptionStatusBadge.h"
#include "services/pricing/TranscriptionEtaEstimator.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
using S = TranscriptionStatus;
using Tone = TranscriptionStatusBadge::Tone;
using Badge = TranscriptionStatusBadge::Badge;

// The id every input carries; a row makes the running job its own by setting currentJobId to this
// same value.
const QUuid kThis = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
// Differs from kThis, so a transcribing row whose current job has this id must show the waiting
// text.
const QUuid kOther = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
const QDateTime kStart(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

// The base of every row: no job, start time or progress is set here, so an analyzing input taken
// as it is reads "Wartet…".
TranscriptionStatusBadge::Input input(S status)
{
    TranscriptionStatusBadge::Input in;
    in.status = status;
    in.id = kThis;
    in.now = kStart;
    return in;
}
}

// With no stored throughput samples the estimate is 0.08 s per audio second
// plus 25 s, at least 30 s.
TEST(TranscriptionStatusBadgeTest, ContentFollowsStatusJobAndLiveValues)
{
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
    // Samples left from an earlier run could move the estimate, and rows that sit right on a
    // limit, such as 105 s for 1000 s of audio, would then fail.
    UserDefaults::standard().remove(QStringLiteral("transcription.throughputSamples"));
    // Builds a row whose own job has been running for elapsedSeconds. A duration of 0 stands for
    // an unknown audio length: the clock shows, but no remaining time.
    auto running = [](S status, double duration, int elapsedSeconds, std::optional<TranscriptionProgress> progress = {}) {
        auto in = input(status);
        in.currentJobId = kThis;
        in.transcriptionStartedAt = kStart;
        // Only the distance to kStart matters: 65 gives "1:05". For 1000 s of audio, 45 leaves 60
        // s and 46 leaves 59 s, which changes the text from one minute to less than one.
        in.now = kStart.addSecs(elapsedSeconds);
        in.duration = duration;
        in.progress = progress;
        return in;
    };
    // Takes the input by value, so the change touches only this row's copy; it sets fields that
    // running leaves alone.
    auto with = [](TranscriptionStatusBadge::Input in, auto change) {
        change(in);
        return in;
    };
    const struct {
        const char* what;
        TranscriptionStatusBadge::Input in;
        // Empty means no badge may be returned. The flag after the tone is true only in rows
        // transcribing with a start time, including the retry row that hides its clock.
        std::optional<Badge> badge;
    } cases[] = {
        {"complete shows nothing", input(S::complete), std::nullopt},
        {"unknown status", input(S::failed), Badge{QStringLiteral("Fehlgeschlagen"), Tone::error}},
        {"speaker assignment, whatever runs",
            with(input(S::needsSpeakerAssignment), [](auto& in) { in.currentJobId = kThis; }),
            Badge{QStringLiteral("Sprecher zuordnen"), Tone::warning}},
        {"upload 1 of 3 bytes", running(S::uploading, 0, 0, TranscriptionProgress::uploading(1, 3)),
            Badge{QStringLiteral("Lade hoch... 33%"), Tone::primary}},
        {"upload of unknown size", running(S::uploading, 0, 0, TranscriptionProgress::uploading(5, 0)),
            Badge{QStringLiteral("Lade hoch..."), Tone::primary}},
        {"retry while still uploading", running(S::uploading, 0, 0, TranscriptionProgress::retrying(2, 3)),
            Badge{QStringLiteral("Lade hoch..."), Tone::primary}},
        {"conversion at 0.999",
            with(input(S::converting), [](auto& in) {
                in.convertingTranscriptionId = kThis;
                // The percentage is cut, not rounded: 99.9 shows as 99 %, so 100 % does not appear
                // early.
                in.convertProgress = 0.999;
            }),
            Badge{QStringLiteral("Konvertiere zu MP3 … 99 %"), Tone::primary}},
        {"conversion not yet measured", with(input(S::converting), [](auto& in) { in.convertingTranscriptionId = kThis; }),
            Badge{QStringLiteral("Konvertiere zu MP3 … 0 %"), Tone::primary}},
        {"another job runs", with(input(S::transcribing), [](auto& in) { in.currentJobId = kOther; }),
            Badge{QStringLiteral("Wartet…"), Tone::primary}},
        {"no job runs at all", input(S::analyzing), Badge{QStringLiteral("Wartet…"), Tone::primary}},
        {"a run waits for an earlier start's answer", with(input(S::uploading), [](auto& in) { in.awaitsStartAnswer = true; }),
            Badge{QStringLiteral("Wartet auf Antwort…"), Tone::primary}},
        {"own analysis", with(input(S::analyzing), [](auto& in) { in.currentJobId = kThis; }),
            Badge{QStringLiteral("Analysiere..."), Tone::primary}},
        {"transcribing without a start", with(input(S::transcribing), [](auto& in) { in.currentJobId = kThis; }),
            Badge{QStringLiteral("Transkribiere..."), Tone::primary}},
        {"clock without audio length", running(S::transcribing, 0, 65), Badge{QStringLiteral("Transkribiere... 1:05"), Tone::primary, true}},
        {"retry hides the clock", running(S::transcribing, 600, 65, TranscriptionProgress::retrying(2, 3)),
            Badge{QStringLiteral("Verbindung unterbrochen (2/3)..."), Tone::warning, true}},
        // 3000 s of audio: 265 s expected; 145 s left at 120 s.
        {"minutes left", running(S::transcribing, 3000, 120),
            Badge{QStringLiteral("Transkribiere... 2:00 · ca. 2 Min. verbleibend"), Tone::primary, true}},
        // 1000 s: 105 s expected; exactly 60 s left at 45 s is one minute.
        {"exactly one minute left", running(S::transcribing, 1000, 45),
            Badge{QStringLiteral("Transkribiere... 0:45 · ca. 1 Min. verbleibend"), Tone::primary, true}},
        {"less than a minute", running(S::transcribing, 1000, 46),
            Badge{QStringLiteral("Transkribiere... 0:46 · ca. < 1 Min. verbleibend"), Tone::primary, true}},
        {"estimate reached, not exceeded", running(S::transcribing, 1000, 105),
            Badge{QStringLiteral("Transkribiere... 1:45 · ca. < 1 Min. verbleibend"), Tone::primary, true}},
        {"estimate exceeded", running(S::transcribing, 1000, 106),
            Badge{QStringLiteral("Transkribiere... 1:46 · Dauert länger als geschätzt …"), Tone::warning, true}},
        // A damaged stored length gives a large but whole number of minutes.
        {"infinite audio length", running(S::transcribing, std::numeric_limits<double>::infinity(), 10),
            Badge{QStringLiteral("Transkribiere... 0:10 · ca. 42163 Min. verbleibend"), Tone::primary, true}},
    };
    // EXPECT lets the remaining rows run after a mismatch; value_or supplies an empty badge so the
    // message can be built even when none was returned.
    for (const auto& c : cases)
        EXPECT_EQ(TranscriptionStatusBadge::content(c.in), c.badge) << c.what << ": "
                                                                    << TranscriptionStatusBadge::content(c.in).value_or(Badge{}).text.toStdString();

    LocalizationService::shared().setLanguage(QStringLiteral("en"));
    EXPECT_EQ(TranscriptionStatusBadge::etaSuffix(1000, 106, true), QStringLiteral("Taking longer than estimated …"));
    // 105 s expected less 50 s elapsed leaves 55 s, under a minute.
    EXPECT_EQ(TranscriptionStatusBadge::etaSuffix(1000, 50, false), QStringLiteral("approx. < 1 min remaining"));
    EXPECT_EQ(TranscriptionStatusBadge::content(input(S::analyzing))->text, QStringLiteral("Waiting…"));
    // The language service is shared by the whole process, so English would otherwise carry over
    // into later tests that expect German texts.
    LocalizationService::shared().setLanguage(QStringLiteral("de"));
}
