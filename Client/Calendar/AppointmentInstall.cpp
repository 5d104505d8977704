// The appointment windows and the calendar's series functions as the main view's hooks.
#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/Calendar/AppointmentDelete.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCtrlData.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeItem.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeModel.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/DialogOccurrence.h"
#include "Client/Dialogs/DialogSharedCalendars.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/MainViewWindows.h"
#include "Client/SessionWorker.h"
#include "Common/Notification.h"
#include "QVAPI/calendar/CalendarRanges.h"

#include <QPointer>
#include <QTimer>

// Gives the shortcut that points to `target` its new name in the tree, in each place where its
// folder is listed; a place without the folder or the shortcut is passed over.
void RenameShortcutRows(CArchiveTree& tree, const QString& folder, const QString& target, const QString& name)
{
    // The folder may be listed below the personal root and below the archive root.
    for (CArchiveTreeItem* row : {tree.getItemByPathFromPersonalRoot(folder), tree.getItemByPathFromArchiveRoot(folder)}) {
        CArchiveTreeItem* child = row ? tree.findChildItem(row, target) : nullptr;
        if (!child)
            continue;
        // The name goes into both the row and its archive data before the sort, because the
        // comparison below reads the archive data when a row has it and the row's own name
        // otherwise.
        child->setShowName(name);
        if (child->archiveData())
            child->archiveData()->setShowName(name);
        tree.treeModel()->itemChanged(child);
        // A new name can change the row's place among its siblings, so the folder's children are
        // sorted again, without regard to case.
        tree.treeModel()->sortChildren(row, [](const CArchiveTreeItem& a, const CArchiveTreeItem& b) {
            const QString na = a.archiveData() ? ArchiveTreeLoad::archiveSortName(*a.archiveData()) : a.showName();
            const QString nb = b.archiveData() ? ArchiveTreeLoad::archiveSortName(*b.archiveData()) : b.showName();
            return na.compare(nb, Qt::CaseInsensitive) < 0;
        });
    }
}

// Fills the main view's hooks. `session` is copied into the hooks that need it and asked at each
// call, so they work with the session of that moment and do nothing, or report Cancel, when there
// is none. Calling this again replaces the earlier hooks.
void InstallAppointmentWindows(std::function<CAccount*()> session)
{
    CMessageViewCalendarEditor::textModuleDialog() = [session](QWidget*, std::function<void(const QString&, bool)> insert) {
        // An empty `session` function is tested first, since calling it would throw.
        if (CAccount* s = session ? session() : nullptr)
            RunTextModuleDialogForComposer(*s, [insert](const QString& text, int32_t type) {
                insert(text, type == CDialogTextModule::kHtmlText);
            });
    };
    MainViewWindows& windows = MainViewWindows::installed();
    windows.startNewCalendar = [session](const QString& folder, int32_t start, int32_t stop, uint32_t flags, bool recurrence) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        auto* document = new CDocumentCalendar(*s);
        // The callback can arrive after the document is gone; the guarded pointer is null by then,
        // where a plain one would dangle.
        const QPointer<CDocumentCalendar> guard(document);
        document->startNewCalendar(folder, start, stop, flags, [guard, recurrence] {
            if (guard && recurrence && guard->editorView())
                QTimer::singleShot(0, guard, [guard] {
                    if (guard && guard->editorView())
                        guard->editorView()->onCalRecurrence();
                });
        });
    };
    windows.startCalendarEditor = [session](const TSendRec& record, const QString& path, bool,
                                            const std::optional<QDateTime>& date) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        auto* document = new CDocumentCalendar(*s);
        const QPointer<CDocumentCalendar> guard(document);
        document->startCalendarEditor(record, path, date, [guard](bool opened) {
            if (guard && !opened)
                guard->deleteLater();
        });
    };
    windows.askSeriesDelete = [](const QString& title) {
        CDialogCalConfirmDelete dialog;
        dialog.setTitle(title);
        // Closing the dialog in any way other than OK leaves the series untouched by answering
        // Cancel.
        if (dialog.runModal() != DialogResult::OK)
            return SeriesChoice::Cancel;
        return dialog.deleteOccurrence() ? SeriesChoice::Occurrence : SeriesChoice::Series;
    };
    windows.deleteRecurrenceInstance = [session](const TSendRec& record, const QString& path) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return;
        // The worker must outlive this function, as the deletion reports back through the
        // callback. The application is its parent, and the callback releases it whether or not
        // something was removed.
        auto* worker = new CSessionWorker(qApp);
        worker->setSession(s);
        CApplicationDelegate* app = GetCurrentApplication();
        // Without an application object there is no preference to read, so the user is asked.
        const bool ask = !app || app->preferences().isQueryDeleteEntry();
        AppointmentDelete::deleteOccurrence(nullptr, worker, path, int32_t(record.recno()), record.SendTime(),
                                            record.StopTime(), ask, [worker](bool removed) {
                                                // The notification goes out only after a real
                                                // removal; a refused or failed one changes nothing
                                                // to show.
                                                if (removed)
                                                    PostMainThreadMessage(kNotifyEditor, EditorMessage::AppointmentCreated,
                                                                          QVariant());
                                                worker->deleteLater();
                                            });
    };
    windows.checkAllAttendeesDeclined = [](CAccount& s, const QString& path, int32_t recordNo) {
        const std::shared_ptr<CApiAccount> api = s.getApiAccount();
        // Without an API account the answer is false, the same as when not all have declined.
        return api && CheckAllAttendeesDeclined(api, path, recordNo);
    };
    windows.regenerateEntry = [](CAccount& s, const QString& path, int32_t recordNo) {
        // The local shared pointer keeps the API account alive for the length of the call; without
        // one nothing is regenerated.
        if (const std::shared_ptr<CApiAccount> api = s.getApiAccount())
            RegenerateEntry(api, path, recordNo, true, 0);
    };
    windows.sharedCalendarsDialog = [session](const QString& folder) {
        CAccount* s = session ? session() : nullptr;
        if (!s)
            return int(DialogResult::Cancel);
        CDialogSharedCalendars dialog(*s);
        dialog.setArchive(folder);
        // The dialog's callbacks are set before it runs, and each fetches the main view anew and
        // does nothing when there is none.
        dialog.onNavigatorUpdate = [](const QString& path, int kind, int32_t position) {
            if (IMainView* view = GetMainView())
                view->updateNavigator(path, kind, position);
        };
        dialog.onViewRefresh = [] {
            if (IMainView* view = GetMainView())
                view->onViewRefresh();
        };
        dialog.onShortcutRenamed = [](const QString& path, const QString& target, const QString& name) {
            IMainView* view = GetMainView();
            CArchiveTree* tree = view ? view->archiveTree() : nullptr;
            // The tree can be missing even when the main view exists, so it is tested separately
            // before the rows are renamed.
            if (tree)
                RenameShortcutRows(*tree, path, target, name);
        };
        return dialog.runModal();
    };
}
