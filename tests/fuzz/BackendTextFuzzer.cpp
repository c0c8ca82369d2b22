// Backend text the app works on after the answer itself was parsed: the
// analysis the model wrote (JSON, maybe inside a code fence), profile
// suggestions merged into a person's Markdown and the profile trimmed for a
// prompt, the review proposals the sanitizer sorts out, and the time stamps
// of the credit movements. The first byte picks the reader; texts with
// several parts are split at a marker line.
#include "FuzzSupport.h"

#include "app/analysis/MeetingSummaryService.h"
#include "presentation/account/TransactionHistoryModel.h"
#include "services/analysis/ProfileMarkdownMerger.h"
#include "services/analysis/ProfilePromptTrimmer.h"
#include "services/analysis/ReviewItemSanitizer.h"

#include <QSet>

#include <cstdlib>

namespace {
// "quote\tsuspected name\tconfidence\tobserved" per part; no fourth field is no observation.
QList<ReviewItemSanitizer::Item> items(const QList<QByteArray>& parts)
{
    QList<ReviewItemSanitizer::Item> out;
    for (const QByteArray& part : parts) {
        const QStringList fields = QString::fromUtf8(part).split(QLatin1Char('\t'));
        ReviewItemSanitizer::Item item;
        item.quote = fields.value(0);
        item.suspectedName = fields.value(1);
        item.confidence = fields.value(2).toDouble();
        if (fields.size() > 3)
            item.observed = fields.value(3);
        out << item;
    }
    return out;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    const QString text = QString::fromUtf8(rest);
    switch (data[0] % 5) {
    case 0:
        (void)MeetingSummaryService::parseResult(text);
        break;
    case 1: {
        const QList<QByteArray> parts = FuzzSupport::pieces(rest);
        const std::optional<QString> hint = parts.size() > 2 ? std::optional<QString>(QString::fromUtf8(parts[2])) : std::nullopt;
        (void)ProfileMarkdownMerger::merge(QString::fromUtf8(parts.value(0)), QString::fromUtf8(parts.value(1)), hint);
        break;
    }
    case 2: {
        // A profile is only ever shortened.
        const int sections = size > 1 ? int(data[1] % 8) - 1 : 3;
        if (ProfilePromptTrimmer::trim(text, sections).size() > text.size())
            abort();
        break;
    }
    case 3: {
        const QList<ReviewItemSanitizer::Item> list = items(FuzzSupport::pieces(rest));
        const QList<int> kept = ReviewItemSanitizer::keptIndices(list);
        // Indices of the list, each once (in the order of storing, which need not be ascending).
        QSet<int> seen;
        for (const int index : kept) {
            if (index < 0 || index >= list.size() || seen.contains(index))
                abort();
            seen.insert(index);
        }
        break;
    }
    default:
        if (const auto at = TransactionHistoryModel::parseCreatedAt(text); at && !at->isValid())
            abort();
        (void)TransactionHistoryModel::formatDate(text);
        break;
    }
    return 0;
}
