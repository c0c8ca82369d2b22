/*
 * Draws a small round button whose action runs on a click or on Escape, and can pin such a button
 * to the corner of a view. Both triggers end in clicked(), so the action has a single path. For a
 * pinned button, a CornerKeeper filters the view's events and puts the button back in place after
 * those that could displace or cover it.
 */
#include "views/shared/BriselCloseButton.h"

#include "localization/LocalizationService.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>

BriselCloseButton::BriselCloseButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(side, side);
    // Escape presses it wherever the keyboard is in the window.
    setFocusPolicy(Qt::NoFocus);
    setProperty(FocusedControlKeys::equivalentKey, QStringLiteral("Escape"));
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // click() does nothing on a disabled button, so disabling it silences Escape too.
    connect(escape, &QShortcut::activated, this, &QAbstractButton::click);
    updateToolTip();
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this,
        &BriselCloseButton::updateToolTip);
}

void BriselCloseButton::updateToolTip()
{
    setToolTip(localized("Schließen (Esc)"));
}

void BriselCloseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(Theme::plainButtonOpacity(isEnabled(), isDown()));
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::color(Theme::Role::controlBackground, palette()));
    p.drawEllipse(QRectF(rect()));
    // With side 24 and symbolSize 11 the centres are 12 and 5.5, so the symbol moves by 6.5 and
    // spans 6.5 to 17.5 on both axes.
    const QRectF symbol(QPointF(0, 0), QSizeF(symbolSize, symbolSize));
    SymbolIcon::paint(&p, symbol.translated(QRectF(rect()).center() - symbol.center()), QStringLiteral("xmark"),
        Theme::color(Theme::Role::secondaryLabel, palette()), SymbolWeight::semibold);
    // Where a sheet lets the keyboard onto it (one with no other control).
    KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), side / 2.0);
}

namespace {
// Keeps the corner button in the top-right corner of the view it covers.
class CornerKeeper : public QObject {
public:
    // Owned by the button, so the keeper goes when the button does.
    CornerKeeper(QWidget* view, BriselCloseButton* button)
        : QObject(button)
        , view_(view)
        , button_(button)
    {
        view->installEventFilter(this);
        place();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A new child is stacked on top of its siblings, so ChildAdded has to raise the button
        // again.
        if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest
                || event->type() == QEvent::Show || event->type() == QEvent::ChildAdded))
            place();
        return false;
    }

private:
    void place()
    {
        if (!view_ || !button_)
            return;
        constexpr int padding = 12;
        // In a view 400 wide, x is 400 - 12 - 24 = 364.
        button_->move(view_->width() - padding - button_->width(), padding);
        button_->raise();
    }
    QPointer<QWidget> view_;
    QPointer<BriselCloseButton> button_;
};
}

BriselCloseButton* briselSheetCloseButton(QWidget* view, std::function<void()> close)
{
    auto* button = new BriselCloseButton(std::move(close), view);
    new CornerKeeper(view, button);
    // A child added to an already visible view stays hidden until shown.
    button->show();
    return button;
}
