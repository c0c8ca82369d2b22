/*
 * Mirrors a SaveFailureNotice: whenever the notice reports a change, sync() copies its two texts
 * and its visibility into the band. The retry button only calls the notice, so the band changes or
 * disappears when the notice next emits its signal, not through the click itself.
 */
#include "views/mainwindow/SaveFailureBannerView.h"

#include "localization/LocalizationService.h"
#include "presentation/SaveFailureNotice.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

// The notice must not be null, since it is used at once. The two labels start without a parent and
// are given this view as theirs in the body.
SaveFailureBannerView::SaveFailureBannerView(SaveFailureNotice* notice, QWidget* parent)
    : QWidget(parent)
    , notice_(notice)
    , headline_(KitLabel::withFont(QString(), 13, QFont::DemiBold))
    , reason_(KitLabel::withFont(QString(), 12, QFont::Normal, true))
{
    setObjectName(QStringLiteral("saveFailureNotice"));
    // As its child, the notice is deleted together with the view, so the caller must not delete it
    // after that or keep using it.
    notice_->setParent(this);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 16, this);
    symbol->setColorProvider([](const QPalette&) { return Color::briselError(); });
    headline_->setParent(this);
    headline_->setObjectName(QStringLiteral("saveFailureHeadline"));
    headline_->setWordWrap(true);
    reason_->setParent(this);
    reason_->setObjectName(QStringLiteral("saveFailureReason"));
    reason_->setWordWrap(true);
    auto* retry = new BriselButton(localized("Erneut versuchen"), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { notice_->retry(); }, this);
    retry->setObjectName(QStringLiteral("saveFailureRetryButton"));

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(headline_);
    texts->addWidget(reason_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(retry, 0, Qt::AlignVCenter);

    connect(notice_, &SaveFailureNotice::changed, this, &SaveFailureBannerView::sync);
    // A failure reported before the connection was made sends no further signal, so the current
    // state is read once here.
    sync();
}

void SaveFailureBannerView::sync()
{
    headline_->setText(notice_->headline());
    reason_->setText(notice_->reason());
    // A hidden widget takes no room in its parent's layout, so the content below moves up when the
    // band goes.
    setVisible(notice_->isShown());
}

void SaveFailureBannerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
    // At 12 percent the colour tints what is beneath it, so the window background has to be filled
    // first.
    p.fillRect(rect(), Theme::withOpacity(Color::briselError(), 0.12));
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::withOpacity(Color::briselError(), 0.35));
}
