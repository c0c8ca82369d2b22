/*
 * Works out where the parts of a row go in one function and uses the result for row height,
 * painting, clicks, tooltips and the embedded preview, so that these agree. The model's roles
 * split rows into three kinds: person headers without symbols, template rows with a preview box,
 * and plain wrapped lines. Clicks are caught in an event filter on the list's viewport and leave
 * as queued signals carrying the row number; the delegate itself changes nothing in the model. The
 * preview is an editor that the view has to open, laid over a box painted here.
 */
#include "views/profilereview/ReviewSheetRowDelegate.h"

#include "localization/LocalizationService.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/OutsideTextDocument.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>

#include <cmath>

namespace {
constexpr int kSide = 20;
constexpr int kRowPadding = 8;
// Set as the document's own margin, so the measured document height already includes it.
constexpr int kBoxMargin = 8;

// Measuring and painting take their fonts from these functions. A font changed in only one place
// would make text overflow or leave gaps in its row.
QFont lineFont() { return Theme::font(13); }
QFont previewFont() { return Theme::font(12); }
QFont initLabelFont() { return Theme::font(11, QFont::Medium); }

// Used for the document that is measured and for the one in the editor, so the preview's height is
// worked out from the same font, margin and content that are shown.
void fillPreview(OutsideTextDocument& doc, const QString& markdown)
{
    doc.setDefaultFont(previewFont());
    doc.setDocumentMargin(kBoxMargin);
    doc.setOutsideMarkdown(markdown);
}

// Lays the Markdown out in a throwaway document at the box's width. The height is rounded up so
// that no part of a pixel is cut off, then capped: 100.2 becomes 101, while 600 becomes 240 and
// the rest is reached by scrolling. This full layout runs on each geometry() call for a template
// row, so also on each repaint.
int previewHeight(const QString& markdown, int width)
{
    OutsideTextDocument doc;
    fillPreview(doc, markdown);
    doc.setTextWidth(width);
    return qMin(ReviewSheetRowDelegate::boxMaxHeight, int(std::ceil(doc.size().height())));
}
}

ReviewSheetRowDelegate::ReviewSheetRowDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , view_(view)
{
    view_->viewport()->installEventFilter(this);
    Theme::delegateShowsToolTips(this);
}

// The rects are in the coordinates of `origin`, while `height` is the row's height alone. Parts a
// row does not have stay null rects: a header has no symbols, a plain line has no box.
ReviewSheetRowDelegate::Geometry ReviewSheetRowDelegate::geometry(const QModelIndex& index, QPoint origin, int width)
{
    Geometry g;
    const int left = origin.x() + kSide;
    const int right = origin.x() + width - kSide;
    const int top = origin.y();
    if (index.data(ReviewSheetModel::IsHeaderRole).toBool()) {
        // 20 px between persons.
        const int gap = index.row() == 0 ? 12 : 20;
        const int line = QFontMetrics(Theme::font(13, QFont::Medium)).height();
        g.text = QRect(left, top + gap, right - left, line);
        g.height = gap + line + 4;
        return g;
    }
    const QString text = index.data(ReviewSheetModel::TextRole).toString();
    if (index.data(ReviewSheetModel::IsInitRole).toBool()) {
        const int label = QFontMetrics(initLabelFont()).height();
        g.text = QRect(left, top + kRowPadding, right - left, label);
        // QRect::bottom() is the last row of pixels inside the rect, hence the + 1 before the gap
        // of 6. With the label at 8 and 14 high, bottom is 21 and the box starts at 28.
        const int boxTop = g.text.bottom() + 1 + 6;
        g.box = QRect(left, boxTop, right - left, previewHeight(text, right - left));
        const int buttonsTop = g.box.bottom() + 1 + 6;
        g.reject = QRect(right - buttonSize, buttonsTop, buttonSize, buttonSize);
        g.accept = g.reject.translated(-(buttonSize + buttonGap), 0);
        // Subtracting `top` turns a position into a height. For a row at 0 with a box 100 high
        // starting at 28, the buttons start at 134 and the row is 134 + 18 + 8 = 160 high.
        g.height = buttonsTop + buttonSize + kRowPadding - top;
        return g;
    }
    const int buttons = 2 * buttonSize + buttonGap;
    // A row 400 wide has 360 between its sides; less 46 for the buttons and 12 of gap, 302 remain
    // for the text. The floor of 40 keeps the wrapping width positive in a very narrow list.
    const int textWidth = qMax(40, right - left - buttons - 12);
    const QFontMetrics fm(lineFont());
    // The huge height lets the text wrap as far as it needs. The wrap flag has to match the one in
    // paint(), or the measured height would not fit the drawn lines.
    const QRect bounds = fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text);
    g.text = QRect(left, top + kRowPadding, textWidth, qMax(fm.height(), bounds.height()));
    // On the first line's baseline.
    const int buttonsTop = g.text.top() + (fm.height() - buttonSize) / 2;
    g.reject = QRect(right - buttonSize, buttonsTop, buttonSize, buttonSize);
    g.accept = g.reject.translated(-(buttonSize + buttonGap), 0);
    g.height = qMax(g.text.height(), buttonSize) + 2 * kRowPadding;
    return g;
}

