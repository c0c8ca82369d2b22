/*
 * Routes a rejected dialog through a click on the close button inside it, while dismiss() closes
 * it directly.
 */
#include "views/shared/BriselSheet.h"

#include "views/shared/BriselCloseButton.h"

#include <QPointer>

BriselSheet::BriselSheet(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
}

void BriselSheet::dismiss()
{
    // The qualified call bypasses the override below, so the close button is not clicked again.
    QDialog::reject();
}

std::function<void()> BriselSheet::dismissAction()
{
    // The returned function may outlive the sheet; the guarded pointer then turns it into a no-op.
    return [sheet = QPointer<BriselSheet>(this)] {
        if (sheet)
            sheet->dismiss();
    };
}

void BriselSheet::reject()
{
    // A close rule that calls reject() again must not loop: the second call
    // simply closes.
    if (rejecting_) {
        QDialog::reject();
        return;
    }
    BriselCloseButton* button = nullptr;
    for (auto* candidate : findChildren<BriselCloseButton*>()) {
        // findChildren() also descends into dialogs parented to this one; their buttons belong to
        // another window and are skipped.
        if (candidate->window() == this) {
            button = candidate;
            break;
        }
    }
    if (!button) {
        QDialog::reject();
        return;
    }
    // The click may run a rule that deletes the sheet, so the flag is reset only if the sheet
    // still exists.
    QPointer<BriselSheet> self(this);
    rejecting_ = true;
    button->click();
    if (self)
        rejecting_ = false;
}
