/*
 * Measures, paints and edits one transcript row from the roles of its index. One static layout
 * function places time, name and text for painting, for row heights and for mouse hits, so these
 * agree on where things are. Measured heights are cached by utterance position until the width
 * changes or the owner has them forgotten. Qt's delegate calls make, fill, place and destroy the
 * edit field, while editingIndex_ keeps paint from drawing the text beneath it. The model is not
 * written here: a changed text goes out as a signal, as do requests to play or to edit.
 */
#include "views/mainwindow/transcription/UtteranceRowDelegate.h"

#include "localization/LocalizationService.h"
#include "presentation/TranscriptEditorViewModel.h"
#include "presentation/TranscriptRowModel.h"
#include "views/shared/Color.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// Fonts and their metrics are built once: a long transcript asks for
// thousands of row heights in one layout pass.
struct RowFonts {
    QFont text = Theme::font(UtteranceRowDelegate::textSize);
    QFont italic = [] {
        QFont f = Theme::font(UtteranceRowDelegate::textSize);
        f.setItalic(true);
        return f;
    }();
    QFont name = Theme::font(UtteranceRowDelegate::nameSize, QFont::Medium);
    QFont time = [] {
        QFont f = Theme::font(UtteranceRowDelegate::timeSize);
        f.setFamily(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        return f;
    }();
    QFontMetrics textMetrics{text};
    QFontMetrics italicMetrics{italic};
    QFontMetrics nameMetrics{name};
    QFontMetrics timeMetrics{time};
};
// Built on the first call, since font metrics need a running QGuiApplication, and kept unchanged
// until the program ends.
const RowFonts& fonts()
{
    static const RowFonts f;
    return f;
}
const QFont& textFont(bool italic) { return italic ? fonts().italic : fonts().text; }
const QFont& nameFont() { return fonts().name; }
const QFont& timeFont() { return fonts().time; }
// The font is recognised by its address, not its value: pass a reference from textFont, nameFont
// or timeFont. A copy of the name or time font would get the height of the normal text.
int lineHeight(const QFont& f)
{
    const RowFonts& all = fonts();
    if (&f == &all.name)
        return all.nameMetrics.height();
    if (&f == &all.time)
        return all.timeMetrics.height();
    return (&f == &all.italic ? all.italicMetrics : all.textMetrics).height();
}
}

UtteranceRowDelegate::UtteranceRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
    Theme::delegateShowsToolTips(this);
}

void UtteranceRowDelegate::setRowWidth(int width)
{
    if (width == rowWidth_)
        return;
    rowWidth_ = width;
    heights_.clear();
}

// The 1 << 20 px of height leave room for long wrapped text. An empty text still counts as one
// line, and a width of zero or less is measured as 1 px.
int UtteranceRowDelegate::textHeight(const QString& text, bool italic, int width)
{
    const QFontMetrics& fm = italic ? fonts().italicMetrics : fonts().textMetrics;
    return std::max(fm.height(), fm.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, text).height());
}

// Example with a row 600 px wide at (0, 0): the time starts at x 8, the text at 8 + 68 + 10 = 86,
// and with the inner right edge at 591 it is 591 - 86 + 1 = 506 px wide. Without a name the text
// starts at y 3; with one, the name starts at y 11 and the text 2 px below it. The added ones are
// there because right() and bottom() of a QRect give its last pixel.
UtteranceRowDelegate::Layout UtteranceRowDelegate::layoutFor(const QRect& r, bool showSpeakerName, int textHeight)
{
    const QRect inner = r.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    Layout l;
    const int textLeft = inner.left() + timeWidth + gap;
    const int textWidth = std::max(inner.right() - textLeft + 1, 1);
    int y = inner.top();
    if (showSpeakerName) {
        y += 8;
        l.name = QRect(textLeft, y, textWidth, lineHeight(nameFont()));
        y = l.name.bottom() + 1 + 2;
    }
    l.text = QRect(textLeft, y, textWidth, textHeight);
    // The time sits on the first line of the text, whatever the font sizes.
    l.time = QRect(inner.left(), y, timeWidth, std::max(lineHeight(textFont(false)), symbolSize));
    return l;
}

