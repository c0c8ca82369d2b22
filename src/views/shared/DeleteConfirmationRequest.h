#pragma once

#include <QString>
#include <QUuid>

#include <functional>

// A pending deletion the user is asked to confirm: the dialog's title and
// message (already translated) and the deletion itself. Every request is a
// new one, even with equal texts.
struct DeleteConfirmationRequest {
    DeleteConfirmationRequest(const QString& title, const QString& message, std::function<void()> perform)
        : id(QUuid::createUuid())
        , title(title)
        , message(message)
        , perform(std::move(perform))
    {
    }

    QUuid id;
    QString title;
    QString message;
    std::function<void()> perform;
};
