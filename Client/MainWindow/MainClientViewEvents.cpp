// The main view's reactions to server events, application and editor messages, and its timers: the
// shown folder kept current, the connection's loss and return, unread counts, the job list's refresh.
#include "Client/MainWindow/MainClientViewEvents.h"

#include "Client/Account.h"
#include "Client/AccountEvents.h"
#include "Client/AccountFiles.h"
#include "Client/ArchiveDescriptor.h"
#include "Client/Application.h"
#include "Client/ApplicationCommands.h"
#include "Client/ApplicationEnd.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeUpdates.h"
#include "Client/CustomControls/ButtonBarController.h"
#include "Client/ClientUpdate.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/DialogRestartConnection.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "Client/Dialogs/RestartConnectionController.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/MainViewWindows.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Common/Notification.h"
#include "Client/ReminderArchive.h"
#include "Client/SessionWorker.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/RemoteSystem.h"

#include <QThread>

namespace {

// Event codes.
constexpr int32_t kFolderReload = 1;
constexpr int32_t kFolderChanged = 2;
constexpr int32_t kRecordsDeleted = 3;
constexpr int32_t kRecordsChanged = 4;
constexpr int32_t kRecordsAdded = 5;
constexpr int32_t kConnectionLost = 20;
constexpr int32_t kConnectionBack = 21;
constexpr int32_t kFavouriteCount = 42;
constexpr int32_t kSettingsChanged = 44;
// The most record numbers an event holds.
constexpr size_t kMaxRecords = 80;
// Favourites-bar item types of the counts.
constexpr uint32_t kUserInType = 0x2000000;
// This value needs the top bit of 32, which is why the item types are unsigned.
constexpr uint32_t kCommonInType = 0x80000000;
constexpr uint32_t kCountedType = 0x4000000;
constexpr int32_t kRequiredClientIndex = 8;

}  // namespace

CMainClientViewEvents::CMainClientViewEvents(CMainClientView& view)
    : CMainClientViewPart(view), m_restart(std::make_unique<CRestartConnectionController>())
{
}

// Defaulted in this source file, where the controller's full type is included; the unique_ptr
// needs the complete type to delete it.
CMainClientViewEvents::~CMainClientViewEvents() = default;

// Compares plain numbers without touching the session, and tests the client first: when both sides
// are too old, the answer is ClientTooOld.
ReconnectCheck CheckReconnectVersions(uint32_t clientVIntern, int32_t requiredClient, uint32_t serverVIntern)
{
    // Zero or less means no requirement. The sign test must come before the cast, since -1 would
    // turn into 4294967295 and reject every client.
    if (requiredClient > 0 && uint32_t(requiredClient) > clientVIntern)
        return ReconnectCheck::ClientTooOld;
    // A server version of 0 means that none was obtained, as when reconnected() finds no API
    // account, and it passes the check.
    if (serverVIntern >= 1 && serverVIntern < CAccount::kLowestServerVIntern)
        return ReconnectCheck::ServerTooOld;
    return ReconnectCheck::Ok;
}

// ---- Server events -------------------------------------------------------------------------------------------

void CMainClientViewEvents::apiNotification()
{
    CAccount* account = session();
    if (!account)
        return;
    // Each event taken from the queue has to be released on every path out of the loop body,
    // including the early returns.
    while (CApiNotificationEvent* event = account->events().copyNextEvent(&view())) {
        const int32_t code = event->code();
        // The restart controller hears of both the loss and the return. A loss then runs on
        // through the folder test below, while a return is finished in its own branch.
        if (code == kConnectionLost || code == kConnectionBack)
            m_restart->onServerEvent(code);
        // The count applies to the favourites bar whatever folder is shown, so it is handled
        // before the folder test. The return leaves further queued events to a later call.
        if (code == kFavouriteCount) {
            updateUserIn(event->unreadCount(), kCountedType);
            account->events().releaseEvent(event);
            return;
        }
        // Starts the reread and does not wait for it. The event then goes on to the folder test,
        // and dispatchNotification has no case for its code.
        if (code == kSettingsChanged)
            settingsChanged();
        if (code == kConnectionBack) {
            // Released before connectionBack, which needs nothing from the event and may go on to
            // start the reconnect work.
            account->events().releaseEvent(event);
            connectionBack();
            return;
        }
        // Events of another folder wait for the next notification.
        if (!SameArchivePath(event->archive(), folders().shownArchive())) {
            account->events().releaseEvent(event);
            return;
        }
        // The event is lent by reference, so it may be released only after the dispatch has
        // returned.
        dispatchNotification(*event);
        account->events().releaseEvent(event);
    }
}