// The first layout yields the text width, the second places the text once its wrapped height is
// known. A text 40 px high without a name gives 3 + 40 + 3 = 46 px, as long as the time is no
// taller.
int UtteranceRowDelegate::rowHeight(const QModelIndex& index) const
{
    // The text is not part of the key, so a changed text needs forgetHeights, or the row keeps its
    // old height.
    const int key = index.data(TranscriptRowModel::IndexRole).toInt();
    if (const auto it = heights_.constFind(key); it != heights_.cend())
        return *it;
    const bool showName = index.data(TranscriptRowModel::ShowSpeakerNameRole).toBool();
    const QRect probe(0, 0, rowWidth_, 0);
    const int textWidth = layoutFor(probe, showName, 0).text.width();
    const int th = textHeight(index.data(TranscriptRowModel::TextRole).toString(),
        index.data(TranscriptRowModel::IsSecondaryRole).toBool(), textWidth);
    const Layout l = layoutFor(probe, showName, th);
    const int h = std::max(l.text.bottom(), l.time.bottom()) + 1 + verticalPadding;
    heights_.insert(key, h);
    return h;
}

QSize UtteranceRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return QSize(rowWidth_, rowHeight(index));
}

void UtteranceRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& pal = option.palette;
    const bool playing = index.data(TranscriptRowModel::IsPlayingRole).toBool();
    const bool match = index.data(TranscriptRowModel::IsSearchMatchRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool secondary = index.data(TranscriptRowModel::IsSecondaryRole).toBool();
    const bool showName = index.data(TranscriptRowModel::ShowSpeakerNameRole).toBool();
    const QColor primary = Color::briselPrimary(pal);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // One tint at a time: the search match wins over playing, playing over hover. With none of
    // them the colour stays invalid and nothing is filled.
    QColor background;
    if (match)
        background = Theme::withOpacity(Color::briselAccent(), 0.28);
    else if (playing)
        background = Theme::withOpacity(primary, 0.06);
    else if (hovered)
        background = Theme::withOpacity(primary, 0.03);
    if (background.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(option.rect), 8, 8);
        p->fillPath(path, background);
    }

    const QRect r = option.rect;
    const Layout l = layoutFor(r, showName, 0);
    // Time button: the play symbol shows while hovered or playing.
    const QString time = index.data(TranscriptRowModel::TimeTextRole).toString();
    p->setFont(timeFont());
    const int timeTextWidth = fonts().timeMetrics.horizontalAdvance(time);
    const QRect timeText(l.time.right() + 1 - timeTextWidth, l.time.top(), timeTextWidth, l.time.height());
    p->setPen(playing ? primary : Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, pal), 0.5));
    p->drawText(timeText, Qt::AlignRight | Qt::AlignVCenter, time);
    if (hovered || playing) {
        const QRect symbol(timeText.left() - 3 - symbolSize, l.time.center().y() - symbolSize / 2, symbolSize, symbolSize);
        SymbolIcon::paint(p, symbol, QStringLiteral("play.fill"), primary);
    }

    if (showName) {
        p->setFont(nameFont());
        p->setPen(Theme::color(Theme::Role::secondaryLabel, pal));
        const QString name = fonts().nameMetrics.elidedText(
            index.data(TranscriptRowModel::SpeakerNameRole).toString(), Qt::ElideRight, l.name.width());
        p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    if (index.data(TranscriptRowModel::IndexRole).toInt() != editingIndex_) {
        p->setFont(textFont(secondary));
        p->setPen(Theme::color(secondary ? Theme::Role::secondaryLabel : Theme::Role::label, pal));
        QRect textRect = l.text;
        textRect.setBottom(r.bottom() - verticalPadding);
        p->drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, index.data(TranscriptRowModel::TextRole).toString());
    }
    p->restore();
    // The row the keyboard is on, while the list holds it.
    if ((option.state & QStyle::State_HasFocus) && option.widget)
        KitPaint::keyboardFocusRing(*p, *option.widget, QRectF(option.rect), 8);
}

