#pragma once

#include "views/mainwindow/BottomOverlay.h"

#include <functional>
#include <optional>

class KitLabel;

// "Datei wird geprüft …" (or "Datei wird umgewandelt …") at the bottom of the main window while a file is
// checked before the import form, with "Abbrechen" to give up on it: a long
// file takes a while to measure, and nothing else would show that it runs.
class ImportCheckBanner : public BottomOverlay {
    Q_OBJECT
public:
    ImportCheckBanner(std::function<void()> cancel, QWidget* parent);

    // An unusual format is converted before its check: the banner says which
    // of the two runs; "Abbrechen" gives up on either.
    void setConverting(bool converting);
    // The same, naming the file and, where it is known, how far the work
    // has come: a long file takes minutes, and a bare "…" says nothing of
    // which file or how long.
    void setState(bool converting, const QString& fileName, std::optional<double> progress);

protected:
    QColor fillColor() const override;
    QLabel* messageLabel() const override;

private:
    KitLabel* text_;
};
