/*
 * Shows a one-line notice with two buttons, hidden until present() is called with a meeting title.
 * The buttons only emit signals, and neither click hides the band, so that is left to whoever
 * receives them. All texts are set in retranslate(), which runs at construction, on present() and
 * on a language change.
 */
#include "views/mainwindow/ReviewWaitingBand.h"

#include "localization/LocalizationService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

ReviewWaitingBand::ReviewWaitingBand(QWidget* parent)
    : QWidget(parent)
    , text_(new KitLabel(QString(), this))
{
    setObjectName(QStringLiteral("reviewWaitingBand"));
    auto* symbol = new SymbolView(QStringLiteral("person.2"), 14, this);
    symbol->setColorProvider([](const QPalette& p) { return Theme::color(Theme::Role::label, p); });
    text_->setObjectName(QStringLiteral("reviewWaitingText"));
    text_->setFont(Theme::font(13));
    text_->setWordWrap(true);
    text_->setColorRole(Theme::Role::label);
    open_ = new BriselButton(QString(), QString(), BriselButton::ButtonStyle::primary, false, [this] { emit openRequested(); }, this);
    open_->setObjectName(QStringLiteral("reviewWaitingOpenButton"));
    discard_ = new BriselButton(QString(), QString(), BriselButton::ButtonStyle::secondary, false,
        [this] { emit discardRequested(); }, this);
    discard_->setObjectName(QStringLiteral("reviewWaitingDiscardButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    // The text alone stretches, which keeps both buttons at the trailing edge.
    row->addWidget(text_, 1);
    row->addWidget(discard_);
    row->addWidget(open_);
    connect(&LocalizationService::shared(), &LocalizationService::currentLanguageChanged, this, &ReviewWaitingBand::retranslate);
    retranslate();
    // An explicitly hidden child stays hidden when its parent window is shown; without this the
    // band would appear with an empty title.
    hide();
}

void ReviewWaitingBand::present(const QString& meetingTitle)
{
    // Kept because a later language change has to build the sentence again.
    meetingTitle_ = meetingTitle;
    retranslate();
    show();
}

void ReviewWaitingBand::retranslate()
{
    // The title goes in after the lookup, so the lookup key stays the same for every meeting. A
    // "%@" inside the title itself is not replaced again.
    text_->setText(localized("Profilvorschläge aus „%@“ warten auf dich.").replace(QStringLiteral("%@"), meetingTitle_));
    open_->setTitle(localized("Ansehen"));
    discard_->setTitle(localized("Verwerfen"));
}

void ReviewWaitingBand::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::controlBackground, palette()));
    p.fillRect(QRect(0, height() - 1, width(), 1), Theme::color(Theme::Role::separator, palette()));
}
