#include "views/mainwindow/SidebarView.h"

#include "app/AppState.h"
#include "localization/LocalizationService.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/SidebarModel.h"
#include "services/store/DatabaseService.h"
#include "views/mainwindow/DemoModeToggle.h"
#include "views/mainwindow/SidebarDelegate.h"
#include "views/shared/KitLabel.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/Theme.h"

#include <QKeyEvent>

#include <algorithm>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A one-pixel line in the separator colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::color(Theme::Role::separator, palette())); }
};

// Of the rows only the current one looks different without the focus (its
// keyboard ring). The view's and the widget's own focus-out repaint every
// row, and over X every repainted pixel travels to the server: the first
// keys typed into another screen's field waited for the whole sidebar.
class SidebarList : public QListView {
public:
    using QListView::QListView;

protected:
    void focusOutEvent(QFocusEvent*) override
    {
        if (currentIndex().isValid())
            viewport()->update(visualRect(currentIndex()));
    }
};
}

SidebarView::SidebarView(MainWindowViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , rows_(new SidebarModel(&DatabaseService::shared().modelContext(), this))
    , list_(new SidebarList(this))
{
    setObjectName(QStringLiteral("sidebar"));

    // The column's title bar: the name (not translated) and the column's menu.
    auto* title = new KitLabel(QStringLiteral("Halvora"), this);
    title->setObjectName(QStringLiteral("sidebarTitle"));
    title->setFont(Theme::font(13, QFont::DemiBold));
    auto* menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("sidebarMenuButton"));
    menuButton->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle")));
    menuButton->setIconSize(QSize(16, 16));
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("sidebarMenu"));
    QAction* record = menu->addAction(SymbolIcon::icon(QStringLiteral("mic.fill")), localized("Neue Aufnahme"));
    record->setObjectName(QStringLiteral("sidebarMenuNewRecording"));
    connect(record, &QAction::triggered, &model_, &MainWindowViewModel::requestRecorder);
    menu->addSeparator();
    QAction* settings = menu->addAction(SymbolIcon::icon(QStringLiteral("gear")), localized("Einstellungen"));
    settings->setObjectName(QStringLiteral("sidebarMenuSettings"));
    connect(settings, &QAction::triggered, this, [this] { model_.setSelectedSection(SidebarSection::settings); });
    menuButton->setMenu(menu);

    auto* titleBar = new QHBoxLayout();
    titleBar->setContentsMargins(16, 10, 10, 4);
    titleBar->addWidget(title);
    titleBar->addStretch(1);
    titleBar->addWidget(menuButton);

    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setModel(rows_);
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(false);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(titleBar);
    column->addWidget(list_, 1);
    // A quiet line while the library's search index is filled, or once its
    // file was found damaged; hidden otherwise.
    auto* storeStatus = KitLabel::withFont(model_.storeStatus(), 11, QFont::Normal, true);
    storeStatus->setParent(this);
    storeStatus->setObjectName(QStringLiteral("sidebarStoreStatus"));
    storeStatus->setWordWrap(true);
    storeStatus->setContentsMargins(16, 4, 12, 6);
    storeStatus->setVisible(!model_.storeStatus().isEmpty());
    connect(&model_, &MainWindowViewModel::storeStatusChanged, storeStatus, [this, storeStatus] {
        storeStatus->setText(model_.storeStatus());
        storeStatus->setVisible(!model_.storeStatus().isEmpty());
    });
    column->addWidget(storeStatus);
    column->addWidget(new Divider(this));
    column->addWidget(new DemoModeToggle(model_.appState(), this));

    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
        // A click on a command or a header, or the arrows moving onto a
        // command, clear the list's selection; the section did not change, so
        // its row stays marked, while the keyboard stays where it went.
        if (selected.isEmpty()) {
            markSection();
            return;
        }
        if (const auto section = rows_->sectionAt(selected.first()))
            model_.setSelectedSection(section);
    });
    connect(list_, &QAbstractItemView::clicked, this, &SidebarView::activate);
    list_->installEventFilter(this);
    connect(&model_, &MainWindowViewModel::selectedSectionChanged, this, &SidebarView::showSelection);
    showSelection();
}

int SidebarView::fittingWidth() const
{
    int width = 0;
    for (int row = 0; row < rows_->rowCount(); ++row)
        width = std::max(width, SidebarDelegate::fittingWidth(rows_->index(row, 0)));
    return width + list_->frameWidth() * 2;
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard reaches the commands too. Not through activated(): a
    // double click would run a command twice.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && rows_->commandAt(list_->currentIndex())) {
            activate(list_->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::activate(const QModelIndex& index)
{
    const auto command = rows_->commandAt(index);
    if (!command)
        return;
    switch (*command) {
    case SidebarModel::Command::newRecording: model_.requestRecorder(); break;
    case SidebarModel::Command::importAudio: model_.requestImportFilePicker(); break;
    case SidebarModel::Command::importVoiceMemo: model_.requestVoiceMemoPicker(); break;
    }
}

void SidebarView::markSection()
{
    const std::optional<SidebarSection> section = model_.selectedSection();
    if (section)
        list_->selectionModel()->select(rows_->indexOf(*section), QItemSelectionModel::ClearAndSelect);
}

void SidebarView::showSelection()
{
    const std::optional<SidebarSection> section = model_.selectedSection();
    QItemSelectionModel* selection = list_->selectionModel();
    if (!section) {
        selection->clearSelection();
        return;
    }
    const QModelIndex row = rows_->indexOf(*section);
    if (!selection->isSelected(row))
        selection->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
}
