#pragma once

#include <QDialog>

class AppState;

// The sheet over the main window right after the wizard: set-up is complete,
// go to the first recording now or later. Closing it in any way other than
// the first button is "later".
class PostOnboardingView : public QDialog {
    Q_OBJECT
public:
    explicit PostOnboardingView(AppState& state, QWidget* parent = nullptr);

    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 460;
    static constexpr int buttonGroupMaxWidth = 320;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppState& state_;
    QWidget* start_ = nullptr;
};
