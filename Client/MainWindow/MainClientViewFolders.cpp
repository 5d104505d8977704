// The main view shows one folder: loading the folder chosen in the navigator into the right pane with
// the list that fits it, watching it for server events, handing the selected row to the reading pane,
// moving a document window through the list, the navigator's folder commands, and the toolbar and
// button bars that follow them.
#include "Client/MainWindow/MainClientViewFolders.h"

#include "Client/MainWindow/MainClientView.h"

#include "Client/Account.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFiles.h"
#include "Client/AccountRecords.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCommands.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlDataServer.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogCreateArchive.h"
#include "QVAPI/account/ApiArchive.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Common/Notification.h"
#include "Client/SessionWorker.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ReplySubjects.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidgetAction>

namespace {

// A folder's display type picks its view in loadArchive: 6 opens the calendar, 4 the address view,
// the rest a message grid. 10 is the type loadArchive itself records for a task folder.
constexpr uint8_t kCalendarDisplay = 6;
constexpr uint8_t kAddressDisplay = 4;
constexpr uint32_t kTaskDisplay = 10;
// These two go to switchToMessageGrid as the kind of list to build, and are a separate numbering
// from the display types above.
constexpr uint32_t kTaskListType = 5;
constexpr uint32_t kListType = 1;
constexpr uint32_t kFavoriteNode = 0x400000;
constexpr uint32_t kJobListFlag = 0x4000000;
constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kJobRecordType = 9;
constexpr uint32_t kErrorNoNotAnswerable = 72;
constexpr int kWorkerPriority = 2;
constexpr uint32_t kEntryType = 35;
constexpr uint32_t kDeleteFolderRight = 16;

// Whether a row fits the kind filter of a document window's move to the next item.
bool fitsKind(const CItem& item, int filter)
{
    switch (filter) {
    // An appointment is turned away even when it also answers to one of the four kinds, so a mail
    // window does not step onto calendar entries.
    case 0: return (item.isEMail() || item.isSMS() || item.isDIrov() || item.isTVProgram()) && !item.isAppointment();
    case 1: return item.isFax();
    case 2: return item.isSound();
    case 3:
    case 5: return item.isTVProgram();
    case 4: return item.isTask();
    case 6: return true;
    case 7: return item.isAddress();
    // An unknown filter fits no row, so the move runs off the end of the list and answers -1.
    default: return false;
    }
}

}  // namespace

CMainClientViewFolders::CMainClientViewFolders(CMainClientView& view) : CMainClientViewPart(view) {}

// ---- The selected folder -----------------------------------------------------------------------------------------

std::optional<CArchiveTreeCtrlData> CMainClientViewFolders::selectedNodeData() const
{
    if (!navigator())
        return std::nullopt;
    const CArchiveTreeItem* item = navigator()->getSelectedItem();
    if (!item || !item->archiveData())
        return std::nullopt;
    // The copy is a plain CArchiveTreeCtrlData, so what a derived node adds (a link's item, a
    // contact's address) is not in it. Code that needs those parts asks the tree item itself. In
    // return the caller may keep the copy, or send it to the worker, while the tree changes.
    return item->archiveData()->copyBase();
}

std::optional<CArchiveTreeCtrlData> CMainClientViewFolders::getSelectedFolder() const { return selectedNodeData(); }

QString CMainClientViewFolders::getSelectedFolderPath() const
{
    const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
    return folder ? folder->archivePath() : QString(QLatin1String(""));
}

std::optional<CArchiveTreeCtrlData> CMainClientViewFolders::getViewFolder() const
{
    // The list's own folder comes before the tree's selection, because the two can differ. The
    // selection is the answer while there is no right pane or its list holds no folder.
    if (rightPane())
        if (std::optional<CArchiveTreeCtrlData> shown = rightPane()->list().archiveData())
            return shown;
    return getSelectedFolder();
}

// ---- Loading ---------------------------------------------------------------------------------------------------------

