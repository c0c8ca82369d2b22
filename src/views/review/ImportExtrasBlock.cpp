/*
 * Builds the extra sections of the import form and keeps them in step with the model. Input goes
 * one way, from the controls into the model's setters and actions; display comes back the other
 * way, when the model's changed signal runs refresh. Refresh reads the values afresh each time, so
 * no section needs to know what another one changed. The date field is the exception: it is filled
 * once, when it is built.
 */
#include "views/review/ImportExtrasBlock.h"

#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "presentation/ImportReviewModel.h"
#include "views/LinkButton.h"
#include "views/review/BalanceHintRow.h"
#include "views/shared/BriselButton.h"
#include "views/shared/Color.h"
#include "views/shared/DateFields.h"
#include "views/shared/KitLabel.h"
#include "views/shared/KitLayout.h"
#include "views/shared/SwitchToggle.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"
#include "views/shared/TintedBox.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// The layout is installed on the widget, which then owns it. It has no margins, so the distance
// between sections comes from the outer layout's 24 px alone, against 8 px inside a section.
QVBoxLayout* sectionLayout(QWidget* w)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}
}

// The model is held by reference and must outlive the block. The sections appear in the order they
// are added. Refresh may only run after all four builders, because it writes through the pointers
// they set.
ImportExtrasBlock::ImportExtrasBlock(ImportReviewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("linkerFormExtrasBlock"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    layout->addWidget(buildCompression());
    layout->addWidget(buildCost());
    layout->addWidget(buildDate());
    layout->addWidget(buildTrim());
    connect(&model_, &ImportReviewModel::changed, this, &ImportExtrasBlock::refresh);
    refresh();
}

QWidget* ImportExtrasBlock::buildCompression()
{
    compression_ = new QWidget(this);
    compression_->setObjectName(QStringLiteral("kompressionSektion"));
    auto* layout = sectionLayout(compression_);
    layout->addWidget(KitLayout::sectionHeading(QStringLiteral("exclamationmark.triangle"), localized("Große Datei erkannt"), compression_));
    auto* box = new TintedBox(TintedBox::tinted(Color::briselWarning(), 0.1), 8, compression_);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->setSpacing(8);
    largeFileText_ = new KitLabel(QString(), box);
    largeFileText_->setFont(Theme::font(11));
    largeFileText_->setColorRole(Theme::Role::secondaryLabel);
    largeFileText_->setWordWrap(true);
    boxLayout->addWidget(largeFileText_);
    compress_ = new SwitchToggle(localized("MP3-Komprimierung aktivieren"), box);
    compress_->setObjectName(QStringLiteral("compressSwitch"));
    compress_->setFont(Theme::font(13));
    boxLayout->addWidget(compress_, 0, Qt::AlignLeft);
    // Connected before the first refresh. If the model starts with compression on, that refresh
    // turns the switch on and the model gets back the value it already holds.
    connect(compress_, &QAbstractButton::toggled, &model_, &ImportReviewModel::setShouldCompress);
    layout->addWidget(box);
    return compression_;
}

QWidget* ImportExtrasBlock::buildCost()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("kostenSektion"));
    auto* layout = sectionLayout(section);
    layout->addWidget(KitLayout::sectionHeading(QStringLiteral("eurosign.circle"), localized("Kosten"), section));
    costLine_ = new KitLabel(QString(), section);
    costLine_->setObjectName(QStringLiteral("costLine"));
    costLine_->setFont(Theme::font(13));
    costLine_->setColorRole(Theme::Role::secondaryLabel);
    layout->addWidget(costLine_);

    balanceHint_ = new BalanceHintRow(section);
    layout->addWidget(balanceHint_);
    return section;
}

