#include "views/profilereview/ReviewSheetView.h"

#include "localization/LocalizationService.h"
#include "presentation/profilereview/ReviewSheetModel.h"
#include "views/profilereview/ReviewSheetRowDelegate.h"
#include "views/recorder/RecorderDivider.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/BriselSheetHeader.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QListView>
#include <QShortcut>
#include <QVBoxLayout>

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
    list_->setFocusPolicy(Qt::NoFocus);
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
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, close, &QAbstractButton::click);
    }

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
    // After the sheet is up: with nothing left to show it closes again at once.
    QMetaObject::invokeMethod(model_, &ReviewSheetModel::load, Qt::QueuedConnection);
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
