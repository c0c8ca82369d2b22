#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

// What the dump shows, copied out so the text can be built and written away
// from the main thread: the settings are taken where they live, the
// companies, people and meetings from the store's file on a connection of
// its own, so a quit over a large library never makes or reads a meeting's
// object for it.
struct DumpSnapshot {
    struct Company {
        QString name;
        QDateTime createdAt;
        std::optional<QString> exportFolder;
        QStringList terms;
    };
    struct Person {
        QString firstName, lastName, email, company, further;
        qint64 usageCount = 0;
    };
    struct Meeting {
        QString title;
        QDateTime meetingDate;
        QString company;
        double duration = 0;
        std::optional<QString> audioPath;
        QString status;
    };
    QDateTime now;
    QString home;
    std::vector<Company> companies;
    std::vector<Person> people;
    std::vector<Meeting> meetings;
    QString assemblyKey, openaiKey, language, recordingFolder, vault;
    bool debugEnabled = false, onboardingCompleted = false;
    QString databaseURL;

    // The companies, people and meetings of the store's file at path, in
    // one read transaction, in the order the library lists them; any
    // thread. Why not, when the file could not be read whole or stop turned
    // true meanwhile: a dump is whole or not written.
    std::optional<QString> readStore(const QString& path, const std::atomic_bool* stop = nullptr);
    // The dump's Markdown text; it touches nothing but the snapshot: any
    // thread.
    QString text() const;
    // Its three parts: the head (the time of the dump), the companies, people
    // and meetings, and the settings with the counts. The middle, rendered
    // once, serves later dumps of an unchanged store.
    struct Counts {
        size_t companies = 0, people = 0, meetings = 0;
    };
    Counts counts() const;
    QString headText() const;
    QString storeText() const;
    QString settingsText(const Counts& counts) const;
};
