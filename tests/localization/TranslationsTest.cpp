// The English table: its shape, the rows whose English is fixed, and the
// punctuation and placeholder rules that every translated row has to keep.
#include "localization/LocalizationService.h"
#include "localization/Translations.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One expected row of the table. The German text is the lookup key, so it has to match the
// resource character for character, including line breaks, quotes and typographic dashes.
struct Row {
    const char* german;
    const char* english;
};

// Rows whose English wording is fixed and must not be re-translated.
const Row kFixedRows[] = {
        {"Offen",
         "Not processed"},
        {"Halvora lebt im Tray",
         "Halvora lives in the tray"},
        {"Willkommen zum Beispiel-Transkript — so sieht ein fertiges Meeting in Halvora aus.",
         "Welcome to the example transcript — this is what a finished meeting looks like in Halvora."},
        {"Verfügbare Platzhalter: {vault_name}, {vault_path}, {title}, {date}, {speakers}, {companies}, {company}, {duration}, {language}, {summary}, {path}, {filename}.",
         "Available placeholders: {vault_name}, {vault_path}, {title}, {date}, {speakers}, {companies}, {company}, {duration}, {language}, {summary}, {path}, {filename}."},
        {"Transkription läuft im Hintergrund.\nDu kannst sie jederzeit in der Bibliothek einsehen.",
         "Transcription is running in the background.\nYou can view it anytime in the library."},
        {"Max ~3.5 Std",
         "Max ~3.5 hrs"},
        {"Halvora braucht Zugriff auf dein Mikrofon, um Meetings aufzuzeichnen.",
         "Halvora needs access to your microphone to record meetings."},
        {"Damit kann Halvora automatisch das aktuelle Meeting erkennen.",
         "This allows Halvora to automatically detect the current meeting."},
        {"Standard: ~/Documents/Halvora/",
         "Default: ~/Documents/Halvora/"},
        {"API-Schlüssel",
         "API Keys"},
        {"Willkommen bei Halvora",
         "Welcome to Halvora"},
        {"Min.",
         "min"},
        {"Nach Kunde",
         "By Customer"},
        {"Exportiert nach %@",
         "Exported to %@"},
        {"Wähle ein Unternehmen aus der Liste,\num Details und Transkripte zu sehen.",
         "Select a company from the list\nto see details and transcripts."},
        {"Wähle einen Teilnehmer aus der Liste,\num Details und Transkripte zu sehen.",
         "Select a participant from the list\nto see details and transcripts."},
        {"Hauptkunde",
         "Primary Company"},
        {"Hauptfirma",
         "Primary Company"},
        {"NEU",
         "NEW"},
        {"Sicherer Upload: Audio wird nicht mehr direkt zum Transkriptionsdienst geladen, sondern geschützt über den Halvora-Server",
         "Secure upload: audio is no longer sent directly to the transcription service — it now goes protected through the Halvora server"},
        {"Erster Release als Halvora (Falunde-Familie)",
         "First release as Halvora (Falunde family)"},
        {"Sidebar: 'Bibliothek' umbenannt in 'Transkripte'",
         "Sidebar: 'Library' renamed to 'Transcripts'"},
        {"Merowind Altlasten entfernt",
         "Merowind legacy files removed"},
        {"z.B. Workshop-komplett",
         "e.g. complete-workshop"},
        {"z.B. Workshop komplett",
         "e.g. complete workshop"},
        {"Sek",
         "Sec"},
        {"\"Beenden\" → \"Schließen\" im Recorder-Sheet",
         "\"Quit\" → \"Close\" in recorder sheet"},
        {"Richtig",
         "Correct-side"},
        {"Dein Guthaben: %@.",
         "Your balance: %@."},
        {"Nach jeder fertigen Zusammenfassung zeigt Halvora Vorschläge für Profil-Ergänzungen an.",
         "After each finished summary, Halvora shows suggestions for profile additions."},
        {"Vorschläge aus \"%@\"",
         "Suggestions from \"%@\""},
        {"Zuletzt aktualisiert: %@",
         "Last updated: %@"},
        {"%d akzeptiert, %d verworfen",
         "%d accepted, %d rejected"},
        {"[init] Komplettes Profil-Template:",
         "[init] Full profile template:"},
        {"Datei existiert bereits: %@",
         "File already exists: %@"},
        {"Eine Datei mit dem Namen '%@' existiert bereits am Zielort. Möchtest du sie überschreiben?",
         "A file with the name '%@' already exists at the target location. Do you want to overwrite it?"},
        {"Fehler beim Schreiben: %@",
         "Write error: %@"},
        {"Guthaben: %@",
         "Balance: %@"},
        {"Restguthaben: %@",
         "Balance: %@"},
        {"Dein aktuelles Guthaben beträgt %@.",
         "Your current balance is %@."},
        {"%@ Guthaben",
         "%@ balance"},
        {"Re-Transkription: %@",
         "Re-transcription: %@"},
        {"Du bleibst angemeldet. Du kannst dich danach nur noch mit E-Mail oder durch erneutes Verknüpfen mit Google anmelden.",
         "You remain signed in. After this, you can sign in only with email or by reconnecting Google."},
        {"Du bleibst angemeldet, kannst dich danach aber nur mit E-Mail oder durch erneutes Verknüpfen anmelden.",
         "You remain signed in. After this, sign-in works only with email or by reconnecting."},
        {"%d ungespeicherte Aufnahmen gefunden",
         "%d unsaved recordings found"},
        {"Alle verwerfen (%d)",
         "Discard All (%d)"},
        {"Alle %d nicht-gespeicherten Aufnahmen werden gelöscht.",
         "All %d unsaved recordings will be deleted."},
        {"Mitarbeiter von",
         "Team at"},
        {"AUFNAHME",
         "RECORDING"},
        {"PAUSIERT",
         "PAUSED"},
        {"(Ausschnitt)",
         "(Clip)"},
        {"~%.0f MB pro Stunde · %@ · %d kbps",
         "~%.0f MB per hour · %@ · %d kbps"},
        {"Zusammenführen fehlgeschlagen: %@",
         "Merging failed: %@"},
        {"MP3-Konvertierung fehlgeschlagen: %@",
         "MP3 conversion failed: %@"},
        {"Kein Zugriff möglich? Aktiviere Halvora unter Vollständiger Festplattenzugriff.",
         "No access? Enable Halvora under Full Disk Access."},
        {"Halvora braucht einmalig deine Freigabe für den Sprachmemos-Ordner. Das Fenster öffnet sich direkt am richtigen Ort — du bestätigst nur mit „Freigeben“.",
         "Halvora needs your one-time approval for the Voice Memos folder. The window opens right at the correct spot — you just confirm with “Grant Access”."},
};