QWidget* ImportExtrasBlock::buildDate()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("datumSektion"));
    auto* layout = sectionLayout(section);
    layout->addWidget(KitLayout::sectionHeading(QStringLiteral("calendar"), localized("Datum"), section));
    // The date goes in through the constructor, before dateChanged is connected below, so that
    // filling the field does not count as a choice by the user. Refresh leaves the field alone.
    date_ = new QDateEdit(model_.importDate().date(), section);
    date_->setObjectName(QStringLiteral("importDatePicker"));
    date_->setCalendarPopup(true);
    DateFields::followInterface(date_);
    date_->setFont(Theme::font(13));
    // Measured after the popup and the font are set, since the size hint depends on them.
    date_->setMaximumWidth(date_->sizeHint().width() + 24);
    connect(date_, &QDateEdit::dateChanged, &model_, &ImportReviewModel::setImportDay);
    layout->addWidget(date_);
    return section;
}

QWidget* ImportExtrasBlock::buildTrim()
{
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("trimSektion"));
    auto* layout = sectionLayout(section);
    // The button has no direct effect on the row below, which appears once the model reports a
    // trimmed file.
    auto* trim = new BriselButton(localized("Audio trimmen"), QStringLiteral("scissors"),
        BriselButton::ButtonStyle::secondary, false, [this] { model_.trim(); }, section);
    trim->setObjectName(QStringLiteral("trimButton"));
    layout->addWidget(trim, 0, Qt::AlignLeft);

    trimmedRow_ = new QWidget(section);
    trimmedRow_->setObjectName(QStringLiteral("trimmedRow"));
    auto* row = new QHBoxLayout(trimmedRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* check = new SymbolView(QStringLiteral("checkmark.circle.fill"), 12, trimmedRow_);
    check->setColorProvider([](const QPalette&) { return Color::briselSuccess(); });
    trimmedName_ = new KitLabel(QString(), trimmedRow_);
    trimmedName_->setObjectName(QStringLiteral("trimmedFileName"));
    trimmedName_->setFont(Theme::font(11));
    trimmedName_->setColorRole(Theme::Role::secondaryLabel);
    // Cutting in the middle keeps both the start of the name and its extension readable. The label
    // takes the row's spare width, which puts the reset link at the far end.
    trimmedName_->setElideMode(Qt::ElideMiddle);
    auto* reset = new LinkButton(localized("Zurücksetzen"), 11,
        [](const QPalette& p) { return Theme::color(Theme::Role::secondaryLabel, p); }, trimmedRow_);
    reset->setObjectName(QStringLiteral("resetTrimButton"));
    connect(reset, &QAbstractButton::clicked, &model_, &ImportReviewModel::resetTrim);
    row->addWidget(check);
    row->addWidget(trimmedName_, 1);
    row->addWidget(reset);
    layout->addWidget(trimmedRow_);
    return section;
}

void ImportExtrasBlock::refresh()
{
    const bool offer = model_.offersCompression();
    // A hidden section takes no room in the outer layout, nor does its spacing, so the cost
    // section moves up to the top.
    compression_->setVisible(offer);
    if (offer)
        largeFileText_->setText(L10n::largeFileWarning(model_.sizeText()));
    // Set even while the section is hidden, so that the switch is right when it comes back. A
    // button emits toggled only when its state really changes, so the way through
    // setShouldCompress and back to refresh ends here: a switch already on stays silent when told
    // to be on.
    compress_->setChecked(model_.shouldCompress());

    costLine_->setText(model_.costLine());
    balanceHint_->showHint(model_.balanceHint());

    // An empty optional means nothing is trimmed; the row then hides and its old name stays
    // unseen.
    const std::optional<QString>& trimmed = model_.trimmedFileURL();
    trimmedRow_->setVisible(trimmed.has_value());
    if (trimmed) {
        // Only the last part of the path is shown: "/tmp/x/talk.m4a" gives "talk.m4a". The tooltip
        // carries the same name in full for when the label cuts it.
        const QString name = QFileInfo(*trimmed).fileName();
        trimmedName_->setText(name);
        trimmedName_->setToolTip(name);
    }
}
