#pragma once

#include "presentation/SearchPickerListModel.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class StoredParticipant;

// The state of the people chooser: chosen people as chips, a search over all
// people, the people the caller suggests, a typed new name handed back, and
// the count of further speakers without a name. Its rows are the suggestion
// rows (candidates or search results without the chosen people). The
// selection and the count belong to the caller: changes go out whole through
// selectedIDsEdited and fallbackCountEdited, a new name through
// addNameRequested. The model never touches the store.
class ParticipantSearchPickerModel : public SearchPickerListModel<StoredParticipant> {
    Q_OBJECT
public:
    // What the area below the search row shows; the first that applies wins.
    enum class ListArea { emptyDatabase, addRow, noParticipants, suggestions, nothing };
    Q_ENUM(ListArea)

    using NameOf = std::function<QString(const StoredParticipant&)>;
    using BadgeOf = std::function<std::optional<QString>(const StoredParticipant&)>;

    static constexpr int maxFallbackCount = 20;

    explicit ParticipantSearchPickerModel(QObject* parent = nullptr);

    // ---- the rules ------------------------------------------------------------
    // Empty text: the candidates; otherwise every person whose stored name
    // contains the text as typed (case ignored, diacritics not).
    static QList<StoredParticipant*> filtered(const QList<StoredParticipant*>& all,
        const QList<StoredParticipant*>& candidates, const QString& searchText);
    static QString sectionHeader(const QString& searchText, const std::optional<QString>& customerName);
    // "Anna Maria Schmidt" -> "Anna S."; a single word stays.
    static QString abbreviatedName(const QString& name);
    static ListArea listArea(bool noPeople, const QString& searchText, bool noMatches, bool hasRows, bool listVisible);
    // What Return takes, if anything: the trimmed text when it is one
    // person's whole name (she is picked) or nobody's name holds it (the
    // name is handed back to make her). A part of a name, or a name two people
    // share, is not taken on Return: the user clicks the one she means.
    static std::optional<QString> nameOnReturn(const QString& searchText, const QList<StoredParticipant*>& all);
    // The one person of that whole name, if exactly one.
    static StoredParticipant* onlyPersonNamed(const QString& name, const QList<StoredParticipant*>& all);

    // ---- inputs ---------------------------------------------------------------
    void setAllParticipants(const QList<StoredParticipant*>& all);
    const QList<StoredParticipant*>& allParticipants() const { return all_; }
    void setCandidates(const QList<StoredParticipant*>& candidates);
    void setFallbackCount(int count);
    int fallbackCount() const { return fallbackCount_; }
    void setCustomerName(const std::optional<QString>& name);
    void setDisplayName(NameOf displayName);
    void setChipBadge(BadgeOf chipBadge);
    void setTransientList(bool transient);
    bool transientList() const { return transientList_; }

    // ---- derived ------------------------------------------------------------------
    // The name, with the company or e-mail beside it where another person carries it too.
    QString displayName(const StoredParticipant& p) const;
    std::optional<QString> chipBadge(const StoredParticipant& p) const;
    // The chip's short name, with the company or e-mail beside it where
    // another person carries the same name.
    QString chipName(const StoredParticipant& p) const;
    QList<StoredParticipant*> chips() const { return chosenAmong(all_); }
    QList<StoredParticipant*> rows() const { return shownRows(); }
    bool candidateListVisible() const { return !transientList_ || searchFocused() || !searchText().isEmpty(); }
    ListArea listArea() const;
    QString sectionHeader() const { return sectionHeader(searchText(), customerName_); }
    QString addRowName() const;
    bool canDecrease() const { return fallbackCount_ >= 1; }
    bool canIncrease() const { return fallbackCount_ <= maxFallbackCount - 1; }
    QString speakerSummary() const;

    // ---- actions ------------------------------------------------------------------
    // Chooses the person and empties the search; the field stays in use.
    void pick(const QUuid& id);
    void removeChip(const QUuid& id);
    void decrease();
    void increase();
    // Return in the search field; true when a name was handed back.
    bool submitSearch();
    void pickAddRow();
    void escape();
    void clearSearch();

signals:
    void fallbackCountEdited(int count);
    void addNameRequested(const QString& name);
    // The picker wants the keyboard focus taken from its search field (Escape,
    // and the clear button of a transient list).
    void searchFocusDropped();

private:
    void handOver(const QString& name);
    void dropFocus();
    void refresh() override;
    QList<StoredParticipant*> computeRows() const override;
    QString rowText(const StoredParticipant& p) const override { return displayName(p); }

    QList<StoredParticipant*> all_;
    QList<StoredParticipant*> candidates_;
    int fallbackCount_ = 0;
    std::optional<QString> customerName_;
    NameOf displayName_;
    // What tells two people of one name apart, by person.
    QHash<QUuid, QString> marks_;
    BadgeOf chipBadge_;
    bool transientList_ = false;
    // Everything the search finds, chosen people included: "no match" looks at this.
    QList<StoredParticipant*> filtered_;
};
