#pragma once

#include <QAudioDevice>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>

// One input device of the picker. The unique id is the sound server's source
// name; two entries with the same unique id are the same device.
struct AudioInputDevice {
    QString id;
    QAudioDevice captureDevice;
    QString name;
    QString uniqueID;

    static AudioInputDevice from(const QAudioDevice& device)
    {
        const QString uid = QString::fromUtf8(device.id());
        return { uid, device, device.description(), uid };
    }
    friend bool operator==(const AudioInputDevice& a, const AudioInputDevice& b) { return a.uniqueID == b.uniqueID; }
    friend bool operator!=(const AudioInputDevice& a, const AudioInputDevice& b) { return !(a == b); }
};

inline size_t qHash(const AudioInputDevice& d, size_t seed = 0) { return qHash(d.uniqueID, seed); }

Q_DECLARE_METATYPE(AudioInputDevice)
