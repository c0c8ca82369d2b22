/*
 * Turns clicks, key presses and dropped local files into signals and paints its own state; it
 * neither opens a picker nor adds files. A drag that comes in or goes away is merely reported
 * through hoverChanged: the tint changes when the owner answers with setTargeted. Both setters end
 * in applyState, which derives size, symbol and visible labels from the two flags and therefore
 * needs the labels to exist.
 */
#include "views/merge/AudioMergeDropZone.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

AudioMergeDropZone::AudioMergeDropZone(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropZone"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    // The page's one way to add files besides a drag: the keyboard reaches
    // it, and Space or Return opens the picker as a click does.
    FocusedControlKeys::pressAsButton(this, [this] { emit clicked(); });
    // The labels of both looks are made once; switching shows one set and hides the other.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->addStretch(1);
    symbol_ = new SymbolView(QStringLiteral("arrow.down.doc"), 36, this);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    title_ = new KitLabel(localized("Audio-Dateien hierher ziehen"), this);
    title_->setObjectName(QStringLiteral("dropZoneTitle"));
    title_->setFont(Theme::font(15, QFont::Medium));
    column->addWidget(title_, 0, Qt::AlignHCenter);
    subtitle_ = new KitLabel(localized("oder klicken zum Auswählen"), this);
    subtitle_->setFont(Theme::font(13));
    subtitle_->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(subtitle_, 0, Qt::AlignHCenter);
    formats_ = new KitLabel(QStringLiteral("MP3, M4A, WAV, AAC"), this);
    formats_->setFont(Theme::font(11));
    formats_->setColorRole(Theme::Role::secondaryLabel, 0.7);
    column->addWidget(formats_, 0, Qt::AlignHCenter);
    compactTitle_ = new KitLabel(localized("Weitere Dateien hierher ziehen oder klicken"), this);
    compactTitle_->setObjectName(QStringLiteral("dropZoneMore"));
    compactTitle_->setFont(Theme::font(13));
    compactTitle_->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(compactTitle_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    applyState();
}

void AudioMergeDropZone::setCompact(bool compact)
{
    // An unchanged value ends here, so the owner may pass it on again and again without a new
    // layout.
    if (compact == compact_)
        return;
    compact_ = compact;
    applyState();
}

void AudioMergeDropZone::setTargeted(bool targeted)
{
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    applyState();
}

void AudioMergeDropZone::applyState()
{
    setFixedHeight(compact_ ? 70 : 160);
    static_cast<QVBoxLayout*>(layout())->setSpacing(compact_ ? 6 : 12);
    symbol_->setName(compact_ ? QStringLiteral("plus.circle") : QStringLiteral("arrow.down.doc"));
    symbol_->setPixelSize(compact_ ? 22 : 36);
    // Captured by value: the colour provider holds the flag as it was when set, so each change of
    // state needs a new provider.
    const bool targeted = targeted_;
    symbol_->setColorProvider([targeted](const QPalette& p) {
        return targeted ? Color::briselPrimary(p) : Theme::color(Theme::Role::secondaryLabel, p);
    });
    title_->setVisible(!compact_);
    subtitle_->setVisible(!compact_);
    formats_->setVisible(!compact_);
    compactTitle_->setVisible(compact_);
    update();
}

void AudioMergeDropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    // The 2 px pen is centred on the path, so without this inset its outer half would be cut off
    // at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    painter.fillPath(path, targeted_ ? Theme::withOpacity(Color::briselPrimary(pal), 0.1)
                                     : Theme::color(Theme::Role::controlBackground, pal));
    QPen pen(targeted_ ? Color::briselPrimary(pal) : Theme::color(Theme::Role::separator, pal), 2);
    // Dash lengths are in units of the pen width: 8 px dashes.
    pen.setDashPattern({ 4, 4 });
    painter.setPen(pen);
    painter.drawPath(path);
    KitPaint::keyboardFocusRing(painter, *this, QRectF(rect()), 12);
}

void AudioMergeDropZone::mouseReleaseEvent(QMouseEvent* event)
{
    // A press can be taken back by releasing the mouse outside the area.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void AudioMergeDropZone::dragEnterEvent(QDragEnterEvent* event)
{
    // Without the accept below, Qt sends no drop for this drag.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    emit hoverChanged(true);
}

void AudioMergeDropZone::dragLeaveEvent(QDragLeaveEvent*) { emit hoverChanged(false); }

void AudioMergeDropZone::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Links to anything but local files are left out: two files and one web address give two
    // paths.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    // Qt sends no leave event after a drop, so the hover ends here, also when no path is left to
    // report.
    emit hoverChanged(false);
    if (!paths.isEmpty())
        emit filesDropped(paths);
}
