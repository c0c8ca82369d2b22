#pragma once

#include "presentation/settings/SettingsViewModel.h"

#include <QWidget>

#include <optional>

class AppState;
class QTabWidget;

// The settings section of the main window: five tabs (account,
// transcription, export and recording, advanced, about), made anew each time
// the section is shown, so it opens on the account tab.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(AppState& state, QWidget* parent = nullptr);

    SettingsViewModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* kontoTab();
    QWidget* scrolled(QWidget* page);
    void keepPlaceAcrossLanguageChange();

    AppState& state_;
    SettingsViewModel* model_;
    QTabWidget* tabs_ = nullptr;
};
