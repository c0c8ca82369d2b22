/*
 * Shows a small rounded card near the bottom edge of its parent widget, with a message and a
 * button. showMessage sets the text, makes the widget visible on top of its siblings and has
 * place() compute the geometry. An event filter on the parent calls place() again when the parent
 * is resized. A click on the button leaves the class as the showRequested signal.
 */
#include "views/mainwindow/transcription/ExportToastView.h"

#include "localization/LocalizationService.h"
#include "views/shared/KitPalette.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
constexpr qreal kRadius = 8;
// The widget is this much larger than the painted card on all four sides. Layout margins, place()
// and paintEvent each allow for it, so a change here moves them together.
constexpr int kShadow = 6;
}

ExportToastView::ExportToastView(QWidget* parent)
    : QWidget(parent)
    , text_(new KitLabel(QString(), this))
    , show_(new QPushButton(localized("Anzeigen"), this))
{
    setObjectName(QStringLiteral("exportToast"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16 + kShadow, 10 + kShadow, 16 + kShadow, 10 + kShadow);
    row->setSpacing(12);
    auto* symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, this);
    symbol->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    row->addWidget(symbol);
    text_->setObjectName(QStringLiteral("exportToastText"));
    text_->setFont(Theme::font(13));
    text_->setColorRole(Theme::Role::label);
    text_->setElideMode(Qt::ElideMiddle);
    row->addWidget(text_, 1);
    show_->setObjectName(QStringLiteral("exportToastShow"));
    show_->setFlat(true);
    show_->setCursor(Qt::PointingHandCursor);
    show_->setFont(Theme::font(13, QFont::DemiBold));
    KitPalette::tint(*show_, QPalette::ButtonText, [](const QPalette& p) { return Color::briselPrimary(p); });
    connect(show_, &QPushButton::clicked, this, &ExportToastView::showRequested);
    row->addWidget(show_);
    // The parent is dereferenced here and in place(), so it must not be null.
    parent->installEventFilter(this);
    hide();
}

void ExportToastView::showMessage(const QString& message)
{
    text_->setText(message);
    show();
    raise();
    place();
}

void ExportToastView::place()
{
    QWidget* host = parentWidget();
    // In a host 400 wide this gives min(492, 400 - 28) = 372, a card of 360 with 20 free on either
    // side. In a host 1000 wide it gives 492, a card of 480.
    const int w = std::min(maxWidth + 2 * kShadow, host->width() - 2 * (margin - kShadow));
    const int h = sizeHint().height();
    setGeometry((host->width() - w) / 2, host->height() - (margin - kShadow) - h, w, h);
}

bool ExportToastView::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden toast is not moved, since showMessage places it anyway.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void ExportToastView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow, -kShadow, -kShadow);
    // A soft shadow two pixels down, in a few widening rings.
    for (int i = kShadow; i > 0; --i) {
        QPainterPath ring;
        ring.addRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
        // The alpha comes to int(3.19) = 3 of 255. The rings overlap, so the shadow is darkest
        // next to the card.
        p.fillPath(ring, QColor(0, 0, 0, int(0.15 * 255 / kShadow / 2)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    p.fillPath(shape, Theme::color(Theme::Role::controlBackground, palette()));
}
