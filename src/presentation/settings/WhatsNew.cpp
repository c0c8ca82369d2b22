/*
 * Orders version texts and picks the changelog entries that come after the version the user saw
 * last. entriesToShow() does the picking through compareVersions(), while lastSeenVersion() and
 * recordSeen() read and write one key in the user defaults. Reading has to come before recording,
 * since recordSeen() replaces the value that decides what is new.
 */
#include "presentation/settings/WhatsNew.h"

#include "core/SettingsKeys.h"
#include "platform/UserDefaults.h"

namespace WhatsNew {
namespace {
// The digits of a run without its leading zeros, so that runs compare by
// length first and then digit by digit, whatever their size.
QStringView significant(QStringView run)
{
    qsizetype i = 0;
    // Stopping one short of the end keeps the last digit, so "000" becomes "0" and not an empty
    // run.
    while (i + 1 < run.size() && run[i] == QLatin1Char('0'))
        ++i;
    return run.mid(i);
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}

int compareVersions(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ei = i;
            while (ei < a.size() && isDigit(a[ei]))
                ++ei;
            qsizetype ej = j;
            while (ej < b.size() && isDigit(b[ej]))
                ++ej;
            const QStringView x = significant(QStringView(a).mid(i, ei - i));
            const QStringView y = significant(QStringView(b).mid(j, ej - j));
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c < 0 ? -1 : 1;
            // Equal runs can differ in length, as "07" and "7" do, so each index jumps past its
            // own run.
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

QList<ChangelogEntry> entriesToShow(const std::optional<QString>& lastSeenVersion)
{
    QList<ChangelogEntry> shown;
    for (const ChangelogEntry& entry : Changelog::changelog()) {
        // The comparison is strict: the entry of the last seen version itself is left out.
        if (!lastSeenVersion || compareVersions(entry.version, *lastSeenVersion) > 0)
            shown.append(entry);
    }
    return shown;
}

std::optional<QString> lastSeenVersion() { return UserDefaults::standard().string(SettingsKeys::whatsNewLastSeenVersion); }

void recordSeen(const QString& currentVersion)
{
    UserDefaults::standard().setString(SettingsKeys::whatsNewLastSeenVersion, currentVersion);
}
}
