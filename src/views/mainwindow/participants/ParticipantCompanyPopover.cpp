/*
 * Frames a CompanySearchPicker in a popup window of fixed width whose height is measured from its
 * content. The owner builds it, adds footer buttons and fills the picker's model, then calls
 * present(), which sizes the window, places it at the anchor and shows it. Later changes of the
 * model or the hint measure the height again through fitHeight(), without moving the window.
 */
#include "views/mainwindow/participants/ParticipantCompanyPopover.h"

#include "localization/LocalizationService.h"
#include "models/Customer.h"
#include "presentation/CompanySearchPickerModel.h"
#include "views/shared/CompanySearchPicker.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

ParticipantCompanyPopover::ParticipantCompanyPopover(const QString& title, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(popoverWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    auto* heading = new KitLabel(title, this);
    heading->setObjectName(QStringLiteral("companyPopoverTitle"));
    heading->setFont(Theme::font(11, QFont::DemiBold));
    heading->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(heading);

    nothingHint_ = new KitLabel(localized("Noch keine Firma zur Auswahl. Tippe einen Namen, um sie anzulegen."), this);
    nothingHint_->setObjectName(QStringLiteral("noCompanyToChooseHint"));
    nothingHint_->setFont(Theme::font(11));
    nothingHint_->setColorRole(Theme::Role::secondaryLabel);
    nothingHint_->setWordWrap(true);
    nothingHint_->hide();
    column->addWidget(nothingHint_);

    picker_ = new CompanySearchPicker(4, this);
    column->addWidget(picker_);
    column->addStretch(1);

    connect(&picker_->model(), &CompanySearchPickerModel::changed, this, [this] {
        // After the picker has shown or hidden its parts.
        QMetaObject::invokeMethod(this, [this] { fitHeight(); }, Qt::QueuedConnection);
    });
}

QPushButton* ParticipantCompanyPopover::addFooterButton(const QString& text, const QString& objectName)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(11));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; text-align: left; color: %1; }")
            .arg(Theme::color(Theme::Role::secondaryLabel, palette()).name(QColor::HexArgb)));
    button->hide();
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The column ends in a stretch, so count() - 1 places the button just above it: with heading,
    // hint, picker and stretch the first button gets index 3, the next one 4.
    column->insertWidget(column->count() - 1, button, 0, Qt::AlignLeft);
    return button;
}

void ParticipantCompanyPopover::setNothingToChoose(bool nothing)
{
    // isVisibleTo(this) also answers before the window is shown, when isVisible() would be false
    // for the hint in either state.
    if (nothingHint_->isVisibleTo(this) == nothing)
        return;
    nothingHint_->setVisible(nothing);
    fitHeight();
}

void ParticipantCompanyPopover::present(QWidget* anchor)
{
    anchor_ = anchor;
    // Comes first, as the placement below depends on height().
    fitHeight();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // On an area from 0 to 1919 the largest x is 1919 - 320 = 1599. The inner max keeps the
        // upper bound from falling below the lower one on a narrow screen, which std::clamp does
        // not allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        if (at.y() + height() > area.bottom())
            at.setY(std::max(area.top(), anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4));
    }
    move(at);
    show();
}

void ParticipantCompanyPopover::fitHeight()
{
    layout()->activate();
    // The hint wraps its text, so the height it needs depends on the width.
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    resize(width(), std::max(height, layout()->totalMinimumSize().height()));
}

void ParticipantCompanyPopover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
    p.setPen(Theme::color(Theme::Role::separator, palette()));
    // One pixel less, as drawRect() with a thin pen reaches one pixel beyond the rectangle's width
    // and height.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
