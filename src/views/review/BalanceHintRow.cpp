/*
 * Shows a line of text about the balance with an optional warning below it. The row keeps no copy
 * of the hint; showHint writes it straight into the labels.
 */
#include "views/review/BalanceHintRow.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/Theme.h"

#include <QVBoxLayout>

BalanceHintRow::BalanceHintRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("guthabenHinweis"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    text_ = new KitLabel(QString(), this);
    text_->setObjectName(QStringLiteral("balanceText"));
    text_->setFont(Theme::font(12));
    text_->setColorRole(Theme::Role::secondaryLabel);
    column->addLayout(KitLayout::iconLabelRow(QStringLiteral("info.circle"), 11, text_));
    warning_ = new KitLabel(localized("Guthaben könnte nicht reichen"), this);
    warning_->setObjectName(QStringLiteral("balanceWarning"));
    warning_->setFont(Theme::font(11));
    warning_->setColorProvider([](const QPalette&) { return Color::briselWarning(); });
    column->addWidget(warning_);
}

// Without a hint the labels keep their old content, unseen, until the next hint overwrites both.
// The constructor hides nothing, so the owner must call this once before the row is first shown.
void BalanceHintRow::showHint(const std::optional<PostRecordingReviewModel::BalanceHint>& hint)
{
    setVisible(hint.has_value());
    if (hint) {
        text_->setText(hint->text);
        warning_->setVisible(hint->warning);
    }
}
