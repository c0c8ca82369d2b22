#pragma once

#include <QWidget>

#include <memory>

class AppState;
class BriselEmptyState;
class KitLabel;
class PlayerBarView;
class QStackedWidget;
class QVBoxLayout;
class Transcription;
class TranscriptEditorViewModel;
class TranscriptFindBar;
class TranscriptNoticeBanner;
class TranscriptEmptyStateActions;
class TranscriptRowModel;
class UtteranceListView;
class UtteranceRowDelegate;

// The transcript tab: notices, the player bar, the find bar and the rows of
// the utterances (or the plain transcript, or the empty state). Built afresh
// for every meeting and every visit of the tab; playback ends with it.
class TranscriptEditorView : public QWidget {
    Q_OBJECT
public:
    TranscriptEditorView(std::shared_ptr<Transcription> transcription, AppState& appState, bool hidePublikum,
        bool titleIsEditing, QWidget* parent = nullptr);
    ~TranscriptEditorView() override;

    void setHidePublikum(bool hide);
    void setTitleIsEditing(bool editing);

signals:
    // A row's correction-pair entry was chosen.
    void addCorrectionPairRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildContent();
    // A row still being edited keeps its text when the program quits, as a
    // click elsewhere keeps it.
    void keepOpenEdit();
    void syncContent();
    void syncFindBar();
    void syncTrimBanner();
    void scrollForSeek();
    void showRowMenu(const QPoint& pos);
    QWidget* buildEmptyState();
    void syncEmptyStateActions();
    void askWorkshopType();
    // "Jetzt transkribieren" beside a job that may still run.
    void askAboutKeptJob();
    void openLoginSheet();
    void cutExcerpt();

    std::shared_ptr<Transcription> transcription_;
    AppState& appState_;
    TranscriptEditorViewModel* model_;
    TranscriptRowModel* rows_;
    QVBoxLayout* column_;
    TranscriptNoticeBanner* trimBanner_ = nullptr;
    QWidget* trimDivider_ = nullptr;
    PlayerBarView* playerBar_ = nullptr;
    TranscriptFindBar* findBar_ = nullptr;
    QStackedWidget* content_;
    UtteranceListView* list_;
    UtteranceRowDelegate* delegate_ = nullptr;
    QWidget* textView_;
    QWidget* emptyState_;
    BriselEmptyState* emptyNotice_ = nullptr;
    TranscriptEmptyStateActions* emptyActions_;
    QWidget* actionRow_ = nullptr;
    QList<QWidget*> actionButtons_;
    // Why the paid buttons are disabled, under them.
    KitLabel* paidStepNote_ = nullptr;
};