void CMainClientViewFolders::loadArchive(const CArchiveTreeCtrlData& descriptor, uint32_t displayType)
{
    // Read before the view is switched below, since the switch can change the layout. The original
    // layout is restored further down when the HTML layout was on before and is still on
    // afterwards.
    const bool wasInHtmlLayout = layout().isInHtmlLayout();
    // This stops the job list's refresh and a pending mark-as-read for the folder being left. The
    // refresh is armed again at the end if the new folder wants it.
    timers().killAllTimer();
    // The last folder's item must not stand beside another folder's list while its rows are on their
    // way (a slow server): unless the list has chosen a row by then, the pane is emptied after a moment.
    if (!m_previewStarted.first.isEmpty() && !SameArchivePath(descriptor.archivePath(), m_strArchive)) {
        QPointer<CMainClientViewFolders> self(this);
        QTimer::singleShot(CMessageViewPreview::kStaleBodyMs, this,
                           [self, generation = m_previewGeneration, shown = m_previewStarted] {
                               // Both checks are needed: a changed generation says that a row was
                               // chosen meanwhile, and a changed pair says that the pane now holds
                               // something else. In either case the pane is left alone.
                               if (self && generation == self->m_previewGeneration && self->m_previewStarted == shown)
                                   self->clearPreview();
                           });
    }
    m_LoadingArchive = true;
    CAccount* account = session();
    // The old folder is unregistered under its old path, so this has to come before m_strArchive
    // is replaced. Otherwise the view would go on receiving events for a folder it no longer
    // shows.
    if (!m_strArchive.isEmpty() && account)
        account->events().unregisterFolder(m_strArchive, &view());

    // The type may change on the way. A task folder that arrives with type 1 gets the task list
    // and is recorded as 10, while one that arrives with 6 or 4 takes the calendar or address
    // branch, as those are tested first.
    uint32_t type = displayType;
    CMainClientSubView* barPane = nullptr;
    if (type == kCalendarDisplay) {
        // A calendar already open is kept. Its current date is saved in the layout, so that it can
        // be set again once setArchive has run, and the colour is fetched for the new folder.
        if (rightPane()->getViewType() == CMainClientSubViewRightPane::Calendar && rightPane()->calendarView()) {
            layout().calendarDate() = rightPane()->calendarView()->currentDate();
            setCalendarColor();
        } else {
            layout().switchToCalenderView();
        }
    } else if (type == kAddressDisplay) {
        layout().switchToAddressView(&descriptor, 1);
    } else if (descriptor.isTaskArchive()) {
        layout().switchToMessageGrid(&descriptor, kTaskListType, true, 0);
        type = kTaskDisplay;
    } else {
        layout().switchToMessageGrid(&descriptor, kListType, true, 0);
    }
    // Which pane carries the button bar depends on the layout, so it is chosen after the switch
    // above: the right pane for addresses and for internal view type 1, the content pane
    // otherwise.
    if (type == kAddressDisplay)
        barPane = rightPane();
    else
        barPane = layout().internalViewType() == 1 ? static_cast<CMainClientSubView*>(rightPane()) : content();
    barPane->initializeButtonBar(descriptor);

    // From here on the members describe the new folder. viewFolderDisplayType reads them, and the
    // next load uses the path to unregister.
    m_strArchive = descriptor.archivePath();
    m_GridDisplayType = type;
    rightPane()->setArchive(descriptor, descriptor.flags(), type, true);
    if (rightPane()->getViewType() == CMainClientSubViewRightPane::Calendar && rightPane()->calendarView())
        rightPane()->calendarView()->setCurrentViewType(0, layout().calendarDate());
    if (wasInHtmlLayout && layout().isInHtmlLayout())
        layout().restoreOriginalLayout(true);
    // An empty path is not registered, which matches the test before unregisterFolder: the two
    // calls stay paired.
    if (!m_strArchive.isEmpty() && account)
        account->events().registerFolder(m_strArchive, &view());
    m_LoadingArchive = false;
    const CApplicationDelegate* app = GetCurrentApplication();
    // All timers were killed at the start, so a folder that is no pseudo archive, or a user
    // without automatic refresh, is left with no job list timer.
    if (descriptor.isPseudoArchive() && app && app->preferences().isAutoRefresh())
        timers().setTimer(CMainClientView::kTimerJobList, double(app->preferences().getJobUpdateTimeout()));
    updateToolbarItems();
    // Sent last, when the path, the view, the registration and the toolbar already belong to the
    // new folder, so that a receiver can ask for any of them.
    Q_EMIT view().folderLoaded(m_strArchive);
}

void CMainClientViewFolders::setCalendarColor()
{
    const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
    if (!folder)
        return;
    // A shortcut's colour is its target's: read on the worker.
    const CArchiveTreeCtrlData data = *folder;
    QPointer<CMainClientViewFolders> self(this);
    worker()->run<uint32_t>(
        kWorkerPriority, [data](CAccount& s) { return ArchiveTreeCtrlDataServer::getCaledarColor(data, &s); },
        [self](uint32_t colour) {
            // The answer comes after this method has returned. By then the view may be gone, or
            // the right pane may show something other than a calendar, and the colour is dropped.
            if (!self || !self->rightPane())
                return;
            ICalendarPane* calendar = self->rightPane()->calendarView();
            if (!calendar)
                return;
            // The stored colour counts from one and the calendar's index from zero: 3 becomes
            // index 2. A 0 means that the folder has no colour, and the profile's index is used,
            // or 2 if the profile has none.
            calendar->setColor(colour != 0 ? int(colour) - 1 : GetProfileInt32("Calendar", "CalendarColorIdx", 2));
        });
}

void CMainClientViewFolders::onViewRefresh()
{
    // The folder shown, which the tree may not list (the favourites bar's news feeds).
    const std::optional<CArchiveTreeCtrlData> folder = getViewFolder();
    if (!folder)
        return;
    // The change of directory is queued before the reload, and nothing waits for it. The 0 is
    // there because the worker's call returns a value; the answer is ignored.
    if (const QString path = folder->archivePath(); !path.isEmpty())
        worker()->run<int>(kWorkerPriority, [path](CAccount& s) { s.files().setCWD(path); return 0; }, [](int) {});
    setArchiveSelectionChanged(*folder);
}

