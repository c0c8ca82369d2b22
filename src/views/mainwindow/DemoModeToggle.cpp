/*
 * Ties a switch to the demo mode held in AppState and colours its row to match. A click goes from
 * the switch to the state, and the state's change signal runs refresh, which updates switch,
 * symbol and text. Changes made elsewhere arrive the same way, so the row keeps no flag of its
 * own.
 */
#include "views/mainwindow/DemoModeToggle.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "views/mainwindow/DemoModeSwitch.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

// The state is kept as a reference and must outlive this widget.
DemoModeToggle::DemoModeToggle(AppState& state, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , symbol_(new SymbolView(QStringLiteral("theatermasks"), 16, this))
    , text_(new KitLabel(localized("Demo-Modus"), this))
    , switch_(new DemoModeSwitch(this))
{
    setObjectName(QStringLiteral("demoModeToggle"));
    switch_->setObjectName(QStringLiteral("demoModeSwitch"));
    symbol_->setObjectName(QStringLiteral("demoModeSymbol"));
    text_->setFont(Theme::font(12));
    setToolTip(localized(
        "Ersetzt Titel sowie Personen- und Firmennamen durch Disney-Charaktere für Präsentationen.\n"
        "Echte Namen zeigen weiterhin: das Sprecher-Fenster, die Teilnehmerauswahl der Analyse,\n"
        "die Kalenderzeile der Aufnahme, das Formular nach der Aufnahme, die Listen zum Zusammenführen,\n"
        "das Unternehmensmenü der Bibliothek, die Rückfragen vor dem Löschen und die Mitteilungen des Systems,\n"
        "ebenso das formatierte Transkript und die exportierte Notiz."));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);
    row->addWidget(symbol_);
    row->addWidget(text_);
    row->addStretch(1);
    row->addWidget(switch_);

    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { state_.setIsDemoMode(on); });
    connect(&state_, &AppState::isDemoModeChanged, this, &DemoModeToggle::refresh);
    // Takes over the mode already set at creation.
    refresh();
}

void DemoModeToggle::refresh()
{
    const bool on = state_.isDemoMode();
    if (switch_->isChecked() != on) {
        // Without the blocker, setChecked would emit toggled and write the value straight back
        // into AppState.
        const QSignalBlocker block(switch_);
        switch_->setChecked(on);
    }
    symbol_->setName(on ? QStringLiteral("theatermasks.fill") : QStringLiteral("theatermasks"));
    if (on)
        symbol_->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    else
        symbol_->setColorRole(Theme::Role::secondaryLabel);
    text_->setColorRole(on ? Theme::Role::label : Theme::Role::secondaryLabel);
    // The row's tint is painted by this widget itself, so updating the children does not redraw
    // it.
    update();
}

// Off leaves the background unpainted; on lays a 10 % accent tint behind the children.
void DemoModeToggle::paintEvent(QPaintEvent*)
{
    if (state_.isDemoMode())
        QPainter(this).fillRect(rect(), Theme::withOpacity(Color::briselAccent(), 0.1));
}
