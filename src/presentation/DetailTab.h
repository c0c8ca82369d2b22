#pragma once

#include <QList>
#include <QString>

// The tabs of a meeting's detail screen, in the order of the tab bar. The
// stored value of each is its German label.
enum class DetailTab { transcript, analysis, exportTab };

namespace DetailTabs {
const QList<DetailTab>& all();
// "Transkript", "Analyse", "Export".
QString rawValue(DetailTab tab);
// A stored value that names no tab (or none stored) opens the transcript.
DetailTab fromRawValue(const QString& raw);
}