void CMainClientViewFolders::setArchiveSelectionChanged(const CArchiveTreeCtrlData& descriptor)
{
    // This differs from onArchiveSetSelection in the message alone: SelectFolder is sent here,
    // FolderLoaded there. In both, the folder is loaded before the message goes out.
    loadArchive(descriptor, descriptor.getDisplayType());
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(descriptor.archivePath()));
}

void CMainClientViewFolders::onArchiveSetSelection(const CArchiveTreeCtrlData& data)
{
    loadArchive(data, data.getDisplayType());
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::FolderLoaded, QVariant(data.archivePath()));
}

void CMainClientViewFolders::resetArchive(const CArchiveTreeCtrlData& descriptor)
{
    // The selected row and the whole selection are taken before the reset, because the list is
    // read anew after it and these pointers are what the old rows are found by.
    const MessageRowPtr selected = rightPane()->list().copySelectedItem();
    std::vector<MessageRowPtr> rows;
    rightPane()->list().getSelectedItems(rows);
    rightPane()->list().resetArchive(descriptor);
    CMessageGrid* grid = rightPane()->getViewType() == CMainClientSubViewRightPane::TaskList
                             ? rightPane()->taskList()
                             : rightPane()->messageList();
    // Without a grid there is no numbersArrived signal to wait for, so the folder is reset and the
    // selection is not restored.
    if (!grid)
        return;
    // The list reads the folder anew; the same rows are selected when their numbers are there.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(grid->gridModel(), &CMessageGridModel::numbersArrived, this, [this, connection, rows, selected] {
        // The handler works once. Left connected, it would force this old selection back each time
        // numbers arrive. The connection sits behind a shared pointer because the lambda is built
        // before connect returns the value to disconnect.
        disconnect(*connection);
        // If the rows cannot be selected again, for instance because they were deleted, the
        // reading pane would show an item that is no longer chosen, so it is emptied.
        if (!rightPane()->list().selectItemsWithArray(rows, selected))
            clearPreview();
    });
}

// ---- The navigator's selection -------------------------------------------------------------------------------------

void CMainClientViewFolders::onArchiveTreeSelectionDidChanged(QObject* sender)
{
    auto* tree = qobject_cast<CArchiveTree*>(sender);
    if (!tree)
        return;
    const CArchiveTreeItem* item = tree->getSelectedItem();
    if (!item || !item->archiveData())
        return;
    const std::shared_ptr<CArchiveTreeCtrlData> data = item->archiveData();
    // A contact and the three root nodes are not loaded as folders. Selecting one leaves the shown
    // folder and its registration as they are.
    if (dynamic_cast<const CArchiveTreeCtrlAddress*>(data.get()) || data->isNavigatorRoot() || data->isContactsRoot() ||
        data->isFavoritesRoot())
        return;
    // A favourite stands for a folder elsewhere in the tree. It is not loaded here: its path goes
    // out with SelectTreeFolder, and loading it here as well would do the work twice.
    if (data->addFlags() & kFavoriteNode) {
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectTreeFolder, QVariant(data->archivePath()));
        return;
    }
    loadArchive(*data, data->getDisplayType());
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::FolderLoaded, QVariant(data->archivePath()), tree);
}

void CMainClientViewFolders::onArchiveTreeDoubleClick(QObject* sender)
{
    auto* tree = qobject_cast<CArchiveTree*>(sender);
    const CArchiveTreeItem* item = tree ? tree->getSelectedItem() : nullptr;
    const auto* contact = item ? dynamic_cast<const CArchiveTreeCtrlAddress*>(item->archiveData().get()) : nullptr;
    if (!contact || !contact->address())
        return;
    // Next step: a message window to the contact's e-mail address, once the message windows exist.
}

// ---- The list's selection ---------------------------------------------------------------------------------------------

