#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class SpeakerAddParticipantSheet;
class AppState;
class BriselButton;
class KitLabel;
class LinkButton;
class MainSpeakerPromptSheet;
class PreviewPlayerView;
class QCheckBox;
class QMessageBox;
class QVBoxLayout;
class SpeakerAssignmentViewModel;
class SpeakerParticipantListModel;
class SpeakerParticipantsColumn;
class Transcription;
class UndoNotice;

// The speaker-assignment window's content for one meeting: the header with
// the context-mode switch, the speakers column, the participants column, the
// preview and the actions bar, with the digit keys, Escape, the two sheets,
// the unsaved-changes alert and the undo notice. The opening sequence runs
// when the view is built.
class SpeakerAssignmentView : public QWidget {
    Q_OBJECT
public:
    SpeakerAssignmentView(AppState& appState, std::shared_ptr<Transcription> transcription, QWidget* parent = nullptr);
    ~SpeakerAssignmentView() override;

    SpeakerAssignmentViewModel& model() const { return *model_; }
    // The keyboard on the window's next step: the confirmation, or
    // "Abbrechen" while the confirmation is refused.
    void takeKeyboard();

signals:
    // Saved or discarded: the window goes away.
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildSpeakersColumn();
    QWidget* buildActionsBar();
    void rebuildCards();
    void syncState();
    void syncConfirm();
    void syncSheets();
    void showUnsavedChangesAlert();
    void placeUndoNotice();

    SpeakerAssignmentViewModel* model_;
    SpeakerParticipantListModel* chips_ = nullptr;
    // Header.
    KitLabel* title_ = nullptr;
    KitLabel* summary_ = nullptr;
    KitLabel* mergedHint_ = nullptr;
    KitLabel* deletedPeopleNotice_ = nullptr;
    QCheckBox* contextSwitch_ = nullptr;
    KitLabel* summaryWarning_ = nullptr;
    // Speakers column.
    LinkButton* swap_ = nullptr;
    QWidget* cards_ = nullptr;
    QVBoxLayout* cardsLayout_ = nullptr;
    SpeakerParticipantsColumn* participants_ = nullptr;
    // Actions bar.
    KitLabel* progress_ = nullptr;
    BriselButton* confirm_ = nullptr;
    BriselButton* cancel_ = nullptr;
    PreviewPlayerView* preview_ = nullptr;
    UndoNotice* undoNotice_ = nullptr;
    QPointer<SpeakerAddParticipantSheet> addSheet_;
    QPointer<MainSpeakerPromptSheet> promptSheet_;
    QPointer<QMessageBox> alert_;
    bool shown_ = false;
    // The merge's verdict the cards were built with.
    std::optional<QString> mergeRefusal_;
};
