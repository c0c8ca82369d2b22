#pragma once

#include <QWidget>

class PreviewPlayerModel;
class QListView;
class QSlider;
class KitLabel;
class SpeakerAssignmentViewModel;
class SymbolButton;

// The lower band of the speaker-assignment window: every utterance with the
// name its label has right now, and a small player for the recording.
class PreviewPlayerView : public QWidget {
    Q_OBJECT
public:
    PreviewPlayerView(SpeakerAssignmentViewModel& model, QWidget* parent = nullptr);
    ~PreviewPlayerView() override;

    PreviewPlayerModel& previewModel() const { return *preview_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildPreviewSection();
    QWidget* buildMiniPlayerBar();
    void syncPlayer();

    PreviewPlayerModel* preview_;
    QListView* list_ = nullptr;
    SymbolButton* playButton_ = nullptr;
    KitLabel* position_ = nullptr;
    KitLabel* length_ = nullptr;
    QSlider* slider_ = nullptr;
    bool appeared_ = false;
};
