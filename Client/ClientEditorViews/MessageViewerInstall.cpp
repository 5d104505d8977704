// The viewer as the main window's "open" of received messages and faxes: the main view's list steps
// and deletes, the session's worker reads records and checks deletes, the editor windows answer
// replies and forwards.
#include "Client/Account.h"
#include "Client/AccountRecords.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientEditorViews/MessageViewer.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/Foundation.h"

#include <QPointer>

namespace {

// Passed to each runAwaited call below, so record reads, delete checks and entry searches ask for
// the same priority.
constexpr int kPriority = 3;

// An e-mail broadcast job still being sent: status bits 0x02 and 0x40 and `Flags` bit 19.
bool isRunningBroadcast(const TSendRec& job)
{
    // The mask comparison needs both status bits: a status of 0x02 alone gives 0x02, not 0x42, and
    // the job does not count as running. The flag is tested on top of that.
    return (job.Status() & 0x42) == 0x42 && (job.Flags() & (1u << 19));
}

}  // namespace

// Builds the set of callbacks through which a viewer reaches the rest of the client. The account
// pointer is kept as it is by locateEntry, so the account has to outlive the host; the worker is
// held weakly and may go first.
MessageViewerHost NewMessageViewerHost(CAccount* s, CSessionWorker* worker)
{
    // Turns null when the worker is destroyed. readRecord and checkDelete then take their
    // not-started branch instead of calling into a dead object.
    const QPointer<CSessionWorker> guard(worker);
    MessageViewerHost host;
    host.account = s->getApiAccount();
    host.moveSelection = [](const QString& path, int32_t position, bool up, bool byView,
                            std::function<void(int32_t, QString)> done) {
        // Looked up on each call and not captured, so the host holds no pointer to a main view
        // that has since closed. Without a view the caller still gets its answer: position -1 and
        // an empty path.
        IMainView* view = GetMainView();
        if (!view) {
            done(-1, {});
            return;
        }
        view->moveSelectionEx(path, position, up, byView ? 1 : 0, std::move(done));
    };
    host.deleteEntry = [](const QString& path, int32_t position, uint32_t flags, std::function<void(bool)> done) {
        IMainView* view = GetMainView();
        if (!view) {
            done(false);
            return;
        }
        view->deleteEntry(path, position, flags, std::move(done));
    };
    host.readRecord = [guard](const QString& path, uint32_t type, int32_t position,
                              std::function<void(std::optional<TSendRec>)> done) {
        // The outcome arrives on one of three ways: the job's result, the failure callback, or the
        // branch for a job that did not start. `done` is therefore copied into the call and not
        // moved, because the last branch still needs it.
        const bool started = guard && guard->runAwaited<std::optional<TSendRec>>(
                                          kPriority,
                                          [path, type, position](CAccount& a) -> std::optional<TSendRec> {
                                              // The job works on its own record and on captured
                                              // copies of path, type and position, since it runs
                                              // apart from the caller's stack. A failed read
                                              // becomes nullopt, so a half-filled buffer is not
                                              // handed on.
                                              TSendRec record;
                                              if (!a.records().getNewSysRecAbsolute(path, type, position, record.b.data(),
                                                                          uint32_t(TSendRec::kSize)))
                                                  return std::nullopt;
                                              return record;
                                          },
                                          done, [done] { done(std::nullopt); });
        if (!started)
            done(std::nullopt);
    };
    host.checkDelete = [guard](const QString& path, int32_t position, std::function<void(ViewerDeleteCheck)> done) {
        const bool started = guard && guard->runAwaited<ViewerDeleteCheck>(
                                          kPriority,
                                          [path, position](CAccount& a) {
                                              // The jobs path is settled here and does not reach
                                              // the archive lookup. A job that cannot be read, or
                                              // that is not a running broadcast, is answered with
                                              // Allowed.
                                              if (path == QLatin1String(CDocumentViewer::kJobsPath)) {
                                                  TSendRec job;
                                                  if (a.records().getNewSysRecAbsolute(path, 9, position, job.b.data(),
                                                                             uint32_t(TSendRec::kSize))
                                                      && isRunningBroadcast(job))
                                                      return ViewerDeleteCheck::Broadcast;
                                                  return ViewerDeleteCheck::Allowed;
                                              }
                                              const std::shared_ptr<CApiAccount> api = a.getApiAccount();
                                              const std::shared_ptr<CApiArchive> archive =
                                                  api ? api->copyArchiveFromID(path) : nullptr;
                                              // Refusal needs an archive that was found: either
                                              // its status has bit 0x8000 set or its access rights
                                              // lack bit 0x10. A path that yields no archive falls
                                              // through to Allowed.
                                              if (archive
                                                  && ((archive->getStatus() & 0x8000) || !(archive->getAccessRights() & 0x10)))
                                                  return ViewerDeleteCheck::NotAllowed;
                                              return ViewerDeleteCheck::Allowed;
                                          },
                                          done, [done] { done(ViewerDeleteCheck::NotAllowed); });
        // A check that could not be made counts as a refusal, the same answer the failure callback
        // gives.
        if (!started)
            done(ViewerDeleteCheck::NotAllowed);
    };
    // On a worker of its own: a window that closes asks where its entry stands as it goes, with the
    // worker it owns, and the deletion that follows must not go with them.
    host.locateEntry = [s](const QString& path, uint32_t type, int32_t position, const TSendRec& shown,
                           std::function<void(int32_t)> done) {
        // This worker has no parent, so nothing but the `answer` callback below disposes of it.
        // Each way out of this function therefore has to go through `answer` and not straight to
        // `done`.
        auto* own = new CSessionWorker;
        own->setSession(s);
        const QPointer<CSessionWorker> alive(own);
        // Frees the worker and then reports. deleteLater leaves the destruction to the event loop,
        // because this may be running inside a callback of that same worker.
        const auto answer = [alive, done](int32_t at) {
            if (alive)
                alive->deleteLater();
            done(at);
        };
        const bool started = own->runAwaited<int32_t>(
                                          kPriority,
                                          [path, type, position, shown](CAccount& a) -> int32_t {
                                              // An entry is recognised by its content, not by its
                                              // number, since numbers can shift. A record that
                                              // cannot be read counts as no match.
                                              const auto isShown = [&](int32_t at) {
                                                  TSendRec record;
                                                  return a.records().getNewSysRecAbsolute(path, type, at, record.b.data(),
                                                                                uint32_t(TSendRec::kSize))
                                                         && SameViewerEntry(record, shown);
                                              };
                                              // The common case of an entry that has not moved
                                              // costs one read and saves listing the archive.
                                              if (position > 0 && isShown(position))
                                                  return position;
                                              if (path == QLatin1String(CDocumentViewer::kJobsPath))
                                                  return MessageViewerHost::kEntryGone;
                                              CUIntArray numbers;
                                              a.records().getArchiveRecNos(path, numbers, type);
                                              // If the entry moved from 7 to 6 and the archive
                                              // lists 5, 6 and 7, then 7 has already failed above,
                                              // 5 fails, and 6 matches and is returned. The old
                                              // position is skipped because it was just read.
                                              for (uint32_t i = 0; i < numbers.count(); ++i) {
                                                  const auto at = int32_t(numbers.objectAtIndex(i));
                                                  if (at != position && isShown(at))
                                                      return at;
                                              }
                                              return MessageViewerHost::kEntryGone;
                                          },
                                          answer, [answer] { answer(MessageViewerHost::kEntryUnknown); });
        // Unknown means the search gave no result, while kEntryGone is the finding of a search
        // that ran to its end. Callers must keep the two apart.
        if (!started)
            answer(MessageViewerHost::kEntryUnknown);
    };
    host.queryDeleteEntry = [] {
        CApplicationDelegate* app = GetCurrentApplication();
        // With no application object the answer is true, as if the preference were switched on.
        return !app || app->preferences().isQueryDeleteEntry();
    };
    host.messageBox = [](QWidget* parent, const QString& key, quint32 flags) {
        return PelquinMessageBox(parent, key, flags);
    };
    host.startEditorReply = [](const TSendRec& record, uint32_t type, const QString& path, bool all) {
        // Fetched at the moment of the call, so an editor installed after this host was built is
        // still found. The false result tells the viewer that no reply window was opened.
        const auto& reply = MainViewWindows::installed().startEditorReply;
        if (!reply)
            return false;
        reply(record, type, path, all);
        return true;
    };
    // Read once while the host is built, unlike the reply and print entries, which are looked up
    // at each call. The forward editor must be installed before a viewer is opened.
    host.startEditorForward = MainViewWindows::installed().startEditorForward;
    host.print = [](QWidget* sender, const TSendRec& record, const QString& path, int32_t recordNo) {
        if (const auto& print = MainViewWindows::installed().printJob)
            print(sender, record, path, recordNo);
    };
    return host;
}

// Stores the session getter and not an account, so each viewer opens on the account that is
// current at that moment. With no getter or no account, opening does nothing.
void InstallMessageViewer(std::function<CAccount*()> session)
{
    MainViewWindows::installed().openDocumentViewer = [session](const TSendRec& record, uint32_t type, const QString& path) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        // The order is fixed by who needs whom: the host captures the worker, the viewer is built
        // from the host, and only then can the viewer become the worker's parent and delete it
        // along with itself.
        auto* worker = new CSessionWorker;
        worker->setSession(s);
        MessageViewerHost host = NewMessageViewerHost(s, worker);
        const auto& factory = MainViewPaneFactories::installed().preview;
        // An installed factory replaces the preview pane; the built-in one is the fallback.
        IMessageViewPreview* pane = factory ? factory(nullptr) : new CMessageViewPreview;
        auto* viewer = new CDocumentViewer(std::move(host), pane);
        worker->setParent(viewer);
        viewer->openDocumentViewer(record, type, path);
    };
}
