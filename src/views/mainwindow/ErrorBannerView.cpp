/*
 * Builds a one-row banner of warning symbol, message, retry button and close button, reused for
 * one error after another. showNotice() fills the row before it presents it. Neither button hides
 * the banner here: they call the owner's callbacks, and the main window dismisses it once the
 * application state has no notice left to float.
 */
#include "views/mainwindow/ErrorBannerView.h"

#include "localization/LocalizationService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>

ErrorBannerView::ErrorBannerView(std::function<void()> retry, std::function<void()> close, QWidget* parent)
    : BottomOverlay(parent)
    , text_(new KitLabel(QString(), this))
    , retry_(new BriselButton(localized("Erneut"), QString(), BriselButton::ButtonStyle::secondary, false, std::move(retry), this))
{
    setObjectName(QStringLiteral("errorBanner"));
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 14, this);
    symbol->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    text_->setObjectName(QStringLiteral("errorBannerText"));
    text_->setFont(Theme::font(13));
    text_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    retry_->setObjectName(QStringLiteral("errorRetryButton"));
    auto* closeButton = new SymbolButton(QStringLiteral("xmark"), 12, [](const QPalette&) { return QColor(Qt::white); }, this);
    closeButton->setObjectName(QStringLiteral("errorCloseButton"));
    closeButton->setToolTip(localized("Schließen"));
    // The callback is moved into the connection, which keeps it for as long as the button exists.
    // It is called without a check, so it must not be empty.
    connect(closeButton, &QAbstractButton::clicked, this, [close = std::move(close)] { close(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    // Only the text has a stretch factor, so it takes the spare width and pushes the buttons to
    // the right edge.
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(retry_, 0, Qt::AlignVCenter);
    row->addWidget(closeButton, 0, Qt::AlignVCenter);
}

void ErrorBannerView::showNotice(const QString& text, bool canRetry)
{
    text_->setText(text);
    // Set on every call, because the previous notice may have left the button in the other state.
    retry_->setVisible(canRetry);
    present();
}

QColor ErrorBannerView::fillColor() const
{
    return Color::briselError();
}

QLabel* ErrorBannerView::messageLabel() const
{
    return text_;
}