bool UtteranceRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const int utterance = index.data(TranscriptRowModel::IndexRole).toInt();
    const bool showName = index.data(TranscriptRowModel::ShowSpeakerNameRole).toBool();
    // The row height serves as text height here; just the time's rectangle and the left edge of
    // the text are used below.
    const Layout l = layoutFor(option.rect, showName, option.rect.height());
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && l.time.contains(me->position().toPoint())) {
            // A row being edited keeps its text; its time does not play.
            if (utterance != editingIndex_)
                emit playRequested(utterance);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Of the position only x is checked, so a double-click on the name or below the last line
        // also asks for the edit.
        if (editable_ && me->button() == Qt::LeftButton && me->position().x() >= l.text.left()) {
            emit editRequested(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool UtteranceRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const Layout l = layoutFor(option.rect, index.data(TranscriptRowModel::ShowSpeakerNameRole).toBool(), option.rect.height());
    QString tip;
    if (l.time.contains(event->pos()))
        tip = localized("Abspielen ab hier");
    else if (event->pos().x() >= l.text.left())
        tip = localized("Doppelklick zum Bearbeiten");
    // In the 10 px gap between time and text, and above or below the time, the item's own tooltip
    // is tried first, then Qt's default.
    if (tip.isEmpty())
        return Theme::showItemToolTip(event, view, index) || QStyledItemDelegate::helpEvent(event, view, option, index);
    Theme::showToolTip(event->globalPos(), tip, view->viewport());
    return true;
}

QWidget* UtteranceRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("utteranceEditor"));
    field->setFont(Theme::font(textSize));
    // Kept in mutable fields, as Qt declares this method const: paint reads the position,
    // pendingEdit the field and the row. The persistent index follows the row when others are
    // inserted or removed above it.
    editingIndex_ = index.data(TranscriptRowModel::IndexRole).toInt();
    editor_ = field;
    editedRow_ = index;
    emit editingChanged(true);
    return field;
}

void UtteranceRowDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // From here on paint draws the text again. editor_ is a QPointer and turns null once the field
    // is deleted.
    editingIndex_ = -1;
    QStyledItemDelegate::destroyEditor(editor, index);
    emit editingChanged(false);
}

void UtteranceRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Every edit starts again from the stored text.
    static_cast<QLineEdit*>(editor)->setText(index.data(TranscriptRowModel::TextRole).toString());
}

std::optional<std::pair<int, QString>> UtteranceRowDelegate::pendingEdit() const
{
    if (!editor_ || !editedRow_.isValid())
        return std::nullopt;
    // Tested with the same rule as in setModelData, against the text now in the model, so both
    // agree on what counts as a change.
    const auto text = TranscriptEditorViewModel::editToCommit(editor_->text(), editedRow_.data(TranscriptRowModel::TextRole).toString());
    if (!text)
        return std::nullopt;
    return std::pair(editedRow_.data(TranscriptRowModel::IndexRole).toInt(), *text);
}

void UtteranceRowDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const auto text = TranscriptEditorViewModel::editToCommit(
        static_cast<QLineEdit*>(editor)->text(), index.data(TranscriptRowModel::TextRole).toString());
    if (text)
        emit commitRequested(index.data(TranscriptRowModel::IndexRole).toInt(), *text);
}

void UtteranceRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Layout l = layoutFor(option.rect, index.data(TranscriptRowModel::ShowSpeakerNameRole).toBool(), 0);
    // The field reaches 4 px further left and 3 px further up than the text, while the right edge
    // stays. A row of 46 px at y 0 without a name gives 45 - 3 - 3 + 6 = 45 px of height, unless
    // the field's own size hint asks for more.
    editor->setGeometry(l.text.left() - 4, l.text.top() - 3, l.text.width() + 4, std::max(editor->sizeHint().height(),
        option.rect.bottom() - verticalPadding - l.text.top() + 6));
}
