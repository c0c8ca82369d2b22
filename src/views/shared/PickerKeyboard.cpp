#include "views/shared/PickerKeyboard.h"

#include "views/shared/PickerRowDelegate.h"
#include "views/shared/SearchField.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QScrollArea>

namespace {
bool plain(const QKeyEvent* e)
{
    return (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isReturn(const QKeyEvent* e)
{
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain(e);
}

// A key that writes text: it belongs in the field, wherever in the picker it was typed.
bool writesText(const QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Scrolls the form around the picker, if any, so that `area` of `w` shows.
void bringIntoView(QWidget* w, const QRect& area)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(p);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(w))
            continue;
        const QPoint centre = w->mapTo(scroll->widget(), area.center());
        scroll->ensureVisible(centre.x(), centre.y(), 0, area.height() / 2 + 8);
        return;
    }
}
}

PickerKeyboard::PickerKeyboard(SearchField* field, QListView* rows, QAbstractButton* createRow, QObject* parent)
    : QObject(parent)
    , field_(field)
    , rows_(rows)
    , create_(createRow)
    , rowsViewport_(rows->viewport())
{
    // Reached by Tab and the arrows, not by a click: a click on a row picks it
    // and leaves the keyboard where it was.
    rows_->setFocusPolicy(Qt::TabFocus);
    field_->installEventFilter(this);
    rows_->installEventFilter(this);
    if (create_)
        create_->installEventFilter(this);
    connect(rows_, &QListView::clicked, this, &PickerKeyboard::rowChosen);
    connect(rows_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (rows_->hasFocus())
            showCurrentRow();
    });
    // The row Return would take is drawn only while the field has the keyboard.
    QPointer<QWidget> viewport(rowsViewport_);
    connect(qApp, &QApplication::focusChanged, this, [this, viewport](QWidget* old, QWidget* now) {
        const bool was = contains(old);
        const bool is = contains(now);
        if (was != is)
            emit inUseChanged(is);
        if (viewport && (old == field_ || now == field_))
            viewport->update();
    });
    if (auto* delegate = qobject_cast<PickerRowDelegate*>(rows_->itemDelegate()))
        delegate->setTakenOnReturn([this](const QModelIndex& index) { return index.isValid() && index == rowOnReturn(); });
    connect(field_, &QLineEdit::textChanged, rowsViewport_, qOverload<>(&QWidget::update));
}

QModelIndex PickerKeyboard::rowOnReturn() const
{
    // One match is what the user is typing towards: Return takes it, so that
    // "Anna" finds "Anna Berg" instead of doing nothing. Among several, Return
    // takes none; Down chooses.
    if (!field_->hasFocus() || field_->text().isEmpty() || !rowsShown())
        return {};
    if (returnTakes_) {
        QModelIndex taken;
        for (int r = 0; r < rows_->model()->rowCount(); ++r) {
            const QModelIndex row = rows_->model()->index(r, 0);
            if (!returnTakes_(row))
                continue;
            if (taken.isValid())
                return {};
            taken = row;
        }
        return taken;
    }
    if (rows_->model()->rowCount() != 1)
        return {};
    return rows_->model()->index(0, 0);
}

void PickerKeyboard::setReturnTakes(std::function<bool(const QModelIndex&)> takes)
{
    returnTakes_ = std::move(takes);
    rowsViewport_->update();
}

bool PickerKeyboard::contains(const QWidget* w) const
{
    // Pointers compared, never followed: the focus also moves while the
    // picker's parts are being destroyed.
    return w && (w == field_ || w == rows_ || w == rowsViewport_ || (create_ && w == create_));
}

void PickerKeyboard::focusField()
{
    field_->setFocus(Qt::OtherFocusReason);
}

