/*
 * Builds a tinted chip from a name, an optional badge and a remove button, and passes the button's
 * click on as removeClicked. The chip does not remove itself; that is left to whoever listens. The
 * button holds the keyboard focus while the chip paints the ring, so an event filter on the button
 * tells the chip when to repaint.
 */
#include "views/shared/SelectedChip.h"

#include "localization/LocalizationService.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitPaint.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

SelectedChip::SelectedChip(const QString& text, const QString& badge, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 8, 5);
    row->setSpacing(6);
    label_ = new KitLabel(text, this);
    label_->setObjectName(QStringLiteral("chipName"));
    label_->setFont(Theme::font(12, QFont::Medium));
    label_->setColorProvider([](const QPalette& p) { return Color::briselPrimary(p); });
    row->addWidget(label_);
    if (!badge.isEmpty()) {
        auto* note = new KitLabel(badge, this);
        note->setObjectName(QStringLiteral("chipBadge"));
        note->setFont(Theme::font(10));
        note->setColorRole(Theme::Role::secondaryLabel);
        row->addWidget(note);
    }
    remove_ = new SymbolButton(QStringLiteral("xmark"), 9, [](const QPalette& p) { return Color::briselPrimary(p); }, this);
    remove_->setObjectName(QStringLiteral("chipRemove"));
    remove_->setCursor(Qt::PointingHandCursor);
    remove_->setToolTip(localized("Entfernen"));
    remove_->setAccessibleName(localized("Entfernen"));
    // In the Tab chain, so that a chip goes by keyboard as well; the ring is
    // drawn around the whole chip, the mark being too small to carry one.
    remove_->setDrawsFocusRing(false);
    remove_->installEventFilter(this);
    row->addWidget(remove_);
    connect(remove_, &QAbstractButton::clicked, this, &SelectedChip::removeClicked);
}

bool SelectedChip::eventFilter(QObject* watched, QEvent* event)
{
    // Focus events go to the button alone; without this the ring around the chip would appear or
    // vanish only at some later repaint. The event is watched, not consumed.
    if (watched == remove_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// Call this once the chip is in the same window as `next`, as the focus chain belongs to the
// window. With chips A and B made in turn before field F, A goes before F, then B finds A as its
// predecessor: A, B, F.
void SelectedChip::takeTabPlaceBefore(QWidget* next)
{
    // Qt places a widget only after one that takes the focus at all.
    QWidget* before = next->previousInFocusChain();
    // The chain is a ring, so coming back to `next` means that no other widget takes the focus.
    while (before != next && before->focusPolicy() == Qt::NoFocus)
        before = before->previousInFocusChain();
    // If the predecessor is the mark itself, it is already in place.
    if (before != next && before != remove_)
        QWidget::setTabOrder(before, remove_);
}

QString SelectedChip::text() const { return label_->text(); }

void SelectedChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Color::briselPrimary(palette());
    const QRectF r = QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(r, cornerRadius, cornerRadius);
    p.fillPath(path, Theme::withOpacity(primary, 0.12));
    KitPaint::innerOutline(p, r, cornerRadius, primary);
    // The ring follows the focus of the button but is drawn along the chip's outline.
    KitPaint::keyboardFocusRing(p, *remove_, r, cornerRadius);
}