// Applies an event of the shown folder to the list and the preview. Runs inside apiNotification's
// loop, before the event is released.
void CMainClientViewEvents::dispatchNotification(const CApiNotificationEvent& event)
{
    if (!rightPane())
        return;
    const std::vector<int32_t>& all = event.recordNumbers();
    // Takes at most the first 80 numbers: of 100 it keeps 80, of 5 all 5. An empty event gives an
    // empty list, and the loops below do nothing.
    const std::vector<int32_t> numbers(all.begin(), all.begin() + std::min(all.size(), kMaxRecords));
    switch (event.code()) {
    case kFolderReload:
    case kFolderChanged: {
        const std::optional<CArchiveTreeCtrlData> shown = folders().getViewFolder();
        // Search results are left as they stand; a reload event does not refresh them.
        if (!(shown && shown->isSearchResults()))
            folders().onViewRefresh();
        return;
    }
    case kRecordsDeleted:
        for (const int32_t n : numbers) {
            // The selection and its row are read again for each number, since the previous
            // deletion may have changed both. They must be read before deleteEntryExact, after
            // which the deleted row can no longer be asked for.
            const MessageRowPtr selected = rightPane()->list().copySelectedItem();
            const int selectedRow = rightPane()->list().getSelectedRow();
            rightPane()->list().deleteEntryExact(event.archive(), uint32_t(n));
            // Deleting a record that was not selected leaves selection and preview alone. If
            // record 12 was selected in row 3 and is deleted, row 3 goes to selectInPlaceOf and
            // the preview is brought in line.
            if (!selected || selected->getPosition() != uint32_t(n))
                continue;
            rightPane()->list().selectInPlaceOf(selectedRow);
            folders().previewFollowsSelection();
        }
        return;
    case kRecordsChanged: {
        IMessageViewPreview* preview = content() ? content()->messagePreview() : nullptr;
        for (const int32_t n : numbers) {
            rightPane()->list().updateEntry(event.archive(), uint32_t(n));
            // Asked again for each number, so the preview is refreshed only if the message it
            // shows at that moment is the changed one.
            const std::optional<PreviewMessage> shown = preview ? preview->currentMessage() : std::nullopt;
            if (shown && shown->recordNo == n)
                preview->refresh();
        }
        return;
    }
    case kRecordsAdded: {
        std::vector<uint32_t> positions;
        for (const int32_t n : numbers)
            positions.push_back(uint32_t(n));
        // The new records go to the list in a single call rather than one by one.
        rightPane()->list().addNewItemsWithPositions(positions);
        return;
    }
    default: return;
    }
}

ServerSteps::Command CMainClientViewEvents::settingsChanged()
{
    // The settings are reread on the worker. The feed check and the menu update below wait for
    // that, as they would otherwise run before the new settings are in.
    auto settingsRead = steps().run([](CAccount& s) { s.readUserSettings(); });
    co_await settingsRead;
    layout().checkRSS(true);
    if (CApplicationDelegate* app = GetCurrentApplication())
        app->commands().updateMenu();
}

// Runs after the event is released; without a session there is nothing to check or reload.
void CMainClientViewEvents::connectionBack()
{
    if (session())
        reconnected();
}

