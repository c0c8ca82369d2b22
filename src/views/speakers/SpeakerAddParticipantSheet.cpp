/*
 * Asks for the name of a new participant and lets the model create the person. The text lives in
 * the model: the field starts with it, each change is written back, and the model then says
 * whether the add button may be used. The sheet does not close itself; the header's close action
 * lowers the model's flag, which the window follows.
 */
#include "views/speakers/SpeakerAddParticipantSheet.h"

#include "localization/LocalizationService.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselSheetHeader.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

SpeakerAddParticipantSheet::SpeakerAddParticipantSheet(SpeakerAssignmentViewModel& model, QWidget* parent)
    : BriselSheet(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("addParticipantSheet"));
    setWindowTitle(localized("Neuer Teilnehmer"));
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The name is emptied first, so a cancelled entry does not come back when the sheet is next
    // built from the model. The flag goes last, as lowering it is what makes the window dismiss
    // this sheet.
    column->addWidget(new BriselSheetHeader(localized("Neuer Teilnehmer"), {}, [this] {
        model_.setNewParticipantName(QString());
        model_.setShowAddParticipant(false);
    }, this));
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(16);
    name_ = new QLineEdit(model_.newParticipantName(), this);
    name_->setObjectName(QStringLiteral("newParticipantName"));
    name_->setPlaceholderText(localized("Name"));
    body->addWidget(name_);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    add_ = new BriselButton(localized("Hinzufügen"), QString(), BriselButton::ButtonStyle::primary, false,
        [this] { model_.addNewParticipant(); }, this);
    add_->setObjectName(QStringLiteral("addParticipantConfirmButton"));
    // Needed because the field may start with a name, and textChanged is connected only further
    // down.
    add_->setEnabled(model_.canAddParticipant());
    row->addWidget(add_);
    body->addLayout(row);
    column->addLayout(body);

    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The model must have the text first: canAddParticipant takes no argument and judges the
        // name the model holds.
        model_.setNewParticipantName(text);
        add_->setEnabled(model_.canAddParticipant());
    });
}
