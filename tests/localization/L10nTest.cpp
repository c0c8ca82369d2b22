// The formatted texts in both languages, over the cases where wording,
// spacing, plural forms or rounding are easy to get wrong.
#include "localization/L10n.h"
#include "localization/LocalizationService.h"

#include <QLocale>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

namespace {

// One text to check in both languages. It is held as a function and not as a finished string
// because the language in force at the call decides the wording; a string built in the table would
// be fixed before expectBoth() sets the first language. The name goes only into failure messages,
// so it carries the argument where a function has several cases, as in "speakerCount 1" and
// "speakerCount 2".
struct Case {
    const char* name;
    // Called once per language pass, and again for the second region in the date test, so it must
    // give the same result each time and not use up what it captures.
    std::function<QString()> text;
    const char* german;
    const char* english;
};

// Runs the whole table once per language, so the shared service switches three times in a call.
// EXPECT_EQ goes on after a mismatch, so one run lists all the wrong texts with case name and
// language. The service is left at "fr" on return. The next call starts by setting "de", but a
// test that doesn't go through here has to set its own language.
void expectBoth(const std::vector<Case>& cases)
{
    auto& service = LocalizationService::shared();
    service.setLanguage(QStringLiteral("de"));
    for (const Case& c : cases)
        EXPECT_EQ(c.text(), QString::fromUtf8(c.german)) << c.name << " (de)";
    service.setLanguage(QStringLiteral("en"));
    // The same functions now have to give English, so a text kept from the German pass would show
    // here. Cases with two equal texts, such as "3/7", can't reveal that.
    for (const Case& c : cases)
        EXPECT_EQ(c.text(), QString::fromUtf8(c.english)) << c.name << " (en)";
    // Anything but "de" is English.
    service.setLanguage(QStringLiteral("fr"));
    for (const Case& c : cases)
        EXPECT_EQ(c.text(), QString::fromUtf8(c.english)) << c.name << " (fr)";
}

}