// Measures at the viewport's width, which is the width the rows are laid out at, because the
// wrapped height depends on it. A width of 0 asks for no horizontal room.
QSize ReviewSheetRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    return QSize(0, geometry(index, QPoint(), view_->viewport()->width()).height);
}

void ReviewSheetRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    const Geometry g = geometry(index, option.rect.topLeft(), option.rect.width());
    // Each way out of this method needs the matching restore(), including the early return for
    // headers.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor secondary = Theme::color(Theme::Role::secondaryLabel, pal);
    if (index.data(ReviewSheetModel::IsHeaderRole).toBool()) {
        const QFont stampFont = Theme::font(11);
        const QString stamp = index.data(ReviewSheetModel::LastUpdatedRole).toString();
        const int stampWidth = QFontMetrics(stampFont).horizontalAdvance(stamp) + 1;
        painter->setFont(stampFont);
        painter->setPen(secondary);
        painter->drawText(g.text, Qt::AlignRight | Qt::AlignVCenter, stamp);
        const QFont nameFont = Theme::font(13, QFont::Medium);
        // The time stamp is measured first and keeps its full width; the name is fitted into what
        // is left. With 360 in all and a stamp of 80, that is 268.
        const int nameWidth = qMax(0, g.text.width() - stampWidth - 12);
        painter->setFont(nameFont);
        painter->setPen(Theme::color(Theme::Role::label, pal));
        painter->drawText(QRect(g.text.topLeft(), QSize(nameWidth, g.text.height())), Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(index.data(ReviewSheetModel::TextRole).toString(), nameFont, nameWidth));
        painter->restore();
        return;
    }
    if (index.data(ReviewSheetModel::IsInitRole).toBool()) {
        painter->setFont(initLabelFont());
        painter->setPen(secondary);
        painter->drawText(g.text, Qt::AlignLeft | Qt::AlignVCenter,
            KitPaint::fittedText(localized("[init] Komplettes Profil-Template:"), initLabelFont(), g.text.width()));
        QPainterPath box;
        box.addRoundedRect(QRectF(g.box), 6, 6);
        // Only the background is painted here. The rendered template comes from the editor, whose
        // own background is transparent so that this box shows through.
        painter->fillPath(box, Theme::withOpacity(secondary, 0.05));
    } else {
        painter->setFont(lineFont());
        painter->setPen(Theme::color(Theme::Role::label, pal));
        painter->drawText(g.text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            index.data(ReviewSheetModel::TextRole).toString());
    }
    SymbolIcon::paint(painter, g.accept, QStringLiteral("checkmark.circle.fill"), Color::briselPrimary(pal));
    SymbolIcon::paint(painter, g.reject, QStringLiteral("xmark.circle.fill"), secondary);
    if ((option.state & QStyle::State_HasFocus) && option.widget) {
        // Grown by 3 on each side, 18 becomes 24, and half of that as radius makes the ring a
        // circle.
        const QRect marked = (keyboardOnAccept_ ? g.accept : g.reject).adjusted(-3, -3, 3, 3);
        KitPaint::keyboardFocusRing(*painter, *option.widget, QRectF(marked), marked.width() / 2.0);
    }
    painter->restore();
}

