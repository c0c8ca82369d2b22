#pragma once

#include "views/mainwindow/BottomOverlay.h"

#include <functional>

class KitLabel;

// "Datei wird geprüft …" at the bottom of the main window while a file is
// checked before the import form, with "Abbrechen" to give up on it: a long
// file takes a while to measure, and nothing else would show that it runs.
class ImportCheckBanner : public BottomOverlay {
    Q_OBJECT
public:
    ImportCheckBanner(std::function<void()> cancel, QWidget* parent);

protected:
    QColor fillColor() const override;
    QLabel* messageLabel() const override;

private:
    KitLabel* text_;
};
