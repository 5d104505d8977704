// The main view's commands that are not about selected items: folders of the navigator, new
// appointments and the calendar's date, printing, new documents and news feeds.
#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/Dialogs/DialogArchiveSelection.h"
#include "Client/Dialogs/DialogCreateArchive.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Common/Notification.h"
#include "Client/News/RSSServerConfigEntry.h"
#include "Client/News/RSSServerConfiguration.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/remote/SendRec.h"

#include <ctime>

namespace {

constexpr uint32_t kEntryType = 35;
constexpr uint32_t kDeleteFolderRight = 16;
constexpr int32_t kDay = 86400;
constexpr int32_t kHalfHour = 1800;

int32_t serverNow() { return int32_t(std::time(nullptr)); }

}  // namespace

// ---- Folders ---------------------------------------------------------------------------------------------------

void CMainClientView::onArchiveNewFolder()
{
    CArchiveTree* tree = m_SubViewNavigator ? m_SubViewNavigator->archiveTree() : nullptr;
    const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
    CAccount* account = session();
    if (!tree || !folder || folder->isPseudoArchive() || !account)
        return;
    const QString parent = folder->archivePath();
    const NewFolderResult result = RunNewFolderCommand(*account, parent, window());
    if (result.outcome == NewFolderResult::Outcome::Created)
        tree->update(parent, CArchiveTree::Created, result.recordNumber);
    Q_EMIT commandFinished();
}

void CMainClientView::onArchiveRenameFolder(const std::shared_ptr<CArchiveTreeCtrlData>& node, const QString& name,
                                            const std::shared_ptr<CArchiveTreeCtrlData>& parent)
{
    if (node && node->position() != -1)
        renameFolder(node, name, parent);
}

ServerSteps::Command CMainClientView::renameFolder(std::shared_ptr<CArchiveTreeCtrlData> node, QString name,
                                                   std::shared_ptr<CArchiveTreeCtrlData> parent)
{
    if (node->isLinkArchive()) {
        const auto* link = dynamic_cast<CArchiveTreeCtrlDataLink*>(node.get());
        const std::shared_ptr<CMessageGridItem> item = link ? link->item() : nullptr;
        if (!item)
            co_return;
        auto linkRenamed = m_steps->run([item, name](CAccount&) {
            TSendRec record;
            if (!item->loadSendRec(&record))
                return;
            SetSRSubjectUnicode(&record, name);
            item->putSendRec(record);
        });
        co_await linkRenamed;
        item->setText(1, name);
        if (auto* own = dynamic_cast<CArchiveTreeCtrlDataLink*>(node.get()))
            own->setItemText(name);
    } else {
        const QString folder = parent ? parent->archivePath() : QString();
        const int32_t position = node->position();
        auto renamedOnServer = m_steps->run([folder, position, name](CAccount& s) {
            TSendRec entry;
            if (!s.getNewSysRecAbsolute(folder, kEntryType, position, entry.bytes(), uint32_t(TSendRec::kSize)))
                return;
            SetSRSubjectUnicode(&entry, name);
            s.setSysRecAbsolute(folder, kEntryType, position, entry.bytes(), uint32_t(TSendRec::kSize));
        });
        co_await renamedOnServer;
    }
    node->setShowName(name);
    Q_EMIT commandFinished();
}

void CMainClientView::onArchiveDelete()
{
    // A second delete while the first asks the server would delete whatever is selected by then.
    if (!m_commandRunning)
        deleteFolder();
}

