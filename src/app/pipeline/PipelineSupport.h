#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Transcription;

// Small rules shared by the conversion queue, the transcription queue and the job.
namespace PipelineSupport {
// The smallest balance, in cents, with which a transcription may start.
inline constexpr qint64 minimumCreditCents = 50;

// The language a new record is transcribed in: the given one, else the stored default, else German.
QString resolvedLanguage(const std::optional<QString>& language);
void markCancelled(Transcription& record);
// The balance in euros as the interface writes it: "0,12" in German.
QString euros(qint64 cents);
// Asks the backend for the balance and hands it on, unless context is gone
// meanwhile; nothing when the session is signed out by then (its 0 is no
// balance: an ended sign-in is no lack of credit).
void withRefreshedBalance(QObject* context, std::function<void(std::optional<qint64> cents)> next);
// A transcription not started because the sign-in has ended: the meeting
// waits as failed for its retry, whose road offers the sign-in.
void failSignedOut(Transcription& record);
// What the meeting and the user are told then.
QString signedOutText();
// Runs fn from the event loop, never inside the call that ended the previous
// step: a cancel that ends work synchronously must finish its own bookkeeping
// before the next piece of work takes over the shared state.
void later(QObject* context, std::function<void()> fn);
}
