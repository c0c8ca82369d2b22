#pragma once

#include <QObject>

// Whether the application presents itself as a regular application (with its
// main window and taskbar entry) or as an accessory living in the tray only.
// Linux has no Dock to switch, so this is state that the shell and tests read;
// the tray icon keeps the process alive either way.
class ActivationPolicy : public QObject {
    Q_OBJECT
    Q_PROPERTY(Policy policy READ policy WRITE setPolicy NOTIFY policyChanged)
public:
    enum class Policy { Regular, Accessory };
    Q_ENUM(Policy)

    static ActivationPolicy& shared();

    Policy policy() const { return policy_; }
    void setPolicy(Policy policy);

signals:
    void policyChanged(ActivationPolicy::Policy policy);

private:
    ActivationPolicy() = default;
    Policy policy_ = Policy::Regular;
};
