/*
 * Paints one meeting as a row by hand, from values copied out of the transcription in the
 * constructor; the row keeps no pointer to it and does not follow later changes. Enter and leave
 * events set hovered_ and ask for a repaint, in which hovered_ and onTap_ together decide the
 * background and the text at the right edge. A left-button release inside the row runs the action.
 */
#include "views/mainwindow/participants/TranscriptionMiniRow.h"

#include "core/DurationFormatter.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "models/TranscriptionStatus.h"
#include "services/store/DemoModeService.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The transcription must not be null, as the initialisers read from it at once. The meeting time
// is turned into local time before its date is taken: 23:30 UTC already belongs to the next day
// one hour further east.
TranscriptionMiniRow::TranscriptionMiniRow(Transcription* transcription, bool isDemoMode, std::function<void()> onTap,
    QWidget* parent)
    : QWidget(parent)
    , title_(isDemoMode ? DemoModeService::meetingTitle(transcription->id()) : transcription->title())
    , date_(L10n::abbreviatedDate(transcription->meetingDate().toLocalTime().date()))
    , duration_(transcription->duration())
    , complete_(isComplete(transcription->statusRaw()))
    , onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("transcriptionMiniRow"));
    setAttribute(Qt::WA_Hover);
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Hovering counts only together with an action, so a row without one keeps its duration under the
// pointer. An empty result makes paintEvent leave the room to the title.
QString TranscriptionMiniRow::trailingText(double duration, bool hovered, bool tappable)
{
    if (hovered && tappable)
        return localized("Öffnen");
    if (duration > 0)
        return DurationFormatter::hms(duration);
    return QString();
}

bool TranscriptionMiniRow::isComplete(const QString& statusRaw)
{
    return TranscriptionStatuses::fromRawValue(statusRaw) == TranscriptionStatus::complete;
}

QSize TranscriptionMiniRow::sizeHint() const
{
    // Must match paintEvent: 20 is the padding of 10 above and below, 2 the gap between title and
    // date. The fixed vertical size policy holds the row to this height.
    return QSize(240, 20 + QFontMetrics(Theme::font(13)).height() + 2 + QFontMetrics(Theme::font(11)).height());
}

void TranscriptionMiniRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = Color::briselPrimary(pal);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, hovered_ && onTap_ ? Theme::withOpacity(primary, 0.08)
                                        : Theme::color(Theme::Role::controlBackground, pal));
    const QRect r = rect().adjusted(12, 10, -12, -10);
    p.drawPixmap(QRect(r.left() + 5, r.center().y() - 7, 14, 14),
        SymbolIcon::pixmap(QStringLiteral("waveform"), 14, primary, devicePixelRatioF()));

    // Right to left: the dot, then the trailing text.
    int right = r.right();
    p.setPen(Qt::NoPen);
    p.setBrush(complete_ ? Color::briselSuccess() : Color::briselWarning());
    p.drawEllipse(QRectF(right - 8, r.center().y() - 3, 8, 8));
    right -= 8 + 12;
    const QString trailing = trailingText(duration_, hovered_, bool(onTap_));
    if (!trailing.isEmpty()) {
        const bool open = hovered_ && onTap_;
        const QFont font = Theme::font(11, open ? QFont::Medium : QFont::Normal);
        // Measured in the very font used for drawing, as the hovered text has a heavier weight and
        // another width.
        const int w = QFontMetrics(font).horizontalAdvance(trailing);
        p.setFont(font);
        p.setPen(open ? primary : Theme::color(Theme::Role::secondaryLabel, pal));
        p.drawText(QRect(right - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, trailing);
        // What is left of `right` limits the title. In a row 300 wide it starts at 287, falls to
        // 267 after the dot and, with a text 40 wide, to 215; the title begins at 48 and so gets
        // 167.
        right -= w + 12;
    }
    const int left = r.left() + 24 + 12;
    const int width = right - left;
    const QFont titleFont = Theme::font(13, QFont::Medium);
    const QFont dateFont = Theme::font(11);
    const int th = QFontMetrics(titleFont).height();
    p.setFont(titleFont);
    p.setPen(Theme::color(Theme::Role::label, pal));
    p.drawText(QRect(left, r.top(), width, th), Qt::AlignLeft | Qt::AlignVCenter, KitPaint::fittedText(title_, titleFont, width));
    p.setFont(dateFont);
    p.setPen(Theme::color(Theme::Role::secondaryLabel, pal));
    p.drawText(QRect(left, r.top() + th + 2, width, r.bottom() - r.top() - th - 1), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(date_, dateFont, width));
}

void TranscriptionMiniRow::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void TranscriptionMiniRow::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void TranscriptionMiniRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the row cancels the click. The check of onTap_ is needed because an empty
    // std::function throws when called.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}
