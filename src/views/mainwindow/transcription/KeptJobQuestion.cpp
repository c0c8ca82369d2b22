#include "views/mainwindow/transcription/KeptJobQuestion.h"

#include "localization/LocalizationService.h"

#include <QMessageBox>
#include <QPushButton>

namespace KeptJobQuestion {

Answers addAnswers(QMessageBox& box, bool keepsJob)
{
    Answers out;
    if (keepsJob)
        out.resume = box.addButton(localized("Fortsetzen"), QMessageBox::AcceptRole);
    out.anew = box.addButton(localized("Neu transkribieren"), QMessageBox::AcceptRole);
    // Return keeps what runs and charges nothing more.
    box.setDefaultButton(box.addButton(localized("Abbrechen"), QMessageBox::RejectRole));
    return out;
}
}
