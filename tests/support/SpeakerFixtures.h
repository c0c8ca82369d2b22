#pragma once

#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "services/store/DatabaseService.h"

#include <QList>
#include <QPair>
#include <QString>

namespace SpeakerFixtures {
// Speaker mappings in the given order on the main context; a null person
// leaves the label open.
inline void assign(Transcription* t, const QList<QPair<QString, StoredParticipant*>>& labels)
{
    QList<SpeakerMapping*> mappings;
    for (const auto& [label, p] : labels) {
        auto m = SpeakerMapping::create(label, mappings.size(), p);
        DatabaseService::shared().modelContext().insert(m);
        mappings.append(m.get());
    }
    t->setSpeakerMappings(mappings);
}
}
