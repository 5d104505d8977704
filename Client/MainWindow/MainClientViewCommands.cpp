// The main view's commands that are not about selected items: new documents and appointments,
// printing, the shared calendars and news feeds.
#include "Client/MainWindow/MainClientViewCommands.h"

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

// Takes the time from this machine's clock, without asking the server, and narrows it to the
// 32-bit seconds that the appointment ranges use.
int32_t serverNow() { return int32_t(std::time(nullptr)); }

}  // namespace

CMainClientViewCommands::CMainClientViewCommands(CMainClientView& view) : CMainClientViewPart(view) {}

// ---- Folders ---------------------------------------------------------------------------------------------------

// ---- Calendar ----------------------------------------------------------------------------------------------------

CMainClientViewCommands::CalendarStart CMainClientViewCommands::newAppointmentRange() const
{
    CalendarStart range;
    ICalendarPane* calendar = layout().isCalendarView() && rightPane() ? rightPane()->calendarView() : nullptr;
    // The folder is filled in only when the calendar reports a selected range. An empty folder in
    // the result therefore tells newCalendarItem that the times are the fallback ones.
    if (calendar && calendar->getSelectedRange(range.start, range.stop)) {
        range.folder = folders().getSelectedFolderPath();
        return range;
    }
    // Integer division drops the time of day: 1000000 / 86400 gives 11, and 11 * 86400 is 950400,
    // the midnight before it in UTC.
    const int32_t today = serverNow() / kDay * kDay;
    // The profile value counts half hours from midnight. The default 16 gives 16 * 1800 = 28800
    // seconds, which is 8:00, and the stop below then falls at 8:30.
    range.start = today + GetProfileInt32("Calendar", "CalendarWorkFrom", 16) * kHalfHour;
    range.stop = range.start + kHalfHour;
    return range;
}

// Reached from newItem for the kinds it does not handle itself. Kinds without a case here open
// nothing.
void CMainClientViewCommands::newCalendarItem(IMainView::NewItem kind)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (!windows.startNewCalendar)
        return;
    CalendarStart range = newAppointmentRange();
    // The calendar layout can be on without a selected range, so an empty folder alone does not
    // prove that no calendar is shown.
    const bool calendarShown = !range.folder.isEmpty() || layout().isCalendarView();
    switch (kind) {
    // Passes the folder that came with the range, so it stays empty without a calendar selection.
    // The cases below ask the folder tree for its selection instead.
    case NewItem::Calendar: windows.startNewCalendar(range.folder, range.start, range.stop, 0, false); break;
    case NewItem::Recurrence:
        windows.startNewCalendar(folders().getSelectedFolderPath(), range.start, range.stop, 0, true);
        break;
    case NewItem::MeetingRequest:
        windows.startNewCalendar(calendarShown ? folders().getSelectedFolderPath() : QString(), range.start, range.stop, 8, false);
        break;
    case NewItem::Anniversary: {
        int32_t day = serverNow();
        int32_t end = day;
        // With a calendar shown the entry falls on the midnight of the range's day. Otherwise both
        // times stay at the current second, unrounded.
        if (calendarShown) {
            day = range.start / kDay * kDay;
            end = day;
        }
        windows.startNewCalendar(folders().getSelectedFolderPath(), day, end, 16, false);
        break;
    }
    case NewItem::AllDayEvent: {
        // Without a calendar shown, the day of the usual start: today.
        const int32_t day = range.start / kDay * kDay;
        // The end is the last second of the same day, so the entry does not reach into the next
        // one: a day starting at 950400 ends at 1036799.
        windows.startNewCalendar(folders().getSelectedFolderPath(), day, day + kDay - 1, 0, false);
        break;
    }
    default: break;
    }
}

// ---- New documents -----------------------------------------------------------------------------------------------

void CMainClientViewCommands::newItem(NewItem kind)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    switch (kind) {
    case NewItem::Document: {
        const std::optional<CArchiveTreeCtrlData> folder = folders().getSelectedFolder();
        // -1 stands for no selected folder. It is meant to match none of the folder types below,
        // so the choice ends at a mail.
        const int type = folder ? int(folder->getDisplayType()) : -1;
        // Each branch calls newItem again with a concrete kind, so the checks of that kind apply
        // here too. None of them leads back to Document, so the recursion is one level deep.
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
        const QString folder = folders().getSelectedFolderPath();
        // Unlike a mail, an address needs a folder to go into, so without a selected one nothing
        // opens.
        if (!folder.isEmpty() && windows.newAddress)
            windows.newAddress(folder);
        return;
    }
    case NewItem::Task:
    case NewItem::TaskRequest: {
        const std::optional<CArchiveTreeCtrlData> folder = folders().getSelectedFolder();
        if (windows.startNewTask)
            windows.startNewTask(folder && folder->isTaskArchive() ? folder->archivePath() : QString(),
                                 kind == NewItem::TaskRequest);
        return;
    }
    case NewItem::Archive: folders().onArchiveNewFolder(); return;
    // Every kind not listed above is handed to newCalendarItem, so a new kind of document needs
    // its own case here.
    default: newCalendarItem(kind); return;
    }
}

