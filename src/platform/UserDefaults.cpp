#include "platform/UserDefaults.h"

#include "platform/AppLogger.h"
#include "platform/LibrarySideFiles.h"
#include "platform/OutsideFile.h"
#include "platform/Paths.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/WritableOwnFile.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Values are stored as text so that the INI file reads back exactly what was
// written: QSettings' own list handling turns a one-element list into a plain
// string and loses empty lists, so lists are stored as JSON arrays.
namespace {
UserDefaults* g_standard = nullptr;

// The file may hold any number ("1e300", "nan"); one beyond the integer range
// reads as the nearest integer, not a number as 0.
qint64 truncatedToInteger(double d)
{
    if (std::isnan(d))
        return 0;
    if (d >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}
}

UserDefaults& UserDefaults::standard()
{
    if (!g_standard) {
        g_standard = new UserDefaults(Paths::settingsFile());
        // Its library reads the file and its lock again at a save, where a
        // FIFO put there meanwhile would hold the quit.
        UnixSignalWatcher::releaseReadersAt(Paths::settingsFile());
        UnixSignalWatcher::releaseReadersAt(Paths::settingsFile() + QStringLiteral(".lock"));
    }
    return *g_standard;
}

void UserDefaults::resetStandardForTesting()
{
    delete g_standard;
    g_standard = nullptr;
}

namespace {
// The settings hold e-mail addresses and folder names: the owner's only. The
// file is made (or tightened) before QSettings writes it, because its save
// replaces the file and keeps the permissions of the one it replaces. Whatever
// stands at the path goes through the doors first: QSettings itself would open
// a FIFO and wait, and read a file of any size whole. A file that can be read
// but not written is used as it is (its changes are then not saved).
std::optional<UserDefaults::Unusable> privateFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    Paths::ensurePrivateDir(folder);
    {
        const OutsideFile existing(path, UserDefaults::maxBytes);
        if (existing.refusal() != OutsideFile::Refusal::none && existing.refusal() != OutsideFile::Refusal::missing)
            return UserDefaults::Unusable {existing.refusal(), existing.problem()};
    }
    // No folder where the file belongs (a FIFO, a socket, a link to a
    // device): the file is not missing, it cannot be. Taken for a first
    // start, it would bring back the wizard and every one-time migration.
    if (struct stat st {}; ::stat(QFile::encodeName(folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        // "not a regular file (FIFO)": the kind in the parentheses.
        const QString described = OutsideFile::describe(OutsideFile::Refusal::notRegular, st.st_mode, 0, 0, 0);
        const QString kind = described.mid(described.indexOf(QLatin1Char('(')) + 1).chopped(1);
        return UserDefaults::Unusable {OutsideFile::Refusal::notRegular, QStringLiteral("its folder is no folder (%1)").arg(kind)};
    }
    // QSettings takes its lock beside the file at every save, the first
    // read included, and waits for good on one it cannot take.
    const QString lock = path + QStringLiteral(".lock");
    if (const QString why = LibrarySideFiles::problem(lock, LibrarySideFiles::lockMaxBytes); !why.isEmpty())
        return UserDefaults::Unusable {OutsideFile::Refusal::notRegular, QStringLiteral("its lock file %1: %2").arg(lock, why), lock};
    const WritableOwnFile file(path, UserDefaults::maxBytes);
    if (file.isOpen())
        ::fchmod(file.descriptor(), 0600);
    else if (file.refusal() == OutsideFile::Refusal::notRegular || file.refusal() == OutsideFile::Refusal::tooLarge)
        return UserDefaults::Unusable {file.refusal(), file.problem()}; // swapped between the two looks
    return std::nullopt;
}
}

namespace {
// QSettings saves by itself, on the event loop's next turn after a change,
// takes its lock beside the file at every save and reads the file again
// when it changed since the last look: a lock or a file that became
// something else while the program runs (a FIFO, a folder, a huge file)
// would hold that save, and the main thread with it, for good. Each save
// looks at both through the doors first; a refused one keeps the changes in
// memory, for a later save once both are sound again.
class GuardedSettings : public QSettings {
public:
    explicit GuardedSettings(const QString& path)
        : QSettings(path, QSettings::IniFormat)
    {
    }

