#pragma once

#include "platform/persistence/ModelContext.h"

// The statements of a save: the rows deleted (with their links), the new
// objects inserted, the changed columns updated, the pairs of links made or
// undone written one by one and the highest keys handed out. Runs inside the save's
// transaction, which it neither opens nor ends.
class ModelContext::ChangeWriter {
public:
    explicit ChangeWriter(ModelContext& context);

    // Writes every pending change; on the first statement that fails, says
    // which and stops.
    bool write(QString* error);

private:
    ModelContext& context_;
};