void CMainClientViewFolders::onMessageListSelectionDidChanged(QObject*)
{
    const std::shared_ptr<CItem> item = rightPane() ? rightPane()->list().copySelectedEntry() : nullptr;
    // Each change of selection takes a new number, a change to nothing included. Answers and
    // timers compare their own number with the member, so a slow answer for row A cannot fill the
    // pane after row B was chosen.
    const int generation = ++m_previewGeneration;
    // The row waiting to be marked as read belongs to the last selection. Timer and row are
    // dropped together, or a mail the user has just left would still be marked.
    timers().killTimer(CMainClientView::kTimerMarkRead);
    m_markReadRow.reset();
    if (!item) {
        clearPreview();
        return;
    }
    // The record comes from the server on the worker; a newer selection wins.
    ++m_previewPending;
    QPointer<CMainClientViewFolders> self(this);
    // Another item shown before must not stand under this selection for long: after a moment it goes.
    const std::pair<QString, uint32_t> selected{item->getArchivePathFromItem(), item->getPosition()};
    // Selecting the item that the pane already shows arms no timer, so its text does not vanish
    // and return while the record is read again.
    if (selected != m_previewStarted)
        QTimer::singleShot(CMessageViewPreview::kStaleBodyMs, this, [self, generation] {
            // Once the record of this selection has been read, the pane has been filled or emptied
            // by the answer, and the timer must not clear it.
            if (self && generation == self->m_previewGeneration && self->m_previewRecordRead != generation)
                self->clearPreview();
        });
    const bool started = worker()->runAwaited<std::optional<TSendRec>>(
        kWorkerPriority,
        [item](CAccount&) -> std::optional<TSendRec> {
            TSendRec record;
            // This runs on the worker. The lambda holds the item by shared pointer, so it outlives
            // a list that drops its row during the read.
            if (!item->loadSendRec(&record))
                return std::nullopt;
            return record;
        },
        [self, generation, item, selected](std::optional<TSendRec> record) {
            if (!self)
                return;
            // Counted down before the generation is tested, since an outdated answer ends a
            // pending read just as well. Testing first would leave the count too high after a
            // quick change of selection.
            --self->m_previewPending;
            if (generation != self->m_previewGeneration || !self->content())
                return;
            // Set before the record is tested: a failed read is an answer too, and it empties the
            // pane itself right below.
            self->m_previewRecordRead = generation;
            CAccount* account = self->session();
            if (!record || !account) {
                self->clearPreview();
                return;
            }
            // An item without a folder descriptor is treated as type 34, the type that the
            // mark-as-read condition below requires.
            const uint32_t type = item->descriptor() ? uint32_t(item->descriptor()->saType) : kItemRecordType;
            // Notes what the pane now holds. loadArchive and the next selection compare with this
            // pair to decide whether old content has to go.
            self->m_previewStarted = selected;
            self->content()->startPreview(*record, item->getArchivePathFromItem(), account->getApiAccount(), type);
            // A received mail read in the pane for a moment counts as read; one that asks for a read
            // confirmation waits until it is opened.
            auto row = std::dynamic_pointer_cast<CMessageGridItem>(item);
            if (row && type == kItemRecordType && IsReceived(*record) && !(record->Status() & SR_STATUS_VIEWED) &&
                QueryOpenRegisteredDelivery(*record)) {
                // Row and timer are set as a pair, and markShownReadNow later takes the row out
                // again. The message is not marked here, so a selection that moves on before the
                // delay ends leaves it unread.
                self->m_markReadRow = std::move(row);
                self->timers().setTimer(CMainClientView::kTimerMarkRead, CMainClientView::kMarkReadDelay);
            }
        },
        [self] {
            if (self)
                --self->m_previewPending;
        });
    // A read that did not start brings no answer, so the count taken above is given back here.
    // Together with the two callbacks, each way out lowers it once.
    if (!started)
        --m_previewPending;
}

void CMainClientViewFolders::clearPreview()
{
    // Emptying the pair makes the next selection count as a different item, even when it is the
    // same row, and keeps loadArchive from arming a timer for an empty pane.
    m_previewStarted = {};
    if (content())
        content()->clearPreview();
}

void CMainClientViewFolders::onMessageCalendarSelectionDidChanged(QObject* sender) { onMessageListSelectionDidChanged(sender); }

ServerSteps::Command CMainClientViewFolders::markShownRead(MessageRowPtr row)
{
    // The status is written if the pane still shows exactly this row, and still as unread. Number
    // and folder are both compared, because record 12 exists in more than one folder.
    IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr;
    const std::optional<PreviewMessage> shown = preview ? preview->currentMessage() : std::nullopt;
    if (!row || !shown || shown->viewed || shown->recordNo != int32_t(row->getPosition()) ||
        !SameArchivePath(shown->archivePath, row->getArchivePathFromItem()))
        co_return;
    const int generation = m_previewGeneration;
    auto awaited = items().changeStatus(Rows(1, row), 0xFFFF, SR_STATUS_VIEWED);
    co_await awaited;
    // The pane is fetched again because it may have been replaced during the wait, and the old
    // pointer must not be used. The generation test keeps a newly chosen message from being noted
    // as viewed.
    preview = content() ? content()->messagePreview() : nullptr;
    if (preview && generation == m_previewGeneration)
        preview->noteViewed();
    PostMainThreadMessage(kNotifyJixInternal, JixMessage::ReadingPaneChanged, QVariant());
}

// ---- Moving through the list -------------------------------------------------------------------------------------------

void CMainClientViewFolders::moveSelectionEx(const QString& path, int32_t position, bool moveUp, int kindFilter,
                                      std::function<void(int32_t, const QString&)> done)
{
    moveSelectionSteps(path, position, moveUp, kindFilter, std::move(done));
}

