#pragma once

#include "platform/persistence/PersistentModel.h"

// A saved instruction for the AI; built-in ones are seeded by the application.
class CustomPrompt : public PersistentModel {
    Q_OBJECT
public:
    enum Attr : int { Id, Title, PromptText, CreatedAt, IsBuiltIn };
    Q_ENUM(Attr)

    static EntityDescription& declaration();
    static const EntityDescription& entityDescription();

    static std::shared_ptr<CustomPrompt> create(const QString& title, const QString& promptText, bool isBuiltIn);

    // The built-in prompt that new participant profiles start from: seeded by
    // the store and restored by the prompt library from this one text.
    static QString peopleProfileTemplateTitle();
    static const QString& peopleProfileTemplateText();

    QUuid id() const { return value(Id).toUuid(); }
    QString title() const { return stringValue(Title); }
    void setTitle(const QString& v) { setValue(Title, v); }
    QString promptText() const { return stringValue(PromptText); }
    void setPromptText(const QString& v) { setValue(PromptText, v); }
    QDateTime createdAt() const { return dateValue(CreatedAt); }
    bool isBuiltIn() const { return value(IsBuiltIn).toBool(); }
    void setIsBuiltIn(bool v) { setValue(IsBuiltIn, v); }

private:
    CustomPrompt();
};
