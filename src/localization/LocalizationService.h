#pragma once

#include <QLocale>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

// The interface language in force. "de" means German; every other value means
// English. Read from any thread; changed only on the main thread.
class LocalizationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage NOTIFY currentLanguageChanged)
public:
    static LocalizationService& shared();

    QString currentLanguage() const;
    // The interface language's own way of writing dates and numbers, so an
    // English screen shows no German month names.
    QLocale locale() const;
    bool isGerman() const { return german_.load(std::memory_order_relaxed); }
    // "system", "de" or "en"; stored under "app.language" as given and applied at once.
    void setLanguage(const QString& value);

    // The language for a stored setting: a missing value (null) or "system"
    // follows the system locale name ("de_DE.UTF-8", "C", ""); any other text
    // is taken unchanged.
    static QString resolve(const QString& setting, const QString& systemLocaleName);
    // "de" for a German locale (any region) and for a locale without a
    // language code (unset, "C", "POSIX"); "en" for every other language.
    static QString systemLanguage(const QString& systemLocaleName);
    // The locale name that decides the language of messages in this process.
    static QString systemLocaleName();

    // Tests: the language a process starting now would take (the stored
    // setting, else the locale of the environment); notifies only a change.
    static void resetForTesting();

signals:
    // Emitted on every setLanguage, also when the language stays the same.
    void currentLanguageChanged(const QString& language);

private:
    LocalizationService();
    void applyStartupLanguage();
    void apply(const QString& language);

    mutable QMutex mutex_;
    QString currentLanguage_;
    std::atomic<bool> german_ { false };
};

// The German literal in the interface language: unchanged in German, else the
// English row of Translations::en(), falling back to the German text.
QString localized(const QString& german);
inline QString localized(const char* german) { return localized(QString::fromUtf8(german)); }