// Also used by the events part to start a message with a fresh screenshot. Without an installed
// window function the request is dropped.
void CMainClientViewCommands::newStartMessageEx(const NewMessageStart& start)
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.startMessageEx)
        windows.startMessageEx(start);
}

void CMainClientViewCommands::doPrint(QObject* sender)
{
    // The HTML layout takes the command even when it has no pane, so a message selected in the
    // list is not printed in its place.
    if (layout().isInHtmlLayout()) {
        if (IHtmlPane* html = layout().htmlPane())
            html->printView();
        return;
    }
    const MessageRowPtr row = rightPane() ? rightPane()->list().copySelectedItem() : nullptr;
    const MainViewWindows& windows = MainViewWindows::installed();
    // Checked before printSelected starts, so that no record is loaded when there is nothing to
    // print or nothing to print it with.
    if (!row || !windows.printJob)
        return;
    printSelected(sender);
}

// Loads the record on the worker and then opens the print job. The sender is held in a QPointer
// because it may be destroyed during the wait; the pointer then reads null instead of dangling.
ServerSteps::Command CMainClientViewCommands::printSelected(QPointer<QObject> sender)
{
    const MessageRowPtr row = rightPane() ? rightPane()->list().copySelectedItem() : nullptr;
    if (!row)
        co_return;
    // The row is captured by value, so the job has its own handle to it and does not depend on
    // what the list does meanwhile.
    auto storedRecord = steps().run([row](CAccount&) {
        TSendRec r;
        row->loadSendRec(&r);
        return r;
    });
    const TSendRec record = co_await storedRecord;
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.printJob)
        windows.printJob(sender, record, row->getArchivePathFromItem(), int32_t(row->getPosition()));
}

void CMainClientViewCommands::onDropDownSharedCalendars(int tag)
{
    if (tag != 2010)
        return;
    const MainViewWindows& windows = MainViewWindows::installed();
    // The dialog runs only if it is installed, and the view is reloaded only after OK; a cancelled
    // dialog leaves it as it is.
    if (windows.sharedCalendarsDialog && windows.sharedCalendarsDialog(folders().getSelectedFolderPath()) == DialogResult::OK)
        folders().onViewRefresh();
}

// ---- News feeds ------------------------------------------------------------------------------------------------

void CMainClientViewCommands::onOptionsNewsTicker()
{
    const MainViewWindows& windows = MainViewWindows::installed();
    if (windows.showFeedDialog)
        windows.showFeedDialog();
}

void CMainClientViewCommands::onRSSLocalFolder()
{
    CDialogArchiveSelection chooser(session());
    if (chooser.runModal() != DialogResult::OK || chooser.getSelectedPath().isEmpty())
        return;
    const QString path = chooser.getSelectedPath();
    auto entry = std::make_shared<CRSSServerConfigEntry>();
    entry->setArchivePath(path);
    entry->setSubscribed(true);
    // The title needs the account, so it is looked up later, inside addFeed's worker job. The path
    // is captured by value because this method may have returned by then, and it serves as the
    // title if the archive is not found.
    addFeed(entry, [path](CAccount& s, CRSSServerConfigEntry& e) {
        const std::shared_ptr<CApiArchive> archive = s.copyArchiveFromID(path);
        e.setTitle(archive ? archive->copyDisplayName() : path);
    });
}

void CMainClientViewCommands::addRSS(int32_t kind)
{
    static const char* const kTitles[] = {"RSS Feed URL", "Facebook Page ID", "Tweet Name"};
    const MainViewWindows& windows = MainViewWindows::installed();
    // The range check also guards the index into kTitles below, which has three entries, 0 to 2.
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
    // The dialog already supplied the title, so there is nothing to complete on the worker and an
    // empty function is passed.
    addFeed(entry, {});
}

// Both parameters are taken by value: they are copied into the coroutine's frame and so outlive
// the caller, which does not wait for the result.
ServerSteps::Command CMainClientViewCommands::addFeed(std::shared_ptr<CRSSServerConfigEntry> entry,
                                              std::function<void(CAccount&, CRSSServerConfigEntry&)> complete)
{
    auto feedSaved = steps().run([entry, complete](CAccount& s) {
        // Runs before the entry is ranked and saved, so that what it fills in, such as the title,
        // is stored too.
        if (complete)
            complete(s, *entry);
        CRSSServerConfiguration configuration;
        // The configuration is read afresh for each new feed, and the rank is calculated before
        // the entry joins it. What gets saved is the entry, not the configuration.
        configuration.read(&s);
        configuration.calculateRank(*entry);
        configuration.addObject(entry);
        return entry->save(&s);
    });
    const bool saved = co_await feedSaved;
    if (saved)
        PostMessage(kNotifyJixInternal, JixMessage::FeedsChanged, QVariant(1));
    // Emitted whether or not the save succeeded; FeedsChanged above goes out only after a
    // successful one.
    Q_EMIT view().commandFinished();
}
