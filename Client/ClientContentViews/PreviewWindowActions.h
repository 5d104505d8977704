#pragma once
// What the reading pane asks of the window it lies in: the main window's questions about its list
// and calendar, the items a double click on the body opens, and the reply and forward keys, which go
// to the window's actions.
#include "Client/ClientContentViews/MessageGridLoader.h"
#include "Client/MainViewPanes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class CMessageViewPreview;

class CPreviewWindowActions
{
public:
    // What the pane asks of the main window it lies in. Unset members come from the main view the
    // pane lies in; in other windows there is none, and a double click on the body opens nothing.
    struct MainActions
    {
        // Whether the main window's list pane shows the calendar.
        std::function<bool()> gridIsCalendar;
        // The shared calendar the appointment shown from the calendar comes from (empty: the own one,
        // or shared calendars are not shown).
        std::function<QString()> sharedCalendarName;
        // The first second (server time) of the range the calendar shows, when the main window's list
        // pane shows the calendar.
        std::function<std::optional<uint32_t>()> calendarRangeStart;
        // The main window's preference: a double click on the body opens the item.
        std::function<bool()> doubleClickOpens;
        // The row of the main window's list for a record number; null when the list has none.
        std::function<MessageRowPtr(uint32_t recordNo)> rowOfRecord;
        std::function<void(const MessageRowPtr& row)> open;
        std::function<void(const MessageRowPtr& row)> edit;
    };

    // Puts the reply and forward keys on the pane.
    explicit CPreviewWindowActions(CMessageViewPreview& pane);

    void setMessageMainDelegate(MainActions actions) { m_mainActions = std::move(actions); }
    // Receives the reply and forward keys; the main view the pane lies in unless set.
    void setMessageViewDelegate(IMessageViewActions* delegate) { m_viewDelegate = delegate; }
    // The actions set, completed from the main view the pane lies in.
    MainActions mainActions() const;
    // A double click on the body in the main window: received items and faxes open in their
    // window, other mails, SMS and DIrov items in the editor.
    void openItem();
    // Lays a cover over the body's view that turns its double clicks into openItem, when the main
    // window wants them to open the item.
    void coverContent();

private:
    IMessageViewActions* viewDelegate() const;
    void sendKey(MessageViewAction action);

    CMessageViewPreview& m_pane;
    MainActions m_mainActions;
    IMessageViewActions* m_viewDelegate = nullptr;
};
