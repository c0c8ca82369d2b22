#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One release's notes: its version ("2.9.1", "1.6"), its date as written
// ("yyyy-MM-dd", never parsed) and its change lines in German.
struct ChangelogEntry {
    QString version;
    QString date;
    QStringList changes;
};

// The application's release notes, the one source for the about tab, the
// what's-new dialog and the welcome page's news: newest release first, and
// that order is the display order everywhere.
namespace Changelog {
const QList<ChangelogEntry>& changelog();
}
