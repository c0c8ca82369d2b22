#include "app/OwnFileNotice.h"

#include "localization/LocalizationService.h"
#include "platform/AppLogger.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "services/cloud/CloudSessionFile.h"
#include "services/store/FormerEditionTakeover.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace OwnFileNotice {

namespace {
QString withPath(QString text, const QString& path) { return text.replace(QStringLiteral("%@"), path); }

// Something stands at the path, and it is not of the kind `kind` (S_IFDIR, S_IFREG).
bool standsThereOtherThan(const QString& path, unsigned kind)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) != kind;
}

QString settingsPart(const UserDefaults& settings, const UserDefaults::Unusable& unusable)
{
    const QString folder = QFileInfo(settings.path()).absolutePath();
    if (standsThereOtherThan(folder, S_IFDIR))
        return withPath(localized("Der Einstellungsordner %@ ist kein Ordner, die Einstellungen werden nicht gelesen."), folder)
            + QLatin1Char(' ')
            + localized("Halvora arbeitet bis zum Beenden mit Standardeinstellungen und speichert keine Änderungen daran. Entferne, was an seiner Stelle steht, und starte Halvora dann erneut.");
    if (!unusable.sideFile.isEmpty())
        return withPath(localized("Die Sperrdatei %@ der Einstellungen ist keine gewöhnliche kleine Datei, die Einstellungen werden nicht gelesen."),
                   unusable.sideFile)
            + QLatin1Char(' ')
            + localized("Halvora arbeitet bis zum Beenden mit Standardeinstellungen und speichert keine Änderungen daran. Entferne, was an seiner Stelle steht, und starte Halvora dann erneut.");
    QString what;
    switch (unusable.refusal) {
    case OutsideFile::Refusal::notRegular:
        what = localized("Die Einstellungsdatei %@ ist keine gewöhnliche Datei und wird nicht gelesen.");
        break;
    case OutsideFile::Refusal::tooLarge:
        what = localized("Die Einstellungsdatei %@ ist zu groß für Einstellungen und wird nicht gelesen.");
        break;
    default:
        what = localized("Die Einstellungsdatei %@ kann nicht gelesen werden.");
        break;
    }
    return withPath(what, settings.path()) + QLatin1Char(' ')
        + localized("Halvora arbeitet bis zum Beenden mit Standardeinstellungen und speichert keine Änderungen daran. Ersetze oder entferne die Datei und starte Halvora dann erneut.");
}
}

std::optional<QString> atStart(const UserDefaults& settings, const QString& logProblem, const QString& logPath)
{
    QStringList parts;
    if (const auto& unusable = settings.unusable())
        parts << settingsPart(settings, *unusable);
    if (!logProblem.isEmpty()) {
        // OutsideFile's words for what stands there in place of a file.
        if (logProblem.startsWith(QLatin1String("not a regular file")))
            parts << withPath(localized("Die Protokolldatei %@ ist keine gewöhnliche Datei. Halvora schreibt das Protokoll erst wieder, wenn sie entfernt ist."), logPath);
        else
            parts << withPath(localized("Die Protokolldatei %@ kann nicht geschrieben werden. Halvora schreibt das Protokoll erst wieder, wenn sie beschreibbar ist oder entfernt wurde."), logPath);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> ofThisStart()
{
    const AppLogger& log = AppLogger::shared();
    QStringList parts;
    if (const auto own = atStart(UserDefaults::standard(), log.fileProblem(), log.filePath()))
        parts << *own;
    if (CloudSessionFile::problem())
        parts << withPath(localized("Die Anmeldedatei %@ kann nicht gelesen werden. Halvora ist deshalb abgemeldet; die nächste Anmeldung ersetzt die Datei."),
            CloudSessionFile::path());
    if (const auto former = FormerEditionTakeover::unreadStore())
        parts << withPath(localized("Die Bibliothek der früheren Ausgabe %@ kann nicht gelesen werden und wurde nicht übernommen. Halvora übernimmt sie bei einem späteren Start, sobald sie lesbar ist und die Bibliothek hier noch leer ist."),
            *former);
    if (const QString socket = SingleInstance::blockedSocketPath(); !socket.isEmpty())
        parts << withPath(localized("An der Stelle %@ steht etwas anderes als die Verbindung von Halvora. Ein weiterer Start und die Anmeldung im Browser erreichen dieses Halvora deshalb nicht. Entferne es und starte Halvora dann erneut."),
            socket);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}
}
