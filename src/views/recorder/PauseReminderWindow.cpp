/*
 * Builds a small frameless card that reports the pause and resumes the recording through the app
 * state. A caller places it with placeOnScreen(), which measures the card and leaves the choice of
 * corner to position(), a pure calculation on rectangles. The window has no frame of its own, so
 * the card paints its background and border itself and moves by the mouse handlers.
 */
#include "views/recorder/PauseReminderWindow.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 20;
}

PauseReminderWindow::PauseReminderWindow(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , state_(state)
{
    // Together with the window flags this keeps the keyboard in the program the user is working in
    // when the card appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The corners outside the rounded outline stay see-through; otherwise the card would stand on
    // a rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(localized("Aufnahme pausiert"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);

    // Still: the card stands for the whole of a pause, and a symbol that
    // breathed woke the program ten times a second to show nothing new.
    symbol_ = new SymbolView(QStringLiteral("pause.circle.fill"), 28, this);
    symbol_->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    symbol_->setObjectName(QStringLiteral("pauseSymbol"));
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new KitLabel(localized("Aufnahme pausiert"), this);
    QFont tf = title->font();
    tf.setPixelSize(13);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    auto* hint = new KitLabel(localized("Klicke Fortsetzen, um weiter aufzunehmen."), this);
    QFont hf = hint->font();
    hf.setPixelSize(11);
    hint->setFont(hf);
    hint->setForegroundRole(QPalette::PlaceholderText);
    // The card is 360 wide: the hint wraps rather than squeeze the button.
    hint->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(hint);
    row->addLayout(texts, 1);

    auto* resume = new BriselButton(localized("Fortsetzen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { state_.resumeRecording(); }, this);
    resume->setObjectName(QStringLiteral("resumeButton"));
    resume->setFocusPolicy(Qt::NoFocus);
    // The button may not shrink below its text, so a lack of width is taken from the wrapping
    // hint.
    resume->setMinimumWidth(resume->sizeHint().width());
    row->addWidget(resume, 0, Qt::AlignVCenter);

    setFixedWidth(360);
    adjustSize();
}

void PauseReminderWindow::placeOnScreen(const QList<QRect>& mustStayClear, const QList<QRect>& betterClear)
{
    // The size must be settled first, since the right and bottom corners are calculated from it.
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(position(screen->availableGeometry(), size(), mustStayClear, betterClear));
}

// QRect::right() and bottom() name the last pixel inside, hence the + 1. For an area of 1920 x
// 1080 at 0,0 and a card of 360 x 80, left is 20, right 1919 + 1 - 360 - 20 = 1540, top 20 and
// bottom 1079 + 1 - 80 - 20 = 980.
QPoint PauseReminderWindow::position(const QRect& area, QSize size, const QList<QRect>& mustStayClear, const QList<QRect>& betterClear)
{
    const int left = area.left() + kMargin;
    const int right = area.right() + 1 - size.width() - kMargin;
    const int top = area.top() + kMargin;
    const int bottom = area.bottom() + 1 - size.height() - kMargin;
    const QPoint corners[] = {{right, top}, {right, bottom}, {left, bottom}, {left, top}};
    // A shared pixel is enough to count as covering; rectangles that merely touch do not
    // intersect.
    const auto covers = [size](QPoint at, const QList<QRect>& rects) {
        const QRect card(at, size);
        for (const QRect& r : rects)
            if (card.intersects(r))
                return true;
        return false;
    };
    for (const QPoint at : corners)
        if (!covers(at, mustStayClear) && !covers(at, betterClear))
            return at;
    // The second pass gives up the softer wish only after all four corners have failed it.
    for (const QPoint at : corners)
        if (!covers(at, mustStayClear))
            return at;
    return corners[0];
}

void PauseReminderWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 pen width lies outside the path, so an inset of 0.75 keeps the whole border
    // within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    QColor base = palette().color(QPalette::Window);
    base.setAlphaF(0.94);
    p.fillPath(path, base);
    QColor stroke = Color::briselWarning();
    stroke.setAlphaF(0.55);
    p.setPen(QPen(stroke, 1.5));
    p.drawPath(path);
}

void PauseReminderWindow::mousePressEvent(QMouseEvent* event)
{
    // Keeps where in the card it was grabbed. Pressed at 1600,50 with the card at 1540,20, the
    // offset is 60,30; a pointer at 1500,200 then moves the card to 1440,170. Global positions are
    // used because local ones shift as the window moves.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void PauseReminderWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - dragOffset_);
}
