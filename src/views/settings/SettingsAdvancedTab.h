#pragma once

#include <QPointer>
#include <QWidget>

class KitLabel;
class QMessageBox;
class SegmentedPicker;
class SettingsToggle;
class SettingsViewModel;

// The "Erweitert" tab: the debug backup with its dump folder and an on-demand
// dump, the log files, and colour scheme and interface language.
class SettingsAdvancedTab : public QWidget {
    Q_OBJECT
public:
    explicit SettingsAdvancedTab(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    void refresh();

    SettingsViewModel& model_;
    SettingsToggle* debug_ = nullptr;
    QWidget* dumpControls_ = nullptr;
    KitLabel* dumpFolder_ = nullptr;
    QWidget* dumpCreated_ = nullptr;
    QWidget* dumpFailed_ = nullptr;
    KitLabel* dumpError_ = nullptr;
    SegmentedPicker* colorScheme_ = nullptr;
    SegmentedPicker* language_ = nullptr;
    QPointer<QMessageBox> noLogAlert_;
};
