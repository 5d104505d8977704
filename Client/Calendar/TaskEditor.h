#pragma once
// The task editor: the form and the body on the first tab, the details on the second. It saves the
// task into its folder, sends it as a request to the users of the address field (assign mode), or
// answers a received request after the user edited it. Server work runs on the window's session
// worker; questions go through the message boxes; a save or send that fails keeps the editor and says
// so. After a save the main view hears of it ("$EDITORNOTIFY$" 4 for a new task, else 1, 5 or 6).
#include "Client/Calendar/ItemEditorWindow.h"
#include "Client/Composer/ComposerSend.h"

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiArchive;
class CApiTaskItem;
class CMessageTaskDetailView;
class CSessionWorker;
class CTaskOptionsView;

class CMessageViewTaskEditor : public CItemEditorView
{
    Q_OBJECT
public:
    enum AssignMode : int { Own = 0, Assign = 1, AcceptAfterEdit = 2, DeclineAfterEdit = 3 };

    CMessageViewTaskEditor(CAccount& account, CSessionWorker* worker, QWidget* parent = nullptr);
    ~CMessageViewTaskEditor() override;

    // A new task for the folder (null: the user's task folder).
    void startEditorNew(const std::shared_ptr<CApiArchive>& archive);
    // A stored task of the folder at the path.
    void startEditorItem(const std::shared_ptr<CApiTaskItem>& item, const std::shared_ptr<CApiArchive>& archive,
                         const QString& path);

    void setAssignMode(int mode) { mAssignMode = mode; }
    int assignMode() const { return mAssignMode; }
    // A received task opened to assign onwards (1), accept (2) or decline (3) after editing.
    void setExistingAssignMode(int mode);
    void switchAssignMode(bool on);
    bool isTaskForward() const { return m_fIsTaskForward; }
    // Assign mode may not be left (a received task opened for an answer).
    bool assignLocked() const { return m_fAssignLocked; }
    bool assignEnabled() const { return m_fAssignMode; }

    // The commands; each ends by calling `done` with whether the window may close.
    void onFileSave(std::function<void(bool)> done) override;
    void sendMessage(std::function<void(bool)> done) override;
    void onTaskSendStatus();
    // The address dialog for the address field.
    void openAddressBook();

    // The controls into the item (no server access).
    void doPrepareFileSave();

    bool sendsOnF10() const override { return m_fIsTaskForward; }
    std::shared_ptr<CApiMailItem> editedItem() const override;
    IContactTokenField* recipientField() const override;
    bool bodyShown() const override { return !mOptionsViewEnabled; }

    // The assign state changed: the window swaps its toolbar items.
    std::function<void()> onToolbarChange;
    // The details tab is shown (true) or left: the window enables its text-module and attachment items.
    std::function<void(bool)> onDetailsShown;

    CMessageTaskDetailView* taskDetailView() const { return m_TaskDetailView; }
    CTaskOptionsView* optionsView() const { return mOptionsView; }
    const std::shared_ptr<CApiTaskItem>& currentMessage() const { return m_CurrentMessage; }

protected:
    void saveBeforeClose(std::function<void(bool)> done) override;

private:
    void initializeContent();
    // The body as the editor hands it over, then `then` (while the editor lives); a body that cannot
    // be stored is told and answers `done` with false.
    void takeBody(std::function<void(bool)> done, std::function<void()> then);
    void checkAndStore(bool notify, std::function<void(bool)> done);
    void sendTaken(std::function<void(bool)> done);
    void tabviewDidChange(int index);
    void setInitialFirstResponder();
    void runSave(bool notify, std::function<void(bool)> done);
    void store(bool notify, std::function<void(bool)> done);
    void runSend(std::function<void(bool)> done);

    CMessageTaskDetailView* m_TaskDetailView = nullptr;
    CTaskOptionsView* mOptionsView = nullptr;
    // The body as the editor handed it over for the save or send in progress.
    ComposerBodyText m_bodyText;

    std::shared_ptr<CApiTaskItem> m_CurrentMessage;
    int mAssignMode = Own;
    bool m_fAssignMode = false;
    bool m_fAssignLocked = false;
    bool mOptionsViewEnabled = false;
    bool m_fWasCompleted = false;
    bool m_fIsTaskForward = false;
};
