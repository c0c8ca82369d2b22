#pragma once

#include "presentation/merge/TranscriptOrderListModel.h"
#include "presentation/merge/TranscriptSelectionListModel.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class Customer;
class ModelContext;
class SpeakerMapping;
class Transcription;

// The transcript merge screen's state and operations: finished transcriptions
// picked, ordered and joined into one new stored transcription in which each
// person keeps one speaker label across all parts. The sources are only read.
// Main thread only.
class TranscriptMergeViewModel : public QObject {
    Q_OBJECT
public:
    explicit TranscriptMergeViewModel(ModelContext& context, QObject* parent = nullptr);

    TranscriptSelectionListModel& selectionList() { return selectionList_; }
    TranscriptOrderListModel& orderList() { return orderList_; }

    const std::vector<std::shared_ptr<Transcription>>& allTranscriptions() const { return allTranscriptions_; }
    const QSet<QUuid>& selectedIDs() const { return selectedIDs_; }
    const std::vector<std::shared_ptr<Transcription>>& orderedSelection() const { return orderList_.parts(); }
    QString outputTitle() const { return outputTitle_; }
    void setOutputTitle(const QString& title);
    std::shared_ptr<Customer> selectedCustomer() const { return selectedCustomer_; }
    void setSelectedCustomer(const std::shared_ptr<Customer>& customer);
    QDateTime outputDate() const { return outputDate_; }
    void setOutputDate(const QDateTime& date);
    // The date picker changes the day; the time of day stays.
    void setOutputDay(const QDate& day);
    bool isMerging() const { return isMerging_; }
    std::optional<QString> mergeError() const { return mergeError_; }
    void clearMergeError();
    bool mergeSuccess() const { return mergeSuccess_; }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // Every company, by name: the entries of the company picker.
    std::vector<std::shared_ptr<Customer>> customers() const;
    std::vector<std::shared_ptr<Transcription>> availableTranscriptions() const;
    double totalDuration() const;
    double timeOffset(int position) const { return orderList_.timeOffset(position); }
    QStringList mergedSpeakerNames() const;
    bool showsNewTranscriptBlock() const { return orderedSelection().size() >= 2; }
    bool canMerge() const { return !isMerging_ && !isBlankTitle(outputTitle_); }

    void loadTranscriptions();
    void toggleSelection(const std::shared_ptr<Transcription>& transcription);
    void removeFromSelection(const std::shared_ptr<Transcription>& transcription);
    void moveTranscription(int from, int to);
    void performMerge();
    void suggestTitle();

    // "A" … "Z", then "Speaker 27", "Speaker 28", …
    static QString newSpeakerLabel(int counter);
    static QString suggestedTitle(const std::optional<QString>& firstTitle, const QDate& today);
    static bool isBlankTitle(const QString& title);
    static bool isOffered(const Transcription& t, const QString& searchText);

    // The merged record and its speaker mappings, linked to each other but not
    // yet in any context. The record has the parts' people as its attendees
    // and the language most of the parts' time was spoken in.
    struct MergedRecord {
        std::shared_ptr<Transcription> record;
        std::vector<std::shared_ptr<SpeakerMapping>> mappings;
    };
    static MergedRecord buildMerged(const std::vector<std::shared_ptr<Transcription>>& parts, const QString& title,
        const QDateTime& meetingDate, Customer* customer);

signals:
    void changed();
    // The company list changed in the store.
    void customersChanged();

private:
    void refreshSelectionList();
    void selectionDidChange();
    int positionOf(const QUuid& id) const;

    ModelContext& context_;
    TranscriptSelectionListModel selectionList_;
    TranscriptOrderListModel orderList_;
    std::vector<std::shared_ptr<Transcription>> allTranscriptions_;
    bool loaded_ = false;
    QSet<QUuid> selectedIDs_;
    QString outputTitle_;
    std::shared_ptr<Customer> selectedCustomer_;
    QDateTime outputDate_;
    bool isMerging_ = false;
    std::optional<QString> mergeError_;
    bool mergeSuccess_ = false;
    QString searchText_;
};
