#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <memory>

// The calendar database on Linux: iCalendar files read with libical.
//
// Sources are the vdir folders under ~/.calendars (one folder per calendar
// holding .ics files and an optional "displayname" file, as vdirsyncer and
// khal keep them; a folder holding only folders groups the calendars of one
// account) and the local calendars of Evolution
// ($XDG_DATA_HOME/evolution/calendar/<source>/calendar.ics) that are not
// switched off in their source file.
//
// Parsed files are kept by path and reused while their modification time and
// size stay the same, so a refresh reads only what changed.
class ICalendarFileStore final : public CalendarStore {
public:
    ICalendarFileStore();
    ICalendarFileStore(QString vdirRoot, QString evolutionRoot, QString evolutionSourcesDir);
    ~ICalendarFileStore() override;

    CalendarAuthorizationStatus authorizationStatus() const override;
    void requestFullAccessToEvents(QObject* context, AccessHandler done) override;
    QList<EventCalendar> calendars() const override;
    QList<CalendarEvent> events(const QDateTime& start, const QDateTime& end,
                                const QList<EventCalendar>& calendars) override;

    // How many times a file was (re)parsed since creation.
    int parseCount() const;

    static QString defaultVdirRoot();
    static QString defaultEvolutionRoot();
    static QString defaultEvolutionSourcesDir();

private:
    struct ParsedFile;
    struct CacheEntry {
        qint64 modifiedMs = 0;
        qint64 size = 0;
        std::shared_ptr<ParsedFile> file;
    };
    struct SourceCheck {
        bool anyReadable = false;
        // Why an existing source cannot be read; empty when none is broken.
        QString problem;
    };

    struct EvolutionSource {
        QString title;
        bool enabled = true;
    };

    SourceCheck checkSources() const;
    EvolutionSource evolutionSource(const QString& sourceName) const;
    std::shared_ptr<ParsedFile> parsedFile(const QString& path, const QFileInfo& info);

    QString vdirRoot_;
    QString evolutionRoot_;
    QString evolutionSourcesDir_;

    mutable QMutex mutex_;
    QHash<QString, CacheEntry> cache_;
    int parseCount_ = 0;
};