// Decides how to go on after the connection returns: offer an update, close on a version mismatch,
// or reload the view and the feeds. The server queries run on the worker, the decisions after the
// wait.
ServerSteps::Command CMainClientViewEvents::reconnected()
{
    struct Versions
    {
        bool update = false;
        int32_t requiredClient = 0;
        uint32_t serverVIntern = 0;
    };
    auto serverVersions = steps().run([](CAccount& s) {
        Versions v;
        v.update = ClientUpdate::getUpdatePackages(s);
        // With an update at hand the version numbers are not needed and stay 0, because the caller
        // tests the update flag first.
        if (v.update)
            return v;
        v.requiredClient = SLGetLong(s.getApiHandle().get(), kRequiredClientIndex);
        if (const std::shared_ptr<CApiAccount> api = s.getApiAccount())
            v.serverVIntern = api->getInfoRect().VIntern();
        return v;
    });
    const Versions versions = co_await serverVersions;
    const bool update = versions.update;
    const int32_t requiredClient = versions.requiredClient;
    const uint32_t serverVIntern = versions.serverVIntern;
    // The session is fetched again after the wait because it may have ended meanwhile.
    CAccount* account = session();
    if (!account)
        co_return;
    // Comes before the version check, so a client that is too old is offered the update instead of
    // being closed with an error.
    if (update) {
        queryUpdate();
        co_return;
    }
    const ReconnectCheck check = CheckReconnectVersions(CAccount::getClientVIntern(), requiredClient, serverVIntern);
    if (check != ReconnectCheck::Ok) {
        // The reconnect dialog is taken down first, so that it does not compete with the message
        // box below.
        m_restart->abortShowingDialog();
        const bool client = check == ReconnectCheck::ClientTooOld;
        QString text = StringCustom::newWithResourceKey(client ? QStringLiteral("IDS_WRONG_CLIENT_VERSION")
                                                               : QStringLiteral("IDS_WRONG_SERVER_VERSION"));
        // The text is formatted in two passes: the first puts in the version at hand, and its
        // result is the format for the second, which puts in the version needed. The resource text
        // must keep that order.
        text = StringCustom::stringWithFormat(text, client ? (long long)CAccount::getClientVIntern() : (long long)serverVIntern);
        text = StringCustom::stringWithFormat(text, client ? (long long)requiredClient : (long long)CAccount::kLowestServerVIntern);
        PelquinMessageBox(&view(), text, client ? 17 : 33);
        closeClient(-1);
        co_return;
    }
    folders().onViewRefresh();
    if (IMainClientSubViewTicker* t = layout().ticker())
        t->loadRSS(account, false);
}

// Announces the closing before asking the application to terminate, so listeners hear of it even
// if the request is refused. The program exits only when requestTerminate agrees.
void CMainClientViewEvents::closeClient(int status)
{
    Q_EMIT view().clientClosing(status);
    CApplicationDelegate* app = GetCurrentApplication();
    if (app && app->end().requestTerminate(status))
        CApplicationEnd::exitProgram(status);
}

// Does not ask the user itself but arms the update timer, and onTimer puts the question. Killing
// the timer first restarts the delay when this is called again.
void CMainClientViewEvents::queryUpdate()
{
    if (!ClientUpdate::canDoUpdate(GetProfileInt32("Settings", "AutoUpdate", 0)))
        return;
    timers().killTimer(CMainClientView::kTimerUpdate);
    timers().setTimer(CMainClientView::kTimerUpdate, 1.0);
}

// ---- Unread counts ---------------------------------------------------------------------------------------------

void CMainClientViewEvents::setUnreadCount(const QString& path, int32_t unread)
{
    CAccount* account = session();
    // A path is tested as user in-folder first, then as common in-folder; any other path, or a
    // missing session, is looked up on the favourites bar by its archive path.
    if (account && account->isUserIn(path)) {
        m_userInUnread = unread;
        // A count of zero or less is sent as an empty string, so nothing is displayed for it; 3 is
        // sent as "3".
        Q_EMIT view().userInUnreadChanged(unread > 0 ? QString::number(unread) : QString());
        updateUserIn(unread, kUserInType);
    } else if (account && account->isCommonIn(path)) {
        updateUserIn(unread, kCommonInType);
    } else {
        updateOtlArchive(path, unread);
    }
    // The tree shows counts for all kinds of folder, so it is updated whichever branch ran above.
    if (CArchiveTree* tree = navigator() ? navigator()->archiveTree() : nullptr) {
        tree->updates().updateCount(path, unread);
        tree->viewport()->update();
    }
}

