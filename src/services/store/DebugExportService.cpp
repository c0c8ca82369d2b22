#include "services/store/DebugExportService.h"

#include "core/DurationFormatter.h"
#include "core/SettingsKeys.h"
#include "core/TextRules.h"
#include "models/Customer.h"
#include "models/StoredParticipant.h"
#include "models/Transcription.h"
#include "platform/AppLogger.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "services/store/DatabaseService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace DebugExportService {

namespace {
const QString kLogSource = QStringLiteral("DebugExportService");

QString abbreviated(QString text)
{
    const QString home = Paths::homeDir();
    return home.isEmpty() ? text : text.replace(home, QStringLiteral("~"));
}

QString date(const QDateTime& d) { return d.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

QString keyCell(const QString& key)
{
    const auto stored = UserDefaults::standard().string(key);
    return stored && !stored->isEmpty() ? maskedKey(*stored) : QStringLiteral("❌ Nicht konfiguriert");
}

QString pathCell(const QString& key)
{
    const auto stored = UserDefaults::standard().string(key);
    return stored ? abbreviated(*stored) : QStringLiteral("-");
}

QString languageName(const QString& code)
{
    if (code == QLatin1String("de"))
        return QStringLiteral("Deutsch");
    if (code == QLatin1String("en"))
        return QStringLiteral("Englisch");
    if (code == QLatin1String("auto"))
        return QStringLiteral("Mehrsprachig");
    return code;
}
}

QString maskedKey(const QString& key)
{
    // A short key would otherwise stand in the file whole; half of it is enough to recognise it.
    const int shown = key.size() > 8 ? 8 : int(key.size()) / 2;
    return key.left(shown) + QStringLiteral("...***");
}

QString defaultDumpFolder() { return QDir(Paths::xdgDataHome()).filePath(QStringLiteral("Halvora/Dumps")); }

QString dumpFolder()
{
    const QString configured = UserDefaults::standard().stringOr(SettingsKeys::debugDumpFolderPath, QString());
    return configured.isEmpty() ? defaultDumpFolder() : configured;
}

QString dumpText(const QDateTime& now)
{
    DatabaseService& db = DatabaseService::shared();
    const auto companies = db.fetchAllCustomers();
    const auto people = db.fetchAllParticipants();
    const auto meetings = db.fetchAllTranscriptions();

    QString out = QStringLiteral("# Halvora - Database Dump\n**Erstellt:** ") + date(now) + QStringLiteral("\n**Version:** 2.0\n\n---\n");

    out += QStringLiteral("## Unternehmen (%1)\n\n").arg(companies.size());
    QHash<QUuid, QString> companyNames;
    for (const auto& c : companies)
        companyNames.insert(c->id(), c->name());
    for (const auto& c : companies) {
        out += QStringLiteral("### ") + c->name() + QLatin1Char('\n');
        out += QStringLiteral("- **Erstellt:** ") + date(c->createdAt()) + QLatin1Char('\n');
        if (const auto folder = c->defaultExportFolder())
            out += QStringLiteral("- **Export-Ordner:** ") + abbreviated(folder->toLocalFile()) + QLatin1Char('\n');
        const QStringList terms = c->customVocabulary();
        if (terms.isEmpty()) {
            out += QStringLiteral("- **Schlüsselbegriffe:** _keine_\n");
        } else {
            out += QStringLiteral("- **Schlüsselbegriffe (%1):**\n  ```\n  ").arg(terms.size()) + terms.join(QStringLiteral(", "))
                + QStringLiteral("\n  ```\n");
        }
        out += QLatin1Char('\n');
    }
    if (companies.empty())
        out += QStringLiteral("_Keine Unternehmen vorhanden_\n\n");

    out += QStringLiteral("## Teilnehmer (%1)\n\n").arg(people.size());
    if (people.empty()) {
        out += QStringLiteral("_Keine Teilnehmer vorhanden_\n\n");
    } else {
        out += QStringLiteral("| Vorname | Nachname | E-Mail | Hauptunternehmen | Weitere Unternehmen | Nutzung |\n"
                              "|---------|----------|--------|------------------|---------------------|----------|\n");
        for (const auto& p : people) {
            QStringList further;
            for (const QUuid& id : p->additionalCustomerIDs()) {
                if (companyNames.contains(id))
                    further << companyNames.value(id);
            }
            out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6x |\n")
                       .arg(p->firstName(), p->lastName(), p->email().value_or(QStringLiteral("-")),
                           p->customer() ? p->customer()->name() : QStringLiteral("-"),
                           further.isEmpty() ? QStringLiteral("-") : further.join(QStringLiteral(", ")))
                       .arg(p->usageCount());
        }
        out += QLatin1Char('\n');
    }

    out += QStringLiteral("## Transkriptionen (%1)\n\n").arg(meetings.size());
    if (meetings.empty()) {
        out += QStringLiteral("_Keine Transkriptionen vorhanden_\n\n");
    } else {
        out += QStringLiteral("| Titel | Datum | Unternehmen | Dauer | Audio-Pfad | Status |\n"
                              "|-------|-------|-------------|-------|------------|--------|\n");
        for (const auto& t : meetings) {
            const auto audio = t->audioURL();
            out += QStringLiteral("| ") + t->title() + QStringLiteral(" | ") + date(t->meetingDate()) + QStringLiteral(" | ")
                + (t->customer() ? t->customer()->name() : QStringLiteral("-")) + QStringLiteral(" | ")
                + DurationFormatter::hms(t->duration()) + QStringLiteral(" | ")
                + (audio ? abbreviated(audio->toLocalFile()) : QStringLiteral("-")) + QStringLiteral(" | ")
                + TranscriptionStatuses::rawValue(t->status()) + QStringLiteral(" |\n");
        }
        out += QLatin1Char('\n');
    }

    UserDefaults& defaults = UserDefaults::standard();
    out += QStringLiteral("## Einstellungen\n\n| Einstellung | Wert |\n|-------------|------|\n");
    out += QStringLiteral("| AssemblyAI API-Key | ") + keyCell(SettingsKeys::assemblyAIApiKey) + QStringLiteral(" |\n");
    out += QStringLiteral("| OpenAI API-Key | ") + keyCell(SettingsKeys::openaiApiKey) + QStringLiteral(" |\n");
    out += QStringLiteral("| Standard-Sprache | ")
        + languageName(defaults.stringOr(SettingsKeys::assemblyAIDefaultLanguage, QStringLiteral("de"))) + QStringLiteral(" |\n");
    out += QStringLiteral("| Standard-Speicherort | ") + pathCell(SettingsKeys::recordingDefaultFolderPath) + QStringLiteral(" |\n");
    out += QStringLiteral("| Obsidian Vault | ") + pathCell(SettingsKeys::obsidianVaultPath) + QStringLiteral(" |\n");
    out += QStringLiteral("| Debug-Modus | ")
        + (defaults.boolOr(SettingsKeys::debugEnabled, false) ? QStringLiteral("✅ Aktiviert") : QStringLiteral("❌ Deaktiviert"))
        + QStringLiteral(" |\n");
    out += QStringLiteral("| Onboarding abgeschlossen | ")
        + (defaults.boolOr(SettingsKeys::onboardingCompleted, false) ? QStringLiteral("✅") : QStringLiteral("❌")) + QStringLiteral(" |\n\n");

    out += QStringLiteral("---\n\n## Statistiken\n- **Unternehmen:** %1\n- **Teilnehmer:** %2\n- **Transkriptionen:** %3\n- **Datenbank:** ")
               .arg(companies.size())
               .arg(people.size())
               .arg(meetings.size())
        + DatabaseService::databaseURL();
    return out;
}

Result<QString, DumpFailure> exportDatabaseDump()
{
    const QDateTime now = Clock::shared().now();
    const QString name = now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral("_database-dump.md");
    const QString folder = dumpFolder();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    // The dump lists the user's meetings and people: readable by the user
    // alone. The atomic write keeps the permissions of the file it replaces,
    // so the file exists with them before the content arrives.
    const bool existed = QFileInfo::exists(path);
    {
        QFile placeholder(path);
        if (placeholder.open(QIODevice::Append))
            placeholder.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(dumpText(now).toUtf8()) >= 0 && file.commit();
    if (ok) {
        AppLogger::shared().info(QStringLiteral("Debug dump created: ") + name, kLogSource);
        return path;
    }
    if (!existed)
        QFile::remove(path);
    AppLogger::shared().error(QStringLiteral("Debug dump failed: ") + file.errorString(), kLogSource);
    return DumpFailure {file.errorString()};
}
}
