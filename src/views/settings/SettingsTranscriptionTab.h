#pragma once

#include <QWidget>

class SegmentedPicker;
class SettingsToggle;
class SettingsViewModel;

// The "Transkription" tab: the default language of new transcriptions, the
// automatic summary, the review sheet after it and the (not yet available)
// automatic profile update.
class SettingsTranscriptionTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsTranscriptionTab(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsViewModel& model_;
    SegmentedPicker* language_ = nullptr;
    SettingsToggle* autoSummary_ = nullptr;
    SettingsToggle* reviewSheet_ = nullptr;
    SettingsToggle* profileUpdate_ = nullptr;
};