// Finds the item by its type. A missing bar or item is passed over, and the bar is repainted only
// when setUnreadCount returns true.
void CMainClientViewEvents::updateUserIn(int32_t count, uint32_t type)
{
    auto* bar = dynamic_cast<CFavoritesBar*>(GetFavBar());
    if (const FavoritesBarItemPtr item = bar ? bar->getItemByType(type) : nullptr; item && item->setUnreadCount(count))
        bar->update();
}

// The counterpart of updateUserIn for ordinary folders, which are found by path instead of by
// type.
void CMainClientViewEvents::updateOtlArchive(const QString& path, int32_t count)
{
    auto* bar = dynamic_cast<CFavoritesBar*>(GetFavBar());
    if (const FavoritesBarItemPtr item = bar ? bar->getItemByArchive(path) : nullptr; item && item->setUnreadCount(count))
        bar->update();
}

// ---- Messages ----------------------------------------------------------------------------------------------------

void CMainClientViewEvents::internalNotification(int message, QObject* parameter, const QVariant& value)
{
    switch (message) {
    case JixMessage::UpdateButtonBar: folders().updateButtonBar(qobject_cast<CButtonBarController*>(parameter)); return;
    case JixMessage::ReminderCount: {
        const auto count = value.value<std::shared_ptr<CReminderNotification>>();
        // The value yields a null pointer when the variant holds another type, so the pointer is
        // tested before the code is read.
        if (count && count->dwCode == CReminderNotification::kCodeUnreadCount)
            setUnreadCount(count->strArchive, count->unread);
        return;
    }
    case JixMessage::NewMessageScreenshot: {
        // The type must be tested first: toInt() gives 0 for a value it cannot convert, and that
        // would pass for the first kind of screenshot message below.
        if (value.typeId() != QMetaType::Int)
            return;
        NewMessageStart start;
        // Value 0 hands the file over as the message's screenshot with flag 0x100; any other
        // number adds it as a named attachment.
        if (value.toInt() == 0) {
            start.flags = 0x100;
            start.screenshotFile = ScreenshotGetCurrentFile();
        } else {
            start.attachment = ScreenshotGetCurrentFile();
            start.attachmentName = ScreenshotGetCurrentFileName();
        }
        commands().newStartMessageEx(start);
        return;
    }
    default: return;
    }
}

void CMainClientViewEvents::onEditorNotify(int message, const QVariant& value)
{
    if (!rightPane())
        return;
    if (message == EditorMessage::ItemSaved) {
        const auto item = value.value<std::shared_ptr<CApiMailItem>>();
        if (item)
            rightPane()->list().updateEntry(item->archivePath(), uint32_t(item->recordNo()));
    } else if (message == EditorMessage::AppointmentCreated) {
        // An appointment changes what the calendar shows, so the calendar reloads if it is the
        // current view; otherwise the list does.
        if (layout().isCalendarView() && rightPane()->calendarView())
            rightPane()->calendarView()->reloadData();
        else
            rightPane()->list().reloadData();
    } else if (message == EditorMessage::TaskCopyUpdated || message == EditorMessage::TaskCompletedReport) {
        const auto item = value.value<std::shared_ptr<CApiMailItem>>();
        if (!item || !worker())
            return;
        // The row is updated at once, without waiting for the report that the worker makes below.
        rightPane()->list().updateEntry(item->archivePath(), uint32_t(item->recordNo()));
        const bool completed = message == EditorMessage::TaskCompletedReport;
        // The lambda holds its own shared pointer to the item, which keeps it alive until the job
        // has run. The job's result is ignored.
        worker()->run<bool>(
            2,
            [item, completed](CAccount& s) { return completed ? SendTaskCompletionReport(s, item) : CreateUpdateReport(item); },
            [](bool) {});
    }
}

// ---- Timers ------------------------------------------------------------------------------------------------------