// Rows whose English equals the German on purpose. One test checks that the table holds them,
// another that it holds no further such row, so a new row with equal texts has to be entered here
// too.
const char* const kSameInBothLanguages[] = {
        "Workshop",
        "Pause",
        "Halvora",
        "OK",
        "optional",
        "Audio",
        "Prompts",
        "Action Items",
        "Status",
        "Export",
        "Format",
        "Text",
        "Details",
        "Name",
        "Markdown (.md)",
        "Plain Text (.txt)",
        "System",
        "Start",
        "Min",
        "Keynote",
        "Normal",
        "Person",
};

QString u(const char* s) { return QString::fromUtf8(s); }

// Reads the rows straight from the JSON resource instead of through `Translations::en()`. The raw
// array still shows duplicate German texts, which a table keyed by the German text would merge
// into one entry.
QJsonArray resourceRows()
{
    Translations::en(); // registers the resource
    QFile file(QStringLiteral(":/localization/translations_en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON gives a null document and so an empty array, the same result as a resource
    // that does not open. The row count check in the calling test then fails in both cases.
    return QJsonDocument::fromJson(file.readAll()).array();
}

// Collects the placeholders in the order they stand in the text, repeats included. "~%.0f MB pro
// Stunde · %@ · %d kbps" gives "%.0f", "%@", "%d", and "{title}, {date}" gives "{title}",
// "{date}". A percent sign followed by anything else is not counted.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"(%(?:@|lld|ld|d|\.\d+f|f)|\{[a-z_]+\})"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

// The text of a run of C++ string literals ("a" "b", u8"c", QStringLiteral("d")):
// escapes resolved as the compiler does for the ones our sources use.
QString literalText(const QString& run)
{
    // Matches one quoted literal and captures what stands between the quotes. A backslash takes
    // the next character with it, so an escaped quote does not end the literal. Prefixes, wrappers
    // and blanks between the literals are passed over.
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    // The text is gathered as bytes and decoded once at the end, because "\xc3\xa4" is two escapes
    // that form a single "ä" only when decoded together.
    QByteArray utf8;
    for (auto it = piece.globalMatch(run); it.hasNext();) {
        const QByteArray body = it.next().captured(1).toUtf8();
        for (qsizetype i = 0; i < body.size(); ++i) {
            const char c = body.at(i);
            // Ordinary bytes are copied as they are, among them the bytes of an umlaut typed
            // directly into the source. The size check keeps the read of the next byte inside the
            // body.
            if (c != '\\' || i + 1 == body.size()) {
                utf8 += c;
                continue;
            }
            const char e = body.at(++i);
            switch (e) {
            case 'n': utf8 += '\n'; break;
            case 't': utf8 += '\t'; break;
            case 'u': case 'U': {
                const int digits = e == 'u' ? 4 : 8;
                const char32_t code = body.mid(i + 1, digits).toUInt(nullptr, 16);
                utf8 += QString::fromUcs4(&code, 1).toUtf8();
                // Leaves `i` on the last digit, as the loop's own ++i moves past it.
                i += digits;
                break;
            }
            case 'x': {
                // A \x escape has no fixed length and takes as many hex digits as follow. For
                // "\xc3\xa4" the scan stops at the second backslash, adds the byte 0xC3 and leaves
                // `i` on the "3". Since each literal of a run is read separately, the digits
                // cannot run on into the next one.
                qsizetype end = i + 1;
                while (end < body.size() && isxdigit(uchar(body.at(end))))
                    ++end;
                utf8 += char(body.mid(i + 1, end - i - 1).toUInt(nullptr, 16));
                i = end - 1;
                break;
            }
            default: utf8 += e; break; // \" \\ \'
            }
        }
    }
    return QString::fromUtf8(utf8);
}

// How often a text holds each mark that a translation has to carry over. Three dots and the single
// ellipsis character are counted apart, so replacing one by the other shows up as a difference.
struct Marks {
    qsizetype threeDots, ellipsis, dash, arrow, lineBreak;
    // Compares member by member, so one differing count is enough to make two texts unequal.
    bool operator==(const Marks&) const = default;
};

Marks marksOf(const QString& s)
{
    return {s.count(QStringLiteral("...")), s.count(QChar(0x2026)), s.count(QChar(0x2014)), s.count(QChar(0x2192)),
        s.count(QLatin1Char('\n'))};
}

}

TEST(TranslationsTest, HoldsEveryRowOnceWithANonEmptyEnglishText)
{
    // Checks the raw rows first and then compares them with both ways into the loaded table,
    // `en()` and `english()`.
    const QJsonArray rows = resourceRows();
    // The given table has 857 rows; texts of the Linux edition add rows of their own.
    ASSERT_GE(rows.size(), 857);
    QSet<QString> keys;
    for (const QJsonValue& row : rows) {
        const QJsonArray pair = row.toArray();
        // An assertion that ends the test, because the lines below read both elements of the pair.
        ASSERT_EQ(pair.size(), 2);
        const QString german = pair.at(0).toString();
        EXPECT_FALSE(german.isEmpty());
        EXPECT_FALSE(keys.contains(german)) << german.toStdString();
        keys.insert(german);
        const QString english = pair.at(1).toString();
        EXPECT_FALSE(english.trimmed().isEmpty()) << german.toStdString();
        // The fast index behind `localized` answers exactly like the table.
        const QString* indexed = Translations::english(german);
        // Has to stop the test on a missing entry, since the next line dereferences the pointer.
        ASSERT_NE(indexed, nullptr) << german.toStdString();
        EXPECT_EQ(*indexed, english);
    }
    // Equal sizes mean that no row was lost or added between the resource and the table.
    EXPECT_EQ(Translations::en().size(), rows.size());
    // A text without a row comes back as a null pointer, which keeps "no row" apart from any text
    // the table could hold.
    EXPECT_EQ(Translations::english(u"Gibt es nicht"), nullptr);
}

TEST(TranslationsTest, FixedRowsKeepTheirWording)
{
    const auto& table = Translations::en();
    // `value` gives an empty string for a missing key, so a row that was deleted fails here just
    // like one that was reworded.
    for (const Row& row : kFixedRows)
        EXPECT_EQ(table.value(u(row.german)), u(row.english)) << row.german;
    for (const char* text : kSameInBothLanguages)
        EXPECT_EQ(table.value(u(text)), u(text)) << text;
}

TEST(TranslationsTest, OnlyTheListedRowsAreTheSameInBothLanguages)
{
    QSet<QString> expected;
    for (const char* text : kSameInBothLanguages)
        expected.insert(u(text));
    const auto& table = Translations::en();
    QSet<QString> same;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key() == it.value())
            same.insert(it.key());
    }
    // Comparing the sets works in both directions: it fails for an untranslated row missing from
    // the list and for a listed text whose English has since changed.
    EXPECT_EQ(same, expected);
    // The size is that of the set, so a text entered twice in the list counts once. Adding to or
    // removing from the list means changing this number as well.
    EXPECT_EQ(expected.size(), 22);
}

