#include "views/mainwindow/transcription/TranscriptionDetailView.h"

#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "presentation/TranscriptionDetailViewModel.h"
#include "views/mainwindow/transcription/DetailTabBar.h"
#include "views/mainwindow/transcription/DetailTabPlaceholder.h"
#include "views/mainwindow/transcription/ExportView.h"
#include "views/mainwindow/transcription/TranscriptEditorView.h"
#include "views/shared/KitLabel.h"
#include "views/shared/Theme.h"

#include <QFrame>
#include <QPainter>
#include <QVBoxLayout>

TranscriptionDetailView::TranscriptionDetailView(std::shared_ptr<Transcription> transcription, AppState& appState, QWidget* parent)
    : QWidget(parent)
    , transcription_(std::move(transcription))
    , appState_(appState)
    , model_(new TranscriptionDetailViewModel(this))
{
    setObjectName(QStringLiteral("TranscriptionDetailView"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);

    // Header block: the meeting's title for now; the full header takes this place.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("detailHeader"));
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Theme::color(Theme::Role::controlBackground, palette()));
    header->setPalette(hp);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 20, 24, 16);
    headerColumn->setSpacing(0);
    auto* title = new KitLabel(transcription_->title(), header);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setFont(Theme::font(22, QFont::Bold));
    title->setColorRole(Theme::Role::label);
    title->setElideMode(Qt::ElideRight);
    headerColumn->addWidget(title);
    column_->addWidget(header);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column_->addWidget(line);

    column_->addWidget(new DetailTabBar(*model_, this));

    shownTab_ = model_->selectedTab();
    content_ = makeTabContent(shownTab_);
    column_->addWidget(content_, 1);
    connect(model_, &TranscriptionDetailViewModel::selectedTabChanged, this, &TranscriptionDetailView::showSelectedTab);
    connect(model_, &TranscriptionDetailViewModel::hidePublikumChanged, this, [this] {
        if (auto* editor = qobject_cast<TranscriptEditorView*>(content_))
            editor->setHidePublikum(model_->hidePublikum());
    });
    connect(model_, &TranscriptionDetailViewModel::isEditingTitleChanged, this, [this] {
        if (auto* editor = qobject_cast<TranscriptEditorView*>(content_))
            editor->setTitleIsEditing(model_->isEditingTitle());
    });
}

TranscriptionDetailView::~TranscriptionDetailView() = default;

QWidget* TranscriptionDetailView::makeTabContent(DetailTab tab)
{
    QWidget* w = nullptr;
    switch (tab) {
    case DetailTab::transcript:
        w = new TranscriptEditorView(transcription_, appState_, model_->hidePublikum(), model_->isEditingTitle(), this);
        break;
    case DetailTab::analysis:
        w = new DetailTabPlaceholder(localized("Analyse"), this);
        break;
    case DetailTab::exportTab:
        w = new ExportView(transcription_, appState_, this);
        break;
    }
    w->setProperty("detailTab", DetailTabs::rawValue(tab));
    return w;
}

void TranscriptionDetailView::showSelectedTab()
{
    const DetailTab tab = model_->selectedTab();
    if (tab == shownTab_ && content_)
        return;
    // Only the chosen tab exists: leaving one ends it with its state.
    QWidget* fresh = makeTabContent(tab);
    column_->replaceWidget(content_, fresh);
    delete content_;
    content_ = fresh;
    shownTab_ = tab;
    content_->show();
}

void TranscriptionDetailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::color(Theme::Role::windowBackground, palette()));
}