ServerSteps::Command CMainClientViewEvents::jobListTick()
{
    // The last write number is read and written on the GUI thread only; the worker gets a copy.
    const uint32_t last = m_lLastJobWrite;
    // Remembered so that the code after the wait can tell whether the user has moved to another
    // folder.
    const QString shownBefore = folders().shownArchive();
    auto jobChanges = steps().run([last](CAccount& s) {
        uint32_t write = last;
        // Works on the local copy; the new number travels back in the pair and is stored after the
        // wait.
        const bool moved = s.files().getJobChgs(&write);
        return std::make_pair(moved, write);
    });
    const std::pair<bool, uint32_t> answer = co_await jobChanges;
    const bool moved = answer.first;
    // Stored before the folder test, so these changes are not reported again even if this tick is
    // dropped.
    m_lLastJobWrite = answer.second;
    // A folder loaded meanwhile set its own timers.
    if (folders().shownArchive() != shownBefore)
        co_return;
    CApplicationDelegate* app = GetCurrentApplication();
    const double every = app ? double(app->preferences().getJobUpdateTimeout()) : 5.0;
    // This layout rereads its jobs in place, while the job list below resets the whole archive.
    // Both set the timer again themselves, because onTimer killed it before this tick.
    if (moved && rightPane() && rightPane()->list().displayType() == GridDisplayType::SpecialLayout) {
        rightPane()->list().rereadJobs();
        timers().setTimer(CMainClientView::kTimerJobList, every);
        co_return;
    }
    if (moved && rightPane() && rightPane()->list().displayType() == GridDisplayType::JobList) {
        if (const std::optional<CArchiveTreeCtrlData> shown = folders().getViewFolder())
            folders().resetArchive(*shown);
        timers().setTimer(CMainClientView::kTimerJobList, every);
        co_return;
    }
    if (moved) {
        const std::optional<CArchiveTreeCtrlData> shown = folders().getViewFolder();
        // For other displays, a change is followed only in a pseudo archive with automatic refresh
        // on. Otherwise the method ends without setting the timer, and the polling stops here.
        if (!shown || !shown->isPseudoArchive() || !(app && app->preferences().isAutoRefresh()))
            co_return;
        folders().resetArchive(*shown);
    }
    // Also reached when nothing has changed, so the polling goes on. The interval is the
    // preference, or 5.0 without an application object.
    timers().setTimer(CMainClientView::kTimerJobList, every);
}

void CMainClientViewEvents::onTimer(quint32 number)
{
    // Sent for every timer number, including those not handled below, and before this method acts
    // on it.
    Q_EMIT view().timerFired(number);
    if (number == CMainClientView::kTimerJobList) {
        // Killed first so that it fires once. jobListTick sets it again after the server's answer,
        // which keeps a slow answer from overlapping with the next tick.
        timers().killTimer(CMainClientView::kTimerJobList);
        jobListTick();
    } else if (number == CMainClientView::kTimerMarkRead) {
        timers().killTimer(CMainClientView::kTimerMarkRead);
        folders().markShownReadNow();
    } else if (number == CMainClientView::kTimerUpdate) {
        timers().killTimer(CMainClientView::kTimerUpdate);
        // While the reconnect dialog is up, the question is put off: the dialog is told to close
        // and the timer tries again after 1.0.
        if (m_restart->dialog()) {
            m_restart->abortShowingDialog();
            timers().setTimer(CMainClientView::kTimerUpdate, 1.0);
            return;
        }
        // The message box runs its own event loop, so the update timer can fire again while it is
        // open. The flag keeps a second question from appearing on top of the first.
        static bool asking = false;
        if (asking)
            return;
        asking = true;
        bool install = false;
        PelquinCheckMessageBox(&view(), QStringLiteral("IDS_INFO_NEW_VERSION"), QStringLiteral("IDS_INSTALL_NOW"), 0x2021, &install);
        asking = false;
        CApplicationDelegate* app = GetCurrentApplication();
        // The client closes only if the user agreed and checkUpdates returned true; in all other
        // cases it keeps running.
        if (install && app && app->services().checkUpdates && app->services().checkUpdates(false)) {
            // Queued so that closing starts after this handler has returned. With this object as
            // context, the call is dropped if the object is destroyed first.
            QMetaObject::invokeMethod(this, [this] { closeClient(0); }, Qt::QueuedConnection);
        }
    }
}