// Finds the row of the given record, then walks from it to the next one that fits. Each way out
// calls done once, with -1 when no row was selected. The arguments are taken by value because the
// coroutine outlives the caller's references once it waits for the server.
ServerSteps::Command CMainClientViewFolders::moveSelectionSteps(QString path, int32_t position, bool moveUp, int kindFilter,
                                                         std::function<void(int32_t, const QString&)> done)
{
    const auto answer = [&done](int32_t recordNo, const QString& folder = QString()) {
        if (done)
            done(recordNo, folder);
    };
    CMainClientSubViewRightPane* pane = rightPane();
    // Message and address lists can be stepped through. A calendar or a task list answers -1.
    if (!pane || (pane->getViewType() != CMainClientSubViewRightPane::MessageList &&
                  pane->getViewType() != CMainClientSubViewRightPane::AddressList))
        co_return answer(-1);
    CArchiveTree* tree = navigator() ? navigator()->archiveTree() : nullptr;
    uint32_t index = CMessageGrid::kNotFound;
    if (path == QLatin1String("Job")) {
        // The job list is recognised by its flag instead of a folder path. If it is already
        // selected, the record is looked up with no path, as its rows can come from different
        // folders; if not, the tree is asked to select it.
        if (!tree || !(tree->getSelectedArchiveFlags() & kJobListFlag)) {
            if (!tree || !tree->selectByFlags(kJobListFlag))
                co_return answer(-1);
        } else {
            index = pane->list().positionToIndex(uint32_t(position), QString());
        }
    } else if (!SameArchivePath(path, getSelectedFolderPath())) {
        // The list may hold rows of this folder although the tree has another one selected. It is
        // searched first, and the navigator is moved when the row is not there.
        index = pane->list().positionToIndex(uint32_t(position), path);
        if (index == CMessageGrid::kNotFound) {
            if (!navigator())
                co_return answer(-1);
            navigator()->selectByPath(path);
        }
    }
    // Checks that the navigator really arrived at the folder. If it did not, and no row was found
    // before, walking on would step through a foreign list.
    if (!SameArchivePath(path, getSelectedFolderPath()) && index == CMessageGrid::kNotFound)
        co_return answer(-1);
    if (index == CMessageGrid::kNotFound) {
        index = pane->list().positionToIndex(uint32_t(position), path);
        if (index == CMessageGrid::kNotFound)
            co_return answer(-1);
    }
    const int count = pane->list().getItemCount();
    int at = int(index);
    // No neighbour lies in this direction. With 10 rows, index 0 going up and index 9 going down
    // both end here, and the selection stays as it is.
    if ((moveUp && at == 0) || (!moveUp && at >= count - 1))
        co_return answer(-1);
    // The starting row itself is skipped. From index 4 going up, the walk tries 3, 2, 1 and 0 and
    // stops at -1; going down in a list of 10 it tries 5 to 9.
    for (at += moveUp ? -1 : 1; at >= 0 && at < count; at += moveUp ? -1 : 1) {
        const MessageRowPtr row = pane->list().copyItemAtIndex(at);
        // A row without its data cannot be tested against the filter, and the walk ends here
        // instead of passing over a possible match.
        if (!row || !row->descriptor())
            co_return answer(-1);
        if (!fitsKind(*row, kindFilter))
            continue;
        // A row already viewed needs no question. For an unread one, checkRegistered decides, and
        // a false answer makes the walk go on to the next row.
        if (!row->isViewed()) {
            auto registered = checkRegistered(row->getArchivePathFromItem(), int32_t(row->getPosition()));
            if (!co_await registered)
                continue;
        }
        // The list may have changed while the server answered.
        pane = rightPane();
        // The same row object has to be at the same index. If a new mail moved the list down by
        // one, the index would now select a neighbour, so the move is given up.
        if (!pane || at >= pane->list().getItemCount() || pane->list().copyItemAtIndex(at) != row)
            co_return answer(-1);
        pane->list().deselectAll();
        pane->list().selectItemAtIndex(uint32_t(at));
        pane->list().scrollRowToVisible(at);
        co_return answer(int32_t(row->getPosition()), row->descriptor()->strArchivePath);
    }
    co_return answer(-1);
}

// True means that a move may stop on the item. A record that is missing or cannot be read gives
// false, so the caller passes over it.
ServerSteps::Task<bool> CMainClientViewFolders::checkRegistered(QString path, int32_t position)
{
    // An item of another folder than the selected one is read by path and number. For the selected
    // folder the row in the list is used, which can spare the call to the server.
    if (!SameArchivePath(path, getSelectedFolderPath())) {
        auto storedRecord = steps().run([path, position](CAccount& s) -> std::optional<TSendRec> {
            TSendRec r;
            if (!s.records().getNewSysRecAbsolute(path, kItemRecordType, position, r.bytes(), uint32_t(TSendRec::kSize)))
                return std::nullopt;
            return r;
        });
        const std::optional<TSendRec> record = co_await storedRecord;
        co_return record && QueryOpenRegisteredDelivery(*record);
    }
    const MessageRowPtr row = rightPane() ? rightPane()->list().getItemWithPosition(uint32_t(position), 1) : nullptr;
    if (!row)
        co_return false;
    // A loaded row knows the answer without the server.
    if (row->isLoaded())
        co_return row->isViewed() || !row->isRegisteredDelivery();
    auto rowRecord = steps().run([row](CAccount&) -> std::optional<TSendRec> {
        TSendRec r;
        if (!row->loadSendRec(&r))
            return std::nullopt;
        return r;
    });
    const std::optional<TSendRec> record = co_await rowRecord;
    co_return record && QueryOpenRegisteredDelivery(*record);
}

