/*
 * Turns counts, durations, money, names and error texts into finished German or English sentences
 * for display. The functions keep no state of their own; the language is read from
 * LocalizationService at the moment of a call, so a returned string keeps its language and has to
 * be built again after a switch. Small private helpers choose the language and the singular or
 * plural noun, and the public functions put the inserted values around them. Recording lengths and
 * balances pass through two shared conversions to minutes, so the figures agree wherever they
 * appear. Callers supply values that are already checked: percentages, counts and totals are
 * printed as they come.
 */
#include "localization/L10n.h"

#include "core/DurationFormatter.h"
#include "localization/LocalizationService.h"

#include <cmath>
#include <limits>

// Everything is built by concatenation, never QString::arg: an inserted name or
// error text containing "%1" must come out as typed.
namespace {

// Nothing is cached here, so the next text built after a language switch is already in the new
// language. Whatever is not German gets the English wording.
bool german() { return LocalizationService::shared().isGerman(); }

// Plain digits without locale grouping, in both languages: 1234567 stays "1234567".
QString num(qint64 n) { return QString::number(n); }

// Both arguments are built before one is chosen, so they should be cheap and free of side effects.
// This suits a fragment that stands at the same place in both languages; where the word order
// differs, the functions below branch on german() around the whole sentence instead.
QString pick(const QString& de, const QString& en) { return german() ? de : en; }

// The count and its noun, singular for exactly one in either language.
QString counted(qint64 n, const QString& deOne, const QString& deMany, const QString& enOne, const QString& enMany)
{
    // Zero and negative numbers take the plural: 0 gives "0 terms", 1 gives "1 term".
    const bool one = n == 1;
    return num(n) + QLatin1Char(' ') + (german() ? (one ? deOne : deMany) : (one ? enOne : enMany));
}

// Used where both languages put the same straight quotes around a title or label. Other texts
// write the typographic quotes of their language directly into the literals.
const QChar kStraightQuote = QLatin1Char('"');

}

