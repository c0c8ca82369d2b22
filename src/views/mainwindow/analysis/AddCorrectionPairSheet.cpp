/*
 * Lets the user enter a wrong and a right spelling and hands the pair to AddCorrectionPairModel.
 * Typing goes from the fields to the model, and the model's changed signal runs sync(), which sets
 * the labels and buttons from the model's state. add() submits the pair and closes the sheet only
 * if the model reports success. When the model has a question about the pair, a second button
 * takes the place of the normal one and submits with the question it answers.
 */
#include "views/mainwindow/analysis/AddCorrectionPairSheet.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "presentation/analysis/AddCorrectionPairModel.h"
#include "services/store/DatabaseService.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselCloseButton.h"
#include "views/shared/Color.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 380;

// Used for the field captions and also for the target and refusal lines; the refusal replaces the
// secondary colour with its own.
KitLabel* small(const QString& text, QWidget* parent)
{
    auto* label = new KitLabel(text, parent);
    label->setFont(Theme::font(11));
    label->setColorRole(Theme::Role::secondaryLabel);
    return label;
}
}

AddCorrectionPairSheet::AddCorrectionPairSheet(
    Transcription& transcription, AppState& appState, const QString& prefilledFrom, QWidget* parent)
    : BriselSheet(parent)
    , model_(new AddCorrectionPairModel(transcription, DatabaseService::shared().modelContext(), prefilledFrom,
          [state = &appState] { return state->isDemoMode(); }, this))
{
    setObjectName(QStringLiteral("addCorrectionPairSheet"));
    setWindowTitle(localized("Als Correction-Pair hinzufügen"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    auto* title = new KitLabel(localized("Als Correction-Pair hinzufügen"), this);
    title->setFont(Theme::font(14, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* close = new BriselCloseButton(dismissAction(), this);
    close->setObjectName(QStringLiteral("closeButton"));
    header->addWidget(close);
    column->addLayout(header);

    auto* fields = new QVBoxLayout();
    fields->setSpacing(10);
    auto* fromBox = new QVBoxLayout();
    fromBox->setSpacing(4);
    fromBox->addWidget(small(localized("Falsch"), this));
    from_ = new QLineEdit(model_->fromText(), this);
    from_->setObjectName(QStringLiteral("correctionFromField"));
    from_->setPlaceholderText(localized("z.B. DLP"));
    fromBox->addWidget(from_);
    fields->addLayout(fromBox);
    auto* arrow = new SymbolView(QStringLiteral("arrow.down"), 12, this);
    arrow->setColorRole(Theme::Role::secondaryLabel);
    fields->addWidget(arrow, 0, Qt::AlignHCenter);
    auto* toBox = new QVBoxLayout();
    toBox->setSpacing(4);
    toBox->addWidget(small(localized("Richtig"), this));
    to_ = new QLineEdit(model_->toText(), this);
    to_->setObjectName(QStringLiteral("correctionToField"));
    to_->setPlaceholderText(localized("z.B. DLB"));
    toBox->addWidget(to_);
    fields->addLayout(toBox);
    column->addLayout(fields);

    target_ = small(QString(), this);
    target_->setObjectName(QStringLiteral("correctionTargetLine"));
    // The sheet is 380 wide with margins of 20 on both sides, which leaves 340 for this line; a
    // longer name ends in an ellipsis instead of widening the sheet or wrapping.
    target_->setElideMode(Qt::ElideRight);
    column->addWidget(target_);
    refusal_ = small(QString(), this);
    refusal_->setObjectName(QStringLiteral("correctionRefusalNote"));
    refusal_->setColorProvider([](const QPalette&) { return Color::briselError(); });
    refusal_->setWordWrap(true);
    column->addWidget(refusal_);
    // A rule that would rewrite a name waits for a yes; typing makes it
    // another rule and takes the question away.
    question_ = new KitLabel(QString(), this);
    question_->setObjectName(QStringLiteral("nameQuestionText"));
    question_->setFont(Theme::font(11));
    question_->setWordWrap(true);
    column->addWidget(question_);

    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(localized("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("correctionCancelButton"));
    cancel->setFlat(true);
    // An auto-default button in a dialog can be pressed by Return from a text field, and here that
    // would cancel the entry.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &BriselSheet::dismiss);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    add_ = new BriselButton(localized("Hinzufügen"), QString(), BriselButton::ButtonStyle::primary, false, [this] { add(); }, this);
    add_->setObjectName(QStringLiteral("correctionAddButton"));
    buttons->addWidget(add_);
    confirmNames_ = new BriselButton(localized("Trotzdem hinzufügen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] {
            // The press carries the question it answers: a second one queued
            // behind a first that asked again finds another question.
            QMetaObject::invokeMethod(this, [this, shown = model_->question()] { add(shown); }, Qt::QueuedConnection);
        }, this);
    confirmNames_->setObjectName(QStringLiteral("confirmNamesButton"));
    buttons->addWidget(confirmNames_);
    column->addLayout(buttons);

    // Connected after the fields were given the model's texts, so that first filling is not sent
    // back as typing.
    connect(from_, &QLineEdit::textChanged, model_, &AddCorrectionPairModel::setFromText);
    connect(to_, &QLineEdit::textChanged, model_, &AddCorrectionPairModel::setToText);
    connect(model_, &AddCorrectionPairModel::changed, this, &AddCorrectionPairSheet::sync);
    // The model's demo function announces nothing when the mode changes, so the sheet listens to
    // the AppState itself and asks canSubmit() again.
    connect(&appState, &AppState::isDemoModeChanged, this, &AddCorrectionPairSheet::sync);
    // Return adds from either field (the default action); the button's own
    // enabled state guards an incomplete pair.
    connect(from_, &QLineEdit::returnPressed, this, [this] {
        if (add_->isEnabled())
            add();
    });
    connect(to_, &QLineEdit::returnPressed, this, [this] { add(); });
    // Nothing has changed yet to trigger the signal, so the first state of the labels and buttons
    // is set here.
    sync();
}

// Takes everything from the model and keeps no state of its own. Lines without text are hidden so
// that they leave no gaps, and the target line depends on the name alone, because its text is
// never empty once the prefix is added.
void AddCorrectionPairSheet::sync()
{
    const QString name = model_->zielFirmaName();
    target_->setVisible(!name.isEmpty());
    target_->setText(localized("Wird gelernt für") + QStringLiteral(": ") + name);
    add_->setEnabled(model_->canSubmit());
    refusal_->setText(model_->refusal());
    refusal_->setVisible(!model_->refusal().isEmpty());
    question_->setText(model_->question());
    const bool asking = !model_->question().isEmpty();
    question_->setVisible(asking);
    // Exactly one of the two buttons is visible: a question hides the normal one, and once the
    // question is gone it returns.
    add_->setVisible(!asking);
    confirmNames_->setVisible(asking);
}

// `yesTo` is the question the user agreed to; the normal button calls this without one. When the
// model does not accept the pair, the sheet stays open with the entered texts, and sync() shows
// the refusal or question when the model signals it.
void AddCorrectionPairSheet::add(const std::optional<QString>& yesTo)
{
    if (model_->addAndDismiss(yesTo))
        dismiss();
}
