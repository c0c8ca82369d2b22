#pragma once

#include "presentation/ParticipantDirectoryRules.h"

#include "models/StoredParticipant.h"

#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>

class AppState;
class Customer;
class ModelContext;
class ParticipantCompanyPopover;
class ParticipantProfileEditorModel;
class QHBoxLayout;
class QVBoxLayout;

// One person beside the list: name, role, e-mail, superuser flag, main and
// further companies edited in place, and the tabs for the profile, the key
// terms and the transcripts. The chosen tab is remembered for every panel.
class ParticipantDetailPanel : public QWidget {
    Q_OBJECT
public:
    ParticipantDetailPanel(StoredParticipant* participant, AppState& state, ModelContext& context,
        std::function<void()> onDelete, QWidget* parent = nullptr);

    StoredParticipant* participant() const { return participant_; }
    bool isDemoMode() const { return demo_; }
    // The profile draft the user typed and did not save (another person
    // shown, the quit): asked about, or kept.
    ParticipantProfileEditorModel& profile() const { return *profile_; }

    // The remembered tab; "Profil" for a missing or unknown value.
    static ParticipantDirectoryRules::DetailTab selectedTab();
    static void setSelectedTab(ParticipantDirectoryRules::DetailTab tab);

private:
    void rebuildHeader();
    void showTab(ParticipantDirectoryRules::DetailTab tab);
    void openMainCompanyPicker(QWidget* anchor);
    void openFurtherCompaniesPicker(QWidget* anchor);
    // A company popover in `slot` (an open one there closes first), whose
    // picker's edits and creations go to `apply` and `create`.
    ParticipantCompanyPopover* newCompanyPopover(const QString& title, const QString& name,
        QPointer<ParticipantCompanyPopover>& slot, void (ParticipantDetailPanel::*apply)(const QSet<QUuid>&),
        void (ParticipantDetailPanel::*create)(const QString&));
    // The open pickers follow the person and the companies as they are now.
    void feedPickers();
    void applyMainSelection(const QSet<QUuid>& ids);
    void applyFurtherSelection(const QSet<QUuid>& ids);
    void createMainCompany(const QString& name);
    void createFurtherCompany(const QString& name);
    QList<Customer*> customersForFurtherPicker() const;

    QPointer<StoredParticipant> participant_;
    AppState& state_;
    ModelContext& context_;
    std::function<void()> onDelete_;
    bool demo_;
    QWidget* header_ = nullptr;
    QVBoxLayout* headerSlot_ = nullptr;
    QHBoxLayout* tabBar_ = nullptr;
    QVBoxLayout* tabSlot_ = nullptr;
    QWidget* tabContent_ = nullptr;
    QPointer<ParticipantCompanyPopover> mainPopover_;
    QPointer<ParticipantCompanyPopover> furtherPopover_;
    // The profile's draft outlives its tab: switching to another tab and back
    // keeps what was typed until it is saved.
    ParticipantProfileEditorModel* profile_ = nullptr;
};
