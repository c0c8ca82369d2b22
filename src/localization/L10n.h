#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// Interface texts with variable parts (numbers, names, durations, dates, error
// details), in German when the interface language is "de" and in English
// otherwise. The language is read at every call; nothing is cached.
// Text arguments arrive finished (durations, euro amounts, sizes, error
// descriptions) and are inserted unchanged.
namespace L10n {

// Every date and time a screen shows is written by one of these, in the
// interface language and never in the system's region: a German interface
// on an English system reads "16.12.2026", an English one on a German system
// "12/16/2026". Moments are shown in local time. Dates that machines read
// (file names, the backend, the log) are FixedDates' (core/FixedDates.h).
// "16.12.2026" / "12/16/2026": the year in full, so no number reads as another.
QString numericDate(const QDate& date);
// "16. Dez. 2026" / "Dec 16, 2026".
QString abbreviatedDate(const QDate& date);
// "16. Dezember 2026" / "December 16, 2026".
QString longDate(const QDate& date);
// "16. Dez." / "Dec 16": a day of this year, without the year.
QString dayAndMonth(const QDate& date);
// "14:05" / "2:05 PM".
QString timeOfDay(const QTime& time);
// "16.12.2026, 14:05" / "12/16/2026, 2:05 PM".
QString numericDateTime(const QDateTime& moment);
// "16. Dez. 2026, 14:05" / "Dec 16, 2026, 2:05 PM".
QString abbreviatedDateTime(const QDateTime& moment);
// "Mittwoch, 16. Dezember 2026, 14:05" / "Wednesday, December 16, 2026, 2:05 PM".
QString fullDateTime(const QDateTime& moment);
// What a date field shows and takes: the numeric date's order, the year in full.
QString dateFieldFormat();
// What a time field shows and takes.
QString timeFieldFormat();

// Every number with decimals that a screen shows is written here, in the
// interface language: "1.234,56" in German, "1,234.56" in English.
QString decimal(double value, int decimals);
// A count of thousands with one decimal and a "k", the thousands not grouped
// again inside it: "20098,7k" / "20098.7k".
QString thousands(qint64 count);
// A euro amount of cents with two decimals, without the currency: "0,12" / "0.12".
QString euros(qint64 cents);
// "Geschätzte Kosten: ~0,02 EUR (2 min)" / "Estimated cost: ~0.02 EUR (2 min)":
// one euro an hour; a length that is no positive number costs nothing.
QString estimatedCost(double audioSeconds);

QString charCountOfMax(int n, int max);
QString searchMatch(int n, int of);
QString uploadProgress(int percent);
QString convertingToMP3(int percent);
QString trimProgress(int percent);
QString waveformProgress(int percent);
QString transcribeProgress(const QString& detail);
QString connectionRetry(int attempt, int max);
QString minutesRemaining(int minutes);
QString secondsRemaining(int seconds);
QString estimatedRemaining(int minutes);
QString hoursMinutes(int hours, int minutes);
QString balanceMinutes(qint64 cents);
// Started minutes of audio, at least one.
qint64 audioMinutes(double seconds);
// Minutes of transcription a balance pays for (1⅔ cents a minute, halves away from zero).
qint64 minutesForCents(qint64 cents);
QString audioVsBalance(double audioSeconds, qint64 balanceCents);
QString minutesAndCost(double audioSeconds, const QString& eurString);
QString importMemos(int count);
QString speakerCount(int n);
QString speakerCountUnattributed(int n);
QString processedOn(const QDateTime& date);
QString processedOn(const QDate& date);
QString reTranscribeWithCount(int n);
QString mainSpeakerShare(int percent);
QString alsoAssignedTo(const QStringList& names);
QString speakerSummary(int named, int unknown, int total);
QString participantCount(int n);
QString deleteCustomerCascadeWarning(const QString& name);
QString deleteCustomersTitle(int n);
QString deleteCustomersCascadeWarning(int n);
QString usedCount(int n);
QString transcriptCount(int n);
QString fileCount(int n);
QString selectedCount(int n);
QString partCount(int n);
QString termCount(int n);
QString ruleCount(int n);
QString keyTermCount(int n);
QString totalDuration(const QString& duration);
QString duration(const QString& duration);
QString fromCompany(const QString& name);
QString onlyCompany(const QString& name);
// Why a list filtered to the companies `names` shows nobody.
QString noneOfCompany(const QString& names);
QString saveAsDefaultForCompany(const QString& name);
QString deleteConfirm(const QString& title);
QString addedTerms(int added, int skipped);
QString largeFileWarning(const QString& size);
QString speakingShare(int percent);
QString assignProgress(int n, int total);
QString autoMappedSummary(int n, int total);
QString recognizedPersons(int n, int total);
QString mergedSpeakersHint(int n);
QString speakerLabel(const QString& label);
QString speakerCardTooltip(const QString& label);
QString deletedAssignment(const QString& name);
QString companiesCount(int n);
QString errorStopping(const QString& error);
QString errorStarting(const QString& error);
QString errorSaving(const QString& error);
// "Changes since 14:32 are not saved"; the date too when `since` is not on the day of `now`.
QString unsavedChangesSince(const QDateTime& since, const QDateTime& now);
QString wavBackupFailed(const QString& error);
// An import of a file that is already a meeting's audio: that meeting opens.
QString audioAlreadyImported(const QString& meetingTitle);
// The import form's question where the file only holds what that meeting's file holds.
QString audioLikelyOf(const QString& meetingTitle);
// A change of a meeting's audio refused: the file is another meeting's audio too.
QString audioSharedWith(const QString& meetingTitle);
// An upload held back: the file at the meeting's path is not the audio noted
// for it (`noted` seconds), but another one of `found` seconds.
QString audioNotTheMeetingsOwn(double noted, double found);
// A start's finding: the meetings `titles` (two or more) name the one audio
// file at `path`.
QString meetingsSharingAudio(const QStringList& titles, const QString& path);
// Further such files beyond those said one by one.
QString moreSharedAudioFiles(int n);
QString transcriptionFailed(const QString& error);
QString insufficientBalance(const QString& euros);
// The same for a balance in cents, written by `euros`.
QString insufficientBalance(qint64 balanceCents);
QString networkError(const QString& error);
QString serverError(const QString& error);
QString trimFailed(const QString& error);
QString conversionFailed(const QString& error);
QString trimmedTo(const QString& duration);
QString observedIsCorrect(const QString& text);
QString deleteParticipantTitle(const QString& name);
// The deletion's word on the meetings that name the people as speakers: they
// show the speaker labels in place of the names from then on.
QString deleteParticipantSpeakerNotice(int meetings, const QStringList& labels);
// The speaker window's word on a person deleted while it was open.
QString deletedPersonUnassigned(const QString& name, const QStringList& labels);
QString deleteCustomerTitle(const QString& name);

}
