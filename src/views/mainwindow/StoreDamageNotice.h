#pragma once

#include <QWidget>

class KitLabel;

// The damaged library file, said in a red band across the top of the main
// window for as long as the store is damaged. It takes its own room above
// the columns: a notice floating over them covered the sidebar's status line
// and the buttons at the bottom of the detail column.
class StoreDamageNotice : public QWidget {
    Q_OBJECT
public:
    explicit StoreDamageNotice(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showMessage(const QString& message);

    KitLabel* text_;
};
