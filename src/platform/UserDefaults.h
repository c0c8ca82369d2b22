#pragma once

#include "platform/OutsideFile.h"

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

// Typed reader/writer over the settings file. Keys are used exactly as written
// ("audio.bitrate"). Nothing has a registered default: each reader applies its
// own, so "absent" is kept distinct from every value.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static UserDefaults& standard();

    // Opens an arbitrary INI file (used for the former product's settings).
    // What stands at the path is looked at first: a FIFO, a device, a folder
    // or a file beyond maxBytes is never read (a FIFO would hold the start up
    // for good, a sparse file of gigabytes be read whole); the settings then
    // live in memory for this run, start empty, and the file stays as it is.
    explicit UserDefaults(const QString& iniPath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // Why the file could not be used (refusal: notRegular, tooLarge or
    // unreadable; problem for the log: "not a regular file (FIFO)", "4096 MB,
    // more than 32 MB", the system's error), or nothing when it is in use.
    struct Unusable {
        OutsideFile::Refusal refusal;
        QString problem;
        // The file refused when it is not the settings file itself (its lock).
        QString sideFile = {};
    };
    const std::optional<Unusable>& unusable() const { return unusable_; }
    const QString& path() const { return path_; }
    static constexpr qint64 maxBytes = 32 * 1024 * 1024;

    bool contains(const QString& key) const;
    void remove(const QString& key);
    QStringList allKeys() const;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    // Typed list reads are strict, like the platform's typed array reads: a
    // stored value that is not a list of that element type reads as absent.
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<QVector<double>> doubleList(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    bool boolOr(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    qint64 intOr(const QString& key, qint64 fallback) const { return intValue(key).value_or(fallback); }
    double doubleOr(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringOr(const QString& key, const QString& fallback) const { return string(key).value_or(fallback); }

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setDoubleList(const QString& key, const QVector<double>& value);
    void setData(const QString& key, const QByteArray& value);

    // Writes pending changes to disk now.
    bool sync();

    // Tests: forget the cached instance so the next standard() re-reads the file.
    static void resetStandardForTesting();

signals:
    void valueChanged(const QString& key);

private:
    std::optional<QString> raw(const QString& key) const;
    void writeRaw(const QString& key, const QString& value);
    QString path_;
    std::optional<Unusable> unusable_;
    std::unique_ptr<QSettings> settings_;
};