TEST(TranslationsTest, PlaceholdersStayInTheirOrder)
{
    const auto& table = Translations::en();
    // Counts the rows that have placeholders at all. Without the check at the end, a pattern that
    // matched nothing would compare empty lists with empty lists and pass.
    int templates = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QStringList inGerman = placeholders(it.key());
        templates += inGerman.isEmpty() ? 0 : 1;
        // The lists are compared with their order, not just their content. Placeholders such as %@
        // and %d carry no number, so swapping two of them in the English would put the arguments
        // in the wrong places.
        EXPECT_EQ(placeholders(it.value()), inGerman) << it.key().toStdString();
    }
    EXPECT_GT(templates, 15);
}

TEST(TranslationsTest, EnglishKeepsEllipsesDashesArrowsAndLineBreaks)
{
    // The one row whose English joins two clauses with a dash the German does not have.
    const QString exception = u("Sicherer Upload: Audio wird nicht mehr direkt zum Transkriptionsdienst geladen, "
                                "sondern geschützt über den Halvora-Server");
    const auto& table = Translations::en();
    // Ties the exception to an existing row. If its German is reworded, the test stops here
    // instead of carrying an exception that no longer applies to anything.
    ASSERT_TRUE(table.contains(exception));
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key() == exception)
            continue;
        EXPECT_TRUE(marksOf(it.key()) == marksOf(it.value())) << it.key().toStdString() << " -> " << it.value().toStdString();
    }
}

