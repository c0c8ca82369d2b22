#pragma once

#include "services/store/MeetingActionGate.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AppState;
class Transcription;

// The buttons under the transcript tab's empty state: transcribe now, as a
// workshop, trim first, or cut an excerpt into a new meeting. The trimmer and
// the import form are the widget layer's; this holds the rules and the
// pipeline steps.
class TranscriptEmptyStateActions : public QObject {
    Q_OBJECT
public:
    struct Buttons {
        bool transcribeNow = false;
        bool asWorkshop = false;
        bool trimFirst = false;
        bool excerpt = false;
        // Why the paid steps (transcribe now, as a workshop) cannot start:
        // their buttons are disabled and this is said beside them.
        std::optional<QString> paidStepRefusal;
        // Why "Vorher kürzen" cannot start (see MeetingActionGate).
        std::optional<QString> trimRefusal;
    };

    TranscriptEmptyStateActions(std::shared_ptr<Transcription> transcription, AppState& appState, QObject* parent = nullptr);

    // No row at all without audio, while any job runs, while this meeting
    // waits for a step of the pipeline, or when its transcript exists but
    // cannot be read (nothing is missing that a transcription would add).
    static bool showsRow(const Transcription& transcription, bool isTranscribing, bool waitsInPipeline = false);
    static Buttons buttons(const Transcription& transcription, bool fileExists,
        const std::optional<QString>& paidStepRefusal = std::nullopt, const std::optional<QString>& trimRefusal = std::nullopt);
    Buttons buttons() const;
    bool showsRow() const;

    // Asks first where the gate has a question (a kept job that no longer
    // fits, a start never answered).
    void transcribeNow();
    // The answer to that question.
    void transcribeAnswered(KeptJobAnswer answer);
    std::optional<QString> keptJobQuestion() const;
    void transcribeAsWorkshop();
    // What the workshop-type dialog asks first while the meeting keeps a job
    // (see MeetingActionGate).
    std::optional<QString> newJobQuestion() const;
    // The choice of the workshop-type dialog; `asked`: it put newJobQuestion().
    void startWorkshop(bool openWorkshop, bool asked);
    // The trimmer made the cut `staged` beside the recording: it takes the
    // recording's place with its length, or neither changes.
    void trimmedInPlace(const QString& staged, double seconds);
    // The import form's proposed title for an excerpt.
    QString excerptTitle() const;
    QString excerptLanguage() const;

signals:
    // What showsRow() says may have changed.
    void changed();
    void loginSheetRequested();
    void workshopDialogRequested();
    void keptJobQuestionRequested();

private:
    std::shared_ptr<Transcription> transcription_;
    AppState& appState_;
};
