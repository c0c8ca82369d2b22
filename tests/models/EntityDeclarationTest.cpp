#include "models/CustomPrompt.h"
#include "models/Customer.h"
#include "models/PromptResult.h"
#include "models/RejectedSuggestion.h"
#include "models/SpeakerMapping.h"
#include "models/StoreSchema.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

namespace {
// An enum key names its declared attribute or relationship with the first
// letter lowered; a trailing "Rel" only keeps a key apart from a class name.
QString declaredName(QString key)
{
    if (key.endsWith(QLatin1String("Rel")))
        key.chop(3);
    key[0] = key[0].toLower();
    return key;
}

struct Entity {
    const EntityDescription& description;
    const QMetaObject& meta;
};
}

// The accessors read and write attributes by enum position; a position that
// drifts from the declaration would silently read another column.
TEST(EntityDeclarationTest, EveryEnumMatchesItsEntityDeclaration)
{
    const Entity entities[] = {
        {Customer::entityDescription(), Customer::staticMetaObject},
        {StoredParticipant::entityDescription(), StoredParticipant::staticMetaObject},
        {Transcription::entityDescription(), Transcription::staticMetaObject},
        {SpeakerMapping::entityDescription(), SpeakerMapping::staticMetaObject},
        {CustomPrompt::entityDescription(), CustomPrompt::staticMetaObject},
        {PromptResult::entityDescription(), PromptResult::staticMetaObject},
        {RejectedSuggestion::entityDescription(), RejectedSuggestion::staticMetaObject},
    };
    ASSERT_EQ(std::size(entities), StoreSchema::shared().entities().size());
    for (const Entity& e : entities) {
        SCOPED_TRACE(e.description.name.toStdString());
        EXPECT_EQ(QLatin1String(e.meta.className()), e.description.name);

        const int attr = e.meta.indexOfEnumerator("Attr");
        ASSERT_GE(attr, 0);
        const QMetaEnum attrs = e.meta.enumerator(attr);
        ASSERT_EQ(size_t(attrs.keyCount()), e.description.attributes.size());
        for (int k = 0; k < attrs.keyCount(); ++k)
            EXPECT_EQ(e.description.attributes[size_t(attrs.value(k))].name, declaredName(QLatin1String(attrs.key(k)))) << attrs.key(k);

        const int rel = e.meta.indexOfEnumerator("Rel");
        const int relCount = rel < 0 ? 0 : e.meta.enumerator(rel).keyCount();
        ASSERT_EQ(size_t(relCount), e.description.relationships.size());
        for (int k = 0; k < relCount; ++k) {
            const QMetaEnum rels = e.meta.enumerator(rel);
            EXPECT_EQ(e.description.relationships[size_t(rels.value(k))].name, declaredName(QLatin1String(rels.key(k)))) << rels.key(k);
        }
    }
}
