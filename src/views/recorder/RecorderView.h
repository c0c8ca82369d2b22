#pragma once

#include <QWidget>

class AppState;
class BriselButton;
class DevicePickerView;
class KitLabel;
class RecorderActionButton;
class RecorderMeterView;
class RecorderPanelViewModel;
class RecordingDurationText;
class RecordingStatusBanner;

// The control surface of a live recording, shown in the window
// "recorder-window" (isSheet) and in the tray popup. Everything it shows comes
// from AppState and its services, so the two panels always agree.
class RecorderView : public QWidget {
    Q_OBJECT
public:
    RecorderView(AppState& state, bool isSheet, QWidget* parent = nullptr);

    bool isSheet() const { return isSheet_; }
    // RECORD takes the keyboard, with its ring, when it can be pressed.
    void focusRecordButton();
    // The keyboard rests on the user's next step: RECORD, or Pause while a
    // recording runs. Every road that brings the panel in front calls it.
    void focusNextStep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* headerView();
    QWidget* saveSuccessView();
    QWidget* normalContentView();
    QWidget* recordingControlsView();
    QWidget* errorBlock();
    void refresh();

    AppState& state_;
    bool isSheet_;
    RecorderPanelViewModel* viewModel_ = nullptr;

    RecordingStatusBanner* banner_ = nullptr;
    QWidget* saveSuccess_ = nullptr;
    KitLabel* saveSuccessText_ = nullptr;
    QWidget* normalContent_ = nullptr;
    QWidget* micWarning_ = nullptr;
    DevicePickerView* devicePicker_ = nullptr;
    RecorderMeterView* meter_ = nullptr;
    QWidget* bigClock_ = nullptr;
    RecordingDurationText* bigClockText_ = nullptr;
    KitLabel* pausedText_ = nullptr;
    RecorderActionButton* recordButton_ = nullptr;
    RecorderActionButton* pauseButton_ = nullptr;
    RecorderActionButton* stopButton_ = nullptr;
    KitLabel* recordRefusal_ = nullptr;
    KitLabel* qualityLabel_ = nullptr;
    QWidget* statusView_ = nullptr;
    QWidget* errorBlock_ = nullptr;
    KitLabel* errorText_ = nullptr;
    QWidget* errorButtons_ = nullptr;
};
