/*
 * Turns a list of options into a row of checkable buttons and keeps two parallel lists, so the
 * button at an index stands for the value at the same index. A click only reports outward: its
 * check is undone, chosen() carries the value, and a later setValue() marks the matching segment.
 * The colours are written into a style sheet from the parent's palette, so the widget watches its
 * parent through an event filter and moves that filter along when it gets another parent.
 */
#include "views/settings/SettingsSegmentedPicker.h"

#include "views/shared/Color.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

SettingsSegmentedPicker::SettingsSegmentedPicker(const QString& name, const QList<Option>& options, int maximumWidth, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const Option& option : options) {
        auto* b = new QPushButton(option.label, this);
        b->setObjectName(name + QLatin1Char('_') + option.value.toString());
        b->setCheckable(true);
        b->setFocusPolicy(Qt::TabFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool first = buttons_.isEmpty();
        // The new button is not in the list yet, so the size is its own index: with three options
        // it runs 0, 1, 2 and the last one is found at 2. A single option is first and last at
        // once and becomes "only", which rounds both ends.
        const bool last = buttons_.size() == options.size() - 1;
        b->setProperty("segment", first && last ? "only" : first ? "first" : last ? "last" : "middle");
        const QVariant value = option.value;
        connect(b, &QPushButton::clicked, this, [this, b, value] {
            // The segment shows the stored value, not the click; the caller
            // answers with setValue.
            b->setChecked(!b->isChecked());
            emit chosen(value);
        });
        row->addWidget(b);
        buttons_.append(b);
        values_.append(option.value);
    }
    // A parent passed to the constructor is set while the base class is being built, when this
    // class's event() is not called yet, so the filter is installed here.
    if (parent)
        parent->installEventFilter(this);
    applyLook();
    // The width asked for, unless the labels need more: a segment never cuts its text.
    setMaximumWidth(std::max(maximumWidth, sizeHint().width()));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSegmentedPicker::setValue(const QVariant& value)
{
    // Going through all segments also clears the old choice. setChecked() does not send clicked(),
    // so chosen() stays silent.
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(values_[i] == value);
}

QPushButton* SettingsSegmentedPicker::segment(const QVariant& value) const
{
    // A value without a segment gives index -1 and so a null pointer, which the caller has to
    // expect.
    const qsizetype i = values_.indexOf(value);
    return i < 0 ? nullptr : buttons_[i];
}

void SettingsSegmentedPicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

// The picker's own style sheet fixes its palette, so a switch of the
// appearance no longer reaches it; its parent's does, and the look is made
// from that.
bool SettingsSegmentedPicker::event(QEvent* event)
{
    // parentWidget() is still the old parent here; after the move it could no longer be reached to
    // take the filter off.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) {
        if (parentWidget())
            parentWidget()->installEventFilter(this);
        applyLook();
    }
    return handled;
}

bool SettingsSegmentedPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::PaletteChange)
        applyLook();
    return QWidget::eventFilter(watched, event);
}

void SettingsSegmentedPicker::applyLook()
{
    const QPalette p = parentWidget() ? parentWidget()->palette() : palette();
    // One arg() call fills in the six colours in the order %1 to %6, with %5 used for both fill
    // and border of the checked segment. HexArgb keeps the alpha value, without which the 12 %
    // hover tint would turn opaque. Middle and last segments drop their left border, so neighbours
    // share a single line.
    const QString sheet = QStringLiteral(
        "QPushButton { border: 1px solid %1; background: %2; color: %3; padding: 4px 12px; margin: 0; }"
        "QPushButton:hover:!checked { background: %4; }"
        "QPushButton:checked { background: %5; border-color: %5; color: white; }"
        "QPushButton:disabled { color: %6; }"
        "QPushButton[segment=\"middle\"], QPushButton[segment=\"last\"] { border-left: none; }"
        "QPushButton[segment=\"first\"], QPushButton[segment=\"only\"] { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
        "QPushButton[segment=\"last\"], QPushButton[segment=\"only\"] { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }")
        .arg(Theme::color(Theme::Role::separator, p).name(QColor::HexArgb), p.color(QPalette::Base).name(QColor::HexArgb),
            Theme::color(Theme::Role::label, p).name(QColor::HexArgb),
            Theme::withOpacity(Color::briselPrimary(p), 0.12).name(QColor::HexArgb), Color::briselPrimary(p).name(QColor::HexArgb),
            Theme::color(Theme::Role::secondaryLabel, p).name(QColor::HexArgb));
    // Setting the same sheet again would only re-polish the segments.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}