    bool mayWrite() const
    {
        if (fileName().isEmpty())
            return true;
        const QString lock = fileName() + QStringLiteral(".lock");
        QString why = LibrarySideFiles::problem(lock, LibrarySideFiles::lockMaxBytes);
        QString refused = lock;
        if (why.isEmpty()) {
            const OutsideFile file(fileName(), UserDefaults::maxBytes);
            if (file.refusal() == OutsideFile::Refusal::none || file.refusal() == OutsideFile::Refusal::missing)
                return true;
            why = file.problem();
            refused = fileName();
        }
        if (!refusedOnce_)
            AppLogger::shared().error(
                QStringLiteral("Settings not saved, changes kept in memory: %1: %2").arg(refused, why), "Halvora/UserDefaults");
        refusedOnce_ = true;
        return false;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && !mayWrite())
            return true;
        return QSettings::event(event);
    }

private:
    mutable bool refusedOnce_ = false;
};
}

UserDefaults::UserDefaults(const QString& iniPath, QObject* parent)
    : QObject(parent)
    , path_(iniPath)
    , unusable_(privateFile(iniPath))
    // Without a file name QSettings keeps what is set in memory and touches no file.
    , settings_(std::make_unique<GuardedSettings>(unusable_ ? QString() : iniPath))
{
    if (unusable_)
        AppLogger::shared().error(QStringLiteral("Settings not read, changes kept in memory only: %1: %2").arg(unusable_->problem, iniPath),
            "Halvora/UserDefaults");
}

UserDefaults::~UserDefaults()
{
    // QSettings writes what is pending as it goes, past every guard, and
    // reads the file again first: a file or lock that became a FIFO would
    // hold the quit there for good. What could not be saved is given up.
    if (!static_cast<const GuardedSettings&>(*settings_).mayWrite())
        (void)settings_.release();
}

bool UserDefaults::contains(const QString& key) const { return settings_->contains(key); }

void UserDefaults::remove(const QString& key)
{
    if (!settings_->contains(key))
        return;
    settings_->remove(key);
    emit valueChanged(key);
}

QStringList UserDefaults::allKeys() const { return settings_->allKeys(); }

std::optional<QString> UserDefaults::raw(const QString& key) const
{
    if (!settings_->contains(key))
        return std::nullopt;
    const QVariant v = settings_->value(key);
    // A value written by another tool may still come back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void UserDefaults::writeRaw(const QString& key, const QString& value)
{
    // A value the file already holds is not set again: QSettings would take
    // the file's lock, flush it to the disk and write the file anew, on the
    // main thread and for nothing. Every start sets a few such values, and
    // that write came right after the main window showed, up to a third of
    // a second on a busy disk.
    //
    // What it holds is QSettings' memory of the file, which another instance
    // may have changed since: before a set is skipped, that memory is brought
    // up to date (a look at the file's size and time when nothing is pending).
    // A file that cannot be read now gets the set as before.
    const auto holds = [&] {
        const QVariant held = settings_->value(key);
        return held.typeId() == QMetaType::QString && held.toString() == value;
    };
    if (!holds() || !sync() || !holds())
        settings_->setValue(key, value);
    emit valueChanged(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const auto r = raw(key);
    if (!r)
        return std::nullopt;
    const QString t = r->trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("no") || t.isEmpty())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? std::optional<bool>(d != 0) : std::optional<bool>(false);
}

std::optional<qint64> UserDefaults::intValue(const QString& key) const
{
    const auto r = raw(key);
    if (!r)
        return std::nullopt;
    const QString t = r->trimmed();
    if (t == QLatin1String("true"))
        return 1;
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return i;
    const double d = t.toDouble(&ok);
    return ok ? truncatedToInteger(d) : 0;
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const auto r = raw(key);
    if (!r)
        return std::nullopt;
    const QString t = r->trimmed();
    if (t == QLatin1String("true"))
        return 1.0;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? d : 0.0;
}

std::optional<QString> UserDefaults::string(const QString& key) const { return raw(key); }

std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const auto r = raw(key);
    if (!r)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(r->toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString())
            return std::nullopt;
        out << v.toString();
    }
    return out;
}

std::optional<QVector<double>> UserDefaults::doubleList(const QString& key) const
{
    const auto r = raw(key);
    if (!r)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(r->toUtf8());
    if (!doc.isArray())
        return std::nullopt;
    QVector<double> out;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isDouble())
            return std::nullopt;
        out << v.toDouble();
    }
    return out;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    if (!settings_->contains(key))
        return std::nullopt;
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return v.toString().toUtf8();
}

void UserDefaults::setBool(const QString& key, bool value) { writeRaw(key, value ? QStringLiteral("true") : QStringLiteral("false")); }
void UserDefaults::setInt(const QString& key, qint64 value) { writeRaw(key, QString::number(value)); }
void UserDefaults::setDouble(const QString& key, double value) { writeRaw(key, QString::number(value, 'g', 17)); }
void UserDefaults::setString(const QString& key, const QString& value) { writeRaw(key, value); }

void UserDefaults::setStringList(const QString& key, const QStringList& value)
{
    writeRaw(key, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setDoubleList(const QString& key, const QVector<double>& value)
{
    QJsonArray a;
    for (double d : value)
        a.append(d);
    writeRaw(key, QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    const auto holds = [&] {
        const QVariant held = settings_->value(key);
        return held.typeId() == QMetaType::QByteArray && held.toByteArray() == value;
    };
    if (!holds() || !sync() || !holds())
        settings_->setValue(key, value);
    emit valueChanged(key);
}

bool UserDefaults::sync()
{
    // Always a GuardedSettings (see the constructor).
    if (!static_cast<const GuardedSettings&>(*settings_).mayWrite())
        return false;
    settings_->sync();
    if (settings_->status() == QSettings::NoError)
        return true;
    // QSettings keeps its first error for good, so a later sync that writes
    // would still read as failed: a fresh one over the same file, made while
    // the old one still holds it, shares its pending changes and tells the
    // next sync's own result.
    std::unique_ptr<QSettings> fresh = std::make_unique<GuardedSettings>(settings_->fileName());
    settings_.swap(fresh);
    return false;
}
