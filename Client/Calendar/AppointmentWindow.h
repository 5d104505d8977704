#pragma once
// The appointment window: a document window around the appointment editor with the appointment
// toolbar; it opens new appointments and stored entries (asking first whether one occurrence or the
// whole series is meant), forwards the toolbar commands to the editor, closes when a save succeeded,
// and deletes the entry or one occurrence of its series.
#include "Client/Calendar/ItemEditorWindow.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>

class CAccount;
class CApiArchive;
class CApiCalendarItem;
class CMessageViewCalendarEditor;
class CSessionWorker;

class CDocumentCalendar : public CDocumentItemEditor
{
    Q_OBJECT
public:
    static constexpr char kToolbarLabel[] = "DLG_CALENDAREDIT";
    static constexpr char kFrameName[] = "NewDocumentWindowEditor";

    explicit CDocumentCalendar(CAccount& account);
    ~CDocumentCalendar() override;

    // A new appointment (server times in whole seconds; flags 0x08 meeting request, 0x10
    // anniversary) in the calendar of the path, or the user's own calendar without one. `done`
    // (when given) is called once the window is open.
    void startNewCalendar(const QString& path, int32_t start, int32_t stop, uint32_t flags,
                          std::function<void()> done = {});
    // A stored entry; `date` names the chosen occurrence of a series. `done` gets whether a window
    // opened (false: the document is of no further use).
    void startCalendarEditor(const TSendRec& record, const QString& path, const std::optional<QDateTime>& date,
                             std::function<void(bool)> done = {});

    CMessageViewCalendarEditor* editorView() const { return m_EditorView; }
    uint32_t flags() const { return dwFlags; }

    QStringList toolbarDefaultItemIdentifiers(CToolbar* toolbar) override;
    QStringList toolbarAllowedItemIdentifiers(CToolbar* toolbar) override;

public Q_SLOTS:
    void onCalRecurrence();
    void onCalInvite();
    void onCalCancelInvite();
    void onCalSendUpdate();
    void onMessagePreviewDelete();

protected:
    void toolbarBuilt() override;

private:
    void initializeEditorView();

    CMessageViewCalendarEditor* m_EditorView = nullptr;
    uint32_t dwFlags = 0;
    QString m_path;
    uint32_t m_occurrenceStart = 0, m_occurrenceStop = 0;
};

class CArchiveTree;
// A renamed calendar shortcut's rows in the archive tree: the new name, the folder's rows sorted again.
void RenameShortcutRows(CArchiveTree& tree, const QString& folder, const QString& target, const QString& name);

// Puts the appointment windows and the calendar's series functions into the main view's hooks.
void InstallAppointmentWindows(std::function<CAccount*()> session);
