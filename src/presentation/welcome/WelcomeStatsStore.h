#pragma once

#include "platform/WorkStop.h"

#include <QObject>
#include <QString>

class ModelContainer;

// The library in four figures for the welcome page. Only finished meetings
// count. A refresh reads the store file on a worker with a connection of its
// own, so the main context loads nothing; a newer refresh makes an older one
// drop its result.
class WelcomeStatsStore : public QObject {
    Q_OBJECT
public:
    struct Figures {
        int transcriptCount = 0;
        int totalMinutes = 0;
        qint64 totalWords = 0;
        int customerCount = 0;
        // The summed duration in whole seconds, for a library of less than a minute.
        qint64 totalSeconds = 0;
        bool operator==(const Figures&) const = default;
    };

    explicit WelcomeStatsStore(QObject* parent = nullptr);
    ~WelcomeStatsStore() override;

    int transcriptCount() const { return figures_.transcriptCount; }
    int totalMinutes() const { return figures_.totalMinutes; }
    qint64 totalSeconds() const { return figures_.totalSeconds; }
    qint64 totalWords() const { return figures_.totalWords; }
    int customerCount() const { return figures_.customerCount; }
    const Figures& figures() const { return figures_; }
    // False until the first refresh has answered: a large library takes a
    // moment to count, and until then its figures are not yet zero.
    bool counted() const { return counted_; }

    // Returns at once; the figures follow.
    void refresh(ModelContainer& container);

    // The counting itself, on any thread. A file that cannot be read counts
    // as an empty library. The stop of the work that runs it
    // (WorkStop::current()) ends it at once, with no figures.
    static Figures count(const QString& storePath);

signals:
    void figuresChanged();

private:
    Figures figures_;
    bool counted_ = false;
    quint64 generation_ = 0;
    WorkStopPtr counting_;
};