bool ReviewSheetRowDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Watched on the viewport: a row with its preview open gets no editorEvent.
    // The type is tested first: while the list is being destroyed its viewport
    // still sends events here, and the list is no scroll area any more.
    if (event->type() != QEvent::MouseButtonRelease || watched != view_->viewport())
        return QStyledItemDelegate::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = view_->indexAt(at);
    // Returning false leaves the release to the viewport's normal handling.
    if (mouse->button() != Qt::LeftButton || !index.isValid() || index.data(ReviewSheetModel::IsHeaderRole).toBool())
        return false;
    const QRect rect = view_->visualRect(index);
    // visualRect() and the mouse position are both in viewport coordinates, so the rects can be
    // compared with the click directly.
    const Geometry g = geometry(index, rect.topLeft(), rect.width());
    // Reported after the event: deciding removes this very row.
    const int row = index.row();
    // The 3 px around each symbol make a target of 24. With 10 between the symbols, 4 remain free,
    // so the two targets never overlap.
    if (g.accept.adjusted(-3, -3, 3, 3).contains(at)) {
        // The delegate is the context object of the queued call, so the call is dropped if the
        // delegate is destroyed before it runs. A plain row number is captured because a
        // QModelIndex must not be kept across model changes.
        QMetaObject::invokeMethod(this, [this, row] { emit acceptClicked(row); }, Qt::QueuedConnection);
        return true;
    }
    if (g.reject.adjusted(-3, -3, 3, 3).contains(at)) {
        QMetaObject::invokeMethod(this, [this, row] { emit rejectClicked(row); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}

bool ReviewSheetRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && !index.data(ReviewSheetModel::IsHeaderRole).toBool()) {
        const Geometry g = geometry(index, option.rect.topLeft(), option.rect.width());
        if (g.accept.contains(event->pos())) {
            Theme::showToolTip(event->globalPos(), localized("Annehmen"), view->viewport());
            return true;
        }
        if (g.reject.contains(event->pos())) {
            Theme::showToolTip(event->globalPos(), localized("Verwerfen"), view->viewport());
            return true;
        }
    }
    // Reached for headers and for points outside both symbols; the base class is asked only if the
    // first call did not handle the event.
    return Theme::showItemToolTip(event, view, index) || QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Returning nullptr keeps other rows without an editor, even if the view is asked to open one
// there.
QWidget* ReviewSheetRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    if (!index.data(ReviewSheetModel::IsInitRole).toBool())
        return nullptr;
    auto* preview = OutsideTextDocument::readOnlyView(parent);
    preview->setObjectName(QStringLiteral("initPreview"));
    preview->setFont(previewFont());
    preview->setFrameShape(QFrame::NoFrame);
    // Text can be selected with the mouse, but links in the template do not react to clicks.
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview->viewport()->setAutoFillBackground(false);
    preview->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return preview;
}

void ReviewSheetRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Both casts are checked, so an editor of another type or with another document is left
    // untouched.
    auto* preview = qobject_cast<QTextEdit*>(editor);
    if (auto* doc = preview ? qobject_cast<OutsideTextDocument*>(preview->document()) : nullptr)
        fillPreview(*doc, index.data(ReviewSheetModel::TextRole).toString());
}

// Puts the editor exactly on the painted box. Its width is the one previewHeight() measured with,
// so a template below the height cap fits.
void ReviewSheetRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    editor->setGeometry(geometry(index, option.rect.topLeft(), option.rect.width()).box);
}