void CMainClientViewFolders::moveSelection(const QString& path, int32_t position, bool markRead)
{
    // Here the job list is named by a dot, whereas moveSelectionSteps expects "Job". The tree is
    // not switched to it: unless the job list is already selected, the call does nothing.
    const bool jobs = path.compare(QLatin1String("."), Qt::CaseInsensitive) == 0;
    if (jobs) {
        if (!navigator() || navigator()->getCurrentSAType() != int32_t(kJobRecordType))
            return;
    } else if (!SameArchivePath(path, getSelectedFolderPath())) {
        // The navigator loads the folder; the record is selected by a later call.
        if (navigator())
            navigator()->selectByPath(path);
    }
    if (layout().isInHtmlLayout())
        layout().restoreOriginalLayout(true);
    if (!jobs && !SameArchivePath(path, getSelectedFolderPath()))
        return;
    const uint32_t index = rightPane()->list().positionToIndex(uint32_t(position), jobs ? QString() : path);
    // While the folder's numbers are still arriving, a missing row may yet come, so the right pane
    // is told to wait for it. Once all numbers are known, the record is not in the folder and the
    // call ends.
    if (index == CMessageGrid::kNotFound) {
        // A folder still being read (one just chosen) selects the record once its row is there.
        if (const CMessageGrid* grid = rightPane()->currentGrid(); !jobs && grid && !grid->gridModel()->allNumbersKnown())
            rightPane()->awaitRecord(uint32_t(position));
        return;
    }
    const MessageRowPtr row = rightPane()->list().copyItemWithRecordRetained(uint32_t(position));
    if (!row)
        return;
    // The flag makes the list reload its rows before the selection is set; this method writes no
    // status itself.
    if (markRead)
        rightPane()->list().reloadData();
    rightPane()->list().deselectAll();
    rightPane()->list().selectItemAtIndex(index);
    rightPane()->list().scrollRowToVisible(int(index));
}

// ---- Toolbar and button bars --------------------------------------------------------------------------------------------

void CMainClientViewFolders::updateToolbarItems()
{
    auto* window = qobject_cast<CWindow*>(view().window());
    if (!window)
        return;
    if (auto* item = qobject_cast<QWidgetAction*>(window->toolbarItem(QStringLiteral("APP_MAINTOOLBAR_VIEWPORT"), false)))
        if (auto* button = qobject_cast<QAbstractButton*>(item->defaultWidget())) {
            button->setCheckable(true);
            button->setChecked(layout().choices().viewType == 2);
        }
    auto* item = qobject_cast<QWidgetAction*>(window->toolbarItem(QStringLiteral("APP_MAINTOOLBAR_NEW"), false));
    auto* button = item ? qobject_cast<CToolbarButton*>(item->defaultWidget()) : nullptr;
    const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
    // With no folder selected, the button keeps its last icon.
    if (!button || !folder)
        return;
    // A task folder counts as type 10 whatever display type it reports, the same choice
    // loadArchive makes for its list. It therefore gets cell 5; a plain mail folder falls through
    // to cell 3.
    const uint32_t type = folder->isTaskArchive() ? kTaskDisplay : folder->getDisplayType();
    const uint32_t cell = type == kAddressDisplay ? 67 : type == kCalendarDisplay ? 7 : type == kTaskDisplay ? 5 : 3;
    button->setIconToolbar(int32_t(kSheetToolbarBlackBG), cell);
    button->update();
}

void CMainClientViewFolders::updateButtonBar(CButtonBarController* bar)
{
    if (!bar)
        return;
    const IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr;
    const std::optional<PreviewMessage> shown = preview ? preview->currentMessage() : std::nullopt;
    const auto enable = [bar](int tag, bool on) {
        // A bar need not have every tag: one without a button is passed over.
        if (QWidget* button = bar->buttonWithTag(tag))
            button->setEnabled(on);
    };
    // The identifier decides which set of buttons is handled, and a bar with an unknown one stays
    // untouched. Most of the states follow from whether the pane shows a message.
    const QString id = bar->identifier();
    if (id == CButtonBarController::identifierMessagePreview()) {
        updateButtonBarForMessagePreview(bar);
    } else if (id == CButtonBarController::identifierAddressPreview()) {
        enable(2003, bool(shown));
        enable(2007, bool(shown));
        enable(2004, shown && !items().isCommandRunning());
    } else if (id == CButtonBarController::identifierJobPreview()) {
        enable(2004, shown && !items().isCommandRunning());
        enable(2006, bool(shown));
    } else if (id == CButtonBarController::identifierCalendarPreview()) {
        enable(2011, false);
        if (auto* shared = qobject_cast<QAbstractButton*>(bar->buttonWithTag(2010))) {
            const CApplicationDelegate* app = GetCurrentApplication();
            shared->setCheckable(true);
            shared->setChecked(app && app->preferences().isSharedCalendars());
        }
        enable(2013, bool(shown));
        enable(2012, bool(shown));
    }
}

