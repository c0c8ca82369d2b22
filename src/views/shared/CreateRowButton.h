#pragma once

#include <QAbstractButton>

// The card that offers to create something from a typed name: a symbol in the
// primary colour, the name in semibold and a short note below it, on the
// control background. The whole card takes clicks. The name is shown as typed.
class CreateRowButton : public QAbstractButton {
    Q_OBJECT
public:
    CreateRowButton(const QString& symbol, const QString& note, qreal cornerRadius, QWidget* parent = nullptr);

    QString name() const { return text(); }
    void setName(const QString& name);
    QString note() const { return note_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QString note_;
    qreal cornerRadius_;
};