// Cases with 1 sit beside cases with 0 or more because the singular belongs to 1 alone: 0 gives "0
// Transcripts", 1 gives "1 Transcript". Some German nouns have one form for both, so "1 Sprecher"
// and "2 Sprecher" change only in English, while "Mit 3 Sprechern" takes an ending that "Mit 1
// Sprecher" lacks. In mergedSpeakersHint the verb changes as well, and 1 is written as a word.
TEST(L10nTest, CountsAndProgress)
{
    // Counts are written plainly: 12345 gets no thousands separator, unlike decimal() in the next
    // test, and -2 keeps its sign. Zero can change the whole text: importMemos(0) is the bare
    // label, searchMatch(0, 0) is "No results", and addedTerms(3, 0) leaves out the part about
    // duplicates. Spacing differs between texts and is part of the check: "42%" after three dots
    // in uploadProgress, "42 %" after a single ellipsis character in convertingToMP3.
    expectBoth({
        {"charCountOfMax", [] { return L10n::charCountOfMax(12, 500); }, "12/500 Zeichen", "12/500 characters"},
        {"searchMatch none", [] { return L10n::searchMatch(0, 0); }, "Keine Treffer", "No results"},
        {"searchMatch", [] { return L10n::searchMatch(3, 7); }, "3/7", "3/7"},
        {"uploadProgress", [] { return L10n::uploadProgress(42); }, "Lade hoch... 42%", "Uploading... 42%"},
        {"convertingToMP3", [] { return L10n::convertingToMP3(42); }, "Konvertiere zu MP3 … 42 %", "Converting to MP3 … 42 %"},
        {"trimProgress", [] { return L10n::trimProgress(5); }, "Wird getrimmt … 5 %", "Trimming … 5 %"},
        {"waveformProgress", [] { return L10n::waveformProgress(100); }, "Waveform wird generiert … 100 %", "Generating waveform … 100 %"},
        {"transcribeProgress", [] { return L10n::transcribeProgress(QStringLiteral("50%")); }, "Transkribiere... 50%", "Transcribing... 50%"},
        {"connectionRetry", [] { return L10n::connectionRetry(2, 3); }, "Verbindung unterbrochen (2/3)...", "Connection interrupted (2/3)..."},
        {"minutesRemaining", [] { return L10n::minutesRemaining(4); }, "~4 Min. verbleibend", "~4 min remaining"},
        {"secondsRemaining", [] { return L10n::secondsRemaining(30); }, "~30 Sek. verbleibend", "~30 sec remaining"},
        {"estimatedRemaining", [] { return L10n::estimatedRemaining(7); }, "ca. 7 Min. verbleibend", "approx. 7 min remaining"},
        {"hoursMinutes 1", [] { return L10n::hoursMinutes(1, 5); }, "1 Std. 5 Min.", "1 hr 5 min"},
        {"hoursMinutes 2", [] { return L10n::hoursMinutes(2, 0); }, "2 Std. 0 Min.", "2 hrs 0 min"},
        {"importMemos 0", [] { return L10n::importMemos(0); }, "Sprachmemos importieren", "Import voice memos"},
        {"importMemos 1", [] { return L10n::importMemos(1); }, "1 Sprachmemo importieren", "Import 1 voice memo"},
        {"importMemos 5", [] { return L10n::importMemos(5); }, "5 Sprachmemos importieren", "Import 5 voice memos"},
        {"speakerCount 1", [] { return L10n::speakerCount(1); }, "1 Sprecher", "1 Speaker"},
        {"speakerCount 2", [] { return L10n::speakerCount(2); }, "2 Sprecher", "2 Speakers"},
        {"speakerCountUnattributed 1", [] { return L10n::speakerCountUnattributed(1); }, "1 Sprecher · nicht getrennt", "1 Speaker · not separated"},
        {"speakerCountUnattributed", [] { return L10n::speakerCountUnattributed(3); }, "3 Sprecher · nicht getrennt", "3 Speakers · not separated"},
        {"participantCount 1", [] { return L10n::participantCount(1); }, "1 Teilnehmer", "1 Participant"},
        {"participantCount 0", [] { return L10n::participantCount(0); }, "0 Teilnehmer", "0 Participants"},
        {"transcriptCount", [] { return L10n::transcriptCount(0); }, "0 Transkripte", "0 Transcripts"},
        {"transcriptCount 1", [] { return L10n::transcriptCount(1); }, "1 Transkript", "1 Transcript"},
        {"selectedCount", [] { return L10n::selectedCount(-2); }, "-2 ausgewählt", "-2 selected"},
        {"partCount", [] { return L10n::partCount(2); }, "2 Teile", "2 parts"},
        {"partCount 1", [] { return L10n::partCount(1); }, "1 Teil", "1 part"},
        {"termCount", [] { return L10n::termCount(12345); }, "12345 Begriffe", "12345 terms"},
        {"termCount 1", [] { return L10n::termCount(1); }, "1 Begriff", "1 term"},
        {"ruleCount 1", [] { return L10n::ruleCount(1); }, "1 Regel", "1 rule"},
        {"ruleCount 3", [] { return L10n::ruleCount(3); }, "3 Regeln", "3 rules"},
        {"keyTermCount", [] { return L10n::keyTermCount(4); }, "4 Schlüsselbegriffe", "4 Key Terms"},
        {"keyTermCount 1", [] { return L10n::keyTermCount(1); }, "1 Schlüsselbegriff", "1 Key Term"},
        {"companiesCount", [] { return L10n::companiesCount(2); }, "2 Unternehmen", "2 companies"},
        {"companiesCount 1", [] { return L10n::companiesCount(1); }, "1 Unternehmen", "1 company"},
        {"usedCount", [] { return L10n::usedCount(3); }, "3× verwendet", "used 3×"},
        {"fileCount", [] { return L10n::fileCount(4); }, "Dateien (4)", "Files (4)"},
        {"reTranscribeWithCount", [] { return L10n::reTranscribeWithCount(3); }, "Mit 3 Sprechern neu transkribieren", "Re-transcribe with 3 speakers"},
        {"reTranscribeWithCount 1", [] { return L10n::reTranscribeWithCount(1); }, "Mit 1 Sprecher neu transkribieren", "Re-transcribe with 1 speaker"},
        {"mainSpeakerShare", [] { return L10n::mainSpeakerShare(64); }, "Hauptsprecher · 64% Redeanteil", "Main speaker · 64% share"},
        {"speakingShare", [] { return L10n::speakingShare(12); }, "12% Redeanteil", "12% speaking share"},
        {"speakerSummary", [] { return L10n::speakerSummary(2, 1, 3); }, "Insgesamt: 2 benannt + 1 unbekannt = 3 Sprecher", "Total: 2 named + 1 unknown = 3 speakers"},
        {"speakerSummary 1", [] { return L10n::speakerSummary(1, 0, 1); }, "Insgesamt: 1 benannt + 0 unbekannt = 1 Sprecher", "Total: 1 named + 0 unknown = 1 speaker"},
        {"assignProgress", [] { return L10n::assignProgress(1, 4); }, "1 von 4 zugeordnet", "1 of 4 assigned"},
        {"autoMappedSummary", [] { return L10n::autoMappedSummary(2, 3); }, "2 von 3 automatisch erkannt — bitte bestätigen oder korrigieren", "2 of 3 auto-detected — please confirm or correct"},
        {"recognizedPersons", [] { return L10n::recognizedPersons(2, 3); }, "2 von 3 erkannt — bitte bestätigen oder korrigieren", "2 of 3 recognized — please confirm or correct"},
        {"mergedSpeakersHint 1", [] { return L10n::mergedSpeakersHint(1); }, "ein Sprecher wurde doppelt erkannt und automatisch zusammengeführt", "one speaker was detected twice and merged automatically"},
        {"mergedSpeakersHint 0", [] { return L10n::mergedSpeakersHint(0); }, "0 Sprecher wurden doppelt erkannt und automatisch zusammengeführt", "0 speakers were detected twice and merged automatically"},
        {"addedTerms no skips", [] { return L10n::addedTerms(3, 0); }, "3 Begriffe hinzugefügt", "3 terms added"},
        {"addedTerms skips", [] { return L10n::addedTerms(3, 2); }, "3 Begriffe hinzugefügt, 2 Duplikate übersprungen", "3 terms added, 2 duplicates skipped"},
        {"addedTerms ones", [] { return L10n::addedTerms(1, 1); }, "1 Begriff hinzugefügt, 1 Duplikat übersprungen", "1 term added, 1 duplicate skipped"},
        {"deleteCustomersTitle", [] { return L10n::deleteCustomersTitle(2); }, "2 Unternehmen löschen?", "Delete 2 companies?"},
        {"deleteCustomersTitle 1", [] { return L10n::deleteCustomersTitle(1); }, "1 Unternehmen löschen?", "Delete 1 company?"},
    });
}

