// The JSON the app stores and reads back: a meeting's utterances and review
// items, a company's spelling rules, and the session file. The first byte
// picks the reader.
#include "FuzzSupport.h"

#include "models/SpellingCorrection.h"
#include "models/TranscriptReviewItem.h"
#include "models/Utterance.h"
#include "services/cloud/CloudSessionFile.h"

#include <cstdlib>

namespace {
bool sameUtterances(const QList<Utterance>& a, const QList<Utterance>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].speaker != b[i].speaker || a[i].text != b[i].text || a[i].start != b[i].start || a[i].end != b[i].end)
            return false;
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray json = FuzzSupport::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        // What was read must read back the same once written again, or an
        // edit of one utterance would change the others.
        const QList<Utterance> list = Utterance::decodeList(json);
        if (const auto again = Utterance::encodeList(list); again && !sameUtterances(Utterance::decodeList(*again), list))
            abort();
        break;
    }
    case 1: {
        const QList<TranscriptReviewItem> items = TranscriptReviewItem::decodeList(json);
        if (const auto again = TranscriptReviewItem::encodeList(items); again && TranscriptReviewItem::decodeList(*again).size() != items.size())
            abort();
        break;
    }
    case 2:
        if (const auto rules = SpellingCorrection::decodeList(json); rules && SpellingCorrection::decodeList(SpellingCorrection::encodeList(*rules))->size() != rules->size())
            abort();
        break;
    default:
        (void)CloudSessionFile::parse(json);
        break;
    }
    return 0;
}
