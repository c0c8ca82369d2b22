/*
 * Adds the answer buttons to a caller's message box and returns pointers to them, to be compared
 * with the clicked button. The box owns the buttons, so the pointers last no longer than it does.
 */
#include "views/mainwindow/transcription/KeptJobQuestion.h"

#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "services/store/MeetingActionGate.h"

#include <QMessageBox>
#include <QPushButton>

namespace KeptJobQuestion {

Answers addAnswers(QMessageBox& box, const Transcription& meeting)
{
    Answers out;
    const bool keepsJob = meeting.cloudJobId().has_value();
    if (keepsJob)
        out.resume = box.addButton(localized("Fortsetzen"), QMessageBox::AcceptRole);
    if (!keepsJob && MeetingActionGate::startOnItsWay(meeting.id()))
        out.await = box.addButton(localized("Abwarten"), QMessageBox::AcceptRole);
    out.anew = box.addButton(localized("Neu transkribieren"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(localized("Abbrechen"), QMessageBox::RejectRole);
    // With a kept job await is null, so cancel is the default although resume is offered.
    box.setDefaultButton(out.await ? out.await : cancel);
    return out;
}
}
