#include "app/RecordingFileName.h"

#include "core/TextRules.h"

#include <QStringList>

#include <algorithm>

QString RecordingFileName::cleanName(const QString& name)
{
    static const std::pair<QChar, const char*> kLetters[] = {
        { QChar(0x00E4), "ae" }, { QChar(0x00F6), "oe" }, { QChar(0x00FC), "ue" },
        { QChar(0x00C4), "Ae" }, { QChar(0x00D6), "Oe" }, { QChar(0x00DC), "Ue" }, { QChar(0x00DF), "ss" },
    };
    static const QString kRemoved = QStringLiteral(":/\\?%*|\"<>");
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        bool replaced = false;
        for (const auto& [letter, spelled] : kLetters) {
            if (c == letter) {
                out += QLatin1String(spelled);
                replaced = true;
                break;
            }
        }
        if (!replaced && !kRemoved.contains(c))
            out += c;
    }
    return TextRules::trimSpacesAndTabs(out);
}

QString RecordingFileName::fileBaseForTitle(const QString& title)
{
    const QString cleaned = cleanName(title);
    return cleaned.isEmpty() ? QStringLiteral("Meeting") : cleaned;
}

QString RecordingFileName::generateFilename(const QDate& today, const QSet<QString>& selectedParticipants,
    const QString& extraParticipants, const std::optional<QString>& meetingTitle)
{
    QStringList names(selectedParticipants.begin(), selectedParticipants.end());
    if (!TextRules::trimSpacesAndTabs(extraParticipants).isEmpty()) {
        QString extra = extraParticipants;
        extra.replace(QLatin1Char('-'), QLatin1Char(','));
        for (const QString& piece : extra.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString trimmed = TextRules::trimSpacesAndTabs(piece);
            if (!trimmed.isEmpty())
                names << trimmed;
        }
    }
    QStringList cleaned;
    for (const QString& n : names) {
        const QString c = cleanName(n);
        if (!c.isEmpty())
            cleaned << c;
    }
    std::sort(cleaned.begin(), cleaned.end(), TextRules::scalarLess);
    QStringList parts { today.toString(QStringLiteral("yyyy-MM-dd")) };
    parts += cleaned;
    parts << cleanName(meetingTitle.value_or(QStringLiteral("Meeting")));
    return parts.join(QStringLiteral(" - "));
}
