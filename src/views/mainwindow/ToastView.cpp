/*
 * Lays out a check mark and a text on the overlay base: setMessage() fills in the text and calls
 * present() or dismiss(), and the two overrides hand the base its fill colour and its label.
 */
#include "views/mainwindow/ToastView.h"

#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>

ToastView::ToastView(QWidget* parent)
    : BottomOverlay(parent)
    , text_(new KitLabel(QString(), this))
{
    setObjectName(QStringLiteral("toast"));
    auto* symbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, this);
    symbol->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    text_->setObjectName(QStringLiteral("toastText"));
    text_->setFont(Theme::font(13));
    text_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    row->addWidget(text_, 1, Qt::AlignVCenter);
}

void ToastView::setMessage(const std::optional<QString>& message)
{
    // Only nullopt dismisses; an empty QString still counts as a message and is presented. On
    // dismissal the old text stays in the label.
    if (!message) {
        dismiss();
        return;
    }
    text_->setText(*message);
    present();
}

QColor ToastView::fillColor() const
{
    return Color::briselPrimary(this);
}

QLabel* ToastView::messageLabel() const
{
    return text_;
}
