/*
 * Maps each detail tab to the text stored for it and back, with one fixed list that sets the order
 * and bounds the reverse lookup.
 */
#include "presentation/DetailTab.h"

namespace DetailTabs {

const QList<DetailTab>& all()
{
    static const QList<DetailTab> tabs{DetailTab::transcript, DetailTab::analysis, DetailTab::exportTab};
    return tabs;
}

QString rawValue(DetailTab tab)
{
    switch (tab) {
    case DetailTab::transcript:
        return QStringLiteral("Transkript");
    case DetailTab::analysis:
        return QStringLiteral("Analyse");
    case DetailTab::exportTab:
        return QStringLiteral("Export");
    }
    return QStringLiteral("Transkript");
}

DetailTab fromRawValue(const QString& raw)
{
    // Compares against rawValue, so a tab missing from all() could not be restored.
    for (DetailTab t : all())
        if (rawValue(t) == raw)
            return t;
    return DetailTab::transcript;
}

}
