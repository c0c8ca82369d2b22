#pragma once

#include "platform/persistence/ModelContext.h"

#include <QObject>
#include <QPointer>
#include <QString>

// What the main window says while the library's changes cannot be written:
// which changes wait and why, and a way to try again now. It follows the main
// context's failed saves and goes once a save succeeds.
class SaveFailureNotice : public QObject {
    Q_OBJECT
public:
    // No context (the store is not open): nothing to say.
    explicit SaveFailureNotice(ModelContext* context, QObject* parent = nullptr);

    bool isShown() const;
    // "Changes since 14:32 are not saved".
    QString headline() const;
    // Why, and that the changes are kept and the save tried again.
    QString reason() const;
    // Saves now; a save that fails again leaves the notice up with its reason.
    void retry();

    static QString headline(const ModelContext::SaveFailure& failure);
    // Why, in the user's words, for a failure of this kind.
    static QString cause(ModelContext::SaveFailure::Kind kind);

signals:
    void changed();

private:
    QPointer<ModelContext> context_;
};
