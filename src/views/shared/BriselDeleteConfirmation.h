#pragma once

#include "views/shared/DeleteConfirmationRequest.h"

#include <QObject>
#include <QPointer>

#include <optional>

#include "views/shared/PlainMessageBox.h"
class QWidget;

// The one confirmation step before a deletion. A screen owns one of these and
// stores a request in it; while a request is stored a window-modal message box
// asks with "Löschen" (runs the request's perform, then clears) and
// "Abbrechen". Every other way the box closes clears without deleting.
class BriselDeleteConfirmation : public QObject {
    Q_OBJECT
public:
    explicit BriselDeleteConfirmation(QWidget* host);
    ~BriselDeleteConfirmation() override;

    const std::optional<DeleteConfirmationRequest>& request() const { return request_; }
    // Storing a request asks; storing none closes the question.
    void setRequest(std::optional<DeleteConfirmationRequest> request);
    QMessageBox* messageBox() const { return box_; }

signals:
    void requestChanged();

private:
    void show();
    void clear();
    void finished(bool confirmed);
    QPointer<QWidget> host_;
    QPointer<PlainMessageBox> box_;
    std::optional<DeleteConfirmationRequest> request_;
};
