/*
 * Draws a translucent layer that marks its parent widget as a drop target. The constructor fits
 * the layer to the parent and leaves it hidden; an event filter on the parent then keeps both the
 * same size, so the owner only has to raise, show and hide it. Painting derives the whole layout
 * from the current size.
 */
#include "views/mainwindow/DropHighlightView.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

DropHighlightView::DropHighlightView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(localized("Audio-Datei hier ablegen"));
    // The parent must not be null. The filter only sees later resizes, so the first geometry is
    // set by hand.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

bool DropHighlightView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DropHighlightView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Color::briselPrimary(this);
    p.fillRect(rect(), Theme::withOpacity(primary, washOpacity));

    // The stroke sits inside the inset frame, not half outside it.
    const qreal half = frameWidth / 2;
    // With an inset of 8 and half of 1.5 the path runs 9.5 from each edge, so the stroke covers 8
    // to 11.
    const QRectF frame = QRectF(rect()).adjusted(frameInset + half, frameInset + half, -frameInset - half, -frameInset - half);
    p.setPen(QPen(primary, frameWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, frameRadius, frameRadius);

    const QString text = localized("Audio-Datei hier ablegen");
    const QFont font = Theme::font(textSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal total = symbolSize + spacing + metrics.height();
    const qreal top = (height() - total) / 2;
    SymbolIcon::paint(&p, QRectF((width() - symbolSize) / 2.0, top, symbolSize, symbolSize),
        QStringLiteral("square.and.arrow.down"), primary);
    p.setFont(font);
    p.setPen(primary);
    p.drawText(QRectF(0, top + symbolSize + spacing, width(), metrics.height()), Qt::AlignCenter, text);
}
