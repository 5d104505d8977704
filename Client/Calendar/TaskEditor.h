#pragma once
// The task editor: the form and the body on the first tab, the details on the second. It saves the
// task into its folder, sends it as a request to the users of the address field (assign mode), or
// answers a received request after the user edited it. Server work runs on the window's session
// worker; questions go through the message boxes; a save or send that fails keeps the editor and says
// so. After a save the main view hears of it ("$EDITORNOTIFY$" 4 for a new task, else 1, 5 or 6).
#include "Client/Calendar/ItemEditorWindow.h"
#include "Client/Composer/ComposerSend.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiArchive;
class CApiTaskItem;
class CAttachmentListView;
class CComposerFormattingBar;
class CEditorBodyPane;
class CMessageTaskDetailView;
class CSessionWorker;
class CTaskOptionsView;
class IAppointmentBody;
class QTabWidget;

class CMessageViewTaskEditor : public QWidget, public IItemEditorView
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
    void onClose(std::function<void(bool)> done) override;
    void onTaskSendStatus();
    // The address dialog for the address field.
    void openAddressBook();

    // The controls into the item (no server access).
    void doPrepareFileSave();

    bool isNew() const { return m_fIsNewMessage; }
    // The form, the body or the attachment list changed since the load or the last save.
    bool modified() const override;
    void setModified(bool on) { m_fModified = on; }
    bool busy() const override { return m_busy; }
    bool sendsOnF10() const override { return m_fIsTaskForward; }
    std::shared_ptr<CApiMailItem> editedItem() const override;
    bool bodyShown() const override { return !mOptionsViewEnabled; }

    // The assign state changed: the window swaps its toolbar items.
    std::function<void()> onToolbarChange;
    // The details tab is shown (true) or left: the window enables its text-module and attachment items.
    std::function<void(bool)> onDetailsShown;

    CMessageTaskDetailView* taskDetailView() const { return m_TaskDetailView; }
    CTaskOptionsView* optionsView() const { return mOptionsView; }
    QTabWidget* tabView() const { return mTabView; }
    IAppointmentBody* body() const;
    CAttachmentListView* attachmentList() const;
    CEditorBodyPane* bodyPane() const override { return m_BodyPane; }
    CComposerFormattingBar* formattingBar() const { return m_ButtonBar; }
    const std::shared_ptr<CApiTaskItem>& currentMessage() const { return m_CurrentMessage; }
    const std::shared_ptr<CApiArchive>& currentArchive() const { return m_CurrentArchive; }

private:
    void initializeContent();
    // The body as the editor hands it over, then `then` (while the editor lives).
    void takeBody(std::function<void()> then);
    void checkAndStore(bool notify, std::function<void(bool)> done);
    void sendTaken(std::function<void(bool)> done);
    void tabviewDidChange(int index);
    void setInitialFirstResponder();
    void runSave(bool notify, std::function<void(bool)> done);
    void store(bool notify, std::function<void(bool)> done);
    void runSend(std::function<void(bool)> done);
    void setBusy(bool on);
    int messageBox(const char* key, quint32 flags);

    CAccount& m_account;
    QPointer<CSessionWorker> m_worker;
    QTabWidget* mTabView = nullptr;
    CMessageTaskDetailView* m_TaskDetailView = nullptr;
    CTaskOptionsView* mOptionsView = nullptr;
    CEditorBodyPane* m_BodyPane = nullptr;
    CComposerFormattingBar* m_ButtonBar = nullptr;
    // The body as the editor handed it over for the save or send in progress.
    ComposerBodyText m_bodyText;

    std::shared_ptr<CApiTaskItem> m_CurrentMessage;
    std::shared_ptr<CApiArchive> m_CurrentArchive;
    QString m_strOrigArchive;
    int mAssignMode = Own;
    bool m_fAssignMode = false;
    bool m_fAssignLocked = false;
    bool mOptionsViewEnabled = false;
    bool m_fWasCompleted = false;
    bool m_fIsTaskForward = false;
    bool m_fIsNewMessage = true;
    bool m_fModified = false;
    bool m_busy = false;
};
