#pragma once

#include <QPointer>
#include <QWidget>

// Raises its content onto a rounded, lightly shadowed panel of the control
// background colour. The card adds no padding: content that touches the edges
// is clipped by the rounded corners. The shadow lies beside the card in its
// parent, under it.
class BriselCard : public QWidget {
    Q_OBJECT
public:
    explicit BriselCard(QWidget* content, QWidget* parent = nullptr);
    ~BriselCard() override;

    QWidget* content() const { return content_; }
    QWidget* surface() const { return surface_; }

    static constexpr qreal cornerRadius = 12;

protected:
    bool event(QEvent* event) override;

private:
    QWidget* surface_;
    QWidget* content_;
    QPointer<QWidget> shadow_;
};
