/*
 * Asks in a window-modal box what should become of assignments that were not confirmed. The box is
 * opened without waiting, so the answer arrives in the finished handler, which first marks the
 * question as settled and then saves, closes or does neither. The member alert_ stands for the
 * open question from just before the box opens until that handler runs.
 */
#include "views/speakers/SpeakerAssignmentView.h"

#include "localization/LocalizationService.h"
#include "presentation/speakers/SpeakerAssignmentViewModel.h"
#include "services/store/MeetingActionGate.h"
#include "views/shared/ButtonTitle.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/Theme.h"

#include <QAbstractButton>
#include <QMessageBox>

// The question before unsaved assignments go: confirm, discard or stay.
void SpeakerAssignmentView::showUnsavedChangesAlert()
{
    // A second request while the question is open is dropped, so two boxes never stack up.
    if (alert_)
        return;
    auto* box = new PlainMessageBox(this);
    box->setObjectName(QStringLiteral("unsavedChangesAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(localized("Zuordnung nicht gespeichert"));
    box->setText(localized("Zuordnung nicht gespeichert"));
    box->setInformativeText(localized("Diese Zuordnung wurde nicht bestätigt. Möchtest du sie speichern oder verwerfen?"));
    auto* save = box->addButton(ButtonTitle::plain(localized("Bestätigen")), QMessageBox::AcceptRole);
    save->setObjectName(QStringLiteral("alertConfirmButton"));
    // The confirmation the window's own button offers, with its verdict.
    save->setProperty(MeetingActionGate::entryProperty, int(MeetingAction::summary));
    const auto refusal = model_->confirmRefusal();
    save->setEnabled(!refusal);
    save->setToolTip(refusal ? *refusal : QString());
    auto* discard = box->addButton(ButtonTitle::plain(localized("Verwerfen")), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("alertDiscardButton"));
    auto* cancel = box->addButton(ButtonTitle::plain(localized("Abbrechen")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("alertCancelButton"));
    // Escape counts as a click on cancel, which matches neither branch of the handler, so the
    // window stays open and unsaved.
    box->setEscapeButton(cancel);
    // With the confirm button disabled, Return should fall on staying, not on discarding.
    if (refusal)
        box->setDefaultButton(cancel);
    connect(box, &QDialog::finished, this, [this, box, save, discard] {
        QAbstractButton* clicked = box->clickedButton();
        // The box is deleted later; the next question gets a box of its own.
        alert_ = nullptr;
        // The closed box lives on until its deferred deletion; without its name, a search by name
        // cannot find it in place of the next one.
        box->setObjectName(QString());
        model_->setShowUnsavedChangesAlert(false);
        if (clicked == save)
            model_->saveMappings();
        else if (clicked == discard)
            model_->performClose();
    });
    alert_ = box;
    box->open();
}
