#pragma once

#include <QWidget>

class KitLabel;
class QLineEdit;
class SegmentedPicker;
class SettingsToggle;
class SettingsViewModel;

// The "Export" tab: note format, Obsidian integration with vault folder and
// name, the recordings folder, and channels and bit rate of saved audio with
// the size they give per hour.
class SettingsExportTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsExportTab(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsViewModel& model_;
    SegmentedPicker* format_ = nullptr;
    KitLabel* formatHint_ = nullptr;
    SettingsToggle* obsidian_ = nullptr;
    QLineEdit* vaultPath_ = nullptr;
    QLineEdit* vaultName_ = nullptr;
    QWidget* vaultNotice_ = nullptr;
    QLineEdit* recordingFolder_ = nullptr;
    SegmentedPicker* channels_ = nullptr;
    SegmentedPicker* bitrate_ = nullptr;
    KitLabel* qualityInfo_ = nullptr;
};