TEST(TranslationsTest, LookupIsByExactText)
{
    const auto& table = Translations::en();
    // The same words with and without the ellipsis are separate keys, each with its own row.
    for (const char* key : {"Ordner auswählen", "Ordner auswählen…", "Wählen", "Wählen…"})
        EXPECT_TRUE(table.contains(u(key))) << key;
    EXPECT_NE(table.value(u("Wählen")), table.value(u("Wählen…")));
    // Neither a trailing space nor three dots in place of the ellipsis character finds the row;
    // the key has to be the exact text.
    EXPECT_FALSE(table.contains(u("Wählen ")));
    EXPECT_FALSE(table.contains(u("Wählen...")));
    // "\n" in a key is a real line break.
    EXPECT_EQ(table.value(u("Wähle ein Unternehmen aus der Liste,\num Details und Transkripte zu sehen.")),
        u("Select a company from the list\nto see details and transcripts."));
}

namespace {

// A literal found in the sources, with its escapes already resolved so that it can be used
// directly as a key of the table.
struct SourceLiteral {
    QString where; // file:line under src/
    QString german;
};

// Every German literal handed to `localized` in the sources.
std::vector<SourceLiteral> localizedLiterals()
{
    // Texts made below the localization layer and localized where they are
    // shown are marked with `uiText` and walked the same way.
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:localized|uiText)\(\s*((?:(?:u8|u|QStringLiteral\(\s*)?"(?:[^"\\]|\\.)*"\s*\)?\s*)+)\))re"));
    // The pattern above takes calls whose whole argument is one run of literals. A call with a
    // variable, or with a second argument after the text, is not collected. It reads plain text,
    // so a call inside a comment counts too.
    const QString sources = QStringLiteral(HALVORA_SOURCE_DIR "/src");
    std::vector<SourceLiteral> found;
    QDirIterator files(sources, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The file is searched as a whole, not line by line, so a call whose literals are spread
        // over several lines is found as one.
        const QString code = QString::fromUtf8(file.readAll());
        for (auto it = call.globalMatch(code); it.hasNext();) {
            const auto match = it.next();
            // The line breaks before the match, plus one: a call on the first line has none before
            // it and gives 1.
            const qsizetype line = code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
            // Cuts off the source folder and the slash after it. The path starts directly below
            // src/, which the test on desktop words relies on when it skips the changelog by its
            // prefix.
            found.push_back({QStringLiteral("%1:%2").arg(file.fileName().mid(sources.size() + 1)).arg(line),
                literalText(match.captured(1))});
        }
    }
    return found;
}

}