// Balances come in cents and turn into minutes at 60 per 100 cents, cut to whole minutes: 99 cents
// are 59.4 and give 59, 12345 give 7407. From 60 minutes on the text adds hours, 7407 being 123 h
// 27 min; 59 and -300 stay without them. Recording lengths come in seconds and are rounded up,
// with 1 minute as the least: 0 and 60 give 1, 61 gives 2 and 3600.5 gives 61.
TEST(L10nTest, BalanceAndAudioMinutes)
{
    // Converting a double that is not finite straight to an integer is undefined in C++, so the
    // expected texts fix the outcome: NaN and minus infinity fall to the one-minute minimum, and
    // plus infinity stops at 9223372036854775807, the largest signed 64-bit value. decimal()
    // writes NaN as zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // euros() takes whole cents, so 12 is 0.12 and -150 is -1.50. At 60 minutes for 100 cents, the
    // 36 seconds given to estimatedCost() come to exactly 1 cent, the smallest amount two decimals
    // can show, while the length beside it is rounded up to 1 min. 0.125 is exact in binary, so
    // its rounding to 0.1 doesn't hang on a representation error. qint64(0) picks the overload
    // that takes cents and writes the amount itself.
    expectBoth({
        {"cents 1", [] { return L10n::balanceMinutes(1); }, "1 Min", "1 min"},
        {"cents 0", [] { return L10n::balanceMinutes(0); }, "0 Min", "0 min"},
        {"cents 99", [] { return L10n::balanceMinutes(99); }, "59 Min", "59 min"},
        {"cents 100", [] { return L10n::balanceMinutes(100); }, "60 Min · ~1 h 0 min", "60 min · ~1 h 0 min"},
        {"cents 12345", [] { return L10n::balanceMinutes(12345); }, "7407 Min · ~123 h 27 min", "7407 min · ~123 h 27 min"},
        {"negative cents", [] { return L10n::balanceMinutes(-500); }, "-300 Min", "-300 min"},
        {"audioVsBalance 0/0", [] { return L10n::audioVsBalance(0, 0); }, "Aufnahme ~1 Min, Restguthaben 0 Min", "Recording ~1 min, balance 0 min"},
        {"audioVsBalance 60s", [] { return L10n::audioVsBalance(60, 100); }, "Aufnahme ~1 Min, Restguthaben 60 Min", "Recording ~1 min, balance 60 min"},
        {"audioVsBalance 61s", [] { return L10n::audioVsBalance(61, 99); }, "Aufnahme ~2 Min, Restguthaben 59 Min", "Recording ~2 min, balance 59 min"},
        {"minutesAndCost", [] { return L10n::minutesAndCost(3600.5, QStringLiteral("1,00 €")); }, "~61 Min (≈ 1,00 €)", "~61 min (≈ 1,00 €)"},
        {"minutesAndCost NaN", [nan] { return L10n::minutesAndCost(nan, QStringLiteral("0 €")); }, "~1 Min (≈ 0 €)", "~1 min (≈ 0 €)"},
        {"minutesAndCost -inf", [inf] { return L10n::minutesAndCost(-inf, QStringLiteral("0 €")); }, "~1 Min (≈ 0 €)", "~1 min (≈ 0 €)"},
        {"audioVsBalance +inf", [inf] { return L10n::audioVsBalance(inf, 0); }, "Aufnahme ~9223372036854775807 Min, Restguthaben 0 Min", "Recording ~9223372036854775807 min, balance 0 min"},
        // Amounts with decimals: a comma in German, a point in English, whatever the system writes.
        {"decimal", [] { return L10n::decimal(1234.5, 2); }, "1.234,50", "1,234.50"},
        {"decimal rounds", [] { return L10n::decimal(0.125, 1); }, "0,1", "0.1"},
        {"decimal NaN", [nan] { return L10n::decimal(nan, 1); }, "0,0", "0.0"},
        {"euros 12 cents", [] { return L10n::euros(12); }, "0,12", "0.12"},
        {"euros negative", [] { return L10n::euros(-150); }, "-1,50", "-1.50"},
        {"insufficientBalance cents", [] { return L10n::insufficientBalance(qint64(0)); }, "Guthaben reicht nicht aus (0,00€). Bitte lade Guthaben auf.", "Insufficient balance (0.00€). Please top up your balance."},
        {"estimatedCost 36s", [] { return L10n::estimatedCost(36); }, "Geschätzte Kosten: ~0,01 EUR (1 min)", "Estimated cost: ~0.01 EUR (1 min)"},
        {"estimatedCost -inf", [inf] { return L10n::estimatedCost(-inf); }, "Geschätzte Kosten: ~0,00 EUR (1 min)", "Estimated cost: ~0.00 EUR (1 min)"},
    });
}

