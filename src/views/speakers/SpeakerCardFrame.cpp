/*
 * Paints the rounded frame of a speaker card and turns a click, a button key or a dropped person
 * into one of the two callbacks passed at construction. The assigned and active flags stay as
 * constructed; the drag highlight changes later, through setTargeted. Drag enter sets it, and both
 * leave and drop take it back.
 */
#include "views/speakers/SpeakerCardFrame.h"

#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SpeakerCardFrame::SpeakerCardFrame(QStringList speakerLabels, bool assigned, bool isActiveTarget, Actions actions, QWidget* parent)
    : QWidget(parent)
    , speakerLabels_(std::move(speakerLabels))
    , assigned_(assigned)
    , isActiveTarget_(isActiveTarget)
    , actions_(std::move(actions))
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Either callback may be empty, so it is tested before it is called, here and in the mouse and
    // drop handlers.
    FocusedControlKeys::pressAsButton(this, [this] {
        if (actions_.onSelectTarget)
            actions_.onSelectTarget();
    });
}

void SpeakerCardFrame::setTargeted(bool targeted)
{
    if (isTargeted_ == targeted)
        return;
    isTargeted_ = targeted;
    update();
}

void SpeakerCardFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = Color::briselPrimary(pal);
    QColor fill;
    QColor outline = Theme::withOpacity(Theme::color(Theme::Role::separator, pal), 0.3);
    qreal width = 1;
    // Tested before assigned_, so an assigned card shows the primary tint instead of its green
    // while it is targeted. Being the active target also widens the outline.
    if (isTargeted_ || isActiveTarget_) {
        fill = Theme::withOpacity(primary, 0.08);
        outline = Theme::withOpacity(primary, 0.4);
        width = isActiveTarget_ ? 1.5 : 1;
    } else if (assigned_) {
        fill = Theme::withOpacity(Color::briselSuccess(), 0.04);
    } else {
        fill = Theme::color(Theme::Role::controlBackground, pal);
    }
    // The pen is centred on the path, so the rectangle moves in by half its width; at 1.5 that is
    // 0.75 a side, and no edge is cut off.
    const QRectF r = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(r, cornerRadius, cornerRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(outline, width));
    p.drawPath(path);
    KitPaint::keyboardFocusRing(p, *this, QRectF(rect()), cornerRadius);
}

void SpeakerCardFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && actions_.onSelectTarget)
        actions_.onSelectTarget();
    QWidget::mouseReleaseEvent(event);
}

void SpeakerCardFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text hovers; whether it names a person is decided at the drop.
    if (!event->mimeData()->hasText())
        return;
    setTargeted(true);
    event->acceptProposedAction();
}

void SpeakerCardFrame::dragLeaveEvent(QDragLeaveEvent*)
{
    setTargeted(false);
}

void SpeakerCardFrame::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight has to go here, even when the drop is
    // refused below.
    setTargeted(false);
    const QMimeData* data = event->mimeData();
    StoredParticipant* person = data->hasText() ? SpeakerAssignmentViewModel::droppedParticipant({data->text()}) : nullptr;
    if (!person || !actions_.onAssign) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    actions_.onAssign(person);
}
