#pragma once

#include <QObject>
#include <QString>

// The interface language in force. "de" means German; every other value means English.
class LocalizationService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage NOTIFY currentLanguageChanged)
public:
    static LocalizationService& shared();

    QString currentLanguage() const { return currentLanguage_; }
    bool isGerman() const { return currentLanguage_ == QLatin1String("de"); }
    // "system", "de" or "en"; stored under "app.language" and applied at once.
    void setLanguage(const QString& value);

    // Resolves "system" (or a missing value) against the given locale name
    // ("de_DE.UTF-8", "C", ""): German when its language is German, else English.
    static QString resolve(const QString& setting, const QString& systemLocaleName);

signals:
    void currentLanguageChanged(const QString& language);

private:
    LocalizationService();
    QString currentLanguage_;
};

// The German literal in the interface language: unchanged in German, else the
// English row of Translations::en(), falling back to the German text.
QString localized(const QString& german);
inline QString localized(const char* german) { return localized(QString::fromUtf8(german)); }
