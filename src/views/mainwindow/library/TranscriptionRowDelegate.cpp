/*
 * Library rows are painted straight from model roles and current app state, with no widget per row
 * and no row data kept between calls. Painting works inwards from both ends: the status dot takes
 * the left, the badge claims its width on the right, and the title and detail line share what
 * remains, so the badge must be measured before any text is placed. The processed mark then
 * follows the text, and the glow is laid over everything. Painting and the tooltip collect the
 * badge's input through the same helper, so both derive its text by the same rules. Progress and
 * time are read at each call, so a row shows a newer state only once it is repainted.
 */
#include "views/mainwindow/library/TranscriptionRowDelegate.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/library/TranscriptionRowRules.h"
#include "presentation/library/TranscriptionStatusBadge.h"
#include "services/store/MeetingActionGate.h"
#include "views/shared/BriselBadge.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
using Row = TranscriptionListModel::Row;

// Only the primary tone depends on the palette. It leaves the switch by break, so a value outside
// the listed tones also ends up with the primary colour.
QColor rowColor(TranscriptionRowRules::Tone tone, const QPalette& palette)
{
    switch (tone) {
    case TranscriptionRowRules::Tone::warning:
        return Color::briselWarning();
    case TranscriptionRowRules::Tone::error:
        return Color::briselError();
    case TranscriptionRowRules::Tone::success:
        return Color::briselSuccess();
    case TranscriptionRowRules::Tone::primary:
        break;
    }
    return Color::briselPrimary(palette);
}

// The badge has its own tone type, which rowColor() cannot take; here too, whatever is not a
// warning or an error falls through to primary.
QColor badgeColor(TranscriptionStatusBadge::Tone tone, const QPalette& palette)
{
    switch (tone) {
    case TranscriptionStatusBadge::Tone::warning:
        return Color::briselWarning();
    case TranscriptionStatusBadge::Tone::error:
        return Color::briselError();
    case TranscriptionStatusBadge::Tone::primary:
        break;
    }
    return Color::briselPrimary(palette);
}

std::optional<TranscriptionProgress> progressOf(const QVariant& v)
{
    // QVariant::value() returns a default-constructed object when it cannot convert. Without this
    // check, "no progress" would reach the badge as if it were a real progress value.
    if (!v.isValid() || !v.canConvert<TranscriptionProgress>())
        return std::nullopt;
    return v.value<TranscriptionProgress>();
}

struct Layout {
    QRectF dot;
    QRectF text;
    QRectF badge;
    QRectF marker;
};
}

// The app state is held by reference and must outlive the delegate. The glow provider may be
// empty; paint() then takes the glow as 0.
TranscriptionRowDelegate::TranscriptionRowDelegate(AppState& appState, GlowProvider glow, QObject* parent)
    : QStyledItemDelegate(parent)
    , appState_(appState)
    , glow_(std::move(glow))
{
    Theme::delegateShowsToolTips(this);
}

QSize TranscriptionRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The list gives every row its own width; asking for the width a row had
    // before kept it wide after the column narrowed.
    return QSize(0, rowHeight);
}

void TranscriptionRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The pointer only decides whether there is a row to paint; the values drawn here come from
    // the roles. Leaving before save() keeps save() and restore() paired.
    auto* t = index.data(TranscriptionListModel::TranscriptionRole).value<Transcription*>();
    if (!t)
        return;
    const QPalette& pal = option.palette;
    const bool demo = appState_.isDemoMode();
    const QUuid id = index.data(TranscriptionListModel::IdRole).toUuid();
    const auto status = TranscriptionStatus(index.data(TranscriptionListModel::StatusRole).toInt());
    const QColor label = Theme::color(Theme::Role::label, pal);
    const QColor secondary = Theme::color(Theme::Role::secondaryLabel, pal);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset list's soft selection, as the other lists of the window draw
    // it, so the status colours keep reading on a selected row.
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        QPainterPath path;
        // One pixel is left free above and below, so the highlights of two neighbouring rows stay
        // 2 pixels apart. A row both selected and hovered gets the selection colour.
        path.addRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 6, 6);
        painter->fillPath(path, option.state & QStyle::State_Selected ? Theme::withOpacity(Color::briselPrimary(pal), 0.18)
                                                                      : Theme::withOpacity(Theme::color(Theme::Role::separator, pal), 0.3));
    }
    const QRectF content = QRectF(option.rect).adjusted(horizontalInset, 3, -horizontalInset, -3);
    qreal x = content.left();

    // Status dot, with a ring while the meeting is being processed.
    const TranscriptionRowRules::Dot dot = TranscriptionRowRules::dot(status);
    const QColor dotColor = rowColor(dot.tone, pal);
    // The dot sits in the middle of a slot 16 pixels wide. The ring fits into it: radius 7 plus
    // half the 1.5 pen reaches 7.75 of the 8 pixels on each side.
    const QPointF centre(x + 8, content.center().y());
    painter->setPen(Qt::NoPen);
    painter->setBrush(Theme::withOpacity(dotColor, dot.opacity));
    painter->drawEllipse(centre, 4, 4);
    if (dot.ring) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Theme::withOpacity(dotColor, 0.3), 1.5));
        painter->drawEllipse(centre, 7, 7);
    }
    // Skips the dot's slot and a gap of 10. From here on x is the left edge of the text and stays
    // fixed.
    x += 16 + 10;

    // The badge at the trailing end takes its width first, within its bound.
    qreal right = content.right();
    const TranscriptionStatusBadge::Input in = badgeInput(index);
    if (const auto badge = TranscriptionStatusBadge::content(in)) {
        const QFont font = Theme::font(BriselBadge::fontSize, QFont::DemiBold);
        const QFontMetricsF fm(font);
        // Rounding up matters because the text is later fitted to a whole number of pixels: a text
        // 60.4 wide would otherwise get 60 and be shortened although there was room.
        const qreal natural = std::ceil(fm.horizontalAdvance(badge->text)) + 2 * BriselBadge::horizontalPadding;
        const auto shown = TranscriptionRowRules::shownTitle(
            TranscriptionRowRules::displayTitle(index.data(TranscriptionListModel::TitleRole).toString(), id, demo));
        // Measured with the same font the title is drawn in below; the two must change together.
        // The extra 10 is the gap kept between title and badge.
        const qreal titleNeeds = std::ceil(QFontMetricsF(Theme::font(13, QFont::Medium)).horizontalAdvance(shown.first)) + 10;
        const qreal w = badgeWidth(natural, right - x, titleNeeds);
        const qreal h = fm.height() + 2 * BriselBadge::verticalPadding;
        const QRectF r(right - w, content.center().y() - h / 2, w, h);
        const QColor c = badgeColor(badge->tone, pal);
        QPainterPath path;
        path.addRoundedRect(r, BriselBadge::cornerRadius, BriselBadge::cornerRadius);
        painter->fillPath(path, Theme::withOpacity(c, 0.1));
        painter->setPen(c);
        painter->setFont(font);
        painter->drawText(r, Qt::AlignCenter,
            KitPaint::fittedText(badge->text, font, int(w - 2 * BriselBadge::horizontalPadding)));
        // Moves the right bound of the text to the left of the badge. Without a badge the text may
        // run to the edge of the content.
        right = r.left() - 10;
    }

    // Text column: title above the detail line.
    const QFont titleFont = Theme::font(13, QFont::Medium);
    const QFont detailFont = Theme::font(11);
    const QFontMetricsF tm(titleFont);
    const QFontMetricsF dm(detailFont);
    // Both lines and the 3 pixels between them are centred as one block in the fixed row height.
    const qreal textHeight = tm.height() + 3 + dm.height();
    qreal y = content.center().y() - textHeight / 2;

    const auto [title, placeholder] = TranscriptionRowRules::shownTitle(
        TranscriptionRowRules::displayTitle(index.data(TranscriptionListModel::TitleRole).toString(), id, demo));
    painter->setFont(titleFont);
    painter->setPen(placeholder ? secondary : label);
    // In a very narrow column the badge and the gaps can use up all the space, so the width is
    // held at 0 instead of going negative.
    const qreal textWidth = std::max<qreal>(0, right - x);
    painter->drawText(QRectF(x, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        KitPaint::fittedText(title, titleFont, int(textWidth)));
    y += tm.height() + 3;

    QString detail = detailText(index, demo);
    const bool processed = index.data(TranscriptionListModel::ProcessedAtRole).isValid();
    // Room for the mark (11) and its gap (10) is taken from the detail line only; the title keeps
    // the full width.
    const qreal markerSpace = processed ? 11 + 10 : 0;
    painter->setFont(detailFont);
    painter->setPen(secondary);
    const qreal detailWidth = std::max<qreal>(0, textWidth - markerSpace);
    detail = KitPaint::fittedText(detail, detailFont, int(detailWidth));
    painter->drawText(QRectF(x, y, detailWidth, dm.height()), Qt::AlignLeft | Qt::AlignVCenter, detail);
    if (processed) {
        const qreal titleRight = x + std::min(textWidth, tm.horizontalAdvance(title));
        const qreal detailRight = x + dm.horizontalAdvance(detail);
        // The mark stands 10 pixels after the longer line, but never beyond the text's right
        // bound. With x = 36, right = 300, a title of 120 and a detail of 150, the lines end at
        // 156 and 186, so the mark starts at 196; its limit would be 289.
        const qreal mx = std::min(right - 11, std::max(titleRight, detailRight) + 10);
        SymbolIcon::paint(painter, QRectF(mx, content.center().y() - 5.5, 11, 11), QStringLiteral("checkmark.seal"), secondary);
    }

    // The success glow lies over the whole row; at rest it is invisible.
    if (const qreal glow = glow_ ? glow_(id) : 0; glow > 0) {
        QPainterPath fill;
        fill.addRoundedRect(content, 8, 8);
        painter->fillPath(fill, Theme::withOpacity(Color::briselAccent(), glow));
        QPainterPath bar;
        bar.addRoundedRect(QRectF(content.left(), content.top() + 4, 3, content.height() - 8), 2, 2);
        // The bar at the left edge is twice as strong as the fill and is capped at full opacity: a
        // glow of 0.3 gives 0.6, and from 0.5 on the bar is solid.
        painter->fillPath(bar, Theme::withOpacity(Color::briselAccent(), std::min(1.0, 2 * glow)));
    }
    painter->restore();
}

