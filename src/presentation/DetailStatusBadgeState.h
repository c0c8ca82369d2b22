#pragma once

#include "services/store/MeetingReadGate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// What the status element of a meeting's detail header shows: the stored
// status as a badge, or while the running job works on this meeting its live
// upload or transcription progress. A pure function of its inputs, so the
// widget only paints and the rules are tested without a display.
struct DetailStatusBadgeState {
    enum class Kind { uploadPill, livePill, waitingPill, spinnerPill, badge };
    enum class Tint { error, warning, success, primary };

    struct Input {
        QString statusRaw;
        // The running job works on this meeting.
        bool isCurrent = false;
        // TranscriptionProgress or nothing.
        QVariant progress;
        std::optional<QDateTime> transcriptionStartedAt;
        QDateTime now;
        // The duration of the job's meeting, 0 when unknown.
        double currentDuration = 0;
        std::optional<double> estimatedTranscriptionTotal;
        // A value of the meeting cannot be read from the store, and why (see
        // MeetingReadGate): its stored status is no longer the whole story.
        std::optional<MeetingReadGate::Failure> unreadable;
        // A run for this meeting waits for the answer to a start sent
        // before (MeetingActionGate::startOnItsWay): it uploads nothing
        // meanwhile.
        bool awaitsStartAnswer = false;
    };

    Kind kind = Kind::badge;
    Tint tint = Tint::error;
    QString text;
    // The spinner beside the text (all pills but the waiting one).
    bool spinning = false;
    // The byte bar under an upload pill.
    bool showsUploadBar = false;
    qint64 bytesUploaded = 0;
    qint64 totalBytes = 0;
    QString bytesText;
    // The estimated-time bar under the live pill.
    bool showsEta = false;
    double etaFraction = 0;
    bool overdue = false;
    QString etaText;

    static DetailStatusBadgeState evaluate(const Input& input);
    static Tint statusTint(const QString& statusRaw);
    // Not through the translation table: both languages are written here.
    static QString etaRemainingText(double remaining, bool overdue);
    // The expected total of the running job, when one can be told.
    static std::optional<double> expectedTotal(double currentDuration, const std::optional<double>& estimated);
};
