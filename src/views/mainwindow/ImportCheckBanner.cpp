/*
 * Shows a single line about the running file check or conversion beside a cancel button.
 * setState() rebuilds the whole line on each call, so no earlier name or percentage lingers, and
 * it falls back to setConverting() when there is no name. Neither method presents the banner; the
 * main window does that after setting the text, and dismisses it when the intake stops checking.
 */
#include "views/mainwindow/ImportCheckBanner.h"

#include "localization/LocalizationService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>

#include <cmath>

ImportCheckBanner::ImportCheckBanner(std::function<void()> cancel, QWidget* parent)
    : BottomOverlay(parent)
    , text_(new KitLabel(localized("Datei wird geprüft …"), this))
{
    setObjectName(QStringLiteral("fileCheckBanner"));
    text_->setObjectName(QStringLiteral("fileCheckRunning"));
    text_->setFont(Theme::font(13));
    text_->setColorProvider([](const QPalette&) { return QColor(Qt::white); });
    // A file's name may take 255 bytes: it is shortened, never "Abbrechen".
    text_->setElideMode(Qt::ElideMiddle);
    auto* cancelButton
        = new BriselButton(localized("Abbrechen"), QString(), BriselButton::ButtonStyle::secondary, false, std::move(cancel), this);
    cancelButton->setObjectName(QStringLiteral("fileCheckCancelButton"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(cancelButton, 0, Qt::AlignVCenter);
}

void ImportCheckBanner::setConverting(bool converting)
{
    text_->setText(converting ? localized("Datei wird umgewandelt …") : localized("Datei wird geprüft …"));
}

void ImportCheckBanner::setState(bool converting, const QString& fileName, std::optional<double> progress)
{
    // Without a name the quoted form would show empty quotation marks, so the general wording is
    // used and any progress is left out.
    if (fileName.isEmpty()) {
        setConverting(converting);
        return;
    }
    QString text = converting ? localized("„%1“ wird umgewandelt …") : localized("„%1“ wird geprüft …");
    text = text.arg(fileName);
    // Progress is a fraction: 0.426 gives 42.6, rounded to "43 %", while 0.0 still shows "0 %" and
    // only a missing value shows none. Both values go into one arg() call, so a file name
    // containing "%2" is not mistaken for the place of the percentage.
    if (progress)
        text = localized("%1 %2 %").arg(text, QString::number(std::lround(*progress * 100)));
    text_->setText(text);
}

QColor ImportCheckBanner::fillColor() const
{
    return Color::briselPrimary(this);
}

QLabel* ImportCheckBanner::messageLabel() const
{
    return text_;
}
