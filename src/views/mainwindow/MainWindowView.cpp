#include "views/mainwindow/MainWindowView.h"

#include "views/RecorderView.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindowView::MainWindowView(AppState& state, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Halvora"), this);
    QFont f = title->font();
    f.setPixelSize(24);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(title);
    auto* recorder = new RecorderView(state, false, this);
    recorder->setMaximumWidth(340);
    layout->addWidget(recorder, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
