#pragma once

#include "views/shared/Theme.h"

#include <QLabel>

#include <functional>

// A label that always shows its text literally (names, e-mails and backend
// texts are never interpreted as markup) in a kit colour that is re-resolved
// whenever the palette changes, so it follows the light and dark appearance.
class KitLabel : public QLabel {
    Q_OBJECT
public:
    using ColorProvider = std::function<QColor(const QPalette&)>;

    explicit KitLabel(const QString& text = QString(), QWidget* parent = nullptr);
    // A label in the kit font at `size`, in the label colour or, when
    // `secondary`, the secondary label colour.
    static KitLabel* withFont(const QString& text, qreal size, QFont::Weight weight = QFont::Normal, bool secondary = false);
    // A label in the kit font at `size` in the colour `color` gives.
    static KitLabel* tinted(
        const QString& text, qreal size, QFont::Weight weight, ColorProvider color, QWidget* parent = nullptr);
    // A theme role's colour, at `opacity`, for the palette drawn in.
    static ColorProvider roleColor(Theme::Role role, qreal opacity = 1.0);

    void setColorRole(Theme::Role role, qreal opacity = 1.0);
    void setColorProvider(ColorProvider provider);
    // The colour the text is drawn in right now.
    QColor textColor() const;
    // Single-line text shortened with an ellipsis instead of growing the
    // label; Qt::ElideNone (the default) keeps QLabel's own behaviour.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return elideMode_; }
    QSize minimumSizeHint() const override;
    // The text stays plain: no other format is offered.
    void setTextFormat(Qt::TextFormat) = delete;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColor();
    ColorProvider provider_;
    bool applying_ = false;
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
};
