#pragma once

#include <QWidget>

class AppState;

// The main screen after the first-run wizard. Minimal form until the library
// arrives: the application's name and the recorder panel.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowView(AppState& state, QWidget* parent = nullptr);
};
