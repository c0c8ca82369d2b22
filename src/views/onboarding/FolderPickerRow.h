#pragma once

#include <QWidget>

#include <functional>

class KitLabel;
class QPushButton;

// One folder of the wizard's folders step: its role, the "choose" button, and
// below them the chosen path (one line, shortened in the middle) or a hint
// while none is chosen.
class FolderPickerRow : public QWidget {
    Q_OBJECT
public:
    // `title` and `hint` come localised.
    FolderPickerRow(const QString& icon, const QString& title, const QString& hint, std::function<void()> onChoose,
        QWidget* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);

private:
    QString path_;
    KitLabel* pathLabel_ = nullptr;
    KitLabel* hintLabel_ = nullptr;
};
