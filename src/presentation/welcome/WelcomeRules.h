#pragma once

#include <QByteArrayView>
#include <QString>

// The welcome page's texts that follow from its figures and the time of day.
namespace WelcomeRules {
// The first hour that greets with "Guten Morgen!".
constexpr int kMorningFromHour = 5;
// "Guten Morgen!" from 5 up to 11 o'clock, "Guten Tag!" from 12 to 17, then
// "Guten Abend!", also in the small hours before 5.
QString greetingText(int hour);
// The line under the greeting: an invitation to the first recording while the
// library has no finished meeting.
QString heroSubtitle(int transcriptCount);
// "Transkript" for one, else "Transkripte".
QString transcriptLabel(int transcriptCount);
// The noun under the company count: "Unternehmen", in English singular for one.
QString customerLabel(int customerCount);
// The noun under the word count: singular for one.
QString wordLabel(qint64 totalWords);
// "42 Min." below an hour, else hours and minutes.
QString minutesText(int totalMinutes);
// What was recorded in all: "57 Sek." under a minute, else minutesText of
// the whole minutes.
QString recordedText(qint64 totalSeconds);
// The count itself below 1000, else thousands with one decimal and a "k".
QString formattedWordCount(qint64 totalWords);
// Pieces between plain spaces (U+0020 only) that are not empty; line breaks
// and tabs join words. Works on UTF-8, where a space byte is always a space.
qint64 countWords(QByteArrayView utf8);
// The account card's second line when signed in.
QString balanceText(qint64 cents);
// A release's date, stored as "yyyy-MM-dd", in the interface's language; a
// date that does not read as one is shown as stored.
QString releaseDateText(const QString& stored);
// "Halvora v<version> · Build <build>"
QString versionLine(const QString& version, const QString& build);
}
