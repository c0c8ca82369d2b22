#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CustomPrompt;

// The editor of one stored prompt. Typing changes the stored object at once;
// "Speichern" trims both texts and writes the store. Each prompt gets a model
// of its own, so the saved mark never carries over to another prompt.
class PromptDetailModel : public QObject {
    Q_OBJECT
public:
    // `saveStore` writes the store and answers whether it did: only a save
    // that was made shows the saved mark (a failed one is told by the band).
    PromptDetailModel(std::shared_ptr<CustomPrompt> prompt, std::function<bool()> saveStore, QObject* parent = nullptr);

    CustomPrompt& prompt() const { return *prompt_; }
    QString title() const;
    QString promptText() const;
    void setTitle(const QString& title);
    void setPromptText(const QString& text);

    bool isSaveDisabled() const;
    bool isBuiltInPeopleProfileTemplate() const;
    bool saved() const { return saved_; }

    void save();
    // Only for the built-in profile template: its built-in text, saved.
    void resetToDefault();

signals:
    void changed();

private:
    std::shared_ptr<CustomPrompt> prompt_;
    std::function<bool()> saveStore_;
    bool saved_ = false;
};
