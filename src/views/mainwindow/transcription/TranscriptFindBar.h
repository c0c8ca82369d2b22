#pragma once

#include <QWidget>

class KitLabel;
class QLineEdit;
class TranscriptSearchController;

// The find bar over the transcript: field, match counter, previous, next and
// close. Enter steps to the next match; Escape anywhere in the bar closes it.
class TranscriptFindBar : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptFindBar(TranscriptSearchController& controller, QWidget* parent = nullptr);

    // Puts the keyboard focus into the field.
    void focusField();

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void syncCounter();

    TranscriptSearchController& controller_;
    QLineEdit* field_;
    KitLabel* counter_;
};