TEST(TranslationsTest, EveryLocalizedLiteralInTheSourcesHasARow)
{
    // A German literal handed to `localized` without a row reaches an English
    // interface in German; this walks the sources so a new text cannot slip by.
    const auto& table = Translations::en();
    const std::vector<SourceLiteral> literals = localizedLiterals();
    // Collects all texts without a row before failing, so that one run names the whole list.
    QStringList missing;
    for (const SourceLiteral& l : literals) {
        if (!table.contains(l.german))
            missing << l.where + QStringLiteral(": ") + l.german;
    }
    const QString sources = QStringLiteral(HALVORA_SOURCE_DIR "/src");
    // A wrong source folder would yield no literals and therefore nothing missing, so an empty
    // walk has to count as a failure.
    EXPECT_FALSE(literals.empty()) << "no localized literal found under " << sources.toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "texts without an English row:\n" << missing.join(QLatin1Char('\n')).toStdString();

    // The reading of literals itself: joined runs, wrappers and escapes.
    const struct {
        const char* run;
        const char* text;
    } runs[] = {
        { R"("a" "b")", "ab" }, { R"(QStringLiteral("Zeile\nzwei"))", "Zeile\nzwei" },
        { R"(u8"\"x\" \\ \u00e4")", "\"x\" \\ \u00e4" }, { R"("\xc3\xa4")", "\u00e4" },
    };
    for (const auto& r : runs)
        EXPECT_EQ(literalText(u(r.run)), u(r.text)) << r.run;
}

