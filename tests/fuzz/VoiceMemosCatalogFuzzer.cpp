// The Voice Memos catalogue: the input is the bytes of "CloudRecordings.db"
// in a recordings folder that also holds one recording, so rows that name it
// get past the path check.
#include "FuzzSupport.h"

#include "services/voicememos/VoiceMemosCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const QString folder = FuzzSupport::freshDir(QStringLiteral("Recordings"));
    FuzzSupport::writeFile(QStringLiteral("Recordings/20260310 101500.m4a"), QByteArrayLiteral("not audio"));
    FuzzSupport::writeFile(QStringLiteral("Recordings/CloudRecordings.db"), FuzzSupport::bytes(data, size));
    (void)VoiceMemosCatalog::loadFromDatabase(folder);
    return 0;
}
