#pragma once

#include <QWidget>

class AppState;
class DemoModeSwitch;
class KitLabel;
class SymbolView;

// The row under the sidebar's list that switches demo mode, which replaces
// names and titles by pseudonyms for presentations. The switch writes through
// to AppState; the row follows AppState's value.
class DemoModeToggle : public QWidget {
    Q_OBJECT
public:
    explicit DemoModeToggle(AppState& state, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    SymbolView* symbol_;
    KitLabel* text_;
    DemoModeSwitch* switch_;
};
