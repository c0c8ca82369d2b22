#pragma once

#include <QWidget>

class AppState;
class QLabel;
class QPushButton;

// The recorder panel: in the window "recorder-window" (isSheet) and in the
// tray popup. This is its minimal form: start, pause or resume, stop, the
// running time and the last error.
class RecorderView : public QWidget {
    Q_OBJECT
public:
    RecorderView(AppState& state, bool isSheet, QWidget* parent = nullptr);

    bool isSheet() const { return isSheet_; }

private:
    void refresh();

    AppState& state_;
    bool isSheet_;
    QLabel* time_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* stop_ = nullptr;
};
