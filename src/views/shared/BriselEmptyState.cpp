/*
 * Builds a placeholder page from a symbol above two labels. The constructor does all the work: it
 * styles the three widgets, then nests the labels' layout in the column, so that the texts sit 4
 * apart while the symbol keeps 16 from them.
 */
#include "views/shared/BriselEmptyState.h"

#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"

#include <QVBoxLayout>

BriselEmptyState::BriselEmptyState(const QString& icon, const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent)
    , symbol_(new SymbolView(icon, 48, this))
    , title_(new KitLabel(title, this))
    , message_(new KitLabel(message, this))
{
    symbol_->setColorRole(Theme::Role::secondaryLabel, 0.5);
    title_->setFont(Theme::font(17, QFont::DemiBold));
    title_->setColorRole(Theme::Role::label);
    title_->setAlignment(Qt::AlignHCenter);
    message_->setFont(Theme::font(14));
    message_->setColorRole(Theme::Role::secondaryLabel);
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    // Full width with centred lines: a layout alignment would size the
    // wrapping message by its own guess instead of the width available.
    texts->addWidget(title_);
    texts->addWidget(message_);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    // This stretch and the equal one at the end share the spare height, which centres the group
    // vertically.
    column->addStretch(1);
    column->addWidget(symbol_, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    column->addStretch(1);

    // The fill uses this role, and a BriselCard placed inside reads it to colour its corners.
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}
