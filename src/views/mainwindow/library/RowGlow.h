#pragma once

#include "models/TranscriptionStatus.h"

#include <QHash>
#include <QObject>
#include <QUuid>

class QVariantAnimation;

// The short accent glow of a library row whose meeting has just become
// complete: once per row, never for a row first seen complete. It rises to its
// peak in 0.25 s and fades out over 0.8 s from 2.5 s after the change.
class RowGlow : public QObject {
    Q_OBJECT
public:
    explicit RowGlow(QObject* parent = nullptr);

    // The status a row shows now; the first one seen for a row is its start.
    void observe(const QUuid& id, TranscriptionStatus status);
    void forget(const QUuid& id);
    qreal opacity(const QUuid& id) const;

    static constexpr qreal peak = 0.35;
    static constexpr int riseMs = 250;
    static constexpr qint64 holdMs = 2500;
    static constexpr int fadeMs = 800;

signals:
    void changed(const QUuid& id);

private:
    void animate(const QUuid& id, qreal to, int ms, bool easeIn);

    struct State {
        TranscriptionStatus status = TranscriptionStatus::failed;
        bool played = false;
        qreal opacity = 0;
        QVariantAnimation* animation = nullptr;
    };
    QHash<QUuid, State> rows_;
};
