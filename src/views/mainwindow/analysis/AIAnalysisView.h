#pragma once

#include <QWidget>

#include <memory>

class AIAnalysisViewModel;
class AnalysisRunMenu;
class AppState;
class BriselDeleteConfirmation;
class KitLabel;
class QVBoxLayout;
class Transcription;

// The "Analyse" tab of a meeting: the summary with its run menu, the review
// items under "Zu prüfen", the own prompts' results under "Eigene Analysen"
// and the attendees, in one scrolling column.
class AIAnalysisView : public QWidget {
    Q_OBJECT
public:
    AIAnalysisView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent = nullptr);
    // Shows `kept`, the meeting's model held by the meeting's screen, so that
    // what waits in it (an answer before its yes) outlives the tab.
    AIAnalysisView(std::shared_ptr<Transcription> transcription, AppState& appState, AIAnalysisViewModel* kept, QWidget* parent);
    ~AIAnalysisView() override;

    AIAnalysisViewModel& model() const { return *model_; }

private:
    QWidget* buildSummaryBlock(QWidget* parent);
    void syncSummary();
    void rebuildHint();
    void rebuildChips();
    void rebuildReview();
    // The first control after `from` in the tab order that can take the keyboard.
    void focusNextAfter(QWidget* from);
    void rebuildResults();

    std::shared_ptr<Transcription> transcription_;
    AIAnalysisViewModel* model_;
    BriselDeleteConfirmation* deleteConfirmation_;
    AnalysisRunMenu* runMenu_ = nullptr;
    QWidget* progressLine_ = nullptr;
    KitLabel* summaryText_ = nullptr;
    KitLabel* summaryUnreadable_ = nullptr;
    KitLabel* reviewUnreadable_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* summaryError_ = nullptr;
    KitLabel* summaryErrorText_ = nullptr;
    KitLabel* promptError_ = nullptr;
    KitLabel* summaryAnsweredEmpty_ = nullptr;
    KitLabel* promptAnsweredUnusable_ = nullptr;
    KitLabel* lostCalls_ = nullptr;
    QWidget* hint_ = nullptr;
    QWidget* reviewSection_ = nullptr;
    QVBoxLayout* reviewRows_ = nullptr;
    QWidget* resultsSection_ = nullptr;
    QVBoxLayout* resultCards_ = nullptr;
};