void CMainClientViewFolders::updateButtonBarForMessagePreview(CButtonBarController* bar)
{
    const IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr;
    const std::optional<PreviewMessage> shown = preview ? preview->currentMessage() : std::nullopt;
    const auto enable = [bar](int tag, bool on) {
        if (QWidget* button = bar->buttonWithTag(tag))
            button->setEnabled(on);
    };
    // A shown message implies that the preview exists, so the pointer may be used after the first
    // test.
    const bool textPreview = shown && (preview->previewType() == 1 || preview->previewType() == 3);
    const TSendRec record = shown ? shown->sendRec : TSendRec();
    // An empty record stands in when nothing is shown, so this starts with the shown test;
    // otherwise the blank record's values would decide.
    const bool answerable = shown && record.ErrorNo() != kErrorNoNotAnswerable && !IsLink(record);
    enable(2001, textPreview && !IsTask(record) && answerable);
    enable(2002, textPreview && !IsTask(record) && answerable);
    enable(2003, bool(shown));
    // Deleting is refused while a command that must not run twice waits for the server.
    enable(2004, shown && !items().isCommandRunning());
    enable(2007, bool(shown));
    enable(2008, bool(shown));
    enable(2005, answerable && IsLiveComments(record));
    enable(2014, preview && preview->quoteAvailable());
    if (auto* read = dynamic_cast<CGlowButton*>(bar->buttonWithTag(2008))) {
        // The button offers the opposite of the present state: a viewed message gets cell 48 and
        // the text for marking it unread, an unread one, or none at all, gets cell 49 and the text
        // for marking it read.
        const bool viewed = shown && shown->viewed;
        read->setIconToolbar(int32_t(kSheetToolbar), viewed ? 48 : 49);
        read->setToolTip(StringCustom::newWithResourceKey(viewed ? QStringLiteral("IDM_EXTRAS_UNREAD")
                                                                 : QStringLiteral("IDM_EXTRAS_READ")));
        read->update();
    }
}

// ---- Folder commands -------------------------------------------------------------------------------------------

void CMainClientViewFolders::onArchiveNewFolder()
{
    CArchiveTree* tree = navigator() ? navigator()->archiveTree() : nullptr;
    const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
    CAccount* account = session();
    if (!tree || !folder || folder->isPseudoArchive() || !account)
        return;
    const QString parent = folder->archivePath();
    const NewFolderResult result = RunNewFolderCommand(*account, parent, view().window());
    // The tree is touched when the folder was really created. The signal below is sent for every
    // outcome of the command, but not for the early return above.
    if (result.outcome == NewFolderResult::Outcome::Created)
        tree->updates().update(parent, CArchiveTree::Created, result.recordNumber);
    Q_EMIT view().commandFinished();
}

void CMainClientViewFolders::onArchiveRenameFolder(const std::shared_ptr<CArchiveTreeCtrlData>& node, const QString& name,
                                                   const QString& previous, const std::shared_ptr<CArchiveTreeCtrlData>& parent)
{
    // A node at position -1 has no record number to write to, so there is nothing to rename.
    if (node && node->position() != -1)
        renameFolder(node, name, previous, parent);
}

// The nodes are held by shared pointers taken by value, so they stay alive while the server works,
// even if the tree drops them. A link and an ordinary folder keep their names in different
// records, hence the two branches.
ServerSteps::Command CMainClientViewFolders::renameFolder(std::shared_ptr<CArchiveTreeCtrlData> node, QString name, QString previous,
                                                          std::shared_ptr<CArchiveTreeCtrlData> parent)
{
    bool stored = false;
    std::shared_ptr<CMessageGridItem> item;
    if (node->isLinkArchive()) {
        const auto* link = dynamic_cast<CArchiveTreeCtrlDataLink*>(node.get());
        item = link ? link->item() : nullptr;
        if (!item)
            co_return;
        // A list row writes nothing back by itself: the link's record is written into its folder.
        auto linkRenamed = steps().run([item, name](CAccount&) {
            TSendRec record;
            const auto& folder = item->descriptor();
            if (!folder || !item->loadSendRec(&record))
                return false;
            SetSRSubjectUnicode(&record, name);
            return folder->setSendRec(item->getPosition(), record);
        });
        stored = co_await linkRenamed;
    } else {
        const QString folder = parent ? parent->archivePath() : QString();
        const int32_t position = node->position();
        auto renamedOnServer = steps().run([folder, position, name](CAccount& s) {
            TSendRec entry;
            if (!s.records().getNewSysRecAbsolute(folder, kEntryType, position, entry.bytes(), uint32_t(TSendRec::kSize)))
                return false;
            SetSRSubjectUnicode(&entry, name);
            // The whole record is read, its subject replaced and the record written back, so its
            // other fields keep their values. The write counts as done when it returns exactly 1.
            return s.records().setSysRecAbsolute(folder, kEntryType, position, entry.bytes(), uint32_t(TSendRec::kSize)) == 1;
        });
        stored = co_await renamedOnServer;
    }
    if (!stored) {
        // The tree showed the name at once; it goes back to what the server keeps.
        if (CArchiveTree* tree = navigator() ? navigator()->archiveTree() : nullptr)
            tree->commands().undoRename(*node, name, previous);
        PelquinMessageBox(&view(), QStringLiteral("IDS_ARCHIVENOTRENAMED"), 33);
    } else if (item) {
        // For a link, the list row and the tree node keep texts of their own, which are changed
        // after the record was stored. Doing it earlier would leave the new name there after a
        // failure.
        item->setText(1, name);
        if (auto* own = dynamic_cast<CArchiveTreeCtrlDataLink*>(node.get()))
            own->setItemText(name);
    }
    Q_EMIT view().commandFinished();
}

