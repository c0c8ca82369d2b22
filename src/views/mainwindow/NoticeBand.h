#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class KitLabel;

// A notice that lasts (the damaged library file, the program's own files it
// cannot use), said in a red band across the top of the main window for as
// long as it holds. It takes its own room above the columns: a notice
// floating over them covered the sidebar's status line, its demo switch and
// the buttons at the bottom of the detail column.
class NoticeBand : public QWidget {
    Q_OBJECT
public:
    // `text` says what to show, in the language of the moment; nothing hides
    // the band. The band's text label is named `name` + "Text".
    NoticeBand(const QString& name, std::function<std::optional<QString>()> text, QWidget* parent = nullptr);

    // Asks `text` again: what holds changed.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<std::optional<QString>()> textFor_;
    KitLabel* text_;
};