namespace L10n {

// Cost follows the exact length at one euro per hour, while the minutes beside it are started
// minutes. A recording of 5400 seconds is 1.5 hours and 90 min; one of 90 seconds is priced as
// 0.025 hours but shown as 2 min. A length that is negative or not finite counts as 0 for the
// price and still shows 1 min, the minimum of audioMinutes.
QString estimatedCost(double audioSeconds)
{
    // An indefinite length must not reach the minute arithmetic.
    const double seconds = std::isfinite(audioSeconds) && audioSeconds > 0 ? audioSeconds : 0;
    return pick(QStringLiteral("Geschätzte Kosten: ~"), QStringLiteral("Estimated cost: ~")) + decimal(seconds / 3600.0, 2)
        + QStringLiteral(" EUR (") + num(audioMinutes(seconds)) + QStringLiteral(" min)");
}

// Minutes of transcription the balance pays for: one minute costs 1⅔ cents,
// halves rounded away from zero.
qint64 minutesForCents(qint64 cents)
{
    // The divisor is the same rate as in estimatedCost, 100 cents for 60 minutes, so the two must
    // change together. 5 cents give 3 minutes; 4 cents give 2.4, rounded to 2. A negative balance
    // gives negative minutes.
    return std::llround(static_cast<double>(cents) / 1.6666666666666667);
}

// Started minutes of audio, at least one. Values that are not finite numbers or
// beyond 64-bit minutes cannot be real durations; they are clamped so the text
// still renders.
qint64 audioMinutes(double seconds)
{
    // Rounding up makes 60 seconds one minute and 61 seconds two.
    const double minutes = std::ceil(seconds / 60.0);
    // The negated comparison is deliberate in its effect: NaN fails every comparison, so it lands
    // here together with zero and negative lengths. Written as minutes < 1.0, the test would let
    // NaN through to the integer cast below.
    if (!(minutes >= 1.0))
        return 1;
    // The limit lies just under the largest 64-bit value, about 9.223e18, and infinity is caught
    // here too. Casting a double that does not fit the integer type is undefined behaviour, so
    // this test has to come before the cast.
    if (minutes >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(minutes);
}

QString charCountOfMax(int n, int max)
{
    return num(n) + QLatin1Char('/') + num(max) + pick(QStringLiteral(" Zeichen"), QStringLiteral(" characters"));
}

QString searchMatch(int n, int of)
{
    // Only the total decides: with no matches the position n is ignored and "0/0" is never shown.
    // This text goes through the lookup by its German wording, unlike the pairs written out in
    // this file.
    if (of == 0)
        return localized(QStringLiteral("Keine Treffer"));
    return num(n) + QLatin1Char('/') + num(of);
}

QString uploadProgress(int percent)
{
    // The percentage is neither clamped nor rounded here, and the same holds for the other
    // progress texts; keeping it between 0 and 100 is up to the caller.
    return pick(QStringLiteral("Lade hoch... "), QStringLiteral("Uploading... ")) + num(percent) + QLatin1Char('%');
}

QString convertingToMP3(int percent)
{
    return pick(QStringLiteral("Konvertiere zu MP3 … "), QStringLiteral("Converting to MP3 … ")) + num(percent)
        + QStringLiteral(" %");
}

QString trimProgress(int percent)
{
    return pick(QStringLiteral("Wird getrimmt … "), QStringLiteral("Trimming … ")) + num(percent) + QStringLiteral(" %");
}

QString waveformProgress(int percent)
{
    return pick(QStringLiteral("Waveform wird generiert … "), QStringLiteral("Generating waveform … ")) + num(percent)
        + QStringLiteral(" %");
}

QString transcribeProgress(const QString& detail)
{
    // The detail is appended as it comes, so it must already be in the language being shown.
    return pick(QStringLiteral("Transkribiere... "), QStringLiteral("Transcribing... ")) + detail;
}

QString connectionRetry(int attempt, int max)
{
    return pick(QStringLiteral("Verbindung unterbrochen ("), QStringLiteral("Connection interrupted (")) + num(attempt)
        + QLatin1Char('/') + num(max) + QStringLiteral(")...");
}

QString minutesRemaining(int minutes)
{
    return QLatin1Char('~') + num(minutes) + pick(QStringLiteral(" Min. verbleibend"), QStringLiteral(" min remaining"));
}

QString secondsRemaining(int seconds)
{
    return QLatin1Char('~') + num(seconds) + pick(QStringLiteral(" Sek. verbleibend"), QStringLiteral(" sec remaining"));
}

QString estimatedRemaining(int minutes)
{
    // The lead-in and the ending both differ by language, so each sentence is built whole rather
    // than from two separate choices.
    return german() ? QStringLiteral("ca. ") + num(minutes) + QStringLiteral(" Min. verbleibend")
                    : QStringLiteral("approx. ") + num(minutes) + QStringLiteral(" min remaining");
}

QString hoursMinutes(int hours, int minutes)
{
    // The German abbreviations do not change with the number; in English only the hour does, so 1
    // and 5 give "1 hr 5 min" and 2 and 5 give "2 hrs 5 min". Minutes are not carried over into
    // hours: the caller splits the duration first.
    return german() ? num(hours) + QStringLiteral(" Std. ") + num(minutes) + QStringLiteral(" Min.")
                    : num(hours) + (hours == 1 ? QStringLiteral(" hr ") : QStringLiteral(" hrs ")) + num(minutes)
            + QStringLiteral(" min");
}

QString balanceMinutes(qint64 cents)
{
    const qint64 m = minutesForCents(cents);
    const QString minutes = num(m) + pick(QStringLiteral(" Min"), QStringLiteral(" min"));
    // Below one hour the second reading in hours would add nothing. From 60 minutes on both are
    // shown: 150 cents are 90 minutes, which gives "90 min · ~1 h 30 min". Negative minutes also
    // return here, so the division and remainder below only see values of 60 or more.
    if (m < 60)
        return minutes;
    return minutes + QStringLiteral(" · ~") + num(m / 60) + QStringLiteral(" h ") + num(m % 60) + QStringLiteral(" min");
}

QString audioVsBalance(double audioSeconds, qint64 balanceCents)
{
    // The two figures are rounded differently: the recording up to started minutes, the balance to
    // the nearest minute. 61 seconds against 100 cents reads as ~2 min and 60 min. The function
    // only words the comparison; it does not decide whether the balance is enough.
    const QString a = num(audioMinutes(audioSeconds));
    const QString m = num(minutesForCents(balanceCents));
    return german() ? QStringLiteral("Aufnahme ~") + a + QStringLiteral(" Min, Restguthaben ") + m + QStringLiteral(" Min")
                    : QStringLiteral("Recording ~") + a + QStringLiteral(" min, balance ") + m + QStringLiteral(" min");
}

QString minutesAndCost(double audioSeconds, const QString& eurString)
{
    // The cost is inserted unchanged with no currency added, so the string has to bring its own
    // sign or unit.
    return QLatin1Char('~') + num(audioMinutes(audioSeconds)) + pick(QStringLiteral(" Min (≈ "), QStringLiteral(" min (≈ "))
        + eurString + QLatin1Char(')');
}

QString importMemos(int count)
{
    if (german()) {
        // With nothing counted the text is a plain action without a number; 0 would otherwise read
        // as an offer to import zero memos.
        if (count == 0)
            return QStringLiteral("Sprachmemos importieren");
        if (count == 1)
            return QStringLiteral("1 Sprachmemo importieren");
        return num(count) + QStringLiteral(" Sprachmemos importieren");
    }
    if (count == 0)
        return QStringLiteral("Import voice memos");
    if (count == 1)
        return QStringLiteral("Import 1 voice memo");
    return QStringLiteral("Import ") + num(count) + QStringLiteral(" voice memos");
}

QString speakerCount(int n)
{
    return counted(n, QStringLiteral("Sprecher"), QStringLiteral("Sprecher"), QStringLiteral("Speaker"), QStringLiteral("Speakers"));
}

QString speakerCountUnattributed(int n)
{
    // Builds on speakerCount, so the number and noun stay the same as in the plain count: 2 gives
    // "2 Speakers · not separated".
    return speakerCount(n) + pick(QStringLiteral(" · nicht getrennt"), QStringLiteral(" · not separated"));
}

QString processedOn(const QDateTime& date)
{
    // The date is taken after conversion to local time. Something processed at 23:30 UTC belongs
    // to the next day for a user two hours ahead, and taking the date first would show the day
    // before.
    return processedOn(date.toLocalTime().date());
}

QString processedOn(const QDate& date)
{
    return pick(QStringLiteral("Verarbeitet · "), QStringLiteral("Processed · ")) + numericDate(date);
}

QString reTranscribeWithCount(int n)
{
    // German needs the dative after "Mit", so the plural is "Sprechern" here and the nouns of
    // speakerCount cannot be reused.
    return german() ? QStringLiteral("Mit ") + num(n) + (n == 1 ? QStringLiteral(" Sprecher") : QStringLiteral(" Sprechern"))
            + QStringLiteral(" neu transkribieren")
                    : QStringLiteral("Re-transcribe with ") + num(n) + (n == 1 ? QStringLiteral(" speaker") : QStringLiteral(" speakers"));
}

QString mainSpeakerShare(int percent)
{
    return german() ? QStringLiteral("Hauptsprecher · ") + num(percent) + QStringLiteral("% Redeanteil")
                    : QStringLiteral("Main speaker · ") + num(percent) + QStringLiteral("% share");
}

QString alsoAssignedTo(const QStringList& names)
{
    return pick(QStringLiteral("auch zugeordnet zu "), QStringLiteral("also assigned to ")) + names.join(QStringLiteral(", "));
}

QString speakerSummary(int named, int unknown, int total)
{
    // The total is printed as passed, not added up here, so the caller must see to it that named
    // and unknown sum to it: 2, 1 and 3 give "2 named + 1 unknown = 3 speakers". The English noun
    // follows the total alone.
    return german() ? QStringLiteral("Insgesamt: ") + num(named) + QStringLiteral(" benannt + ") + num(unknown)
            + QStringLiteral(" unbekannt = ") + num(total) + QStringLiteral(" Sprecher")
                    : QStringLiteral("Total: ") + num(named) + QStringLiteral(" named + ") + num(unknown)
            + QStringLiteral(" unknown = ") + num(total) + (total == 1 ? QStringLiteral(" speaker") : QStringLiteral(" speakers"));
}

QString participantCount(int n)
{
    return counted(n, QStringLiteral("Teilnehmer"), QStringLiteral("Teilnehmer"), QStringLiteral("Participant"),
        QStringLiteral("Participants"));
}

QString deleteCustomerCascadeWarning(const QString& name)
{
    return german()
        ? QStringLiteral("„") + name
            + QStringLiteral("“ und alle Verknüpfungen werden entfernt: unternehmensspezifisches Vokabular, die "
                             "Export-Ordner-Verknüpfung sowie Teilnehmer- und Transkript-Bezüge. Das kann nicht "
                             "rückgängig gemacht werden.")
        : QStringLiteral("“") + name
            + QStringLiteral("” and all its links will be removed: company-specific vocabulary, the export folder link, "
                             "and participant and transcript references. This cannot be undone.");
}

QString deleteCustomersTitle(int n)
{
    // "Unternehmen" is the same in singular and plural, so only the English title has to
    // distinguish one from several.
    return german() ? num(n) + QStringLiteral(" Unternehmen löschen?")
                    : QStringLiteral("Delete ") + num(n) + (n == 1 ? QStringLiteral(" company?") : QStringLiteral(" companies?"));
}

QString deleteCustomersCascadeWarning(int n)
{
    return num(n)
        + pick(QStringLiteral(" Unternehmen und alle Verknüpfungen werden entfernt: unternehmensspezifisches Vokabular, "
                              "die Export-Ordner-Verknüpfung sowie Teilnehmer- und Transkript-Bezüge. Das kann nicht "
                              "rückgängig gemacht werden."),
            QStringLiteral(" companies and all their links will be removed: company-specific vocabulary, the export "
                           "folder links, and participant and transcript references. This cannot be undone."));
}

QString usedCount(int n)
{
    // The number leads in German and follows the verb in English: "3× verwendet", "used 3×".
    return german() ? num(n) + QStringLiteral("× verwendet") : QStringLiteral("used ") + num(n) + QStringLiteral("×");
}

QString transcriptCount(int n)
{
    return counted(n, QStringLiteral("Transkript"), QStringLiteral("Transkripte"), QStringLiteral("Transcript"),
        QStringLiteral("Transcripts"));
}

QString fileCount(int n)
{
    // With the number in brackets after a fixed heading, no singular form is needed.
    return pick(QStringLiteral("Dateien ("), QStringLiteral("Files (")) + num(n) + QLatin1Char(')');
}

QString selectedCount(int n)
{
    return num(n) + pick(QStringLiteral(" ausgewählt"), QStringLiteral(" selected"));
}

QString partCount(int n)
{
    return counted(n, QStringLiteral("Teil"), QStringLiteral("Teile"), QStringLiteral("part"), QStringLiteral("parts"));
}

QString termCount(int n)
{
    return counted(n, QStringLiteral("Begriff"), QStringLiteral("Begriffe"), QStringLiteral("term"), QStringLiteral("terms"));
}

QString ruleCount(int n)
{
    return counted(n, QStringLiteral("Regel"), QStringLiteral("Regeln"), QStringLiteral("rule"), QStringLiteral("rules"));
}

QString keyTermCount(int n)
{
    return counted(n, QStringLiteral("Schlüsselbegriff"), QStringLiteral("Schlüsselbegriffe"), QStringLiteral("Key Term"),
        QStringLiteral("Key Terms"));
}

QString totalDuration(const QString& duration)
{
    return pick(QStringLiteral("Gesamt: "), QStringLiteral("Total: ")) + duration;
}

QString duration(const QString& duration)
{
    return pick(QStringLiteral("Dauer: "), QStringLiteral("Duration: ")) + duration;
}

QString fromCompany(const QString& name)
{
    return pick(QStringLiteral("Aus Unternehmen: "), QStringLiteral("From company: ")) + name;
}

QString onlyCompany(const QString& name)
{
    return pick(QStringLiteral("Nur "), QStringLiteral("Only ")) + name;
}

QString noneOfCompany(const QString& names)
{
    return german() ? QStringLiteral("Niemand im Verzeichnis gehört zu ") + names + QLatin1Char('.')
                    : QStringLiteral("Nobody in the directory belongs to ") + names + QLatin1Char('.');
}

QString saveAsDefaultForCompany(const QString& name)
{
    // The German verb closes the sentence after the name, while the English text ends with the
    // name, so a shared prefix would not do.
    return german() ? QStringLiteral("Als Standard für ") + name + QStringLiteral(" speichern")
                    : QStringLiteral("Save as default for ") + name;
}

QString deleteConfirm(const QString& title)
{
    return german() ? QStringLiteral("Das Transkript ") + kStraightQuote + title + kStraightQuote
            + QStringLiteral(" wird unwiderruflich gelöscht.")
                    : QStringLiteral("The transcript ") + kStraightQuote + title + kStraightQuote
            + QStringLiteral(" will be permanently deleted.");
}

QString addedTerms(int added, int skipped)
{
    QString text = counted(added, QStringLiteral("Begriff hinzugefügt"), QStringLiteral("Begriffe hinzugefügt"),
        QStringLiteral("term added"), QStringLiteral("terms added"));
    // Skipped duplicates are mentioned only when there are some, whereas the added count is shown
    // even when it is 0. Adding 3 and skipping 1 gives "3 terms added, 1 duplicate skipped"; each
    // half picks its singular or plural by its own number.
    if (skipped >= 1)
        text += QStringLiteral(", ")
            + counted(skipped, QStringLiteral("Duplikat übersprungen"), QStringLiteral("Duplikate übersprungen"),
                QStringLiteral("duplicate skipped"), QStringLiteral("duplicates skipped"));
    return text;
}

QString largeFileWarning(const QString& size)
{
    return german() ? QStringLiteral("Diese Datei ist ") + size + QStringLiteral(" groß. Der Upload kann lange dauern.")
                    : QStringLiteral("This file is ") + size + QStringLiteral(". Upload may take a long time.");
}

QString speakingShare(int percent)
{
    return num(percent) + pick(QStringLiteral("% Redeanteil"), QStringLiteral("% speaking share"));
}

QString assignProgress(int n, int total)
{
    return num(n) + pick(QStringLiteral(" von "), QStringLiteral(" of ")) + num(total)
        + pick(QStringLiteral(" zugeordnet"), QStringLiteral(" assigned"));
}

QString autoMappedSummary(int n, int total)
{
    return num(n) + pick(QStringLiteral(" von "), QStringLiteral(" of ")) + num(total)
        + pick(QStringLiteral(" automatisch erkannt — bitte bestätigen oder korrigieren"),
            QStringLiteral(" auto-detected — please confirm or correct"));
}

QString recognizedPersons(int n, int total)
{
    return num(n) + pick(QStringLiteral(" von "), QStringLiteral(" of ")) + num(total)
        + pick(QStringLiteral(" erkannt — bitte bestätigen oder korrigieren"),
            QStringLiteral(" recognized — please confirm or correct"));
}

QString mergedSpeakersHint(int n)
{
    // One speaker is written as a word and needs its own verb form in both languages, so the whole
    // sentence is separate instead of going through counted.
    if (n == 1)
        return pick(QStringLiteral("ein Sprecher wurde doppelt erkannt und automatisch zusammengeführt"),
            QStringLiteral("one speaker was detected twice and merged automatically"));
    return num(n)
        + pick(QStringLiteral(" Sprecher wurden doppelt erkannt und automatisch zusammengeführt"),
            QStringLiteral(" speakers were detected twice and merged automatically"));
}

QString speakerLabel(const QString& label)
{
    return pick(QStringLiteral("Sprecher "), QStringLiteral("Speaker ")) + label;
}

QString speakerCardTooltip(const QString& label)
{
    return german() ? QStringLiteral("Diese Zuordnung gilt für das gesamte Transkript — alle Stellen mit ") + kStraightQuote
            + label + kStraightQuote + QStringLiteral(" werden ersetzt.")
                    : QStringLiteral("This assignment applies to the entire transcript — all occurrences of ")
            + kStraightQuote + label + kStraightQuote + QStringLiteral(" will be replaced.");
}

QString deletedAssignment(const QString& name)
{
    return german() ? QStringLiteral("Zuordnung für ") + name + QStringLiteral(" gelöscht")
                    : QStringLiteral("Assignment for ") + name + QStringLiteral(" deleted");
}

QString companiesCount(int n)
{
    return counted(n, QStringLiteral("Unternehmen"), QStringLiteral("Unternehmen"), QStringLiteral("company"),
        QStringLiteral("companies"));
}

QString errorStopping(const QString& error)
{
    // Here and in the other error texts of this kind the prefix is translated and the message is
    // appended unchanged, in whatever language it arrives. Plain concatenation keeps a "%1" inside
    // the message intact.
    return pick(QStringLiteral("Fehler beim Stoppen: "), QStringLiteral("Error stopping: ")) + error;
}

QString errorStarting(const QString& error)
{
    return pick(QStringLiteral("Aufnahme konnte nicht gestartet werden: "), QStringLiteral("Recording could not be started: "))
        + error;
}

QString errorSaving(const QString& error)
{
    return pick(QStringLiteral("Fehler beim Speichern: "), QStringLiteral("Error saving: ")) + error;
}

QString unsavedChangesSince(const QDateTime& since, const QDateTime& now)
{
    // Both moments are converted to local time before their days are compared, so the day changes
    // at the user's midnight. A change from 23:50 seen at 00:10 gets its date in front, because
    // the time alone would look like today's.
    const QDateTime local = since.toLocalTime();
    QString when = timeOfDay(local.time());
    if (local.date() != now.toLocalTime().date())
        when = numericDate(local.date()) + QLatin1Char(' ') + when;
    return pick(QStringLiteral("Änderungen seit %1 sind nicht gespeichert"), QStringLiteral("Changes since %1 are not saved")).arg(when);
}

QString wavBackupFailed(const QString& error)
{
    return pick(QStringLiteral("WAV-Sicherung fehlgeschlagen: "), QStringLiteral("WAV backup failed: ")) + error;
}

QString audioAlreadyImported(const QString& meetingTitle)
{
    // The title is the only insertion and goes in through a single arg call, which does not search
    // the text it has just inserted, so a title containing "%1" stays as typed. A second arg call
    // chained on would find that "%1" and put its value into the title. The next two texts follow
    // the same pattern.
    return pick(QStringLiteral("Diese Datei ist bereits die Aufnahme des Meetings „%1“. Es ist jetzt geöffnet."),
        QStringLiteral("This file is already the recording of the meeting “%1”. It is open now."))
        .arg(meetingTitle);
}

QString audioLikelyOf(const QString& meetingTitle)
{
    return pick(QStringLiteral("Diese Aufnahme scheint die von „%1“ zu sein"), QStringLiteral("This recording seems to be the one of “%1”"))
        .arg(meetingTitle);
}

QString audioSharedWith(const QString& meetingTitle)
{
    return pick(QStringLiteral("Diese Aufnahme gehört auch zum Meeting „%1“ und wird deshalb nicht verändert."),
        QStringLiteral("This recording also belongs to the meeting “%1” and is therefore left unchanged."))
        .arg(meetingTitle);
}

QString audioNotTheMeetingsOwn(double noted, double found)
{
    // Both durations go into one arg call, the stored length first and the length of the file
    // found there second. Swapping them would still read well but state the opposite.
    return pick(QStringLiteral("Die Datei am Ort dieser Aufnahme ist nicht mehr die Aufnahme des Meetings (gespeichert %1, die Datei "
                               "dort %2): sie wurde ersetzt oder überschrieben. Nichts wurde hochgeladen."),
        QStringLiteral("The file where this recording belongs is no longer the meeting’s recording (stored %1, the file there "
                       "%2): it was replaced or written over. Nothing was uploaded."))
        .arg(DurationFormatter::hms(noted), DurationFormatter::hms(found));
}

// Expects two or more titles. Three titles A, B and C give “A”, “B” and “C” in English, each
// quoted by its own arg call so that a placeholder inside one title cannot take up another.
QString meetingsSharingAudio(const QStringList& titles, const QString& path)
{
    QStringList quoted;
    for (const QString& title : titles)
        quoted << pick(QStringLiteral("„%1“"), QStringLiteral("“%1”")).arg(title);
    // Removes the last title from the list as well as returning it, so it has to run before the
    // join below; otherwise that title would appear twice. The list must not be empty at this
    // point.
    const QString last = quoted.takeLast();
    const QString names = quoted.join(QStringLiteral(", ")) + pick(QStringLiteral(" und "), QStringLiteral(" and ")) + last;
    // Both at once: a title that holds "%2" stays as it is written.
    return pick(QStringLiteral("%1 verwenden dieselbe Audio-Datei %2."), QStringLiteral("%1 use the same audio file %2."))
        .arg(names, path);
}

QString moreSharedAudioFiles(int n)
{
    return pick(QStringLiteral("Dazu %1 weitere Audio-Dateien, die mehrere Meetings verwenden."),
        QStringLiteral("And %1 more audio files that several meetings use."))
        .arg(num(n));
}

QString transcriptionFailed(const QString& error)
{
    return pick(QStringLiteral("Transkription fehlgeschlagen: "), QStringLiteral("Transcription failed: ")) + error;
}

// Formats the cents and hands over to the text overload, so the wording exists once.
QString insufficientBalance(qint64 balanceCents) { return insufficientBalance(euros(balanceCents)); }

QString insufficientBalance(const QString& euros)
{
    // The euro sign is part of the sentence, so the amount must come without one. The parameter
    // hides the euros function of the same name inside this body.
    return german() ? QStringLiteral("Guthaben reicht nicht aus (") + euros
            + QStringLiteral("€). Bitte lade Guthaben auf.")
                    : QStringLiteral("Insufficient balance (") + euros + QStringLiteral("€). Please top up your balance.");
}

QString networkError(const QString& error)
{
    return pick(QStringLiteral("Netzwerk-Fehler: "), QStringLiteral("Network error: ")) + error;
}

QString serverError(const QString& error)
{
    return pick(QStringLiteral("Server-Fehler: "), QStringLiteral("Server error: ")) + error;
}

QString trimFailed(const QString& error)
{
    return pick(QStringLiteral("Trimmen fehlgeschlagen: "), QStringLiteral("Trimming failed: ")) + error;
}

QString conversionFailed(const QString& error)
{
    return pick(QStringLiteral("Konvertierung fehlgeschlagen: "), QStringLiteral("Conversion failed: ")) + error;
}

QString trimmedTo(const QString& duration)
{
    return german() ? QStringLiteral("Aufnahme auf ") + duration + QStringLiteral(" gekürzt")
                    : QStringLiteral("Recording trimmed to ") + duration;
}

QString observedIsCorrect(const QString& text)
{
    // Single typographic quotes, which differ by language: low then high in German, both high in
    // English.
    return german() ? QStringLiteral("‚") + text + QStringLiteral("‘ ist richtig")
                    : QStringLiteral("‘") + text + QStringLiteral("’ is correct");
}

QString deleteParticipantTitle(const QString& name)
{
    // The title names no kind of entry, only the name, which is why deleteCustomerTitle can pass
    // its own name through unchanged.
    return german() ? name + QStringLiteral(" löschen?") : QStringLiteral("Delete ") + name + QLatin1Char('?');
}

QString deleteParticipantSpeakerNotice(int meetings, const QStringList& labels)
{
    // The number of meetings and the list of labels are independent: the count sets only the noun,
    // and the labels are listed as given. 2 meetings with labels A and B give "2 meetings" and
    // "(A, B)".
    const QString count = counted(meetings, QStringLiteral("Besprechung"), QStringLiteral("Besprechungen"),
        QStringLiteral("meeting"), QStringLiteral("meetings"));
    const QString shown = labels.join(QStringLiteral(", "));
    return german() ? QStringLiteral("Als Sprecher genannt in ") + count
            + QStringLiteral(". Dort zeigen Transkript und exportierte Notiz danach die Sprecherkennung (") + shown
            + QStringLiteral(") statt des Namens.")
                    : QStringLiteral("Named as a speaker in ") + count
            + QStringLiteral(". Their transcript and exported note then show the speaker label (") + shown
            + QStringLiteral(") instead of the name.");
}

QString deletedPersonUnassigned(const QString& name, const QStringList& labels)
{
    const QString shown = labels.join(QStringLiteral(", "));
    // The number of labels sets the verb, and in English the noun too; German "Sprecher" is the
    // same in both. Label A alone gives "speaker A is now unassigned", A and B give "speakers A, B
    // are now unassigned".
    const bool one = labels.size() == 1;
    return german() ? QStringLiteral("„") + name + QStringLiteral("“ wurde gelöscht: ")
            + (one ? QStringLiteral("Sprecher ") + shown + QStringLiteral(" ist jetzt ohne Zuordnung.")
                   : QStringLiteral("Sprecher ") + shown + QStringLiteral(" sind jetzt ohne Zuordnung."))
                    : QStringLiteral("“") + name + QStringLiteral("” was deleted: ")
            + (one ? QStringLiteral("speaker ") + shown + QStringLiteral(" is now unassigned.")
                   : QStringLiteral("speakers ") + shown + QStringLiteral(" are now unassigned."));
}

QString deleteCustomerTitle(const QString& name)
{
    // A change to the participant title changes this one as well; give it its own text if the two
    // should ever differ.
    return deleteParticipantTitle(name);
}

}
