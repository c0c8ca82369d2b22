#pragma once

#include "presentation/workshop/WorkshopStartViewModel.h"

#include <QPointer>
#include <QWidget>

class BriselButton;
class QBoxLayout;
class CustomerToggleListModel;
class KitLabel;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QListView;
class QStandardItemModel;
class WorkshopAboutColumn;
class WorkshopFileSection;

// The workshop section: a recorded talk or workshop is picked, optionally
// trimmed, given title, date, main speaker, companies and language, and sent
// into transcription with its workshop flags. The form's state is the
// model's, which outlives the screen.
class WorkshopStartView : public QWidget {
    Q_OBJECT
public:
    explicit WorkshopStartView(WorkshopStartViewModel& model, QWidget* parent = nullptr);
    ~WorkshopStartView() override;

    // From this visible width on, the form stands beside what the Workshop
    // is; below it, under it.
    static constexpr int kTwoColumnsFrom = 1150;
    static constexpr int kColumnWidth = 640;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildMetaSection();
    QWidget* buildMainSpeakerSection();
    QWidget* buildCompaniesSection();
    QWidget* buildLanguageSection();
    QWidget* buildStartSection();
    void applyColumns(int availableWidth);
    void sync();
    void syncHits();
    void syncChips();

    // The model outlives the screen, though not always the window's last children.
    QPointer<WorkshopStartViewModel> model_;
    QWidget* content_ = nullptr;
    QBoxLayout* columns_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* scrollViewport_ = nullptr;
    WorkshopAboutColumn* about_ = nullptr;
    WorkshopFileSection* file_ = nullptr;
    QLineEdit* titleField_ = nullptr;
    QDateEdit* dateField_ = nullptr;
    QWidget* mainSpeakerSection_ = nullptr;
    QLineEdit* mainSpeakerField_ = nullptr;
    QListView* hitList_ = nullptr;
    QStandardItemModel* hits_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    QList<QUuid> chipIds_;
    CustomerToggleListModel* companies_ = nullptr;
    QListView* companyList_ = nullptr;
    QList<BriselButton*> languageButtons_;
    BriselButton* startButton_ = nullptr;
    KitLabel* startWaitReason_ = nullptr;
};
