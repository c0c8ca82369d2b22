#pragma once

#include <QWidget>

class BriselButton;
class FlowLayout;
class KitLabel;
class MergeErrorRow;
class ModelContext;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListView;
class SymbolButton;
class TranscriptMergeViewModel;

// The "Transkripte zusammenführen" section: pick finished transcriptions, put
// them in order, name the merged transcript, give it a date and a company,
// and merge. Its state lasts while the screen is shown; the list is read
// afresh each time it appears.
class TranscriptMergeView : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptMergeView(ModelContext& context, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSelection();
    QWidget* buildNewTranscript();
    QWidget* buildStatus();
    void sync();
    void syncCustomers();
    void syncSpeakers();

    TranscriptMergeViewModel* model_;
    QLineEdit* search_ = nullptr;
    SymbolButton* clearSearch_ = nullptr;
    QListView* selectionList_ = nullptr;
    KitLabel* emptyText_ = nullptr;
    KitLabel* selectedCount_ = nullptr;
    QWidget* newTranscript_ = nullptr;
    QLineEdit* title_ = nullptr;
    QDateEdit* date_ = nullptr;
    QComboBox* customer_ = nullptr;
    KitLabel* total_ = nullptr;
    QWidget* speakersRow_ = nullptr;
    FlowLayout* speakerChips_ = nullptr;
    QStringList shownSpeakers_;
    KitLabel* partCount_ = nullptr;
    MergeErrorRow* errorRow_ = nullptr;
    QWidget* successRow_ = nullptr;
    BriselButton* mergeButton_ = nullptr;
};
