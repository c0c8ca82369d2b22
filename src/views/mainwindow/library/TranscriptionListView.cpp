/*
 * Shows the library as a searchable list and turns clicks, keys and menu choices into calls on
 * LibraryViewModel and AppState. State flows back by signals: showContent() picks the page,
 * showSelection() copies the model's selection into the list, and selectionMoved() carries the
 * user's own selection the other way, with two guards that keep these directions apart. Rows are
 * shown through a sorting and filtering proxy, so a meeting's position is mapped from the source
 * model first. Imports run through an intake object that startAfresh() replaces, and the search
 * field takes the keyboard when AppState asks for it.
 */
#include "views/mainwindow/library/TranscriptionListView.h"

#include "app/AppState.h"
#include "app/TranscriptionActivityState.h"
#include "app/WindowIdentifiers.h"
#include "app/analysis/MeetingSummaryService.h"
#include "localization/L10n.h"
#include "localization/LocalizationService.h"
#include "models/Transcription.h"
#include "platform/Clock.h"
#include "platform/FileRevealer.h"
#include "platform/WindowRegistry.h"
#include "platform/persistence/ModelContext.h"
#include "presentation/MainWindowViewModel.h"
#include "presentation/TranscriptionListModel.h"
#include "presentation/TranscriptionSortFilterProxy.h"
#include "presentation/library/LibraryRowMenuModel.h"
#include "presentation/library/LibraryViewModel.h"
#include "presentation/library/TranscriptionRowRules.h"
#include "presentation/importing/LibraryImportIntake.h"
#include "services/cloud/CloudAuthService.h"
#include "services/store/DatabaseService.h"
#include "services/store/MeetingActionGate.h"
#include "views/mainwindow/ImportCheckBanner.h"
#include "views/mainwindow/MainWindowScreens.h"
#include "views/mainwindow/library/ExampleTranscriptSheet.h"
#include "views/mainwindow/library/LibraryDatePopover.h"
#include "views/mainwindow/library/LibraryRowMenu.h"
#include "views/mainwindow/library/LibraryToolbar.h"
#include "views/mainwindow/library/RowGlow.h"
#include "views/mainwindow/library/TranscriptionRowDelegate.h"
#include "views/review/ImportReviewWrapper.h"
#include "views/shared/BriselButton.h"
#include "views/shared/BriselDeleteConfirmation.h"
#include "views/shared/BriselEmptyState.h"
#include "views/shared/KitLabel.h"
#include "views/shared/PlainMessageBox.h"
#include "views/shared/SymbolIcon.h"
#include "views/shared/SymbolView.h"
#include "views/shared/Theme.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// How long a focus request stays marked as open before serveFocusRequest() withdraws it.
constexpr qint64 kFocusDelayMs = 100;

// The model's role hands out raw pointers; this turns one into shared ownership, so the meeting
// survives while a dialog or menu works on it. Null stays null.
std::shared_ptr<Transcription> shared(Transcription* t) { return t ? t->sharedAs<Transcription>() : nullptr; }
}

