#pragma once
// The task window: a document window around the task editor with the task toolbar. It opens a new
// task or task request and stored tasks (also a received request to assign onwards, or to accept or
// decline after editing), forwards the toolbar commands to the editor and closes when a save or send
// succeeded. The update report of a kept-updated task belongs here too.
#include "Client/Calendar/ItemEditorWindow.h"
#include "QVAPI/remote/SendRec.h"

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiMailItem;
class CMessageViewTaskEditor;
class CSessionWorker;

class CDocumentTask : public CDocumentItemEditor
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_TASKEDIT";
    static constexpr char kFrameName[] = "NewDocumentWindowEditor";
    // Open flags of a stored task.
    enum Flags : uint32_t { FlagAssign = 1, FlagAccept = 2, FlagDecline = 4 };

    explicit CDocumentTask(CAccount& account);
    ~CDocumentTask() override;

    // A new task (or task request) in the folder of the path, or the user's task folder without one.
    // `done` (when given) is called once the window is open.
    void startNewTask(const QString& path, bool asRequest, std::function<void()> done = {});
    // A stored task; `done` gets whether a window opened.
    void startTaskEditor(const TSendRec& record, const QString& path, uint32_t flags, std::function<void(bool)> done = {});

    CMessageViewTaskEditor* editorView() const { return m_EditorView; }
    uint32_t flags() const { return dwFlags; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;

public Q_SLOTS:
    void onTaskAssign();
    void onTaskCancelAssign();
    void onTaskSendStatus();

protected:
    void toolbarBuilt() override;

private:
    void initializeEditorView();

    CMessageViewTaskEditor* m_EditorView = nullptr;
    uint32_t dwFlags = 0;
};

// Sends the update report (command 4) of a task that keeps an updated copy for its requester. False
// for no mail item, a request the user sent, or when the server did not take it.
bool CreateUpdateReport(const std::shared_ptr<CApiMailItem>& item);

// Sends the completion report of a task just completed (its report side files, then command 6).
bool SendTaskCompletionReport(CAccount& session, const std::shared_ptr<CApiMailItem>& item);

// Puts the task windows and reports into the main view's hooks.
void InstallTaskWindows(std::function<CAccount*()> session);
