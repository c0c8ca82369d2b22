/*
 * Defines the prompt record's stored shape and builds new records. Every construction passes
 * through entityDescription(), which calls StoreSchema::shared() before it hands out the
 * description that declaration() builds once and keeps. create() then fills the object, and the
 * fixed template title and text are plain values that touch no record.
 */
#include "models/CustomPrompt.h"

#include "models/StoreSchema.h"
#include "platform/Clock.h"

EntityDescription& CustomPrompt::declaration()
{
    static EntityDescription d = [] {
        EntityDescription e;
        e.name = QStringLiteral("CustomPrompt");
        // Kept in the order of the Attr enum, which counts from 0: PromptText is 2 and promptText
        // is the third entry here.
        e.attributes = {
            {QStringLiteral("id"), AttributeType::Uuid},
            {QStringLiteral("title"), AttributeType::String},
            {QStringLiteral("promptText"), AttributeType::String},
            {QStringLiteral("createdAt"), AttributeType::Date},
            {QStringLiteral("isBuiltIn"), AttributeType::Bool},
        };
        e.materialize = [] {
            // The object and its reference count in one block.
            struct Made : CustomPrompt { };
            // make_shared cannot reach the private constructor. Made can, being local to a member
            // function, and its own implicit constructor is public.
            return std::shared_ptr<PersistentModel>(std::make_shared<Made>());
        };
        return e;
    }();
    return d;
}

const EntityDescription& CustomPrompt::entityDescription()
{
    StoreSchema::shared();
    return declaration();
}

CustomPrompt::CustomPrompt()
    : PersistentModel(entityDescription())
{
}

std::shared_ptr<CustomPrompt> CustomPrompt::create(const QString& title, const QString& promptText, bool isBuiltIn)
{
    std::shared_ptr<CustomPrompt> p(new CustomPrompt());
    p->setValue(Id, QUuid::createUuid());
    p->setTitle(title);
    p->setPromptText(promptText);
    // createdAt has no setter in this class, so the time is written here, in UTC.
    p->setValue(CreatedAt, Clock::shared().now().toUTC());
    p->setIsBuiltIn(isBuiltIn);
    return p;
}

QString CustomPrompt::peopleProfileTemplateTitle() { return QStringLiteral("People-Profile-Template"); }

const QString& CustomPrompt::peopleProfileTemplateText()
{
    static const QString text = QString::fromUtf8("# {Name}\n"
        "\n"
        "## Rolle & Kontext\n"
        "- Aktuelle Position\n"
        "- Unternehmen\n"
        "- Relevante Historie\n"
        "\n"
        "## Kommunikationsstil\n"
        "- Aliase / Spitznamen\n"
        "- Sprache / Ton\n"
        "\n"
        "## Privat\n"
        "- Familie / Lebenssituation\n"
        "- Interessen / Hobbys\n"
        "\n"
        "## Notizen\n"
        "- Freitext für alles andere");
    return text;
}
