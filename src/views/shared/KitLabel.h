#pragma once

#include "views/shared/Theme.h"

#include <QLabel>

#include <array>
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
    int heightForWidth(int width) const override;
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
    // Heights for widths with what each was worked out from: nested box
    // layouts ask a wrapping label for the same widths many times in one
    // pass, and each answer lays the whole text out again.
    struct HeightForWidth {
        bool known = false;
        int width = 0;
        int height = 0;
        QString text;
        QFont font;
        int dpi = 0;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        int frameWidth = 0;
        int alignment = 0;
        bool wordWrap = false;
        QSize minimumSize;
        int maximumWidth = 0;
        bool operator==(const HeightForWidth&) const = default;
    };
    HeightForWidth heightInputs(int width) const;
    mutable std::array<HeightForWidth, 4> heights_;
    mutable std::size_t nextHeight_ = 0;
};
