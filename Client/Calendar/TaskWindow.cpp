/*
 * Opens a task window on a new or a stored task, and fills the main view's hooks that open such
 * windows, report a completion or decline a task. A stored task is read by a job on the session
 * worker; the editor is built only when the item has come back. Until then the editor pointer is
 * null, so the toolbar code and the slots test it. The toolbar depends on the editor's assign mode
 * and body format, and is built again when the editor reports a change. The reports and the
 * decline hook need no window: they work from an item or load one by path and record number.
 */
#include "Client/Calendar/TaskWindow.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/Application.h"
#include "Client/Calendar/TaskEditor.h"
#include "Client/Calendar/TaskForm.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarIdentifiers.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/TaskAnswers.h"

#include <QAction>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kPriority = 2;
constexpr uint32_t kItemRecordType = 34;
constexpr uint32_t kSnapshotCommand = 22;
const QString kSave = QStringLiteral("DLG_TASKEDIT_SAVEANDCLOSE");
const QString kSend = QStringLiteral("DLG_MESSAGEEDIT_SEND");
const QString kAssign = QStringLiteral("DLG_TASKEDIT_ASSIGN");
const QString kCancelAssign = QStringLiteral("DLG_TASKEDIT_CANCEL_ASSIGN");
const QString kPrint = QStringLiteral("DLG_TASKEDIT_PRINT");
const QString kTextModules = QStringLiteral("DLG_TASKEDIT_TEXTMODULE");
const QString kAttachments = QStringLiteral("DLG_TASKEDIT_ATTACHMENTS");
const QString kStatusReport = QStringLiteral("DLG_TASKEDIT_STATUSREPORT");
const QString kMargin = QStringLiteral("DLG_TASKEDIT_MARGIN");

}  // namespace

CDocumentTask::CDocumentTask(CAccount& account)
    : CDocumentItemEditor(account, kToolbarLabel, {kTextModules, kAttachments, kMargin})
{
}

CDocumentTask::~CDocumentTask() = default;

void CDocumentTask::initializeEditorView()
{
    // The window comes first, because its content view is the parent of the editor made next.
    initializeWindow();
    m_EditorView = new CMessageViewTaskEditor(m_account, m_worker, window()->contentView());
    installEditor(m_EditorView, m_EditorView);
    // The identifiers are chosen from the editor's assign mode, so a change there has to build the
    // toolbar again.
    m_EditorView->onToolbarChange = [this] { initializeToolbar(); };
    m_EditorView->onDetailsShown = [this](bool) { updateBodyItems(); };
}

// Sets the enabled state of the buttons after a toolbar was built. A button that is not in the
// toolbar gives a null pointer and is skipped.
void CDocumentTask::toolbarBuilt()
{
    // A received task opened for an answer cannot leave assign mode.
    if (auto* cancel = qobject_cast<QAction*>(window()->toolbarItem(kCancelAssign, false)))
        cancel->setEnabled(!(m_EditorView && m_EditorView->assignLocked()));
    // Printing is offered only for a task that is already stored; without an editor it stays off.
    if (auto* print = qobject_cast<QAction*>(window()->toolbarItem(kPrint, false)))
        print->setEnabled(m_EditorView && !m_EditorView->isNew());
}

QStringList CDocumentTask::toolbarDefaultItemIdentifiers(CToolbar*)
{
    // Assign mode swaps two buttons in place: send stands where save was, and cancel stands where
    // assign was. Without an editor the set is the one for an own task.
    const bool assign = m_EditorView && m_EditorView->assignEnabled();
    QStringList ids{assign ? kSend : kSave, kPrint, kTextModules, kAttachments, assign ? kCancelAssign : kAssign, kStatusReport};
    // Only a plain-text body has a margin.
    if (bodyIsPlainText())
        ids << kMargin;
    return ids;
}

QStringList CDocumentTask::toolbarAllowedItemIdentifiers(CToolbar* toolbar)
{
    QStringList ids = toolbarDefaultItemIdentifiers(toolbar);
    // The margin button stays allowed with an HTML body too, where the default set leaves it out.
    // The test avoids listing it twice.
    if (!ids.contains(kMargin))
        ids << kMargin;
    return ids << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
}

