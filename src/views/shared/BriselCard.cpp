#include "views/shared/BriselCard.h"

#include "views/shared/Theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(Theme::withOpacity(Qt::black, 0.08));
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
}
