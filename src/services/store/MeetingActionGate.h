#pragma once

#include "models/TranscriptionStatus.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Transcription;

// Every action on a stored meeting that costs money, carries something of it
// out of the program (a note, the agent prompt, a copy), changes its audio,
// its status or its job, or changes the library (a mark, a deletion).
enum class MeetingAction {
    // "Jetzt transkribieren", "Erneut versuchen": a kept job is continued.
    transcribe,
    // "Neu transkribieren".
    reTranscribe,
    // "Als Workshop transkribieren": other speaker settings need a new job.
    transcribeAsWorkshop,
    // A summary or its new generation (of a transcript only): it sets the
    // meeting's status while it runs and after. A prompt run on the meeting,
    // the review of its attendees' profiles.
    summary,
    prompt,
    review,
    exportNote,
    copyAgentPrompt,
    markProcessed,
    remove,
    // A change of the meeting's own values: its date and workshop mode from
    // the library's menu; its title, date, language and expected speakers in
    // the detail header.
    edit,
    // The recording trimmed in place ("Audio trimmen", "Vorher kürzen"): the
    // file changes, and the stored length follows it.
    trim,
    // The user's end of a run ("Abbrechen"): the meeting is marked failed.
    // Never refused: a run the user wants stopped stops even where its end
    // cannot be stored.
    cancel,
};

// The user's answer to the gate's question before a transcription of a
// meeting whose kept job may not be what the user wants: go on with that job,
// or let go of it (and of a start never answered) and start a new one,
// charged again; while a start's answer is still awaited, wait for it and go
// on with the job it names (asking again where none comes). A job that fits
// the meeting as it is now is continued whatever was answered before it was
// known.
enum class KeptJobAnswer { continueIt, startNew, awaitStart };

// What the gate says about one action now.
struct MeetingActionVerdict {
    // Why the action must not run; nothing when it may.
    std::optional<QString> refusal;
    // What the user is asked before it runs; nothing when it runs unasked.
    std::optional<QString> question;

    bool mayRun() const { return !refusal; }
    bool operator==(const MeetingActionVerdict&) const = default;
};

// The one place that decides whether such an action may run on a meeting,
// why not, and whether it must ask first. Every entry that offers one (the
// detail view, its toolbar, the export tab, the library's context menu, the
// keys) takes its enabled state, tooltip and question from here, and the
// action itself asks again where it starts, so an entry that forgets cannot
// start it. Built on PaidStepGate (what may be paid for) and MeetingReadGate
// (what may leave the program).
class MeetingActionGate {
public:
    // What the rule reads of a meeting and the store.
    struct Facts {
        bool storeDamaged = false;
        // Why values of the meeting cannot be read (MeetingReadGate).
        std::optional<QString> unreadable;
        TranscriptionStatus status = TranscriptionStatus::complete;
        bool hasTranscript = false;
        // A job of the backend is kept for the meeting: it may still run.
        bool keepsJob = false;
        // The pipeline works on the meeting: it waits for the balance or its
        // turn, is converted, or its job runs, whatever its status says yet.
        bool inPipeline = false;
        // The kept job was started with what the meeting is set to now
        // (language, speakers, workshop flags); true without a kept job, or
        // for one whose set-up was not written down.
        bool keptJobFits = true;
        // A job's start went out and was never answered: the backend may
        // run and charge a job whose id the meeting does not know.
        bool startUnanswered = false;
        // The last upload found another file at the meeting's path than
        // the audio noted for it.
        bool audioDiffers = false;
        // A job's start went out and its request still lives: the answer,
        // and the job it may name, is still to come.
        bool startOnItsWay = false;
    };

    static MeetingActionVerdict decide(MeetingAction action, const Facts& facts);
    // The facts of one meeting and the open store, read now.
    static Facts factsOf(const Transcription& meeting);
    static MeetingActionVerdict now(MeetingAction action, const Transcription& meeting);

    // Where the action starts: why it must not run, its question counting as
    // a refusal unless the user answered it (`asked`).
    static std::optional<QString> refusalToRun(MeetingAction action, const Transcription& meeting, bool asked = false);

    // Any transcript data at all: presence counts, not length.
    static bool hasTranscript(const Transcription& meeting);

    // What a job of the meeting is asked for, as one text: its set-up
    // (language, speakers, workshop flags) and its audio (the file and its
    // stored length). A kept job fits the meeting while this stays what it
    // was when the job's start went out.
    static QString jobSetUp(const Transcription& meeting);
    // The meeting keeps a job that fits it as it is now; true also for a
    // kept job whose set-up was not written down, false once the file at
    // its path was found to be another than the one the job was asked for.
    static bool keptJobFits(const Transcription& meeting);
    // What an analysis of the meeting (its summary, a prompt, the profile
    // review: `analysis`) is asked for: the transcript as the backend gave
    // it (its text and the times of its lines, not the typing fixed since),
    // whether its speakers are attributed and the person each speaker is,
    // the language it is to answer in and, but for a prompt, the meeting's
    // people. An answer fits the meeting while this stays what it was when
    // its request went out; a meeting that moved on meanwhile gets an answer
    // of its own, never the one asked of what it was before.
    static QByteArray analysisAsked(const Transcription& meeting, MeetingAction analysis = MeetingAction::summary);
    // A run with the user's answer (nothing when none was asked) continues
    // the meeting's kept job: a job that fits, whatever the answer (it may
    // have come after the user asked for a new one), or one the user chose
    // to continue. Everything else is a new upload and a new job.
    static bool continuesKeptJob(const Transcription& meeting, std::optional<KeptJobAnswer> answer);
    // What a deletion of the meeting drops that was paid for, said in its
    // question: a job that is kept, or may run at the backend (the pipeline
    // works on the meeting, a start was never answered).
    static std::optional<QString> paidJobAtStake(const Transcription& meeting);

    // The dynamic property by which an entry of a window (a menu's action,
    // a button) names the action it offers, as an int of MeetingAction: the
    // entries take their state from the verdict of that action.
    static constexpr const char* entryProperty = "meetingAction";

    // The question before a note replaces an existing file of its name.
    static QString overwriteQuestion(const QString& existingPath);

    // The pipeline is working on the meeting's audio.
    static bool isInFlight(TranscriptionStatus status);

    // How the gate learns which meetings the pipeline works on, and for
    // which a job's start is on its way (a cancelled run listens to it to its
    // end): the pipeline answers while it exists (`owner`), and an empty
    // query from that owner ends its answers. Without one, no meeting is in
    // the pipeline and no start is on its way.
    using PipelineQuery = std::function<bool(const QUuid& meeting)>;
    static void answerPipeline(const void* owner, PipelineQuery query, PipelineQuery startOnItsWay = {});
    static bool inPipeline(const QUuid& meeting);
    static bool startOnItsWay(const QUuid& meeting);
};