// Nothing passed in is reformatted: insufficientBalance("0,42") keeps its comma in the English
// text, where the overload for cents writes a point. An empty list leaves alsoAssignedTo() with
// its lead-in alone, so those expected texts end in a blank that must stay. The quotation marks
// belong to the sentence, not the name, and differ by text and language: straight ones in
// deleteConfirm, typographic ones in the company warning and in observedIsCorrect.
TEST(L10nTest, NamesAndErrorTextsAreInsertedUnchanged)
{
    // Each part of this name can upset a formatter. QString::arg looks for %1, so another arg()
    // call on the finished sentence would replace it. The & marks a shortcut key in Qt's button
    // and menu labels and starts an entity in HTML. The quotes meet those the sentence puts around
    // the name, which is why the expected texts have two in a row after "Söhne".
    const QString tricky = QStringLiteral("Meier %1 & \"Söhne\"");
    expectBoth({
        {"alsoAssignedTo", [] { return L10n::alsoAssignedTo({QStringLiteral("Anna"), QStringLiteral("Ben")}); }, "auch zugeordnet zu Anna, Ben", "also assigned to Anna, Ben"},
        {"alsoAssignedTo empty", [] { return L10n::alsoAssignedTo({}); }, "auch zugeordnet zu ", "also assigned to "},
        {"deleteConfirm", [tricky] { return L10n::deleteConfirm(tricky); }, "Das Transkript \"Meier %1 & \"Söhne\"\" wird unwiderruflich gelöscht.", "The transcript \"Meier %1 & \"Söhne\"\" will be permanently deleted."},
        {"deleteCustomerCascadeWarning", [] { return L10n::deleteCustomerCascadeWarning(QStringLiteral("ACME")); },
            "„ACME“ und alle Verknüpfungen werden entfernt: unternehmensspezifisches Vokabular, die Export-Ordner-Verknüpfung sowie Teilnehmer- und Transkript-Bezüge. Das kann nicht rückgängig gemacht werden.",
            "“ACME” and all its links will be removed: company-specific vocabulary, the export folder link, and participant and transcript references. This cannot be undone."},
        {"deleteCustomersCascadeWarning", [] { return L10n::deleteCustomersCascadeWarning(3); },
            "3 Unternehmen und alle Verknüpfungen werden entfernt: unternehmensspezifisches Vokabular, die Export-Ordner-Verknüpfung sowie Teilnehmer- und Transkript-Bezüge. Das kann nicht rückgängig gemacht werden.",
            "3 companies and all their links will be removed: company-specific vocabulary, the export folder links, and participant and transcript references. This cannot be undone."},
        {"totalDuration", [] { return L10n::totalDuration(QStringLiteral("1:02:03")); }, "Gesamt: 1:02:03", "Total: 1:02:03"},
        {"duration", [] { return L10n::duration(QStringLiteral("0:59")); }, "Dauer: 0:59", "Duration: 0:59"},
        {"fromCompany", [] { return L10n::fromCompany(QStringLiteral("ACME")); }, "Aus Unternehmen: ACME", "From company: ACME"},
        {"onlyCompany", [] { return L10n::onlyCompany(QStringLiteral("ACME")); }, "Nur ACME", "Only ACME"},
        {"saveAsDefaultForCompany", [] { return L10n::saveAsDefaultForCompany(QStringLiteral("ACME")); }, "Als Standard für ACME speichern", "Save as default for ACME"},
        {"largeFileWarning", [] { return L10n::largeFileWarning(QStringLiteral("312 MB")); }, "Diese Datei ist 312 MB groß. Der Upload kann lange dauern.", "This file is 312 MB. Upload may take a long time."},
        {"speakerLabel", [] { return L10n::speakerLabel(QStringLiteral("A")); }, "Sprecher A", "Speaker A"},
        {"speakerCardTooltip", [] { return L10n::speakerCardTooltip(QStringLiteral("B")); },
            "Diese Zuordnung gilt für das gesamte Transkript — alle Stellen mit \"B\" werden ersetzt.",
            "This assignment applies to the entire transcript — all occurrences of \"B\" will be replaced."},
        {"deletedAssignment", [] { return L10n::deletedAssignment(QStringLiteral("Anna")); }, "Zuordnung für Anna gelöscht", "Assignment for Anna deleted"},
        {"errorStopping", [] { return L10n::errorStopping(QStringLiteral("x")); }, "Fehler beim Stoppen: x", "Error stopping: x"},
        {"errorStarting", [] { return L10n::errorStarting(QStringLiteral("x")); }, "Aufnahme konnte nicht gestartet werden: x", "Recording could not be started: x"},
        {"errorSaving", [] { return L10n::errorSaving(QStringLiteral("x")); }, "Fehler beim Speichern: x", "Error saving: x"},
        {"wavBackupFailed", [] { return L10n::wavBackupFailed(QStringLiteral("x")); }, "WAV-Sicherung fehlgeschlagen: x", "WAV backup failed: x"},
        {"transcriptionFailed", [] { return L10n::transcriptionFailed(QStringLiteral("x")); }, "Transkription fehlgeschlagen: x", "Transcription failed: x"},
        {"insufficientBalance", [] { return L10n::insufficientBalance(QStringLiteral("0,42")); }, "Guthaben reicht nicht aus (0,42€). Bitte lade Guthaben auf.", "Insufficient balance (0,42€). Please top up your balance."},
        {"networkError", [] { return L10n::networkError(QStringLiteral("x")); }, "Netzwerk-Fehler: x", "Network error: x"},
        {"serverError", [] { return L10n::serverError(QStringLiteral("x")); }, "Server-Fehler: x", "Server error: x"},
        {"trimFailed", [] { return L10n::trimFailed(QStringLiteral("x")); }, "Trimmen fehlgeschlagen: x", "Trimming failed: x"},
        {"conversionFailed", [] { return L10n::conversionFailed(QStringLiteral("x")); }, "Konvertierung fehlgeschlagen: x", "Conversion failed: x"},
        {"trimmedTo", [] { return L10n::trimmedTo(QStringLiteral("12:00")); }, "Aufnahme auf 12:00 gekürzt", "Recording trimmed to 12:00"},
        {"observedIsCorrect", [] { return L10n::observedIsCorrect(QStringLiteral("DLP")); }, "‚DLP‘ ist richtig", "‘DLP’ is correct"},
        {"deleteParticipantTitle", [] { return L10n::deleteParticipantTitle(QStringLiteral("Anna")); }, "Anna löschen?", "Delete Anna?"},
        {"deleteCustomerTitle", [] { return L10n::deleteCustomerTitle(QStringLiteral("ACME")); }, "ACME löschen?", "Delete ACME?"},
    });
}