TranscriptionListView::TranscriptionListView(LibraryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("transcriptionListView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new KitLabel(localized("Bibliothek"), this);
    title->setObjectName(QStringLiteral("libraryTitle"));
    title->setFont(Theme::font(15, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto* toolbar = new LibraryToolbar(model_, this);
    header->addWidget(toolbar);
    connect(toolbar, &LibraryToolbar::newRecordingRequested, this, [this] { model_.window().requestRecorder(); });
    // A long file of several streams takes a while to copy into one: the
    // list says it runs and lets the user give up on it.
    fileCheck_ = new ImportCheckBanner([this] { importIntake_->cancelCheck(); }, this);
    // Must come after the banner is made, because makeImportIntake() connects to it. The banner's
    // cancel action reads `importIntake_` only when pressed, so it reaches the current intake even
    // after a replacement.
    makeImportIntake();
    connect(toolbar, &LibraryToolbar::importAudioRequested, this, [this] {
        // startAfresh() may replace the intake while the file panel is open. The guarded pointer
        // is then null and the picked file is dropped, rather than landing in the new visit's
        // intake.
        const QPointer<LibraryImportIntake> intake(importIntake_);
        MainWindowScreens::runImportFilePanel(localized("Wähle eine MP3-Datei für die Transkription"), this,
            [intake](const QString& file) {
                if (intake)
                    intake->choose(file);
            });
    });
    connect(toolbar, &LibraryToolbar::importVoiceMemoRequested, this, [this] { model_.appState().focusOrOpenVoiceMemosWindow(); });
    column->addLayout(header);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("librarySearchField"));
    search_->setPlaceholderText(localized("Transkripte durchsuchen"));
    search_->setClearButtonEnabled(true);
    search_->addAction(SymbolIcon::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    column->addWidget(search_);
    // Typing only sets the model's search text; the list and its pages react to the signals the
    // model sends.
    connect(search_, &QLineEdit::textChanged, &model_, &LibraryViewModel::setSearchText);
    // Above rows a search has found so far: they are not all it will find.
    auto* searchingLine = new KitLabel(localized("Suche läuft … Weitere Treffer erscheinen, sobald sie gefunden sind."), this);
    searchingLine->setObjectName(QStringLiteral("librarySearchingLine"));
    searchingLine->setFont(Theme::font(12));
    searchingLine->setColorRole(Theme::Role::secondaryLabel);
    searchingLine->setWordWrap(true);
    searchingLine_ = searchingLine;
    column->addWidget(searchingLine_);

    stack_ = new QStackedWidget(this);
    list_ = new QListView(stack_);
    list_->setObjectName(QStringLiteral("libraryList"));
    // A row that leaves the list (deleted or filtered away) makes the view
    // select its neighbour; the detail column must not follow that. Connected
    // before the view's own handlers so the guard is up when they run.
    connect(&model_.rows(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++removingRows_; });
    // The guard is lowered first, then the model's selection is put back over whatever neighbour
    // the view chose. A counter rather than a flag lets removals nest.
    connect(&model_.rows(), &QAbstractItemModel::rowsRemoved, this, [this] {
        --removingRows_;
        showSelection();
    });
    list_->setModel(&model_.rows());
    // The view measures one row and assumes the rest alike, which spares it asking for each row of
    // a large library. It holds only as long as the delegate gives all rows the same height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMouseTracking(true);
    glow_ = new RowGlow(this);
    // The delegate asks for the opacity through a function while painting, so it needs no
    // knowledge of RowGlow.
    list_->setItemDelegate(new TranscriptionRowDelegate(model_.appState(), [this](const QUuid& id) { return glow_->opacity(id); }, list_));
    stack_->addWidget(list_);
    readingState_ = buildReadingState();
    stack_->addWidget(readingState_);
    searchingState_ = buildSearchingState();
    stack_->addWidget(searchingState_);
    emptyState_ = buildEmptyState();
    stack_->addWidget(emptyState_);
    noMatchState_ = buildNoMatchState();
    stack_->addWidget(noMatchState_);
    column->addWidget(stack_, 1);

    // The list's Delete command.
    list_->installEventFilter(this);

    deleteConfirmation_ = new BriselDeleteConfirmation(this);

    connect(&model_, &LibraryViewModel::contentChanged, this, &TranscriptionListView::showContent);
    connect(&model_, &LibraryViewModel::searchingChanged, this, &TranscriptionListView::showContent);
    connect(&model_, &LibraryViewModel::filtersChanged, this, &TranscriptionListView::showContent);
    connect(&model_, &LibraryViewModel::selectionChanged, this, &TranscriptionListView::showSelection);
    // The selection model exists only once setModel() has run, and another setModel() would bring
    // a new one without this connection.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TranscriptionListView::selectionMoved);
    connect(list_, &QWidget::customContextMenuRequested, this, &TranscriptionListView::contextMenu);
    // A re-sort or a new filter keeps the selected meeting selected.
    connect(&model_.rows(), &QAbstractItemModel::layoutChanged, this, &TranscriptionListView::showSelection);
    // The selected meeting may come back into the list, for instance when a filter is lifted, and
    // is then marked again.
    connect(&model_.rows(), &QAbstractItemModel::rowsInserted, this, &TranscriptionListView::showSelection);

    // The glow follows each row's status from the moment the list shows it.
    TranscriptionListModel& rows = model_.model();
    // Watches the source model, not the proxy: a row hidden by a filter is still observed and
    // keeps its state, so hiding and showing it does not count as a new first sight.
    auto observe = [this, &rows](int first, int last) {
        for (int r = first; r <= last; ++r)
            glow_->observe(rows.rowAt(r).id, rows.rowAt(r).status);
    };
    // Covers the rows already there. An empty model gives the range 0 to -1, and the loop does not
    // run.
    observe(0, rows.rowCount() - 1);
    connect(&rows, &QAbstractItemModel::rowsInserted, this, [observe](const QModelIndex&, int f, int l) { observe(f, l); });
    // The rows of a large library come all at once, once gathered.
    connect(&rows, &QAbstractItemModel::modelReset, this, [observe, &rows] { observe(0, rows.rowCount() - 1); });
    connect(&rows, &QAbstractItemModel::dataChanged, this,
        [observe](const QModelIndex& tl, const QModelIndex& br) { observe(tl.row(), br.row()); });
    // Connected to the signal before the removal, because rowAt() must still be able to name the
    // rows that go.
    connect(&rows, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this, &rows](const QModelIndex&, int f, int l) {
        for (int r = f; r <= l; ++r)
            glow_->forget(rows.rowAt(r).id);
    });
    connect(glow_, &RowGlow::changed, this, &TranscriptionListView::repaintRow);

    // Badges read the pipeline's live values; the running job's clock ticks every second.
    AppState& state = model_.appState();
    TranscriptionActivityState& activity = state.transcriptionActivity();
    // Repaints all visible rows, since these signals do not say which row they concern. Qt merges
    // several update() calls into one paint, so frequent progress signals stay cheap.
    auto repaint = [this] { list_->viewport()->update(); };
    connect(&activity, &TranscriptionActivityState::progressChanged, this, repaint);
    connect(&activity, &TranscriptionActivityState::convertProgressChanged, this, repaint);
    connect(&activity, &TranscriptionActivityState::convertingTranscriptionIDChanged, this, repaint);
    // The timer depends on both the current job and its start time, so a change of either one
    // checks it again.
    connect(&state, &AppState::currentTranscriptionChanged, this, [this, repaint] {
        repaint();
        updateLiveTimer();
    });
    connect(&state, &AppState::transcriptionStartedAtChanged, this, [this, repaint] {
        repaint();
        updateLiveTimer();
    });
    connect(&state, &AppState::isDemoModeChanged, this, repaint);
    liveTimer_ = new ClockTimer(this);
    // Each tick repaints only the running meeting's row, where the elapsed time shows.
    connect(liveTimer_, &ClockTimer::timeout, this, [this] {
        if (const auto& current = model_.appState().currentTranscription())
            repaintRow(current->id());
    });
    updateLiveTimer();

    // serveFocusRequest() later sets the same flag back to false, so only a raised flag may start
    // a request here.
    connect(&state, &AppState::focusLibrarySearchRequestedChanged, this, [this] {
        if (model_.appState().focusLibrarySearchRequested())
            serveFocusRequest();
    });

    // Signals report changes only; the state the model already has is drawn here, once all pages
    // and members exist.
    showContent();
    showSelection();
}

// Called by the constructor and again by startAfresh(). `fileCheck_` must exist already, and an
// earlier intake must have been disconnected first, or both would drive the same banner and form.
void TranscriptionListView::makeImportIntake()
{
    // The list's own import: its picker, its form, nothing converted.
    importIntake_ = new LibraryImportIntake(model_.appState(), this);
    connect(importIntake_, &LibraryImportIntake::importSheetChanged, this, &TranscriptionListView::syncImportSheet);
    // The banner is the receiver here, not the view. Whoever detaches an intake therefore has to
    // disconnect it from both objects.
    connect(importIntake_, &LibraryImportIntake::checkingChanged, fileCheck_, [this] {
        if (importIntake_->isChecking()) {
            fileCheck_->setState(false, importIntake_->checkingName(), importIntake_->checkProgress());
            fileCheck_->present();
        } else
            fileCheck_->dismiss();
    });
}

// Resets the screen for a new visit: search text, model state, import and scroll position. The old
// intake is cut off before its successor is made, so a late answer from it cannot open a form in
// the new visit.
void TranscriptionListView::startAfresh()
{
    search_->clear();
    model_.startAfresh();
    // A file picked or still checked for the visit that ended is let go, as
    // the screen's end let it go: its intake ends with its check.
    if (importIntake_->isChecking())
        fileCheck_->dismiss();
    // Later, and heard no more: the section may change from inside one of
    // its own answers.
    importIntake_->disconnect(this);
    // disconnect(this) does not cover the connection whose receiver is the banner; without this
    // line the old check could bring the banner up again.
    importIntake_->disconnect(fileCheck_);
    importIntake_->deleteLater();
    makeImportIntake();
    list_->scrollToTop();
}

QWidget* TranscriptionListView::buildEmptyState()
{
    // Each page is made with the stack as parent, which owns it; the members only point at pages
    // for showContent() to switch to.
    auto* page = new QWidget(stack_);
    page->setObjectName(QStringLiteral("libraryEmptyState"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 40, 16, 16);
    column->setSpacing(20);
    auto* empty = new BriselEmptyState(QStringLiteral("waveform"), localized("Noch keine Transkripte"),
        localized("Starte deine erste Aufnahme, um Transkripte und KI-Zusammenfassungen zu erstellen."), page);
    empty->setMaximumHeight(240);
    column->addWidget(empty);
    auto* record = new BriselButton(localized("Aufnahme starten"), {}, BriselButton::ButtonStyle::primary, false,
        [this] { model_.window().requestRecorder(); }, page);
    record->setObjectName(QStringLiteral("libraryStartRecording"));
    column->addWidget(record, 0, Qt::AlignHCenter);
    auto* hint = new KitLabel(localized("Nimm dein erstes Meeting auf — über das Tray-Symbol oder Strg+R."), page);
    hint->setObjectName(QStringLiteral("libraryEmptyHint"));
    hint->setFont(Theme::font(12));
    hint->setColorRole(Theme::Role::secondaryLabel);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setMaximumWidth(360);
    // Centred by stretches rather than an alignment, so the layout still
    // gives the label the height its wrapped lines need.
    auto* hintRow = new QHBoxLayout;
    hintRow->addStretch(1);
    // The stretches 1, 100 and 1 give the hint nearly the whole width, about 98 percent, until it
    // reaches its limit of 360 px. From there the outer stretches share the rest evenly and keep
    // it centred.
    hintRow->addWidget(hint, 100);
    hintRow->addStretch(1);
    column->addLayout(hintRow);
    auto* example = new BriselButton(localized("Beispiel-Transkript ansehen"), QStringLiteral("doc.text"), BriselButton::ButtonStyle::secondary,
        false,
        [this] {
            // Each click makes a new sheet, which deletes itself on closing, so no pointer is
            // kept.
            auto* sheet = new ExampleTranscriptSheet(this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        },
        page);
    example->setObjectName(QStringLiteral("libraryShowExample"));
    column->addWidget(example, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget* TranscriptionListView::buildReadingState()
{
    auto* page = new BriselEmptyState(QStringLiteral("clock"), localized("Die Bibliothek wird gelesen …"),
        localized("Die Meetings erscheinen hier, sobald sie gelesen sind."), stack_);
    page->setObjectName(QStringLiteral("libraryReading"));
    return page;
}

QWidget* TranscriptionListView::buildSearchingState()
{
    auto* page = new BriselEmptyState(QStringLiteral("magnifyingglass"), localized("Suche läuft …"),
        localized("Die Transkripte werden durchsucht. Treffer erscheinen hier, sobald sie gefunden sind."), stack_);
    page->setObjectName(QStringLiteral("librarySearching"));
    // A company or status chosen may hide every find so far: the user can let
    // it go here, without waiting for the search's answer to say "Keine Treffer".
    auto* reset = new BriselButton(localized("Filter zurücksetzen"), QStringLiteral("xmark.circle"), BriselButton::ButtonStyle::secondary,
        false, [this] { model_.resetFilters(); }, page);
    reset->setObjectName(QStringLiteral("librarySearchingResetFilters"));
    // Relies on BriselEmptyState using a QVBoxLayout as its top layout; the cast does not check
    // it, so a change there has to be followed here.
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    // Placed before the layout's last item, not after it: with four items the button goes to index
    // 3 and the former last one moves to 4.
    column->insertWidget(column->count() - 1, reset, 0, Qt::AlignHCenter);
    // Kept so that showContent() can hide the button while no filter is active.
    searchingResetFilters_ = reset;
    return page;
}

QWidget* TranscriptionListView::buildNoMatchState()
{
    auto* page = new QWidget(stack_);
    page->setObjectName(QStringLiteral("libraryNoMatch"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 60, 16, 16);
    column->setSpacing(12);
    auto* symbol = new SymbolView(QStringLiteral("magnifyingglass"), 32, page);
    symbol->setColorRole(Theme::Role::secondaryLabel);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* headline = new KitLabel(localized("Keine Treffer"), page);
    headline->setFont(Theme::font(15, QFont::DemiBold));
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline, 0, Qt::AlignHCenter);
    auto* message = new KitLabel(localized("Suche oder Unternehmensfilter anpassen."), page);
    message->setFont(Theme::font(13));
    message->setColorRole(Theme::Role::secondaryLabel);
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    auto* reset = new BriselButton(localized("Filter zurücksetzen"), QStringLiteral("xmark.circle"), BriselButton::ButtonStyle::secondary,
        false, [this] { model_.resetFilters(); }, page);
    reset->setObjectName(QStringLiteral("libraryResetFilters"));
    // Shown only with an active filter; when the search text alone finds nothing, there is no
    // filter to reset.
    resetFilters_ = reset;
    column->addWidget(reset, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Derives page, reset buttons and search line entirely from the model, so it can be called at any
// time and repeatedly. It needs every page built, as it touches members of several of them.
void TranscriptionListView::showContent()
{
    switch (model_.content()) {
    case LibraryViewModel::Content::reading:
        stack_->setCurrentWidget(readingState_);
        break;
    case LibraryViewModel::Content::emptyLibrary:
        stack_->setCurrentWidget(emptyState_);
        break;
    case LibraryViewModel::Content::searching:
        stack_->setCurrentWidget(searchingState_);
        break;
    case LibraryViewModel::Content::noMatch:
        stack_->setCurrentWidget(noMatchState_);
        break;
    case LibraryViewModel::Content::list:
        stack_->setCurrentWidget(list_);
        break;
    }
    // Both buttons are set whichever page is showing, so the right state is in place when their
    // page comes up.
    resetFilters_->setVisible(model_.hasActiveFilter());
    searchingResetFilters_->setVisible(model_.hasActiveFilter());
    // The line belongs above rows already found. The searching page says the same in full, so the
    // line stays hidden there.
    searchingLine_->setVisible(model_.isSearching() && stack_->currentWidget() == list_);
}

// Copies the model's selection into the view, never the reverse. A meeting that a filter hides has
// a source row but no valid proxy index: the list then shows no selection, while the model keeps
// its own.
void TranscriptionListView::showSelection()
{
    const auto selected = model_.selectedTranscription();
    const int sourceRow = selected ? model_.model().rowOf(selected.get()) : -1;
    const QModelIndex proxyIndex = sourceRow >= 0 ? model_.rows().mapFromSource(model_.model().index(sourceRow)) : QModelIndex();
    // Changing the selection calls selectionMoved() at once, inside this function. The flag makes
    // it return early, so the view's update is not reported to the model as a user's choice.
    syncingSelection_ = true;
    if (proxyIndex.isValid()) {
        list_->selectionModel()->setCurrentIndex(proxyIndex, QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearSelection();
    }
    syncingSelection_ = false;
}

// Passes the user's selection on to the model. Changes made by showSelection() or by a row removal
// are ignored.
void TranscriptionListView::selectionMoved()
{
    if (syncingSelection_ || removingRows_ > 0)
        return;
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    // A cleared selection selects nothing in the model, so the meeting shown in the detail column
    // stays.
    if (rows.isEmpty())
        return;
    model_.select(shared(rows.first().data(TranscriptionListModel::TranscriptionRole).value<Transcription*>()));
}

void TranscriptionListView::deleteSelectedRows()
{
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are sorted to pass the meetings on as they
    // stand on screen.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QList<Transcription*> items;
    for (const QModelIndex& i : rows)
        if (auto* t = i.data(TranscriptionListModel::TranscriptionRole).value<Transcription*>())
            items << t;
    requestDelete(items);
}

// The Delete key and the menu entry both end here, so refusal and question are the same for both.
// Nothing is deleted before the user confirms.
void TranscriptionListView::requestDelete(const QList<Transcription*>& items)
{
    if (items.isEmpty())
        return;
    // Refused before the question: a deletion that cannot be kept is not offered.
    if (const auto refusal = model_.deleteRefusal(items))
        return model_.appState().tellRefusal(*refusal);
    // The confirmation keeps ids, not the pointers in `items`, because a meeting may vanish while
    // the question is open.
    const LibraryViewModel::DeletePrompt prompt = LibraryViewModel::deletePrompt(items);
    deleteConfirmation_->setRequest(
        DeleteConfirmationRequest(prompt.title, prompt.message, [this, ids = prompt.ids] { model_.performDelete(ids); }));
}

void TranscriptionListView::contextMenu(const QPoint& pos)
{
    const QModelIndex index = list_->indexAt(pos);
    // A click below the last row gives an invalid index, whose data converts to a null pointer, so
    // no menu opens.
    auto* raw = index.data(TranscriptionListModel::TranscriptionRole).value<Transcription*>();
    if (!raw)
        return;
    // The menu runs its own event loop, in which the meeting may leave the library. This shared
    // pointer keeps the object alive, and `raw` valid, until the menu is done.
    const std::shared_ptr<Transcription> t = shared(raw);
    const bool loggedIn = CloudAuthService::shared().isLoggedIn();
    // Taken before the menu opens, so the date popup appears where the row was when it was
    // clicked, even if the list moves meanwhile.
    const QRect anchor = list_->visualRect(index);
    const auto audio = t->audioURL();
    const QString audioPath = audio ? audio->toLocalFile() : QString();

    using Kind = LibraryRowMenuEntry::Kind;
    // The last argument is true only when the meeting names a local audio file and that file is on
    // disk now.
    LibraryRowMenu menu(LibraryRowMenuModel::entries(*t, loggedIn, !audioPath.isEmpty() && QFileInfo::exists(audioPath)),
        [this, t, raw, anchor, audioPath](Kind kind) {
            switch (kind) {
            case Kind::changeDate:
                return openDatePopover(*t, anchor);
            case Kind::reveal:
                return FileRevealer::reveal(audioPath);
            case Kind::summary:
                return model_.triggerSummary(t->id());
            case Kind::convertToWorkshop:
                // `false` converts the existing transcript; the entry below passes `true` and has
                // the audio transcribed again.
                return askWorkshopType(t, false);
            case Kind::revertWorkshop:
                return model_.appState().revertWorkshop(*t);
            case Kind::transcribeAsWorkshop:
                return askWorkshopType(t, true);
            case Kind::markProcessed:
                return model_.toggleProcessed(t->id());
            case Kind::remove:
                return requestDelete({raw});
            }
        },
        this);
    // exec() blocks until the menu closes, so the menu can live on the stack.
    menu.exec(list_->viewport()->mapToGlobal(pos));
}

void TranscriptionListView::openDatePopover(Transcription& t, const QRect& anchor)
{
    // The popup outlives this call, so its callbacks hold the id and look the meeting up through
    // the model instead of keeping the reference.
    const QUuid id = t.id();
    // The calendar starts on the local day: a meeting stored as 23:30 UTC on 31 May shows as 1
    // June in a zone two hours ahead.
    auto* popover = new LibraryDatePopover(t.meetingDate().toLocalTime().date(),
        [this, id](const QDate& date) { model_.changeMeetingDate(id, date); }, [this, id] { return model_.editRefusal(id); }, this);
    popover->adjustSize();
    // Opens at the row's lower edge, 40 px in from its left. The row's rectangle is in viewport
    // coordinates, so the viewport does the mapping to the screen.
    popover->move(list_->viewport()->mapToGlobal(QPoint(anchor.left() + 40, anchor.bottom())));
    popover->show();
}

// Asks for the workshop type and then either converts the meeting or transcribes it again. The box
// opens without blocking; the answer arrives later in the buttonClicked handler, which holds the
// meeting by shared pointer until then.
void TranscriptionListView::askWorkshopType(const std::shared_ptr<Transcription>& t, bool retranscribe)
{
    auto* box = new PlainMessageBox(this);
    box->setObjectName(QStringLiteral("libraryWorkshopDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setText(localized("Als welchen Workshop-Typ behandeln?"));
    QPushButton* open = box->addButton(localized("Offener Workshop"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("libraryWorkshopOpen"));
    QPushButton* keynote = box->addButton(localized("Keynote"), QMessageBox::AcceptRole);
    keynote->setObjectName(QStringLiteral("libraryWorkshopKeynote"));
    QPushButton* cancel = box->addButton(localized("Abbrechen"), QMessageBox::RejectRole);
    // Each choice is the action the menu entry offered: it follows the gate
    // while the box is open (the meeting moves, the library turns out damaged).
    const MeetingAction action = retranscribe ? MeetingAction::transcribeAsWorkshop : MeetingAction::edit;
    // Asks the gate about the meeting as it is now and sets both choices alike; "Abbrechen" always
    // stays available.
    const auto sync = [t, action, open, keynote] {
        const auto refusal = MeetingActionGate::now(action, *t).refusal;
        for (QPushButton* b : {open, keynote}) {
            b->setProperty(MeetingActionGate::entryProperty, int(action));
            b->setEnabled(!refusal);
            b->setToolTip(refusal ? *refusal : QString());
        }
    };
    sync();
    // The box is the receiver, so these connections end with it and `sync` never touches its
    // deleted buttons.
    connect(t.get(), &PersistentModel::changed, box, sync);
    if (DatabaseService::isStarted())
        connect(&DatabaseService::shared(), &DatabaseService::storeDamaged, box, sync);
    // A new run beside a job that may still run is paid twice: the box says
    // so, as the detail view's does, and Return keeps the job.
    const auto newJob
        = retranscribe ? MeetingActionGate::now(MeetingAction::transcribeAsWorkshop, *t).question : std::nullopt;
    // Only a new transcription can raise this question; for a conversion `newJob` is empty and the
    // box keeps its usual default button.
    if (newJob) {
        box->setInformativeText(*newJob);
        box->setDefaultButton(cancel);
    }
    connect(box, &QMessageBox::buttonClicked, this,
        [this, t, retranscribe, open, keynote, asked = newJob.has_value()](QAbstractButton* b) {
        // "Abbrechen" ends here, and nothing has been changed by then.
        if (b != open && b != keynote)
            return;
        const bool openWorkshop = b == open;
        AppState& state = model_.appState();
        if (retranscribe) {
            // `asked` tells AppState whether the box already showed the question about a second
            // job. It is fixed when the box opens, so it stands for what the user has actually
            // read.
            state.transcribeAsWorkshop(t, openWorkshop, asked);
            return;
        }
        // Refused, the conversion starts no summary and opens no window either.
        if (const auto refusal = MeetingActionGate::refusalToRun(MeetingAction::edit, *t))
            return state.tellRefusal(*refusal);
        // These three steps run without further checks, which is why the gate is asked once more
        // just above: the meeting may have changed since the box opened.
        state.convertToWorkshop(t, openWorkshop);
        model_.triggerSummaryIfNeeded(t->id());
        WindowRegistry::shared().open(WindowIdentifiers::speakerAssignment);
    });
    box->open();
}

void TranscriptionListView::serveFocusRequest()
{
    // The field takes the keyboard at once: the keys typed right after the
    // request are the search, and would otherwise go wherever the keyboard
    // was (the sidebar's type-ahead), however long the library takes to show.
    if (isVisible()) {
        search_->setFocus(Qt::OtherFocusReason);
        search_->selectAll();
    }
    // Several requests within the 100 ms share one timer, while each of them still focuses the
    // field.
    if (focusScheduled_)
        return;
    focusScheduled_ = true;
    // The flag stays raised for this short time, so a view that is still hidden finds it in
    // showEvent() if it appears meanwhile. After that the request is over, shown or not.
    Clock::shared().singleShot(kFocusDelayMs, this, [this] {
        focusScheduled_ = false;
        model_.appState().setFocusLibrarySearchRequested(false);
    });
}

// Runs the clock only while there is a current job with a known start time. A timer already
// running is left alone, as starting it again would delay its next tick.
void TranscriptionListView::updateLiveTimer()
{
    const AppState& state = model_.appState();
    const bool live = state.currentTranscription() && state.transcriptionStartedAt();
    if (live && !liveTimer_->isActive())
        liveTimer_->start(1000);
    else if (!live)
        liveTimer_->stop();
}

// Goes from id to meeting, to source row, to proxy index. A deleted meeting stops at the first
// step and a filtered one at the last; in both cases there is nothing to repaint.
void TranscriptionListView::repaintRow(const QUuid& id)
{
    const auto t = model_.context().find<Transcription>(id);
    const int sourceRow = t ? model_.model().rowOf(t.get()) : -1;
    if (sourceRow < 0)
        return;
    const QModelIndex index = model_.rows().mapFromSource(model_.model().index(sourceRow));
    if (index.isValid())
        list_->viewport()->update(list_->visualRect(index));
}

void TranscriptionListView::showEvent(QShowEvent* event)
{
    // The widget already counts as visible when this event arrives, so serveFocusRequest() can set
    // the focus straight away.
    QWidget::showEvent(event);
    // A request made before the list existed is served when it first shows.
    if (model_.appState().focusLibrarySearchRequested())
        serveFocusRequest();
}

// Catches Delete and Backspace on the list before the list handles them. Returning true ends the
// key press here, and all other events go on as usual.
bool TranscriptionListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            deleteSelectedRows();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptionListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The rows are painted by the delegate in the palette's colours, so the visible ones are drawn
    // again.
    if (event->type() == QEvent::PaletteChange)
        list_->viewport()->update();
}

// Opens the import form when the intake calls for one. The signal also comes when the form is
// withdrawn, and an open form must not get a second one, so both cases return at once.
void TranscriptionListView::syncImportSheet()
{
    if (importSheet_ || !importIntake_->isImportSheetPresented())
        return;
    // The dereference relies on the intake having a selected file whenever it reports its sheet as
    // presented.
    ImportReviewWrapper* sheet = ImportReviewWrapper::present(model_.appState(), *importIntake_->selectedFileURL(), this);
    sheet->setObjectName(QStringLiteral("libraryImportSheet"));
    sheet->showSourceFile(importIntake_->chosenFileURL(), importIntake_->chosenFileBytes());
    importSheet_ = sheet;
    // However the form closes, the file is let go.
    connect(sheet, &QDialog::finished, this, [this] {
        // Cleared before the intake is told, because that call may signal a change and lead back
        // into syncImportSheet(), which would take the closed form for an open one.
        importSheet_ = nullptr;
        importIntake_->setShowImportSheet(false);
    });
}
