#pragma once

#include "presentation/DetailTab.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class AIAnalysisViewModel;
class AppState;
class BriselDeleteConfirmation;
class DetailTabBar;
class DetailHeaderModel;
class DetailToolbarModel;
class ExportToastView;
class QAbstractButton;
class QMessageBox;
class QVBoxLayout;
class Transcription;
class TranscriptionDetailViewModel;

// The detail column for one meeting: toolbar, header, tab row and the chosen
// tab, with the dialogs its actions need and the export toast. The main
// window builds a new one for every selected meeting; only the chosen tab and
// the export settings carry over, through the settings.
class TranscriptionDetailView : public QWidget {
    Q_OBJECT
public:
    TranscriptionDetailView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent = nullptr);
    ~TranscriptionDetailView() override;

    TranscriptionDetailViewModel& model() { return *model_; }
    // The content of a tab, built fresh on every switch.
    QWidget* makeTabContent(DetailTab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelectedTab();
    void presentDialog();
    void presentOverwriteRequest();
    // The answers of the gate's question of a kept job or an unanswered start.
    void addKeptJobAnswers(QMessageBox& box, QHash<QAbstractButton*, std::function<void()>>& answers);
    void syncToast();

    std::shared_ptr<Transcription> transcription_;
    AppState& appState_;
    TranscriptionDetailViewModel* model_;
    DetailToolbarModel* actions_;
    DetailHeaderModel* header_;
    BriselDeleteConfirmation* deleteConfirmation_;
    ExportToastView* toast_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    DetailTabBar* tabBar_ = nullptr;
    // The Analysis tab's state for this meeting, made when the tab is first shown.
    AIAnalysisViewModel* analysisModel_ = nullptr;
    DetailTab shownTab_ = DetailTab::transcript;
    bool presenting_ = false;
};