ServerSteps::Command CMainClientView::deleteFolder()
{
    CArchiveTree* tree = m_SubViewNavigator ? m_SubViewNavigator->archiveTree() : nullptr;
    CArchiveTreeItem* row = tree ? tree->getSelectedItem() : nullptr;
    const auto data = row ? row->archiveData() : nullptr;
    if (!data || data->isPseudoArchive() || data->isStandardShortcut())
        co_return;
    const CommandBusy busy(this);
    const QPointer<CArchiveTree> treeShown(tree);
    const QString path = data->archivePath();
    if (!(data->flagsEx() & 0x1000)) {
        bool allowed = false;
        std::shared_ptr<CArchiveTreeCtrlData> rightsOf = data;
        if (data->isShortcut())
            rightsOf = row->parentItem() ? row->parentItem()->archiveData() : nullptr;
        if (rightsOf && !rightsOf->isReadOnly()) {
            auto deleteRights = m_steps->run([rightsOf](CAccount& s) { return rightsOf->checkArchiveRights(kDeleteFolderRight, &s); });
            allowed = co_await deleteRights;
        }
        if (!allowed) {
            PelquinMessageBox(this, QStringLiteral("IDS_ARCHIVEDELETENOTALLOWED"), 17);
            co_return;
        }
    }
    if (PelquinMessageBox(this, QStringLiteral("IDS_ATTQUESTIONDELETE2"), 76) != DialogResult::OK)
        co_return;
    if (data->isLinkArchive())
        if (const auto* link = dynamic_cast<const CArchiveTreeCtrlDataLink*>(data.get()); link && link->item()) {
            const std::shared_ptr<CMessageGridItem> item = link->item();
            auto linkDeleted = m_steps->run([item](CAccount&) { item->setSysStatus(0xFFFFFFFF, 0xC00); });
            co_await linkDeleted;
        }
    // The tree may have changed while the server answered: the folder's row is looked up again.
    row = treeShown ? treeShown->getSelectedItem() : nullptr;
    if ((!row || row->archiveData() != data) && treeShown)
        row = treeShown->getItemByPath(path);
    if (!row || row->archiveData() != data) {
        PelquinMessageBox(this, QStringLiteral("IDS_ARCHIVENOTDELETE"), 33);
        Q_EMIT commandFinished();
        co_return;
    }
    QPointer<CMainClientView> self(this);
    treeShown->deleteArchive(row, false, [self](bool deleted) {
        if (!self)
            return;
        if (!deleted)
            PelquinMessageBox(self, QStringLiteral("IDS_ARCHIVENOTDELETE"), 33);
        Q_EMIT self->commandFinished();
    });
}

// ---- Calendar ----------------------------------------------------------------------------------------------------

void CMainClientView::switchToCalenderDate(const QDateTime& date)
{
    mCurrentCalendarDate = date;
    if (m_SubViewRightPane && m_SubViewRightPane->calendarView())
        m_SubViewRightPane->calendarView()->goToDate(date);
}

CMainClientView::CalendarStart CMainClientView::newAppointmentRange() const
{
    CalendarStart range;
    ICalendarPane* calendar = isCalendarView() && m_SubViewRightPane ? m_SubViewRightPane->calendarView() : nullptr;
    if (calendar && calendar->getSelectedRange(range.start, range.stop)) {
        range.folder = getSelectedFolderPath();
        return range;
    }
    const int32_t today = serverNow() / kDay * kDay;
    range.start = today + GetProfileInt32("Calendar", "CalendarWorkFrom", 16) * kHalfHour;
    range.stop = range.start + kHalfHour;
    return range;
}

void CMainClientView::newCalendarItem(IMainView::NewItem kind)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (!windows.startNewCalendar)
        return;
    CalendarStart range = newAppointmentRange();
    const bool calendarShown = !range.folder.isEmpty() || isCalendarView();
    switch (kind) {
    case NewItem::Calendar: windows.startNewCalendar(range.folder, range.start, range.stop, 0, false); break;
    case NewItem::Recurrence:
        windows.startNewCalendar(getSelectedFolderPath(), range.start, range.stop, 0, true);
        break;
    case NewItem::MeetingRequest:
        windows.startNewCalendar(calendarShown ? getSelectedFolderPath() : QString(), range.start, range.stop, 8, false);
        break;
    case NewItem::Anniversary: {
        int32_t day = serverNow();
        int32_t end = day;
        if (calendarShown) {
            day = range.start / kDay * kDay;
            end = day;
        }
        windows.startNewCalendar(getSelectedFolderPath(), day, end, 16, false);
        break;
    }
    case NewItem::AllDayEvent: {
        // Without a calendar shown, the day of the usual start: today.
        const int32_t day = range.start / kDay * kDay;
        windows.startNewCalendar(getSelectedFolderPath(), day, day + kDay - 1, 0, false);
        break;
    }
    default: break;
    }
}

// ---- New documents -----------------------------------------------------------------------------------------------

void CMainClientView::newItem(NewItem kind)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    switch (kind) {
    case NewItem::Document: {
        const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
        const int type = folder ? int(folder->getDisplayType()) : -1;
        if (type == FolderDisplayType::Addresses)
            newItem(NewItem::Address);
        else if (type == FolderDisplayType::Calendar)
            newItem(NewItem::Calendar);
        else if (type == FolderDisplayType::Tasks)
            newItem(NewItem::Task);
        else
            newItem(NewItem::Mail);
        return;
    }
    case NewItem::Mail:
        if (windows.startEditorNew)
            windows.startEditorNew(0, QString());
        return;
    case NewItem::SMS:
        if (windows.startEditorNew)
            windows.startEditorNew(4, QString());
        return;
    case NewItem::Address: {
        const QString folder = getSelectedFolderPath();
        if (!folder.isEmpty() && windows.newAddress)
            windows.newAddress(folder);
        return;
    }
    case NewItem::Task:
    case NewItem::TaskRequest: {
        const std::optional<CArchiveTreeCtrlData> folder = getSelectedFolder();
        if (windows.startNewTask)
            windows.startNewTask(folder && folder->isTaskArchive() ? folder->archivePath() : QString(),
                                 kind == NewItem::TaskRequest);
        return;
    }
    case NewItem::Archive: onArchiveNewFolder(); return;
    default: newCalendarItem(kind); return;
    }
}

