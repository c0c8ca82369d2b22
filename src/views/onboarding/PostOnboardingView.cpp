/*
 * Lays out a fixed-size dialog with a seal, a title, a line of text and two buttons, and turns the
 * choice into a dialog result. The first button accepts the dialog and then sets a flag on the
 * shared AppState; the second rejects it and leaves that state alone. The constructor does all the
 * building, and the event filter it installs on the first button serves only that button's focus
 * ring. AppState is held by reference, so it has to outlive the dialog.
 */
#include "views/onboarding/PostOnboardingView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "views/LinkButton.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QEvent>
#include <QVBoxLayout>

PostOnboardingView::PostOnboardingView(AppState& state, QWidget* parent)
    : QDialog(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("PostOnboardingView"));
    setWindowTitle(QStringLiteral("Halvora"));
    setFixedSize(sheetWidth, sheetHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);

    auto* seal = new SymbolView(QStringLiteral("checkmark.seal.fill"), 56, this);
    seal->setObjectName(QStringLiteral("postOnboardingSeal"));
    seal->setColorProvider([](const QPalette&) { return Color::briselAccent(); });
    column->addWidget(seal, 0, Qt::AlignHCenter);

    auto* title = new KitLabel(localized("Einrichtung abgeschlossen"), this);
    title->setObjectName(QStringLiteral("postOnboardingTitle"));
    title->setFont(Theme::font(22, QFont::Bold));
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* text = new KitLabel(localized("Du kannst jetzt loslegen — starte dein erstes Meeting."), this);
    text->setObjectName(QStringLiteral("postOnboardingText"));
    text->setFont(Theme::font(14));
    text->setColorRole(Theme::Role::secondaryLabel);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    text->setContentsMargins(32, 0, 32, 0);
    // Added without an alignment, so the label takes the column's full width and its wrapped lines
    // get their height: 520 less twice 40 leaves 440, and the label's own margins of 32 leave 376
    // for the text.
    column->addWidget(text);

    auto* group = new QWidget(this);
    group->setObjectName(QStringLiteral("postOnboardingButtons"));
    group->setMaximumWidth(buttonGroupMaxWidth);
    auto* buttons = new QVBoxLayout(group);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    auto* start = new BriselButton(localized("Jetzt erste Aufnahme starten"), QString(), BriselButton::ButtonStyle::primary,
        false,
        [this] {
            // Closed first, so the recorder window comes up over the main
            // window and not under a sheet that is still going away.
            accept();
            state_.setShowRecorderFromOnboarding(true);
        },
        group);
    start->setObjectName(QStringLiteral("startFirstRecordingButton"));
    // The keyboard starts on it and Return presses it: the ring says so.
    start->setFocus(Qt::OtherFocusReason);
    // The filter compares against `start_`, so it is set before the filter goes in. The focus
    // asked for above is only remembered while the window is inactive; the FocusIn comes with
    // activation, when the filter is already in place.
    start_ = start;
    start->installEventFilter(this);
    buttons->addWidget(start, 0, Qt::AlignHCenter);
    auto* later = new LinkButton(localized("Später"), 12, [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); },
        group);
    later->setObjectName(QStringLiteral("laterButton"));
    // Ends with the same result as Escape, so both count as "later" for whoever reads the dialog's
    // result.
    connect(later, &QAbstractButton::clicked, this, &QDialog::reject);
    buttons->addWidget(later, 0, Qt::AlignHCenter);
    column->addWidget(group, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

bool PostOnboardingView::eventFilter(QObject* watched, QEvent* event)
{
    // The focus the sheet's activation gives the button counts as a
    // keyboard's: Qt marks only Tab for the ring, and clears the mark before
    // the focus arrives.
    if (watched == start_ && event->type() == QEvent::FocusIn && !testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Set on the dialog because Qt keeps this mark on the window, not on the focused button.
        // Once it is set, the test above skips further FocusIn events.
        setAttribute(Qt::WA_KeyboardFocusChange);
        start_->update();
    }
    // The event is passed on, not consumed, so the button still handles its own focus change.
    return QDialog::eventFilter(watched, event);
}
