/*
 * Lays out a button with its two texts and keeps the button on the stored value: a click is undone
 * at once and reported through toggledByUser(), and the owner answers with setOn(). A click beside
 * the button is turned into a click on it, so both ways run through the same handler.
 */
#include "views/settings/SettingsToggle.h"

#include "views/mainwindow/DemoModeSwitch.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

SettingsToggle::SettingsToggle(const QString& name, const QString& title, const QString& hint, Style style, QWidget* parent)
    : QWidget(parent)
{
    if (style == Style::checkBox)
        button_ = new QCheckBox(this);
    else
        button_ = new DemoModeSwitch(this);
    button_->setObjectName(name);
    button_->setCheckable(true);
    button_->setAccessibleName(title);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    title_ = new KitLabel(title, this);
    title_->setFont(Theme::font(13, style == Style::checkBox ? QFont::Normal : QFont::Medium));
    title_->setWordWrap(true);
    auto* hintLabel = new KitLabel(hint, this);
    hintLabel->setFont(Theme::font(11));
    hintLabel->setColorRole(Theme::Role::secondaryLabel);
    hintLabel->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(hintLabel);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (style == Style::checkBox) {
        row->addWidget(button_, 0, Qt::AlignTop);
        row->addLayout(texts, 1);
    } else {
        row->addLayout(texts, 1);
        row->addWidget(button_, 0, Qt::AlignVCenter);
    }
    // clicked() comes from the user or from click(), not from setChecked(), so neither undoing the
    // check here nor setOn() starts this handler again.
    connect(button_, &QAbstractButton::clicked, this, [this](bool on) {
        // The stored value decides what shows; the owner answers with setOn.
        button_->setChecked(!on);
        emit toggledByUser(on);
    });
}

void SettingsToggle::setOn(bool on)
{
    button_->setChecked(on);
}

void SettingsToggle::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release that is still inside the row counts, so dragging the pointer out before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && button_->isEnabled() && rect().contains(event->position().toPoint()))
        button_->click();
    QWidget::mouseReleaseEvent(event);
}