void CDocumentTask::startNewTask(const QString& path, bool asRequest, std::function<void()> done)
{
    // The folder is handed over through a callback, and the window may be gone by then. The
    // guarded pointer turns that case into a plain return, without calling done.
    const QPointer<CDocumentTask> self(this);
    auto open = [self, asRequest, done](std::shared_ptr<CApiArchive> folder) {
        if (!self)
            return;
        self->initializeEditorView();
        self->m_EditorView->setAssignMode(asRequest ? CMessageViewTaskEditor::Assign : CMessageViewTaskEditor::Own);
        self->m_EditorView->startEditorNew(folder);
        self->finishOpening(true, "IDM_FILE_NEW_TASK", "IDS_TAB_TASK");
        if (done)
            done();
    };
    openFolder(path, SpecialArchive::Tasks, open);
}

void CDocumentTask::startTaskEditor(const TSendRec& record, const QString& path, uint32_t flags,
                                    std::function<void(bool)> done)
{
    // Shared by every way the opening can fail: the path ".", no task found, a failed job, or a
    // job that did not start.
    auto fail = [done] {
        if (done)
            done(false);
    };
    if (path == QLatin1String(".")) {
        fail();
        return;
    }
    struct Loaded
    {
        std::shared_ptr<CApiArchive> archive;
        std::shared_ptr<CApiTaskItem> item;
    };
    // The job captures the number and the path by value, because the caller's record is only a
    // reference and need not outlive this call.
    const int32_t position = int32_t(record.recno());
    const QPointer<CDocumentTask> self(this);
    const bool started = m_worker->runAwaited<Loaded>(
        kPriority,
        [path, position](CAccount& a) {
            Loaded out;
            const std::shared_ptr<CApiAccount> api = a.getApiAccount();
            out.archive = api ? api->copyArchiveFromID(path) : nullptr;
            if (!out.archive)
                return out;
            // An item of another type makes the cast null. The result then carries the archive
            // without an item, which the callback below treats as a failure.
            out.item = std::dynamic_pointer_cast<CApiTaskItem>(out.archive->newItemFromID(QVariant(position), kItemRecordType));
            if (out.item) {
                // What the form shows is read here, off the GUI thread.
                out.item->copyBodyText();
                // The editor shows the attachment list: read it here, not on the GUI thread.
                if (const auto list = out.item->copyAttachments())
                    list->getCount();
                out.item->copyFrom();
                out.item->copyOptions();
                out.item->loadProperties();
            }
            return out;
        },
        [self, path, flags, done, fail](Loaded loaded) {
            // With the window gone nobody is told: done is called neither with true nor with
            // false.
            if (!self)
                return;
            if (!loaded.item) {
                fail();
                return;
            }
            self->dwFlags = flags;
            self->initializeEditorView();
            CMessageViewTaskEditor* view = self->m_EditorView;
            // The assign mode is set before the editor starts, the mode for an existing request
            // after it. In the later chain accept wins over decline, and decline over assign:
            // flags 3 (assign and accept) start in assign mode and end with AcceptAfterEdit.
            if (flags & FlagAssign)
                view->setAssignMode(CMessageViewTaskEditor::Assign);
            view->startEditorItem(loaded.item, loaded.archive, path);
            if (flags & FlagAccept)
                view->setExistingAssignMode(CMessageViewTaskEditor::AcceptAfterEdit);
            else if (flags & FlagDecline)
                view->setExistingAssignMode(CMessageViewTaskEditor::DeclineAfterEdit);
            else if (flags & FlagAssign)
                view->setExistingAssignMode(CMessageViewTaskEditor::Assign);
            self->finishOpening(false, "IDM_FILE_NEW_TASK", "IDS_TAB_TASK");
            if (done)
                done(true);
        },
        fail);
    // A job that was refused at once has to report its failure here, so that the caller can drop
    // the window.
    if (!started)
        fail();
}

void CDocumentTask::onTaskAssign()
{
    if (m_EditorView)
        m_EditorView->switchAssignMode(true);
}

void CDocumentTask::onTaskCancelAssign()
{
    // Repeats the test that disables the button, so the slot also holds the lock when it is
    // reached some other way.
    if (m_EditorView && !m_EditorView->assignLocked())
        m_EditorView->switchAssignMode(false);
}

void CDocumentTask::onTaskSendStatus()
{
    if (m_EditorView)
        m_EditorView->onTaskSendStatus();
}

// Gets the item's record as a byte copy from the account and passes it to the overload that sends
// the command. A null item, or one without an account, answers false.
bool CreateUpdateReport(const std::shared_ptr<CApiMailItem>& item)
{
    const std::shared_ptr<CApiAccount> account = item ? item->account() : nullptr;
    if (!account)
        return false;
    const QVariant copy = account->newExecCommand(kSnapshotCommand, QVariant::fromValue(std::static_pointer_cast<CApiMessageItem>(item)));
    // The variant must hold a byte array of exactly the record's size. The copy below reads that
    // many bytes, and a shorter array would be read past its end.
    if (copy.metaType() != QMetaType::fromType<QByteArray>() || copy.toByteArray().size() != qsizetype(TSendRec::kSize))
        return false;
    TSendRec record;
    std::memcpy(record.bytes(), copy.toByteArray().constData(), TSendRec::kSize);
    return CreateUpdateReport(*account, record, TASKCMD_UPDATE_REPORT);
}

