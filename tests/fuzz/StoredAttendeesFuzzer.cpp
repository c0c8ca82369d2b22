// The attendee JSON the app stores: a meeting's expected participants (names
// typed before the recording) and the attendee links harvested from the
// earlier store layout before its column is dropped. Even first byte: the
// names; odd: the links. Whatever reads, writes back and reads the same.
#include "FuzzSupport.h"

#include "models/StoreSchema.h"
#include "models/Transcription.h"
#include "services/attendees/AttendeeLegacyHarvest.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray json = FuzzSupport::bytes(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        (void)StoreSchema::shared();
        static const auto meeting = Transcription::create(QStringLiteral("Fuzz"), QDateTime::currentDateTimeUtc(), QStringLiteral("de"));
        meeting->setExpectedParticipantsData(json);
        const QStringList names = meeting->expectedParticipants();
        meeting->setExpectedParticipants(names);
        if (meeting->expectedParticipants() != names)
            abort();
    } else if (const auto pairs = AttendeeLegacyHarvest::decode(json)) {
        if (AttendeeLegacyHarvest::decode(AttendeeLegacyHarvest::encode(*pairs)) != pairs)
            abort();
    }
    return 0;
}