void PickerKeyboard::dropFocus()
{
    QWidget* focused = QApplication::focusWidget();
    if (!contains(focused))
        return;
    // On to the control after the picker, as Tab would go: a keyboard left
    // nowhere answers no key until the user clicks.
    for (QWidget* next = focused->nextInFocusChain(); next && next != focused; next = next->nextInFocusChain()) {
        if (next->window() == focused->window() && !contains(next) && !next->focusProxy() && next->isVisible()
            && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    focused->clearFocus();
}

bool PickerKeyboard::rowsShown() const
{
    return rows_->isVisible() && rows_->model() && rows_->model()->rowCount() > 0;
}

bool PickerKeyboard::createShown() const
{
    return create_ && create_->isVisible() && create_->isEnabled();
}

void PickerKeyboard::enterRows()
{
    if (rowsShown())
        focusRow(0);
    else if (createShown()) {
        create_->setFocus(Qt::TabFocusReason);
        bringIntoView(create_, create_->rect());
    }
}

void PickerKeyboard::focusRow(int row)
{
    rows_->setFocus(Qt::TabFocusReason);
    rows_->setCurrentIndex(rows_->model()->index(row, 0));
    showCurrentRow();
}

void PickerKeyboard::showCurrentRow()
{
    const QModelIndex current = rows_->currentIndex();
    if (!current.isValid())
        return;
    rows_->scrollTo(current);
    bringIntoView(rows_->viewport(), rows_->visualRect(current));
}

bool PickerKeyboard::rowKey(QKeyEvent* e)
{
    const QModelIndex current = rows_->currentIndex();
    const int count = rows_->model()->rowCount();
    if ((isReturn(e) || (e->key() == Qt::Key_Space && plain(e)))) {
        if (current.isValid())
            emit rowChosen(current);
        return true;
    }
    if (e->key() == Qt::Key_Escape && plain(e)) {
        emit escaped();
        return true;
    }
    if (e->key() == Qt::Key_Up && plain(e) && (!current.isValid() || current.row() == 0)) {
        focusField();
        return true;
    }
    if (e->key() == Qt::Key_Down && plain(e) && current.isValid() && current.row() == count - 1) {
        if (createShown()) {
            create_->setFocus(Qt::TabFocusReason);
            bringIntoView(create_, create_->rect());
        }
        return true;
    }
    if (writesText(e)) {
        focusField();
        QCoreApplication::sendEvent(field_, e);
        return true;
    }
    return false;
}

bool PickerKeyboard::createKey(QKeyEvent* e)
{
    if (isReturn(e)) {
        create_->click();
        return true;
    }
    if (e->key() == Qt::Key_Escape && plain(e)) {
        emit escaped();
        return true;
    }
    if (e->key() == Qt::Key_Up && plain(e)) {
        if (rowsShown())
            focusRow(rows_->model()->rowCount() - 1);
        else
            focusField();
        return true;
    }
    if (e->key() == Qt::Key_Down && plain(e))
        return true;
    if (e->key() != Qt::Key_Space && writesText(e)) {
        focusField();
        QCoreApplication::sendEvent(field_, e);
        return true;
    }
    return false;
}

bool PickerKeyboard::eventFilter(QObject* watched, QEvent* event)
{
    const bool onRows = watched == rows_;
    const bool onCreate = create_ && watched == create_;
    // Return in the field takes the one match of the search, drawn
    // highlighted; or the create row when that is all the picker offers for
    // the text: what the user typed is the new name.
    if (watched == field_ && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && isReturn(static_cast<QKeyEvent*>(event))) {
        if (const QModelIndex row = rowOnReturn(); row.isValid()) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                emit rowChosen(row);
            return true;
        }
        if (createShown() && !rowsShown()) {
            event->accept();
            if (event->type() == QEvent::KeyPress)
                create_->click();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride && (onRows || onCreate)) {
        // Claimed before any shortcut of the window sees them.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (plain(key) && (isReturn(key) || key->key() == Qt::Key_Escape || (onRows && key->key() == Qt::Key_Space))) {
            event->accept();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::FocusIn && onRows) {
        const QModelIndex current = rows_->currentIndex();
        if ((!current.isValid() || current.row() >= rows_->model()->rowCount()) && rows_->model()->rowCount() > 0)
            rows_->setCurrentIndex(rows_->model()->index(0, 0));
        showCurrentRow();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == field_) {
        if (key->key() == Qt::Key_Down && plain(key)) {
            enterRows();
            return true;
        }
        return false;
    }
    if (onRows)
        return rowKey(key);
    if (onCreate)
        return createKey(key);
    return false;
}
