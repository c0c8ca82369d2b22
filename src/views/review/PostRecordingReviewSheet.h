#pragma once

#include "presentation/PostRecordingReviewModel.h"
#include "views/shared/BriselSheet.h"

#include <QList>
#include <QPointer>

class AppState;
class BalanceHintRow;
class BriselButton;
class BriselSheetHeader;
class CloudAuthService;
class CompanySearchPicker;
class KitLabel;
class ParticipantSearchPicker;
class QBoxLayout;
class QLineEdit;
class QListView;
class QMessageBox;
class QScrollArea;
class QStandardItemModel;
class SegmentedPicker;
class SwitchToggle;

// The save form after a recording: title, language, companies, people (with
// the calendar's suggestions), further unnamed speakers, the workshop mode and
// whether to transcribe now; then save, or discard after a confirmation. In
// import mode it wraps the import screen's blocks and hands its result over
// instead of saving. Its state lives in PostRecordingReviewModel.
class PostRecordingReviewSheet : public BriselSheet {
    Q_OBJECT
public:
    // The main window's form for the recording that waits in `appState`.
    explicit PostRecordingReviewSheet(AppState& appState, QWidget* parent = nullptr);
    // Import mode and tests: given inputs, optional blocks above the columns and
    // atop the left column (taken over), and the session to read.
    PostRecordingReviewSheet(AppState& appState, PostRecordingReviewModel::Inputs inputs, QWidget* importHeader,
        QWidget* importLeftExtras, QWidget* parent = nullptr, CloudAuthService* auth = nullptr);

    // Opens the form for the waiting recording over `parent`; whenever it
    // closes, the waiting recording is handed back to cancelSave (which keeps
    // it), and the form deletes itself.
    static PostRecordingReviewSheet* present(AppState& appState, QWidget* parent);
protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLeftColumn(QWidget* extras);
    QWidget* buildRightColumn();
    QWidget* buildFooter();
    void refresh();
    void rebuildSuggestionChips();
    void applyColumns();
    void showDiscardDialog();
    void openSignIn();

    AppState& appState_;
    PostRecordingReviewModel* model_;
    bool appeared_ = false;

    BriselSheetHeader* header_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* columns_ = nullptr;
    QBoxLayout* columnsLayout_ = nullptr;
    QWidget* columnDivider_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    SegmentedPicker* language_ = nullptr;
    QWidget* workshopSection_ = nullptr;
    SegmentedPicker* workshop_ = nullptr;
    QWidget* mainSpeakerSection_ = nullptr;
    QLineEdit* mainSpeakerField_ = nullptr;
    QListView* mainSpeakerMatches_ = nullptr;
    QStandardItemModel* mainSpeakerModel_ = nullptr;
    SwitchToggle* transcribe_ = nullptr;
    QWidget* signInNote_ = nullptr;
    KitLabel* transcribeRefusal_ = nullptr;
    BalanceHintRow* balanceHint_ = nullptr;
    CompanySearchPicker* companies_ = nullptr;
    ParticipantSearchPicker* participants_ = nullptr;
    QWidget* suggestionsRow_ = nullptr;
    QWidget* suggestionChips_ = nullptr;
    QList<PostRecordingReviewModel::SuggestionChip> shownChips_;
    QSet<QUuid> shownVomKalender_ {QUuid()};
    BriselButton* confirm_ = nullptr;
    KitLabel* confirmRefusal_ = nullptr;
    QPointer<QMessageBox> discardDialog_;
};
