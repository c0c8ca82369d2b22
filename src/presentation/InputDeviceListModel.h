#pragma once

#include "services/audio/AudioInputDevice.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The input devices of the device menu, in the device manager's order. There
// is no entry for "no device".
class InputDeviceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { UniqueIdRole = Qt::UserRole + 1 };

    explicit InputDeviceListModel(QObject* parent = nullptr);

    void setDevices(const QList<AudioInputDevice>& devices);
    std::optional<AudioInputDevice> deviceAt(int row) const;
    int rowOf(const std::optional<AudioInputDevice>& device) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<AudioInputDevice> devices_;
};
