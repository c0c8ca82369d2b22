/*
 * Builds one folder row and switches the line under its title between the chosen path and a hint.
 * A click on the button only runs the callback handed in; the row changes nothing by itself, so
 * its owner decides what is shown by calling setPath. That method updates the stored path, the
 * label, the tooltip and the visibility of both labels together.
 */
#include "views/onboarding/FolderPickerRow.h"

#include "localization/LocalizationService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FolderPickerRow::FolderPickerRow(const QString& icon, const QString& title, const QString& hint,
    std::function<void()> onChoose, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    auto* symbol = new SymbolView(icon, 14, this);
    symbol->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    symbol->setFixedWidth(20);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* titleLabel = new KitLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("folderTitle"));
    titleLabel->setFont(Theme::font(14, QFont::Medium));
    row->addWidget(titleLabel, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* choose = new BriselButton(localized("Ordner wählen…"), QString(), BriselButton::ButtonStyle::secondary, false,
        [onChoose = std::move(onChoose)] {
            // Calling an empty std::function would throw, so without a callback the click does
            // nothing.
            if (onChoose)
                onChoose();
        },
        this);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    row->addWidget(choose, 0, Qt::AlignVCenter);
    column->addLayout(row);

    auto* below = new QVBoxLayout();
    // 30 is the symbol's width of 20 plus the row's spacing of 10, so path and hint start exactly
    // under the title.
    below->setContentsMargins(30, 0, 0, 0);
    below->setSpacing(0);
    pathLabel_ = new KitLabel(QString(), this);
    pathLabel_->setObjectName(QStringLiteral("folderPath"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    pathLabel_->setFont(mono);
    pathLabel_->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    pathLabel_->setElideMode(Qt::ElideMiddle);
    below->addWidget(pathLabel_);
    hintLabel_ = new KitLabel(hint, this);
    hintLabel_->setObjectName(QStringLiteral("folderHint"));
    hintLabel_->setFont(Theme::font(12));
    hintLabel_->setColorRole(Theme::Role::secondaryLabel);
    hintLabel_->setWordWrap(true);
    below->addWidget(hintLabel_);
    column->addLayout(below);

    // Both labels exist by now; this puts the row into its empty state, with the hint showing.
    setPath(QString());
}

void FolderPickerRow::setPath(const QString& path)
{
    path_ = path;
    pathLabel_->setText(path);
    // The label may cut the middle out of a long path, so the tooltip carries all of it.
    pathLabel_->setToolTip(path.isEmpty() ? QString() : path);
    pathLabel_->setVisible(!path.isEmpty());
    hintLabel_->setVisible(path.isEmpty());
}
