/*
 * A tinted row of symbol, wrapping text and, at the end, whichever buttons the caller adds. The
 * banner does not react to clicks itself: both add methods return the button for the caller to
 * connect, while the banner stays its parent and deletes it.
 */
#include "views/mainwindow/transcription/TranscriptNoticeBanner.h"

#include "views/shared/KitPalette.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

TranscriptNoticeBanner::TranscriptNoticeBanner(const QString& symbol, const QColor& tint, const QString& text, QWidget* parent)
    : QWidget(parent)
    , tint_(tint)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 8, 24, 8);
    row->setSpacing(8);
    auto* icon = new SymbolView(symbol, 14, this);
    // The palette is ignored, so the symbol keeps the given tint in light and dark appearance
    // alike.
    icon->setColorProvider([tint](const QPalette&) { return tint; });
    label_ = new KitLabel(text, this);
    label_->setObjectName(QStringLiteral("bannerText"));
    label_->setFont(Theme::font(13));
    label_->setColorRole(Theme::Role::label);
    label_->setWordWrap(true);
    row->addWidget(icon);
    row->addWidget(label_, 1);
}

void TranscriptNoticeBanner::setText(const QString& text) { label_->setText(text); }

QAbstractButton* TranscriptNoticeBanner::addTextButton(const QString& title)
{
    auto* b = new QPushButton(title, this);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(12, QFont::DemiBold));
    KitPalette::tint(*b, QPalette::ButtonText, [](const QPalette& p) { return Color::briselPrimary(p); });
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
    // The cast holds because the constructor installs a QHBoxLayout; replacing that layout type
    // would break both add methods. Each call appends, so buttons stand in the order they were
    // added.
    static_cast<QHBoxLayout*>(layout())->addWidget(b);
    return b;
}

QAbstractButton* TranscriptNoticeBanner::addCloseButton()
{
    auto* b = new SymbolButton(QStringLiteral("xmark"), 11, [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, this);
    static_cast<QHBoxLayout*>(layout())->addWidget(b);
    return b;
}

void TranscriptNoticeBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The same tint as the symbol at 12 percent, so the text stays readable on it.
    p.fillRect(rect(), Theme::withOpacity(tint_, 0.12));
}
