#pragma once

#include <QWidget>

class KitLabel;
class QAbstractButton;

// The dark notice at the foot of the speaker-assignment window after an
// assignment was cleared, with the button that puts it back.
class UndoNotice : public QWidget {
    Q_OBJECT
public:
    explicit UndoNotice(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QAbstractButton* undoButton() const { return undo_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KitLabel* message_;
    QAbstractButton* undo_;
};
