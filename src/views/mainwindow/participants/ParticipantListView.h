#pragma once

#include <QWidget>

class AppState;
class BriselDeleteConfirmation;
class ParticipantDirectoryModel;
class QListView;
class QStackedWidget;
class SymbolButton;
class ModelContext;

// The "Teilnehmer" section: the searchable, groupable list of stored people
// beside the detail panel of the selected one, with the add sheet and the
// delete confirmation.
class ParticipantListView : public QWidget {
    Q_OBJECT
public:
    ParticipantListView(AppState& state, ModelContext& context, QWidget* parent = nullptr);

    ParticipantDirectoryModel& model() const { return *model_; }

private:
    void updateHeader();
    void updateContent();
    void updateDetail();
    void selectRowOfSelection();
    // Another person chosen while the shown one's profile draft is unsaved:
    // the question the speaker window asks, then `id` is shown (or not).
    void askAboutProfileDraft(const QUuid& id);
    void requestDeleteOfCurrentRow();
    void presentAddSheet();

    AppState& state_;
    ModelContext& context_;
    ParticipantDirectoryModel* model_;
    BriselDeleteConfirmation* confirmation_;
    SymbolButton* groupButton_;
    SymbolButton* detailButton_;
    QStackedWidget* content_;
    QListView* list_;
    QWidget* detailColumn_;
    QWidget* detail_ = nullptr;
};
