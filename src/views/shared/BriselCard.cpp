#include "views/shared/BriselCard.h"

#include "views/shared/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace {
// The panel itself: the control background.
class CardSurface : public QWidget {
public:
    explicit CardSurface(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::color(Theme::Role::controlBackground, palette()));
    }
};

// Rounds the corners over the content. Qt skips painting what lies under an
// opaque child, so a graphics effect that clips content (which may well be
// opaque) leaves garbage in the corners; painting the surroundings' colour
// over the corners instead is exact on the solid backgrounds cards sit on.
class CardCorners : public QWidget {
public:
    explicit CardCorners(QWidget* card)
        : QWidget(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        card->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent()) {
            if (event->type() == QEvent::Resize)
                setGeometry(parentWidget()->rect());
            else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show)
                raise();
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour behind the card: that of the nearest ancestor that paints
        // its background (a window always does).
        QColor surroundings = Theme::color(Theme::Role::windowBackground, palette());
        for (const QWidget* w = parentWidget()->parentWidget(); w; w = w->parentWidget()) {
            if (w->autoFillBackground() || w->isWindow()) {
                const QPalette::ColorRole role = w->backgroundRole() == QPalette::NoRole ? QPalette::Window : w->backgroundRole();
                surroundings = w->palette().color(role);
                break;
            }
        }
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), BriselCard::cornerRadius, BriselCard::cornerRadius);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(outside.subtracted(rounded), surroundings);
    }
};
}

namespace {
// The shadow under a card, painted by a widget of its own behind the card.
// As a graphics effect of the card itself, every repaint of anything inside
// (a figure, a label's new text, a hover) drew the whole card again into a
// pixmap and blurred it: on a busy machine a large part of a second each
// time, with the window not answering.
class CardShadow : public QWidget {
public:
    static constexpr int blurRadius = 16;
    static constexpr int offsetY = 2;
    // The blur reaches this far beyond the card.
    static constexpr int reach = blurRadius + offsetY;

    explicit CardShadow(QWidget* card)
        : QWidget(card->parentWidget())
        , card_(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        follow(QEvent::None);
    }

    // Where the card is, in the same parent, just under it, shown while it is.
    void follow(QEvent::Type why)
    {
        if (parentWidget() != card_->parentWidget()) {
            setParent(card_->parentWidget());
            if (card_->isVisible())
                show();
        }
        if (!parentWidget())
            return;
        if (why == QEvent::Show)
            show();
        else if (why == QEvent::Hide)
            hide();
        setGeometry(card_->geometry().adjusted(-reach, -reach, reach, reach));
        stackUnder(card_);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // In device pixels, as the effect blurs.
        const qreal ratio = devicePixelRatioF();
        const QSize device = (QSizeF(card_->size()) * ratio).toSize();
        QPainter p(this);
        p.scale(1 / ratio, 1 / ratio);
        // The shadow of a card at most twice kInterior on each side, whose
        // halves are this card's corners and whose middles are stretched
        // along this card's edges.
        const QImage& small = shadowOf(device.boundedTo(QSize(2 * kInterior, 2 * kInterior)));
        const int w = device.width() + 2 * reach;
        const int h = device.height() + 2 * reach;
        const int splitX = small.width() / 2;
        const int splitY = small.height() / 2;
        const int cols[] = {0, splitX, w - (small.width() - splitX), w};
        const int rows[] = {0, splitY, h - (small.height() - splitY), h};
        const int fromCols[] = {0, splitX - 1, splitX, small.width()};
        const int fromRows[] = {0, splitY - 1, splitY, small.height()};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const QRect to(QPoint(cols[c], rows[r]), QPoint(cols[c + 1] - 1, rows[r + 1] - 1));
                // The middle lies under the card.
                if ((r == 1 && c == 1) || to.isEmpty())
                    continue;
                const QRect from(QPoint(fromCols[c], fromRows[r]), QPoint(fromCols[c + 1] - 1, fromRows[r + 1] - 1));
                p.drawImage(to, small, from);
            }
    }

private:
    // From this far inside a card's edge, the blur of the edges beside it
    // no longer reaches (its tail is far below one step of colour).
    static constexpr int kInterior = 2 * blurRadius;

    // The shadow the drop shadow effect casts for an opaque card of that size
    // in device pixels, outside the card, made by the effect itself once for
    // each size (cards larger than the bound share one).
    static const QImage& shadowOf(QSize device)
    {
        static std::map<std::pair<int, int>, QImage> made;
        const auto key = std::make_pair(device.width(), device.height());
        if (const auto it = made.find(key); it != made.end())
            return it->second;
        QImage image(device + QSize(2 * reach, 2 * reach), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QGraphicsScene scene;
        auto* rect = new QGraphicsRectItem(0, 0, device.width(), device.height());
        rect->setPen(Qt::NoPen);
        rect->setBrush(Qt::black);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setColor(Theme::withOpacity(Qt::black, 0.08));
        shadow->setBlurRadius(blurRadius);
        shadow->setOffset(0, offsetY);
        rect->setGraphicsEffect(shadow);
        scene.addItem(rect);
        {
            QPainter p(&image);
            scene.render(&p, QRectF(image.rect()), QRectF(-reach, -reach, image.width(), image.height()));
            // The card covers the rest.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.fillRect(QRect(QPoint(reach, reach), device), Qt::transparent);
        }
        return made.emplace(key, image).first->second;
    }

    QWidget* card_;
};
}

BriselCard::BriselCard(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , surface_(new CardSurface(this))
    , content_(content)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(surface_);

    auto* inner = new QVBoxLayout(surface_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    if (content_)
        inner->addWidget(content_);
    (new CardCorners(this))->raise();
    shadow_ = new CardShadow(this);
}

BriselCard::~BriselCard() { delete shadow_; }

bool BriselCard::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        if (shadow_)
            static_cast<CardShadow*>(shadow_.data())->follow(event->type());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