namespace {

// The stored task of a list row, read for a report or an answer.
std::shared_ptr<CApiTaskItem> loadTask(const std::shared_ptr<CApiAccount>& api, const QString& path, int32_t recordNo,
                                       std::shared_ptr<CApiArchive>* archiveOut = nullptr)
{
    // The archive is handed out even when the record is not a task, so a caller has to judge
    // success by the returned item.
    const std::shared_ptr<CApiArchive> archive = api ? api->copyArchiveFromID(path) : nullptr;
    if (archiveOut)
        *archiveOut = archive;
    return archive ? std::dynamic_pointer_cast<CApiTaskItem>(archive->newItemFromID(QVariant(recordNo), kItemRecordType))
                   : nullptr;
}

// Gives the report code file copying through the session. It holds only a reference, so the
// session must outlive it; both places that make one keep it as a local for a single call.
class SessionFileHost : public ITaskAnswerHost
{
public:
    explicit SessionFileHost(CAccount& session) : m_session(session) {}
    // The entry is deleted by the list that asked for the report.
    void deleteEntry(const QString&, int32_t, uint32_t) override {}
    bool copyFile(const QString& source, const QString& destination, bool failIfExist) override
    {
        return m_session.files().copyFile(source, destination, failIfExist);
    }

private:
    CAccount& m_session;
};

}  // namespace

bool SendTaskCompletionReport(CAccount& session, const std::shared_ptr<CApiMailItem>& item)
{
    // The cast rejects mail items that are not tasks, as well as null, before a host is made.
    const auto task = std::dynamic_pointer_cast<CApiTaskItem>(item);
    if (!task)
        return false;
    SessionFileHost host(session);
    return CreateCompleteReport(task, host);
}

// The session is asked for at each opening, not once at installation, so the hooks follow a change
// of session. With no function or no session, nothing opens.
void InstallTaskWindows(std::function<CAccount*()> session)
{
    MainViewWindows& windows = MainViewWindows::installed();
    windows.startNewTask = [session](const QString& folder, bool asRequest) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        auto* document = new CDocumentTask(*s);
        document->startNewTask(folder, asRequest);
    };
    windows.startTaskEditor = [session](const TSendRec& record, const QString& path, uint32_t flags) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        auto* document = new CDocumentTask(*s);
        // The path "." reports its failure while startTaskEditor is still running on this
        // document. Deleting it directly would destroy the object under its own call, so deletion
        // waits for the event loop.
        const QPointer<CDocumentTask> guard(document);
        document->startTaskEditor(record, path, flags, [guard](bool opened) {
            if (guard && !opened)
                guard->deleteLater();
        });
    };
    // Both run before the list deletes the entry: the report is built from the entry while it is there.
    windows.reportTaskComplete = [](CAccount& s, const TSendRec&, const QString& path, int32_t recordNo) {
        const std::shared_ptr<CApiTaskItem> item = loadTask(s.getApiAccount(), path, recordNo);
        if (!item)
            return;
        // A task that wants a completion report gets just that one, and the update report below is
        // not tried. Percentage and status are set on the loaded item first, so that the report is
        // built from a completed task.
        if (item->getStatusReportOnCompletion()) {
            item->setPercentage(100);
            item->setTaskStatus(TASKSTATUS_COMPLETED);
            SessionFileHost host(s);
            CreateCompleteReport(item, host);
            return;
        }
        if (!item->getKeepUpdatedCopy() || !item->sendRec())
            return;
        // A local copy, so the item's own record is not what gets passed on.
        TSendRec record = *item->sendRec();
        if (const std::shared_ptr<CApiAccount> api = s.getApiAccount())
            CreateUpdateReport(*api, record, TASKCMD_COMPLETION_REPORT);
    };
    // The archive pointer is kept in a local because the answer takes a raw pointer, which has to
    // stay valid for the whole call.
    windows.declineTask = [](CAccount& s, const TSendRec&, const QString& path, int32_t recordNo) {
        std::shared_ptr<CApiArchive> archive;
        if (const std::shared_ptr<CApiTaskItem> item = loadTask(s.getApiAccount(), path, recordNo, &archive))
            DoTaskAcceptDecline(false, item, archive.get(), false, nullptr);
    };
}
