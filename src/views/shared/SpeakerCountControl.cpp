/*
 * Shows a number between a minus and a plus button and keeps no copy of it: each refresh or step
 * asks the owner through count_. A step reads the count, lets ParticipantDirectoryRules work out
 * the next one, hands it to setCount_ and refreshes. The same rules decide which buttons are
 * enabled, so the limits live outside this class. Both functions must stay callable as long as the
 * control lives, and count_ is already called in the constructor.
 */
#include "views/shared/SpeakerCountControl.h"

#include "localization/LocalizationService.h"
#include "presentation/ParticipantDirectoryRules.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolButton.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

SpeakerCountControl::SpeakerCountControl(std::function<int()> count, std::function<void(int)> setCount, bool compact,
    QWidget* parent)
    : QWidget(parent)
    , count_(std::move(count))
    , setCount_(std::move(setCount))
    , compact_(compact)
{
    setObjectName(QStringLiteral("speakerCountControl"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(compact ? 2 : 6);
    auto* title = new KitLabel(compact ? localized("Sprecher:") : localized("Erwartete Sprecher"), this);
    title->setObjectName(QStringLiteral("speakerCountTitle"));
    title->setFont(Theme::font(compact ? 11 : 12, compact ? QFont::Normal : QFont::Medium));
    title->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(title);

    auto tint = [compact](const QPalette& p) {
        return compact ? p.color(QPalette::Highlight) : Color::briselPrimary(p);
    };
    auto* row = new QHBoxLayout;
    row->setSpacing(compact ? 6 : 8);
    auto* people = new SymbolView(QStringLiteral("person.2.fill"), compact ? 11 : 13, this);
    people->setColorProvider(tint);
    row->addWidget(people);
    // The colour function is needed to construct the button, before the member points to it. It
    // therefore takes the member's address and looks the button up each time a colour is asked
    // for; until then the null check falls back to the plain tint.
    auto buttonTint = [tint](SymbolButton** self) {
        return [tint, self](const QPalette& p) {
            return *self && !(*self)->isEnabled() ? Theme::withOpacity(Theme::color(Theme::Role::secondaryLabel, p), 0.3)
                                                  : tint(p);
        };
    };
    // Cleared first, because the colour functions test these pointers and could otherwise read an
    // uninitialised one.
    minus_ = nullptr;
    plus_ = nullptr;
    minus_ = new SymbolButton(QStringLiteral("minus.circle.fill"), compact ? 16 : 20, buttonTint(&minus_), this);
    minus_->setObjectName(QStringLiteral("speakerCountMinus"));
    row->addWidget(minus_);
    value_ = new KitLabel(QString(), this);
    value_->setObjectName(QStringLiteral("speakerCountValue"));
    QFont font = Theme::font(compact ? 14 : 16, QFont::DemiBold);
    value_->setFont(font);
    // A minimum width keeps the plus button from moving with every small change in the width of
    // the number.
    value_->setMinimumWidth(20);
    value_->setAlignment(Qt::AlignCenter);
    row->addWidget(value_);
    plus_ = new SymbolButton(QStringLiteral("plus.circle.fill"), compact ? 16 : 20, buttonTint(&plus_), this);
    plus_->setObjectName(QStringLiteral("speakerCountPlus"));
    row->addWidget(plus_);
    // In the full form the spare width gathers at the right, so the stepper stays together at the
    // left.
    if (!compact)
        row->addStretch(1);
    column->addLayout(row);

    auto* hint = new KitLabel(localized("Hilft AssemblyAI bei der Sprecher-Erkennung"), this);
    hint->setFont(Theme::font(compact ? 9 : 11));
    hint->setColorRole(Theme::Role::secondaryLabel);
    // A narrow popover breaks the hint rather than cutting it.
    hint->setWordWrap(true);
    column->addWidget(hint);

    connect(minus_, &SymbolButton::clicked, this, [this] { step(-1); });
    connect(plus_, &SymbolButton::clicked, this, [this] { step(1); });
    refresh();
}

void SpeakerCountControl::refresh()
{
    const int count = count_();
    value_->setText(QString::number(count));
    minus_->setEnabled(ParticipantDirectoryRules::canDecrementSpeakers(count));
    plus_->setEnabled(ParticipantDirectoryRules::canIncrementSpeakers(count));
    minus_->update();
    plus_->update();
}

void SpeakerCountControl::step(int delta)
{
    // Read again: the embedding screen may have changed the count meanwhile.
    const int count = count_();
    const int next = delta < 0 ? ParticipantDirectoryRules::decrementedSpeakers(count)
                               : ParticipantDirectoryRules::incrementedSpeakers(count);
    // If the rules give back the same number, as at a limit, the owner is not told of a change.
    if (next != count)
        setCount_(next);
    // Reads the count once more, so the label shows what the owner really holds, even if it did
    // not take the new number.
    refresh();
}
