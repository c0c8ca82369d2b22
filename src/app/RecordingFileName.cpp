#include "app/RecordingFileName.h"

#include "core/FileNameBounds.h"
#include "core/FixedDates.h"
#include "core/TextRules.h"
#include "platform/PartialFiles.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {
const QString kRemoved = QStringLiteral(":/\\?%*|\"<>");

// A piece of the suggested title: the characters file names trip over
// and direction marks removed, line breaks as blanks, trimmed; the letters stay as written.
QString titlePiece(const QString& text)
{
    QString out = FileNameBounds::fileNameLine(text);
    out.removeIf([](QChar c) { return kRemoved.contains(c); });
    return TextRules::trimWhitespace(out);
}
}

QString RecordingFileName::cleanName(const QString& input)
{
    const QString name = FileNameBounds::fileNameLine(input);
    static const std::pair<QChar, const char*> kLetters[] = {
        { QChar(0x00E4), "ae" }, { QChar(0x00F6), "oe" }, { QChar(0x00FC), "ue" },
        { QChar(0x00C4), "Ae" }, { QChar(0x00D6), "Oe" }, { QChar(0x00DC), "Ue" }, { QChar(0x00DF), "ss" },
    };
    QString out;
    out.reserve(name.size());
    // Letters are matched per user-perceived character by canonical equivalence, so a
    // decomposed "u" + combining diaeresis (as some file systems and pasted text carry
    // it) is spelled out like the composed letter; everything else keeps its form.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1 && start < name.size(); end = finder.toNextBoundary()) {
        const QString cluster = name.mid(start, end - start);
        start = end;
        const QString composed = cluster.normalized(QString::NormalizationForm_C);
        const char* spelled = nullptr;
        if (composed.size() == 1) {
            for (const auto& [letter, twoLetters] : kLetters) {
                if (composed.at(0) == letter) {
                    spelled = twoLetters;
                    break;
                }
            }
        }
        if (spelled) {
            out += QLatin1String(spelled);
            continue;
        }
        for (QChar c : cluster) {
            if (!kRemoved.contains(c))
                out += c;
        }
    }
    return TextRules::trimWhitespace(out);
}

QString RecordingFileName::fileBaseForTitle(const QString& title)
{
    // What a save adds to the base: a number when the name is taken, the
    // extension, and the partial file's dot, tag and extension.
    static const qsizetype added = [] {
        const QString numbered = QStringLiteral("x (999999).mp3");
        const QString partial = PartialFiles::besideTarget(QStringLiteral("/") + numbered).section(QLatin1Char('/'), -1);
        return partial.toUtf8().size() - 1;
    }();
    // A name that begins with a dot is hidden in the folder ("..", ".versteckt").
    QString visible = cleanName(title);
    while (visible.startsWith(QLatin1Char('.')))
        visible = TextRules::trimWhitespace(visible.mid(1));
    const QString cleaned = FileNameBounds::boundedTitle(visible, added);
    return cleaned.isEmpty() ? QStringLiteral("Meeting") : cleaned;
}

QString RecordingFileName::generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
    const QString& extraParticipants, const std::optional<QString>& meetingTitle)
{
    QStringList names(selectedParticipants.begin(), selectedParticipants.end());
    if (!TextRules::trimWhitespace(extraParticipants).isEmpty()) {
        QString extra = extraParticipants;
        extra.replace(QLatin1Char('-'), QLatin1Char(','));
        for (const QString& piece : extra.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString trimmed = TextRules::trimWhitespace(piece);
            if (!trimmed.isEmpty())
                names << trimmed;
        }
    }
    QStringList cleaned;
    for (const QString& n : names) {
        // "Roth, Tom" as a calendar writes it is "Tom Roth", as the person is stored.
        const QString c = titlePiece(TextRules::readingOrderName(n));
        if (!c.isEmpty())
            cleaned << c;
    }
    std::sort(cleaned.begin(), cleaned.end(), TextRules::scalarLess);
    QStringList parts { FixedDates::format(today, QStringLiteral("yyyy-MM-dd")) };
    parts += cleaned;
    parts << titlePiece(meetingTitle.value_or(QStringLiteral("Meeting")));
    return parts.join(QStringLiteral(" - "));
}
