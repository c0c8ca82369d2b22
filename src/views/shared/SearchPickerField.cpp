/*
 * Lays out a search field between a symbol and a clear button and paints the frame around all
 * three. The text is pushed in through showText, which also decides whether the clear button is
 * visible. Nothing here acts on typing or on the button: the owner connects to both through the
 * accessors.
 */
#include "views/shared/SearchPickerField.h"

#include "views/shared/KitPaint.h"
#include "views/shared/ReturnKeyClick.h"
#include "views/shared/SearchField.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

SearchPickerField::SearchPickerField(const QString& placeholder, const QString& fieldName, const QString& clearName, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    auto* glass = new SymbolView(QStringLiteral("magnifyingglass"), 12, this);
    glass->setColorRole(Theme::Role::secondaryLabel);
    field_ = new SearchField(placeholder, this);
    field_->setObjectName(fieldName);
    clear_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), 13,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, this);
    clear_->setObjectName(clearName);
    // Escape in the field clears it: Tab goes on from the field to the rows.
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->setProperty(FocusedControlKeys::equivalentKey, QStringLiteral("Escape"));
    row->addWidget(glass);
    row->addWidget(field_, 1);
    row->addWidget(clear_);
    // The frame is painted by this widget, not by the field, so a focus change must repaint it
    // here.
    connect(field_, &SearchField::focusChanged, this, [this] { update(); });
}

// Call this once after construction too, even with an empty text: the constructor leaves the clear
// button unhidden.
void SearchPickerField::showText(const QString& text)
{
    if (field_->text() != text)
        field_->setText(text);
    clear_->setVisible(!text.isEmpty());
}

void SearchPickerField::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    KitPaint::fieldFrame(p, QRectF(rect()), 8, field_->hasFocus(), palette());
}
