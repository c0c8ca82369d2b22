// The transcript merge reads stored meetings: their utterances (JSON), their
// lengths and their speaker mappings. Each "\n@@@\n"-separated piece of the
// input is one part: a first line with its length in seconds, a second line
// with its mapped labels ("A=1,B,C=2": "=n" maps the label to person n of
// three), then its utterances JSON.
#include "FuzzSupport.h"

#include "models/SpeakerMapping.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "presentation/merge/TranscriptMergeViewModel.h"

#include <QTimeZone>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    const QDateTime day(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc());
    std::vector<std::shared_ptr<StoredParticipant>> people;
    for (const char* name : {"Anna Adler", "Bernd Bach", "Clara Christ"})
        people.push_back(StoredParticipant::create(QString::fromUtf8(name), std::nullopt, std::nullopt, nullptr));
    std::vector<std::shared_ptr<Transcription>> parts;
    std::vector<std::shared_ptr<SpeakerMapping>> mappings;
    for (const QByteArray& piece : FuzzSupport::pieces(FuzzSupport::bytes(data, size))) {
        const qsizetype first = piece.indexOf('\n');
        const qsizetype second = first < 0 ? -1 : piece.indexOf('\n', first + 1);
        auto part = Transcription::create(QStringLiteral("Teil %1").arg(parts.size() + 1), day, QStringLiteral("de"));
        part->setDuration(piece.left(first < 0 ? piece.size() : first).toDouble());
        QList<SpeakerMapping*> partMappings;
        if (first >= 0) {
            const QByteArray labels = piece.mid(first + 1, second < 0 ? -1 : second - first - 1);
            for (const QByteArray& entry : labels.split(',')) {
                const QList<QByteArray> sides = entry.split('=');
                const int person = sides.size() > 1 ? sides[1].toInt() : 0;
                StoredParticipant* participant = person >= 1 && person <= 3 ? people[size_t(person - 1)].get() : nullptr;
                auto mapping = SpeakerMapping::create(QString::fromUtf8(sides[0]), partMappings.size(), participant);
                mapping->setTranscription(part.get());
                partMappings << mapping.get();
                mappings.push_back(mapping);
            }
        }
        part->setSpeakerMappings(partMappings);
        if (second >= 0)
            part->setUtterancesData(piece.mid(second + 1));
        parts.push_back(part);
    }
    const auto merged = TranscriptMergeViewModel::buildMerged(parts, QStringLiteral(" Gesamt "), day, nullptr);
    (void)merged.record->utterances();
    (void)merged.record->detectedSpeakers();
    return 0;
}
