#pragma once

#include "models/Utterance.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class AnalysisReviewModel;
class AppState;
class CustomPrompt;
class ModelContext;
class PromptResultListModel;
class Transcription;

// The state of a meeting's "Analyse" tab: the summary with its run menu and
// start hint, the user's own prompts and their stored results, the review
// items, and the repairs of stale marks an interrupted summary job leaves.
// Made afresh each time the tab is shown; runs already started outlive it and
// still store what they produce.
class AIAnalysisViewModel : public QObject {
    Q_OBJECT
public:
    // ---- the rules --------------------------------------------------------------
    // The text a prompt runs on: the stored transcript text when not empty,
    // else one "[m:ss] speaker: text" line per utterance; none without either.
    static std::optional<QString> promptInput(const std::optional<QString>& transcriptText, const QList<Utterance>& utterances);
    struct HintInputs {
        bool hasSummary;
        bool hasResults;
        bool analyzing;
        bool isGenerating;
        bool summaryInProgress;
    };
    // The start hint shows only while nothing is produced and nothing runs.
    static bool showsStartHint(const HintInputs& in);
    // The summary entry's title and symbol: regenerate once a summary exists
    // (also an empty one).
    static QString summaryEntryTitle(bool hasSummary);
    static QString summaryEntryIcon(bool hasSummary);

    AIAnalysisViewModel(std::shared_ptr<Transcription> transcription, AppState* appState, QObject* parent = nullptr);
    ~AIAnalysisViewModel() override;

    // Every time the tab comes on screen: default attendees, the three
    // repairs, then the results and the review items.
    void shown();

    Transcription& transcription() const { return *transcription_; }
    ModelContext& context() const { return context_; }
    AnalysisReviewModel& review() const { return *review_; }
    PromptResultListModel& results() const { return *results_; }

    bool isLoggedIn() const;
    bool isGenerating() const { return isGenerating_; }
    bool isRunningPrompt() const { return isRunningPrompt_; }
    const std::optional<QString>& summaryError() const { return summaryError_; }
    const std::optional<QString>& promptError() const { return promptError_; }

    // The store could not give the summary or the review items: they exist,
    // so they are shown as unreadable, never as missing, with why.
    bool summaryUnreadable() const;
    bool reviewItemsUnreadable() const;
    QString summaryUnreadableText() const;
    QString reviewItemsUnreadableText() const;

    bool isAnalyzing() const;
    // "Analyse wird erstellt..." while the status or the flag says a job runs.
    bool showsProgressLine() const;
    bool showsStartHint() const;
    // Why no summary or prompt may run now (see MeetingActionGate).
    std::optional<QString> paidStepRefusal() const;
    // Why no summary may run now: a summary also marks the meeting, so it is
    // refused where the meeting waits for a transcript (see MeetingActionGate).
    std::optional<QString> summaryRefusal() const;
    // The last summary call was charged and brought nothing to keep (empty,
    // cut, unreadable): nothing asks again on its own, and the user, who may,
    // is told that a new one is charged again.
    std::optional<QString> summaryAnsweredEmptyNote() const;
    // The paid calls of this meeting whose answer did not reach it (none in
    // time, a cut connection, a meeting changed meanwhile, a quit), one line
    // each: when each was asked, that it may have been charged and that
    // asking again is charged again (see AnalysisCalls).
    std::optional<QString> lostCallsNote() const;
    // The same for the meeting's prompts whose last answer could not be used,
    // by their titles.
    std::optional<QString> promptAnsweredUnusableNote() const;
    // This tab runs a prompt, or this prompt runs for the meeting anywhere:
    // its entries wait, and a start is refused.
    bool promptRuns(const CustomPrompt* prompt) const;
    // The run menu: disabled while signed out or while no paid step may
    // start; busy while something of this tab runs.
    bool menuEnabled() const { return isLoggedIn() && !paidStepRefusal(); }
    bool menuBusy() const { return isGenerating_ || isRunningPrompt_; }
    // Absent while the status is "analyzing".
    bool showsSummaryEntry() const { return !isAnalyzing(); }
    QString summaryEntryTitle() const;
    QString summaryEntryIcon() const;

    // Own prompts (not built in), by title.
    QList<CustomPrompt*> analysisPrompts() const;
    // The chips of the start hint offer the first two.
    QList<CustomPrompt*> hintPrompts() const;

    void generateSummary();
    void runPrompt(CustomPrompt* prompt);

    static QString deleteTitle();
    static QString deleteMessage();

signals:
    // Anything shown outside the two lists changed.
    void changed();

private:
    bool hasSummary() const;
    void repair();
    void watchStoredReviewItems();

    std::shared_ptr<Transcription> transcription_;
    AppState* appState_;
    ModelContext& context_;
    AnalysisReviewModel* review_;
    PromptResultListModel* results_;
    bool isGenerating_ = false;
    bool isRunningPrompt_ = false;
    std::optional<QString> summaryError_;
    std::optional<QString> promptError_;
    std::optional<QByteArray> seenReviewItemsData_;
};
