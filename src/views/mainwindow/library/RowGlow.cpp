/*
 * Runs a rise and fade of opacity for a row whose status change calls for it, keyed by the
 * meeting's id. observe() compares each reported status with the last one and starts the rise, and
 * a timer later starts the fade. Each animation step stores the opacity and emits changed(), upon
 * which the owner repaints and reads opacity(). A row must be passed to forget() when it goes,
 * which also ends its animation.
 */
#include "views/mainwindow/library/RowGlow.h"

#include "platform/Clock.h"
#include "presentation/library/TranscriptionRowRules.h"

#include <QPointer>
#include <QVariantAnimation>

RowGlow::RowGlow(QObject* parent)
    : QObject(parent)
{
}

void RowGlow::observe(const QUuid& id, TranscriptionStatus status)
{
    auto it = rows_.find(id);
    if (it == rows_.end()) {
        // A row first seen complete never glows, and one seen later as
        // anything else starts from there: nothing to keep for it. Most rows
        // of a large library are complete, and all of them come at once.
        if (status != TranscriptionStatus::complete)
            rows_.insert(id, State{status});
        return;
    }
    // Stores the new status and yields the old one in one step, so the next call compares with
    // this one even if no glow starts.
    const TranscriptionStatus before = std::exchange(it->status, status);
    if (!TranscriptionRowRules::startsSuccessCue(before, status, it->played))
        return;
    it->played = true;
    animate(id, peak, riseMs, true);
    // The hold counts from the status change, not from the end of the rise: 2500 ms less the 250
    // ms rise leaves 2250 ms at the peak.
    Clock::shared().singleShot(holdMs, this, [this, id] {
        if (rows_.contains(id))
            animate(id, 0, fadeMs, false);
    });
}

void RowGlow::forget(const QUuid& id)
{
    // For an unknown id take() returns a default State, whose null animation makes the delete a
    // no-op.
    const State s = rows_.take(id);
    delete s.animation;
}

qreal RowGlow::opacity(const QUuid& id) const
{
    const auto it = rows_.constFind(id);
    return it == rows_.constEnd() ? 0 : it->opacity;
}

void RowGlow::animate(const QUuid& id, qreal to, int ms, bool easeIn)
{
    // Creates the entry if it is missing, which is why the delayed fade first checks that the row
    // is still known.
    State& s = rows_[id];
    delete s.animation;
    auto* a = new QVariantAnimation(this);
    s.animation = a;
    // Starts from the current opacity, so an animation cut short by the next one causes no jump.
    a->setStartValue(s.opacity);
    a->setEndValue(to);
    a->setDuration(ms);
    a->setEasingCurve(easeIn ? QEasingCurve::InQuad : QEasingCurve::OutQuad);
    connect(a, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& v) {
        const auto it = rows_.find(id);
        if (it == rows_.end())
            return;
        it->opacity = v.toReal();
        emit changed(id);
    });
    connect(a, &QVariantAnimation::finished, this, [this, id, a] {
        const auto it = rows_.find(id);
        // Only the animation still registered clears the pointer; otherwise the entry would keep a
        // pointer to an object about to be deleted.
        if (it != rows_.end() && it->animation == a)
            it->animation = nullptr;
        a->deleteLater();
    });
    a->start();
}