void CMainClientViewFolders::onArchiveDelete()
{
    // A second delete while the first asks the server would delete whatever is selected by then.
    if (!items().isCommandRunning())
        deleteFolder();
}

ServerSteps::Command CMainClientViewFolders::deleteFolder()
{
    CArchiveTree* tree = navigator() ? navigator()->archiveTree() : nullptr;
    CArchiveTreeItem* row = tree ? tree->getSelectedItem() : nullptr;
    const auto data = row ? row->archiveData() : nullptr;
    if (!data || data->isPseudoArchive() || data->isStandardShortcut())
        co_return;
    // The guard lives in the coroutine's frame, so it holds through the waits and the questions
    // below and is released on each way out.
    const CMainClientViewItems::CommandBusy busy(items());
    // The tree can be destroyed during a wait. After the first one, this pointer is used in place
    // of the plain one.
    const QPointer<CArchiveTree> treeShown(tree);
    const QString path = data->archivePath();
    if (!(data->flagsEx() & 0x1000)) {
        bool allowed = false;
        std::shared_ptr<CArchiveTreeCtrlData> rightsOf = data;
        // For a shortcut, the rights of the folder that contains it count, not those of its
        // target, since the shortcut is what gets removed. Without a parent, or with a read-only
        // one, the delete is refused without asking the server.
        if (data->isShortcut())
            rightsOf = row->parentItem() ? row->parentItem()->archiveData() : nullptr;
        if (rightsOf && !rightsOf->isReadOnly()) {
            auto deleteRights = steps().run([rightsOf](CAccount& s) { return ArchiveTreeCtrlDataServer::checkArchiveRights(*rightsOf, kDeleteFolderRight, &s); });
            allowed = co_await deleteRights;
        }
        if (!allowed) {
            PelquinMessageBox(&view(), QStringLiteral("IDS_ARCHIVEDELETENOTALLOWED"), 17);
            co_return;
        }
    }
    // Asked after the rights check, so the user is not made to confirm a delete that would then be
    // refused.
    if (PelquinMessageBox(&view(), QStringLiteral("IDS_ATTQUESTIONDELETE2"), 76) != DialogResult::OK)
        co_return;
    if (data->isLinkArchive())
        if (const auto* link = dynamic_cast<const CArchiveTreeCtrlDataLink*>(data.get()); link && link->item()) {
            const std::shared_ptr<CMessageGridItem> item = link->item();
            // A link has a record of its own, and its status is changed before the tree's row
            // goes. The item is held by the lambda, so it stays valid on the worker.
            auto linkDeleted = steps().run([item](CAccount&) { item->setSysStatus(0xFFFFFFFF, 0xC00); });
            co_await linkDeleted;
        }
    // The tree may have changed while the server answered: the folder's row is looked up again.
    row = treeShown ? treeShown->getSelectedItem() : nullptr;
    // The selected row is tried first, then the path. The data object itself is compared, because
    // a refreshed tree can show another node under the same path, and that one was not confirmed
    // by the user.
    if ((!row || row->archiveData() != data) && treeShown)
        row = treeShown->getItemByPath(path);
    if (!row || row->archiveData() != data) {
        PelquinMessageBox(&view(), QStringLiteral("IDS_ARCHIVENOTDELETE"), 33);
        Q_EMIT view().commandFinished();
        co_return;
    }
    QPointer<CMainClientViewFolders> self(this);
    // The result comes through the callback, by which time the view may be gone. The signal is
    // therefore sent from there, after success and failure alike.
    treeShown->updates().deleteArchive(row, false, [self](bool deleted) {
        if (!self)
            return;
        if (!deleted)
            PelquinMessageBox(&self->view(), QStringLiteral("IDS_ARCHIVENOTDELETE"), 33);
        Q_EMIT self->view().commandFinished();
    });
}

int32_t CMainClientViewFolders::viewFolderDisplayType() const
{
    // The recorded type counts as soon as a folder was loaded or the list holds one. Before that,
    // the type of the tree's selection is used, and None when nothing is selected.
    if (!m_strArchive.isEmpty() || (rightPane() && rightPane()->list().archiveData()))
        return int32_t(m_GridDisplayType);
    const std::optional<CArchiveTreeCtrlData> selected = getSelectedFolder();
    return selected ? int32_t(selected->getDisplayType()) : FolderDisplayType::None;
}

void CMainClientViewFolders::previewFollowsSelection()
{
    // Runs the same path as a change of selection: pending reads become outdated, and the pane is
    // filled from the row selected now, or emptied.
    if (rightPane())
        onMessageListSelectionDidChanged(rightPane()->messageList());
}

// The member is emptied as the row is handed over, so a second call finds null and markShownRead
// returns at once.
void CMainClientViewFolders::markShownReadNow() { markShownRead(std::exchange(m_markReadRow, nullptr)); }

bool CMainClientViewFolders::onArchiveTreeDropMessage(const CArchiveTreeDropItem& drop)
{
    return items().onArchiveTreeDropMessage(drop);
}