void CMainClientView::newStartMessageEx(const NewMessageStart& start)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startMessageEx)
        windows.startMessageEx(start);
}

void CMainClientView::doPrint(QObject* sender)
{
    if (m_fInHtmlLayout) {
        if (IHtmlPane* html = htmlPane())
            html->printView();
        return;
    }
    const MessageRowPtr row = m_SubViewRightPane ? m_SubViewRightPane->copySelectedItem() : nullptr;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (!row || !windows.printJob)
        return;
    printSelected(sender);
}

ServerSteps::Command CMainClientView::printSelected(QPointer<QObject> sender)
{
    const MessageRowPtr row = m_SubViewRightPane ? m_SubViewRightPane->copySelectedItem() : nullptr;
    if (!row)
        co_return;
    auto storedRecord = m_steps->run([row](CAccount&) {
        TSendRec r;
        row->loadSendRec(&r);
        return r;
    });
    const TSendRec record = co_await storedRecord;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.printJob)
        windows.printJob(sender, record, row->getArchivePathFromItem(), int32_t(row->getPosition()));
}

void CMainClientView::onDropDownSharedCalendars(int tag)
{
    if (tag != 2010)
        return;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.sharedCalendarsDialog && windows.sharedCalendarsDialog(getSelectedFolderPath()) == DialogResult::OK)
        onViewRefresh();
}

void CMainClientView::onCalendarHideUnhide(const Rows& rows)
{
    const MessageRowPtr selected = m_SubViewRightPane ? m_SubViewRightPane->copySelectedItem() : nullptr;
    if (!selected)
        return;
    calendarHideOrShow(rows, selected->isHidden());
}

ServerSteps::Command CMainClientView::calendarHideOrShow(Rows rows, bool show)
{
    CCopyInfo param;
    auto hiddenOrShown = foreachSelectionItems(
        std::move(rows), [this, show](MessageRowPtr r, CCopyInfo& p) { return show ? doUnHide(std::move(r), p) : doHide(std::move(r), p); },
        param, 0);
    co_await hiddenOrShown;
    Q_EMIT commandFinished();
}

// ---- News feeds ------------------------------------------------------------------------------------------------

void CMainClientView::onOptionsNewsTicker()
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.showFeedDialog)
        windows.showFeedDialog();
}

void CMainClientView::onRSSLocalFolder()
{
    CDialogArchiveSelection chooser(session());
    if (chooser.runModal() != DialogResult::OK || chooser.getSelectedPath().isEmpty())
        return;
    const QString path = chooser.getSelectedPath();
    auto entry = std::make_shared<CRSSServerConfigEntry>();
    entry->setArchivePath(path);
    entry->setSubscribed(true);
    addFeed(entry, [path](CAccount& s, CRSSServerConfigEntry& e) {
        const std::shared_ptr<CApiArchive> archive = s.copyArchiveFromID(path);
        e.setTitle(archive ? archive->copyDisplayName() : path);
    });
}

void CMainClientView::addRSS(int32_t kind)
{
    static const char* const kTitles[] = {"RSS Feed URL", "Facebook Page ID", "Tweet Name"};
    const MainViewWindows& windows = MainViewWindows::installed();
    if (kind < 0 || kind > 2 || !windows.feedPropertiesDialog)
        return;
    const MainViewWindows::FeedProperties answer = windows.feedPropertiesDialog(kind, QString::fromLatin1(kTitles[kind]));
    if (answer.result != DialogResult::OK || answer.url.isEmpty())
        return;
    auto entry = std::make_shared<CRSSServerConfigEntry>();
    entry->setUrl(answer.url);
    entry->setTitle(answer.name);
    entry->setStatus(answer.flags);
    entry->setDisabled(false);
    entry->setSubscribed(true);
    addFeed(entry, {});
}

ServerSteps::Command CMainClientView::addFeed(std::shared_ptr<CRSSServerConfigEntry> entry,
                                              std::function<void(CAccount&, CRSSServerConfigEntry&)> complete)
{
    auto feedSaved = m_steps->run([entry, complete](CAccount& s) {
        if (complete)
            complete(s, *entry);
        CRSSServerConfiguration configuration;
        configuration.read(&s);
        configuration.calculateRank(*entry);
        configuration.addObject(entry);
        return entry->save(&s);
    });
    const bool saved = co_await feedSaved;
    if (saved)
        PostMessage(kNotifyJixInternal, JixMessage::FeedsChanged, QVariant(1));
    Q_EMIT commandFinished();
}
