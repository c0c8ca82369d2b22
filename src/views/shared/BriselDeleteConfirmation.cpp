#include "views/shared/BriselDeleteConfirmation.h"

#include "localization/LocalizationService.h"
#include "views/shared/PlainMessageBox.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

BriselDeleteConfirmation::BriselDeleteConfirmation(QWidget* host)
    : QObject(host)
    , host_(host)
{
}

BriselDeleteConfirmation::~BriselDeleteConfirmation()
{
    if (box_)
        box_->deleteLater();
}

void BriselDeleteConfirmation::setRequest(std::optional<DeleteConfirmationRequest> request)
{
    if (!request) {
        clear();
        return;
    }
    request_ = std::move(request);
    show();
    emit requestChanged();
}

void BriselDeleteConfirmation::show()
{
    if (!box_) {
        auto* box = new PlainMessageBox(host_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setIcon(QMessageBox::Warning);
        auto* remove = box->addButton(localized("Löschen"), QMessageBox::DestructiveRole);
        auto* cancel = box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        // The box closes exactly once, whichever way: by a button, by Escape or
        // by the window manager. Only "Löschen" counts as confirmation.
        connect(box, &QDialog::finished, this, [this, box, remove] {
            if (box_ == box)
                box_ = nullptr;
            finished(box->clickedButton() == remove);
        });
        box_ = box;
    }
    // The title is the main text, so it shows whatever the window manager
    // does with window titles; both texts stay plain.
    box_->setWindowTitle(request_->title);
    box_->setText(request_->title);
    box_->setInformativeText(request_->message);
    box_->open();
}

void BriselDeleteConfirmation::finished(bool confirmed)
{
    if (!request_)
        return;
    const QUuid id = request_->id;
    if (confirmed && request_->perform) {
        // perform runs while the request is still stored.
        const auto perform = request_->perform;
        perform();
    }
    // A perform that stored a new request keeps it.
    if (request_ && request_->id == id) {
        request_.reset();
        emit requestChanged();
    }
}

void BriselDeleteConfirmation::clear()
{
    const bool had = request_.has_value();
    request_.reset();
    if (QMessageBox* box = box_) {
        box_ = nullptr;
        box->close();
    }
    if (had)
        emit requestChanged();
}
