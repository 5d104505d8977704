#pragma once
// The appointment editor: the form and the body on the first tab, the options and attendees on the
// second; it switches between a plain appointment and a meeting request, runs the recurrence
// dialog and owns the save road (which calendars receive the appointment and on whose behalf, the
// rights, packed-archive and collision checks, whether attendees hear of a change). Questions go
// through the message boxes and modal dialogs, server work through the window's session worker;
// a save that fails keeps the editor and says so.
#include "Client/Calendar/EditorBodyPane.h"
#include "Client/Calendar/ItemEditorWindow.h"
#include "Client/Composer/ComposerSend.h"

#include <QDateTime>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAccount;
class CApiArchive;
class CApiAttendee;
class CApiCalendarItem;
class CCalOptionsView;
class CMessageCalendarDetailView;
class CSessionWorker;

class CMessageViewCalendarEditor : public CItemEditorView
{
    Q_OBJECT
public:
    CMessageViewCalendarEditor(CAccount& account, CSessionWorker* worker, QWidget* parent = nullptr);
    ~CMessageViewCalendarEditor() override;

    // A new appointment in the calendar (null: none could be opened).
    void startEditorNew(const std::shared_ptr<CApiArchive>& calendar);
    // A loaded appointment of the archive at the path.
    void startEditorItem(const std::shared_ptr<CApiCalendarItem>& item, const std::shared_ptr<CApiArchive>& archive,
                         const QString& path);

    void setCalViewFlags(uint32_t flags) { m_dwCalViewFlags = flags; }
    uint32_t calViewFlags() const { return m_dwCalViewFlags; }
    bool isInvitation() const { return m_fInvitation; }

    // The commands; each ends by calling `done` with whether the window may close.
    void onFileSave(std::function<void(bool)> done) override;
    void saveUnasked(std::function<void(bool)> done) override;
    void sendMessage(std::function<void(bool)> done) override;
    void onCalSendUpdate(std::function<void(bool)> done);
    void onCalRecurrence();
    void switchInvitation(bool on);
    // The text-module dialog, its module put at the caret; false when no dialog is there.
    bool onOpenTextModules();
    void onAttachmentsAdd();
    // Files for the attachment list; a single picture goes into an HTML body.
    void addAttachmentFiles(const QStringList& files);
    // Where the toolbar shows the invite or the send-update item.
    bool isOrganiserCopy() const;

    // The views Tab walks through, by tag: subject, location, start date and time, all-day, stop date
    // and time, the body (8).
    static const QList<int32_t> kKeyViews;
    // Moves the focus from the view with the tag one step along the walk (1 forward, -1 back),
    // skipping views not shown; whether a view took the focus. The body's formatting is on only
    // while it has the focus this way.
    bool changeKeyView(int32_t fromTag, int direction);
    bool formattingEnabled() const { return mEnabledFormatingButtons; }

    // An attendee taken out of an existing meeting, once per address.
    void addRemovedAttendee(const std::shared_ptr<CApiAttendee>& attendee);
    const std::vector<std::shared_ptr<CApiAttendee>>& removedAttendees() const { return m_RemoveAttendees; }
    // The form's values into the item.
    void doPrepareFileSave();

    // Called when the meeting mode or the organiser state changes the toolbar.
    std::function<void()> onToolbarChange;

    CMessageCalendarDetailView* calDetailView() const { return m_CalDetailView; }
    CCalOptionsView* optionsView() const { return mOptionsView; }
    bool sendsOnF10() const override { return m_fInvitation; }
    std::shared_ptr<CApiMailItem> editedItem() const override;
    IContactTokenField* recipientField() const override;
    bool bodyShown() const override;
    const std::shared_ptr<CApiCalendarItem>& currentMessage() const { return m_CurrentMessage; }

    // Installed by the program: the text-module dialog, which hands back a module's text and whether
    // it is HTML. Empty: the command has no dialog.
    using TextModuleDialog = CEditorBodyPane::TextModuleDialog;
    static TextModuleDialog& textModuleDialog();

protected:
    bool focusNextPrevChild(bool next) override;
    void saveBeforeClose(std::function<void(bool)> done) override;

private:
    QWidget* keyView(int32_t tag) const;
    void initializeContent();
    // The attendees when an invitation has none, else the subject while it is empty, else the body.
    void setInitialFirstResponder();
    void tabviewDidChange(int index);
    // Whether the form's start and stop fit the record's times (1970 to 2106).
    bool datesStorable() const;
    void runSave(std::function<void(bool)> done);
    void askAndSave(std::function<void(bool)> done);
    void chooseDestination(std::function<void(bool)> done);
    void checkAndStore(std::function<void(bool)> done);
    void store(std::function<void(bool)> done);
    void setFormattingEnabled(bool on);
    // The bar is there for an HTML body that can format.
    void checkShowButtonBar();
    template <typename T>
    void runBusy(std::function<T(CAccount&)> work, std::function<void(T)> then, std::function<void(bool)> done);

    CMessageCalendarDetailView* m_CalDetailView = nullptr;
    CCalOptionsView* mOptionsView = nullptr;
    IAppointmentBody* m_Body = nullptr;
    bool m_barAttached = false;
    QMetaObject::Connection m_focusWatch;

    std::shared_ptr<CApiCalendarItem> m_CurrentMessage;
    bool m_fNoAskSendUpdate = false;
    // A save at the program's end: stored in the calendar shown, no update sent, nothing asked.
    bool m_unasked = false;
    bool m_fValidStopDate = false;
    std::vector<std::shared_ptr<CApiAttendee>> m_RemoveAttendees;
    uint32_t m_dwCalViewFlags = 0;
    bool m_fInvitation = false;
    bool mOptionsViewEnabled = false;
    bool mEnabledFormatingButtons = false;

    // The destination of the save in progress.
    struct Destination
    {
        std::shared_ptr<CApiArchive> target;     // the calendar the item goes to
        std::vector<std::shared_ptr<CApiArchive>> additional;
        bool forOwner = false;
        bool createNew = false;
    } m_dest;
    // The body as the editor handed it over for the save in progress.
    ComposerBodyText m_bodyText;
};
