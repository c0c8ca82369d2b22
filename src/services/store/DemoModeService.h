#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>

// Stable pseudonyms for presenting the application without real data. The
// stored data never changes; callers ask only while demo mode is on.
class DemoModeService {
public:
    static QString companyName(const QUuid& id);
    static QString personName(const QUuid& id);
    static QString meetingTitle(const QUuid& id);
    static QString initials(const QUuid& id);

    static const QStringList& companies();
    static const QStringList& meetingTitles();
    static const QStringList& characters();

private:
    static int stableIndex(const QUuid& id, int count);
};
