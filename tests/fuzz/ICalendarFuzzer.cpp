// The calendar files. The first byte picks the layout the rest is laid out
// in: one .ics file, a vdir tree (display names and several .ics files in two
// calendars and an account folder), or an Evolution calendar with its source
// file. Pieces of the rest are separated by "\n@@@\n".
#include "FuzzSupport.h"

#include "platform/calendar/ICalendarFileStore.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::prepare();
    if (size == 0)
        return 0;
    const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
    const QString vdir = FuzzSupport::freshDir(QStringLiteral("calendars"));
    const QString evolution = FuzzSupport::freshDir(QStringLiteral("evolution/calendar"));
    const QString sources = FuzzSupport::freshDir(QStringLiteral("evolution/sources"));
    switch (data[0] % 3) {
    case 0:
        FuzzSupport::writeFile(QStringLiteral("calendars/work/event.ics"), rest);
        break;
    case 1: {
        const QList<QByteArray> pieces = FuzzSupport::pieces(rest);
        FuzzSupport::writeFile(QStringLiteral("calendars/work/displayname"), pieces.value(0));
        static const char* folders[] = {"work", "home", "account/team"};
        for (qsizetype i = 1; i < pieces.size(); ++i)
            FuzzSupport::writeFile(QStringLiteral("calendars/%1/e%2.ics").arg(QLatin1String(folders[i % 3])).arg(i), pieces[i]);
        break;
    }
    default: {
        const QList<QByteArray> pieces = FuzzSupport::pieces(rest);
        FuzzSupport::writeFile(QStringLiteral("evolution/sources/system-calendar.source"), pieces.value(0));
        FuzzSupport::writeFile(QStringLiteral("evolution/calendar/system/calendar.ics"), pieces.value(1));
        break;
    }
    }
    ICalendarFileStore store(vdir, evolution, sources);
    (void)store.authorizationStatus();
    // The window the meeting picker asks for: two hours back, a day ahead.
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0), QTimeZone::utc());
    (void)store.events(now.addSecs(-2 * 3600), now.addSecs(24 * 3600), {});
    return 0;
}
