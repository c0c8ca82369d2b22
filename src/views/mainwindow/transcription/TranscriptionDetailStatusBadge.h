#pragma once

#include <QWidget>

#include <memory>

class AppState;
class BriselBadge;
class ClockTimer;
class KitLabel;
class QProgressBar;
class StatusPillView;
class Transcription;
class TranscriptionActivityState;

// The status element at the trailing end of the detail header: the stored
// status, or the running job's live progress while it works on this meeting.
// Only the elapsed time and its estimate redraw every second.
class TranscriptionDetailStatusBadge : public QWidget {
    Q_OBJECT
public:
    TranscriptionDetailStatusBadge(std::shared_ptr<Transcription> transcription, TranscriptionActivityState& activity,
        AppState& appState, QWidget* parent = nullptr);

protected:
    // The primary tint depends on the appearance: a live switch recolours.
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    std::shared_ptr<Transcription> transcription_;
    TranscriptionActivityState& activity_;
    AppState& appState_;
    StatusPillView* pill_;
    BriselBadge* badge_;
    QWidget* uploadBox_;
    QProgressBar* uploadBar_;
    KitLabel* uploadText_;
    QWidget* etaBox_;
    QProgressBar* etaBar_;
    KitLabel* etaText_;
    ClockTimer* tick_;
};