TEST(TranslationsTest, TheInterfaceSpeaksOfThisDesktopNotOfTheMac)
{
    // The release notes tell the product's history and keep its words; every
    // other text names what a Linux desktop has: the tray, the file manager, Ctrl.
    const QStringList macWords {u("Finder"), u("Menüleiste"), u("menu bar"), u("⌘"), u("macOS"), u("Sprachmemos App"),
        u("Voice Memos app"), u("Festplattenzugriff"), u("Full Disk Access")};
    const auto& table = Translations::en();
    QStringList found;
    // Looks at texts the sources use, not at the whole table. The table may keep a row with such
    // words, and the fixed rows do include one with "Full Disk Access".
    for (const SourceLiteral& l : localizedLiterals()) {
        if (l.where.startsWith(u("presentation/settings/Changelog.cpp")))
            continue;
        // Searches the German and its English together. The line break between them keeps a word
        // from being found across the seam, and a text without a row adds just an empty string.
        const QString shown = l.german + QLatin1Char('\n') + table.value(l.german);
        for (const QString& word : macWords) {
            if (shown.contains(word))
                found << l.where + QStringLiteral(": ") + l.german;
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
}

TEST(TranslationsTest, NoGermanLiteralIsHandedStraightToAWidget)
{
    // A label, button or field text written as a bare literal, or a shown
    // error or notice state set from one, skips `localized` and reads German
    // on an English screen.
    // German words are those of the table's German texts that no English
    // text uses; texts meant for every language (".mp3", "Halvora") have none.
    static const QRegularExpression word(QStringLiteral("[A-Za-zÄÖÜäöüß]{3,}"));
    // An umlaut or ß marks a word as German even when the table does not know it.
    static const QRegularExpression umlaut(QStringLiteral("[ÄÖÜäöüß]"));
    const auto& table = Translations::en();
    // The English words are collected in lower case first, because the next loop drops every
    // German word that also occurs in them, whatever its case. "Workshop" stands in both languages
    // and so does not count as German.
    QSet<QString> english;
    for (const QString& text : table)
        for (auto it = word.globalMatch(text); it.hasNext();)
            english.insert(it.next().captured().toLower());
    QSet<QString> german;
    for (auto row = table.cbegin(); row != table.cend(); ++row)
        for (auto it = word.globalMatch(row.key()); it.hasNext();) {
            const QString w = it.next().captured();
            // The comparison ignores case, but the word is stored as written, so `readsGerman`
            // later matches it with its case.
            if (!english.contains(w.toLower()))
                german.insert(w);
        }
    // One German word is enough. The words are cut by the same pattern as the table's, so
    // "Monitoring-Fehler: " is tested as "Monitoring" and "Fehler", and pieces under three letters
    // are ignored.
    auto readsGerman = [&](const QString& text) {
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QString w = it.next().captured();
            if (german.contains(w) || w.contains(umlaut))
                return true;
        }
        return false;
    };

    // Finds constructors and setters whose first argument begins with a literal. Unlike the
    // pattern for `localized`, it asks for no closing bracket, so a literal followed by a further
    // argument or a "+" is caught too. A text wrapped in `localized` does not match, as no quote
    // follows the bracket. A new widget class or setter is covered once its name is added here.
    static const QRegularExpression sink(QStringLiteral(
        R"re((?:new\s+(?:KitLabel|QLabel|QPushButton|QCheckBox|QRadioButton|QToolButton|QGroupBox|QAction)|KitLabel::withFont|)re"
        R"re(setText|setToolTip|setPlaceholderText|setWindowTitle|setTitle|addItem|setStatusTip|setAccessibleName|)re"
        R"re(setMonitoringError|setErrorMessage|setLastError|setFlashToastMessage)\(\s*)re"
        R"re(((?:(?:u8|u|QStringLiteral\(\s*)?"(?:[^"\\]|\\.)*"\s*\)?\s*)+))re"));
    QStringList found;
    // Only these folders under src/ are walked; a new folder with interface code has to be added
    // to the list.
    for (const char* folder : {"views", "presentation", "app", "services"}) {
        const QString root = QStringLiteral(HALVORA_SOURCE_DIR "/src/") + QLatin1String(folder);
        QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString code = QString::fromUtf8(file.readAll());
            for (auto it = sink.globalMatch(code); it.hasNext();) {
                const auto match = it.next();
                const QString text = literalText(match.captured(1));
                // The reported path keeps the folder name: the length of "views" is taken off the
                // length of the root, which leaves "views/" and the rest. The text is filled in
                // last, so nothing in it can be mistaken for a marker of the message.
                if (readsGerman(text))
                    found << QStringLiteral("%1:%2: %3")
                                 .arg(file.fileName().mid(root.size() - int(qstrlen(folder))))
                                 .arg(code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1)
                                 .arg(text);
            }
        }
    }
    EXPECT_TRUE(found.isEmpty()) << "German handed to a widget without `localized`:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();

    // The reading of words: German by the table, neutral texts left alone.
    EXPECT_TRUE(readsGerman(u("Speicherort: ~/Downloads/")));
    EXPECT_TRUE(readsGerman(u("Wird nach der ersten Analyse automatisch ergänzt.")));
    EXPECT_TRUE(readsGerman(u("Monitoring-Fehler: ")));
    // ".mp3" and "0:00" contain no run of three letters, so they have no words to test, while
    // "Halvora" drops out because English texts use it as well.
    for (const char* neutral : {".mp3", "Halvora", "MP3, M4A, WAV, AAC", "Markdown", "0:00"})
        EXPECT_FALSE(readsGerman(u(neutral))) << neutral;
}