QString TranscriptionRowDelegate::detailText(const QModelIndex& index, bool demoMode)
{
    // The date part always comes first; the length is added only when durationText() returns one.
    QStringList parts {TranscriptionRowRules::dateText(index.data(TranscriptionListModel::MeetingDateRole).toDateTime())};
    if (const auto d = TranscriptionRowRules::durationText(index.data(TranscriptionListModel::DurationRole).toDouble()))
        parts << *d;
    const auto* t = index.data(TranscriptionListModel::TranscriptionRole).value<Transcription*>();
    if (!t)
        return parts.join(QStringLiteral(" · "));
    QStringList companies;
    for (const Customer* c : t->customers())
        companies << TranscriptionRowRules::displayCompanyName(c->name(), c->id(), demoMode);
    // Companies that are present take precedence. The "not read" text appears only when the list
    // is empty and the relationship is marked unreadable, so a meeting that simply has no
    // companies gets no such note.
    if (!companies.isEmpty())
        parts << TranscriptionRowRules::companyText(companies);
    else if (t->isRelationshipUnreadable(Transcription::Customers))
        parts << localized("Unternehmen nicht gelesen");
    return parts.join(QStringLiteral(" · "));
}

qreal TranscriptionRowDelegate::badgeWidth(qreal natural, qreal available, qreal titleNeeds)
{
    // The badge may use half the space or whatever the title leaves, whichever is more. With 300
    // available and a badge that wants 200, a title needing 90 leaves 210 and the badge gets its
    // 200; a title needing 250 leaves 50, so the badge is held to 150. If no space is available,
    // the result is 0.
    const qreal room = std::max(std::floor(available / 2), available - titleNeeds);
    return std::max<qreal>(0, std::min(natural, room));
}

TranscriptionStatusBadge::Input TranscriptionRowDelegate::badgeInput(const QModelIndex& index) const
{
    TranscriptionStatusBadge::Input in;
    in.status = TranscriptionStatus(index.data(TranscriptionListModel::StatusRole).toInt());
    in.id = index.data(TranscriptionListModel::IdRole).toUuid();
    in.duration = index.data(TranscriptionListModel::DurationRole).toDouble();
    // Without a current transcription the field keeps its default value.
    if (const auto& current = appState_.currentTranscription())
        in.currentJobId = current->id();
    // From here on the activity values describe the app as a whole and are the same for each row;
    // the ids passed along tell which meeting they belong to.
    in.transcriptionStartedAt = appState_.transcriptionStartedAt();
    const TranscriptionActivityState& activity = appState_.transcriptionActivity();
    in.progress = progressOf(activity.progress());
    in.convertProgress = activity.convertProgress();
    in.convertingTranscriptionId = activity.convertingTranscriptionID();
    in.now = Clock::shared().now();
    in.awaitsStartAnswer = MeetingActionGate::startOnItsWay(in.id);
    return in;
}

bool TranscriptionRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        // A badge cut to its bound shows its whole text here; the processed
        // mark explains itself; everything else has no tooltip.
        QStringList lines;
        // The badge content is worked out anew, so during a running job the tooltip can be ahead
        // of what was last painted. The pointer's position inside the row plays no part.
        if (const auto badge = TranscriptionStatusBadge::content(badgeInput(index)))
            lines << badge->text;
        if (index.data(TranscriptionListModel::ProcessedAtRole).isValid())
            lines << localized("Verarbeitet");
        if (!lines.isEmpty()) {
            Theme::showToolTip(event->globalPos(), lines.join(QLatin1Char('\n')), view->viewport());
            return true;
        }
    }
    // Reached by other help events and by rows with neither badge nor processed mark; the base
    // class is asked only if the theme's helper returns false.
    return Theme::showItemToolTip(event, view, index) || QStyledItemDelegate::helpEvent(event, view, option, index);
}
