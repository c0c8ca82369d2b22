/*
 * Builds a sheet's title row and connects its close button to performClose(), which picks one of
 * the two callbacks given at construction.
 */
#include "views/shared/BriselSheetHeader.h"

#include "views/shared/BriselCloseButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>

BriselSheetHeader::BriselSheetHeader(const QString& title, std::function<void()> dismiss, std::function<void()> onClose,
    QWidget* parent)
    : QWidget(parent)
    , title_(new KitLabel(title, this))
    , closeButton_(new BriselCloseButton({}, this))
    , dismiss_(std::move(dismiss))
    , onClose_(std::move(onClose))
{
    title_->setFont(Theme::font(16, QFont::DemiBold));
    title_->setColorRole(Theme::Role::label);
    // The title takes all spare width and is cut with an ellipsis when too long, so the close
    // button keeps its place at the right edge.
    title_->setElideMode(Qt::ElideRight);
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 12);
    row->setSpacing(8);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    row->addWidget(closeButton_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(closeButton_, &QAbstractButton::clicked, this, &BriselSheetHeader::performClose);
}

QString BriselSheetHeader::title() const
{
    return title_->text();
}

void BriselSheetHeader::setTitle(const QString& title)
{
    title_->setText(title);
}

// Only one callback runs: onClose replaces dismiss and does not precede it. A caller that passes
// onClose and wants the sheet to close has to do so inside that callback.
void BriselSheetHeader::performClose()
{
    if (onClose_)
        onClose_();
    else if (dismiss_)
        dismiss_();
}
