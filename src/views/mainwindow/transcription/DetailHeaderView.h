#pragma once

#include <QWidget>

#include <memory>

class AppState;
class BriselPill;
class DetailHeaderModel;
class KitLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SymbolView;
class Transcription;
class TranscriptionDetailViewModel;

// The top block of the detail screen: the title (edited in place), the live
// status, the meeting date and length, and the pills for companies,
// speakers, language and the two marks. Each pill opens its popover.
class DetailHeaderView : public QWidget {
    Q_OBJECT
public:
    DetailHeaderView(std::shared_ptr<Transcription> transcription, AppState& appState, DetailHeaderModel& model,
        TranscriptionDetailViewModel& screen, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitTitleHeight();
    void refresh();
    void syncTitleMode();
    // Not in the demo, and not while the gate refuses the edit.
    bool titleEditable() const;
    void showPencil();
    void openDatePopover();
    void openExpectedCountPopover();
    void openLanguagePopover();
    void openCustomerPopover();
    void openSpeakerMenu();
    QWidget* countStepper(QWidget* parent);

    std::shared_ptr<Transcription> transcription_;
    AppState& appState_;
    DetailHeaderModel& model_;
    TranscriptionDetailViewModel& screen_;
    QStackedWidget* titleArea_;
    QWidget* titleDisplay_;
    KitLabel* title_;
    SymbolView* pencil_;
    QLineEdit* titleField_;
    KitLabel* errorLine_;
    QPushButton* dateButton_;
    KitLabel* durationText_;
    QWidget* pillRow_ = nullptr;
    BriselPill* companyPill_;
    BriselPill* speakerPill_;
    BriselPill* languagePill_;
    BriselPill* autoMark_;
    BriselPill* processedMark_;
    bool titleHovered_ = false;
};
