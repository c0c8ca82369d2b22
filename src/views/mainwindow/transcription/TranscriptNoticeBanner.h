#pragma once

#include <QColor>
#include <QWidget>

class KitLabel;
class QAbstractButton;

// A tinted line over the transcript: a symbol, a text and one small action
// (a text button or a close cross).
class TranscriptNoticeBanner : public QWidget {
    Q_OBJECT
public:
    TranscriptNoticeBanner(const QString& symbol, const QColor& tint, const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    // A plain text button at the trailing end.
    QAbstractButton* addTextButton(const QString& title);
    // The close cross at the trailing end.
    QAbstractButton* addCloseButton();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    KitLabel* label_;
};
