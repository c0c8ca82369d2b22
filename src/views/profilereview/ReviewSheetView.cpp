#include "views/profilereview/ReviewSheetView.h"

#include "localization/LocalizationService.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "views/profilereview/ReviewSheetRowDelegate.h"
#include "views/recorder/RecorderDivider.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/KitLabel.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QWidget* divider(QWidget* parent) { return new RecorderDivider(parent); }
}

ReviewSheetView::ReviewSheetView(std::shared_ptr<const ReviewSheetContext> context, AppState& state, ModelContext& store,
    QWidget* parent)
    : BriselSheet(parent)
    , model_(new ReviewSheetModel(std::move(context), store, state, this))
{
    setObjectName(QStringLiteral("reviewSheetView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new BriselSheetHeader(ReviewSheetModel::title(model_->context().meetingTitle), dismissAction(),
        [this] { model_->close(); }, this);
    header->setObjectName(QStringLiteral("reviewSheetHeader"));
    header->titleLabel()->setFont(Theme::font(14, QFont::DemiBold));
    header->closeButton()->setObjectName(QStringLiteral("reviewCloseButton"));
    header->closeButton()->setToolTip(localized("Schließen"));
    column->addWidget(header);
    column->addWidget(divider(this));

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("reviewList"));
    list_->setModel(model_);
    auto* delegate = new ReviewSheetRowDelegate(list_);
    list_->setItemDelegate(delegate);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // In the Tab chain: the arrows go from line to line, Left and Right
    // between a line's ✓ and ✗, and Space or Return presses the one marked.
    list_->setFocusPolicy(Qt::TabFocus);
    list_->installEventFilter(this);
    delegate_ = delegate;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setResizeMode(QListView::Adjust);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    column->addWidget(list_, 1);
    connect(delegate, &ReviewSheetRowDelegate::acceptClicked, model_, &ReviewSheetModel::accept);
    connect(delegate, &ReviewSheetRowDelegate::rejectClicked, model_, &ReviewSheetModel::reject);
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        openPreviews(first, last);
    });
    // Rows above a preview went away: the previews follow their rows.
    connect(model_, &QAbstractItemModel::rowsRemoved, list_, [this] { list_->doItemsLayout(); });
    // A decided line goes: the keyboard goes on to the line now in its place
    // (or the last one), never to a person's header.
    connect(model_, &QAbstractItemModel::rowsRemoved, list_, [this](const QModelIndex&, int first) {
        const int rows = model_->rowCount();
        const auto line = [this](int row) { return bool(model_->flags(model_->index(row, 0)) & Qt::ItemIsEnabled); };
        int row = first;
        while (row < rows && !line(row))
            ++row;
        if (row >= rows)
            for (row = std::min(first, rows) - 1; row >= 0 && !line(row); --row) { }
        if (row >= 0)
            list_->setCurrentIndex(model_->index(row, 0));
    });
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 12, 20, 14);
    counter_ = new KitLabel(QString(), this);
    counter_->setObjectName(QStringLiteral("reviewCounter"));
    counter_->setFont(Theme::font(11));
    counter_->setColorRole(Theme::Role::secondaryLabel);
    footer->addWidget(counter_);
    footer->addStretch(1);
    auto* close = new BriselButton(localized("Schließen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { model_->close(); }, this);
    close->setObjectName(QStringLiteral("reviewDoneButton"));
    footer->addWidget(close);
    column->addLayout(footer);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = FocusedControlKeys::shortcut(key, this);
        connect(shortcut, &QShortcut::activated, close, &QAbstractButton::click);
    }

    // However the sheet goes (Escape, the window closed), the review ends with
    // it and keeps what is left undecided.
    connect(this, &QDialog::finished, model_, &ReviewSheetModel::close);
    connect(model_, &ReviewSheetModel::countsChanged, this, &ReviewSheetView::updateCounter);
    // The main window may have closed it already when the context went away.
    connect(model_, &ReviewSheetModel::closed, this, [this] {
        if (isVisible())
            dismiss();
    });
    updateCounter();
}

void ReviewSheetView::showEvent(QShowEvent* event)
{
    BriselSheet::showEvent(event);
    if (hasAppeared_)
        return;
    hasAppeared_ = true;
    // The sheet opens on "Schließen", as before the lines took the keyboard:
    // Return closes it, Shift+Tab reaches the lines.
    if (auto* done = findChild<QWidget*>(QStringLiteral("reviewDoneButton")))
        done->setFocus(Qt::OtherFocusReason);
    // After the sheet is up: with nothing left to show it closes again at once.
    QMetaObject::invokeMethod(model_, &ReviewSheetModel::load, Qt::QueuedConnection);
}

bool ReviewSheetView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != list_)
        return BriselSheet::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn && !(list_->model()->flags(list_->currentIndex()) & Qt::ItemIsEnabled)) {
        for (int row = 0; row < list_->model()->rowCount(); ++row)
            if (list_->model()->flags(list_->model()->index(row, 0)) & Qt::ItemIsEnabled) {
                list_->setCurrentIndex(list_->model()->index(row, 0));
                break;
            }
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        delegate_->setKeyboardOnAccept(key->key() == Qt::Key_Left);
        list_->viewport()->update();
        return true;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndex current = list_->currentIndex();
        if (!(list_->model()->flags(current) & Qt::ItemIsEnabled))
            return true;
        // After the key, as after a click: deciding removes this very row.
        if (!key->isAutoRepeat())
            QMetaObject::invokeMethod(delegate_, delegate_->keyboardOnAccept() ? "acceptClicked" : "rejectClicked",
                Qt::QueuedConnection, Q_ARG(int, current.row()));
        return true;
    }
    default:
        return false;
    }
}

void ReviewSheetView::openPreviews(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row);
        if (index.data(ReviewSheetModel::IsInitRole).toBool())
            list_->openPersistentEditor(index);
    }
}

void ReviewSheetView::updateCounter()
{
    counter_->setText(ReviewSheetModel::counterText(model_->acceptedCount(), model_->rejectedCount()));
}