// Dates and times follow the interface language, whatever the system's
// region: an American region under a German interface and a German one under
// an English interface write alike.
TEST(L10nTest, DatesAndTimesFollowTheInterfaceNotTheRegion)
{
    // The 16th can't pass for a month, so a swapped order would show: 16.12. against 12/16. The
    // 4th of March at 9:30 covers one-digit values, which German pads in numeric forms
    // (04.03.2026, 09:30) and English doesn't (3/4/2026, 9:30 AM). 14:05 needs the 12-hour clock
    // in English, while its minute keeps the zero: 2:05 PM.
    const QDate day(2026, 12, 16);
    const QDateTime afternoon(day, QTime(14, 5));
    const QDateTime morning(QDate(2026, 3, 4), QTime(9, 30));
    // The table serves both regions, and its functions refer to the dates above, which outlive it.
    // German shortens December to "Dez." with a point but leaves "März" whole; English writes
    // "Dec" without one. processedOn() shows only the day, even for a moment.
    // unsavedChangesSince() takes the present moment second: 14:05 seen at 14:06 the same day
    // gives the time alone, while 4 March seen on 16 December gives the date too, with no comma
    // before the time.
    const std::vector<Case> cases = {
        {"numericDate", [&] { return L10n::numericDate(day); }, "16.12.2026", "12/16/2026"},
        {"numericDate, one digit", [&] { return L10n::numericDate(morning.date()); }, "04.03.2026", "3/4/2026"},
        {"abbreviatedDate", [&] { return L10n::abbreviatedDate(day); }, "16. Dez. 2026", "Dec 16, 2026"},
        {"abbreviatedDate, March", [&] { return L10n::abbreviatedDate(morning.date()); }, "4. März 2026", "Mar 4, 2026"},
        {"longDate", [&] { return L10n::longDate(day); }, "16. Dezember 2026", "December 16, 2026"},
        {"dayAndMonth", [&] { return L10n::dayAndMonth(day); }, "16. Dez.", "Dec 16"},
        {"timeOfDay", [&] { return L10n::timeOfDay(QTime(14, 5)); }, "14:05", "2:05 PM"},
        {"timeOfDay, morning", [&] { return L10n::timeOfDay(QTime(9, 30)); }, "09:30", "9:30 AM"},
        {"numericDateTime", [&] { return L10n::numericDateTime(afternoon); }, "16.12.2026, 14:05", "12/16/2026, 2:05 PM"},
        {"abbreviatedDateTime", [&] { return L10n::abbreviatedDateTime(afternoon); }, "16. Dez. 2026, 14:05", "Dec 16, 2026, 2:05 PM"},
        {"fullDateTime", [&] { return L10n::fullDateTime(afternoon); }, "Mittwoch, 16. Dezember 2026, 14:05",
            "Wednesday, December 16, 2026, 2:05 PM"},
        {"processedOn date", [&] { return L10n::processedOn(day); }, "Verarbeitet · 16.12.2026", "Processed · 12/16/2026"},
        {"processedOn moment", [&] { return L10n::processedOn(morning); }, "Verarbeitet · 04.03.2026", "Processed · 3/4/2026"},
        {"unsaved since today", [&] { return L10n::unsavedChangesSince(afternoon, afternoon.addSecs(60)); },
            "Änderungen seit 14:05 sind nicht gespeichert", "Changes since 2:05 PM are not saved"},
        {"unsaved since another day", [&] { return L10n::unsavedChangesSince(morning, afternoon); },
            "Änderungen seit 04.03.2026 09:30 sind nicht gespeichert", "Changes since 3/4/2026 9:30 AM are not saved"},
    };
    // Either region alone would hide half the mistakes: a date written in the system's format
    // looks right in English under the American region and in German under the German one. With
    // both, each text has to hold against a region that disagrees with it.
    for (const QLocale& region : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        // The messages of expectBoth() name only the case and the language; this adds the region,
        // such as en_US, to failures of this round.
        SCOPED_TRACE(region.name().toStdString());
        // A QLocale built without arguments takes this default, so it has to be in place before
        // expectBoth() calls the functions.
        QLocale::setDefault(region);
        expectBoth(cases);
    }
    // The default locale belongs to the whole process and outlives the test. The loop already ends
    // on this region; setting it again keeps the end state the same when regions are added or
    // reordered.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}
