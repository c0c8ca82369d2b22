/*
 * Measures and paints release notes with a single layout pass, so the height a layout asks for and
 * the height that gets painted come from the same arithmetic. heightForWidth() runs layoutAll()
 * without a painter and keeps the returned height; paintEvent() runs it again with a painter at
 * the widget's real width. layoutAll() moves a y cursor down through headings and change lines and
 * leaves line breaking to wrapped(). The style chosen at construction picks fonts, colours,
 * bullets and texts.
 */
#include "views/settings/ChangelogView.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
constexpr int kEntrySpacing = 16;
constexpr int kRowSpacing = 6;

// Wraps `text` into `width` and returns the height; draws at `origin` when a painter is given.
qreal wrapped(const QString& text, const QFont& font, qreal width, QPainter* painter, QPointF origin, const QColor& color)
{
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can and inside a word when that word alone is wider than the
    // line, so a long path or identifier does not run out of the widget.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    // createLine() returns an invalid line once the text is used up, which ends the loop. The
    // width has to be set before height() is read, since it decides what fits on the line.
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        // The caller subtracts the bullet indent, so a very narrow widget can ask for a negative
        // width: 10 px with an indent of 13 gives -3, which becomes 1 here.
        l.setLineWidth(std::max<qreal>(1, width));
        l.setPosition(QPointF(0, y));
        y += l.height();
    }
    layout.endLayout();
    if (painter) {
        painter->setPen(color);
        layout.draw(painter, origin);
    }
    // Rounded up to whole pixels so the next row starts below the last line: 30.4 becomes 31.
    return std::ceil(y);
}
}

// Keeps its own list in entries_, so the caller's list need not outlive the widget. No setter
// changes it later.
ChangelogView::ChangelogView(const QList<ChangelogEntry>& entries, Style style, QWidget* parent)
    : QWidget(parent)
    , entries_(entries)
    , style_(style)
{
    setObjectName(QStringLiteral("changelogView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString ChangelogView::heading(const ChangelogEntry& entry) const
{
    // Version texts read the same in both languages.
    return style_ == Style::aboutTab ? QStringLiteral("Version ") + entry.version : QStringLiteral("v") + entry.version;
}

QString ChangelogView::line(const QString& change) const
{
    // The what's-new dialog shows the notes as written; the about tab translates them.
    return style_ == Style::aboutTab ? localized(change) : change;
}

// Built from heading() and line(), the same helpers layoutAll() paints with, so these texts follow
// the style. An entry with three changes gives four strings, the heading first.
QStringList ChangelogView::shownTexts() const
{
    QStringList texts;
    for (const ChangelogEntry& entry : entries_) {
        texts.append(heading(entry) + QLatin1Char(' ') + entry.date);
        for (const QString& change : entry.changes)
            texts.append(line(change));
    }
    return texts;
}

int ChangelogView::heightForWidth(int width) const { return layoutAll(width, nullptr); }

QSize ChangelogView::sizeHint() const
{
    // Width and height must belong together, so the height is measured at the very width
    // suggested.
    const int w = 480;
    return QSize(w, heightForWidth(w));
}

// Sets a lower bound for the width only; the height really needed depends on the width and comes
// from heightForWidth().
QSize ChangelogView::minimumSizeHint() const { return QSize(160, 0); }

void ChangelogView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    layoutAll(width(), &painter);
}

// Returns the total height with or without a painter, so whatever advances y must stay outside the
// painter checks. Otherwise the measured height and the painted one drift apart. As an example, in
// the whatsNew style a heading 18 px high and two changes of 17 px give 4 + 18 + 6 + 17 + 6 + 17 +
// 4 = 72.
int ChangelogView::layoutAll(int width, QPainter* painter) const
{
    const bool about = style_ == Style::aboutTab;
    const QPalette& pal = palette();
    const QColor secondary = Theme::color(Theme::Role::secondaryLabel, pal);
    const QFont headingFont = Theme::font(about ? 12 : 13, QFont::DemiBold);
    const QFont dateFont = Theme::font(11);
    const QFont lineFont = Theme::font(about ? 11 : 13);
    const QColor headingColor = about ? Theme::color(Theme::Role::label, pal) : Color::briselPrimary(pal);
    const QColor lineColor = about ? secondary : Theme::color(Theme::Role::label, pal);
    const QFontMetrics hm(headingFont);
    const QFontMetrics dm(dateFont);
    const QFontMetrics lm(lineFont);
    const int bulletWidth = about ? lm.horizontalAdvance(QStringLiteral("•")) : 5;
    const int bulletGap = about ? 6 : 8;
    // Serves both as the left edge of the change text and as the amount taken off its width, so
    // wrapped lines align under the first one instead of under the bullet.
    const qreal textX = bulletWidth + bulletGap;

    qreal y = about ? 0 : 4;
    for (int e = 0; e < entries_.size(); ++e) {
        const ChangelogEntry& entry = entries_[e];
        // The gap goes before an entry, not after it, so none trails behind the last one.
        if (e > 0)
            y += kEntrySpacing;
        const QString title = heading(entry);
        // The taller of the two fonts sets the row, and both texts are centred in it vertically.
        const int rowHeight = std::max(hm.height(), dm.height());
        if (painter) {
            const int titleWidth = hm.horizontalAdvance(title);
            painter->setFont(headingFont);
            painter->setPen(headingColor);
            painter->drawText(QRectF(0, y, titleWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
            painter->setFont(dateFont);
            painter->setPen(secondary);
            const int dateWidth = dm.horizontalAdvance(entry.date);
            // In the about tab the date ends at the right edge: a 60 px date in a 480 px widget
            // starts at 420. Otherwise it follows 8 px after the title.
            const qreal dateX = about ? width - dateWidth : titleWidth + 8;
            painter->drawText(QRectF(dateX, y, dateWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, entry.date);
        }
        y += rowHeight;
        for (const QString& change : entry.changes) {
            y += kRowSpacing;
            if (painter) {
                if (about) {
                    painter->setFont(lineFont);
                    painter->setPen(secondary);
                    // Drawing at a point places the baseline there, so the ascent is added to
                    // bring the bullet's line level with the first line of text.
                    painter->drawText(QPointF(0, y + lm.ascent()), QStringLiteral("•"));
                } else {
                    // Set down so the dot sits on the first line of text.
                    SymbolIcon::paint(painter, QRectF(0, y + 7, 5, 5), QStringLiteral("circle.fill"), secondary);
                }
            }
            y += wrapped(line(change), lineFont, width - textX, painter, QPointF(textX, y), lineColor);
        }
    }
    if (!about)
        y += 4;
    return int(std::ceil(y));
}
