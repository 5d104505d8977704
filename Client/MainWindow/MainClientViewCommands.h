#pragma once
// The main view's commands that are not about selected items: new documents and appointments,
// printing, the shared calendars and news feeds.
#include "Client/MainWindow/MainClientViewPart.h"
#include "Client/MainViewSeam.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CRSSServerConfigEntry;
struct NewMessageStart;

class CMainClientViewCommands : public CMainClientViewPart
{
public:
    using NewItem = IMainView::NewItem;
    explicit CMainClientViewCommands(CMainClientView& view);

    void newItem(NewItem kind);
    void newStartMessageEx(const NewMessageStart& start);
    void doPrint(QObject* sender);
    void onDropDownSharedCalendars(int tag);
    // Where a new appointment starts: the calendar's selected range, else today at the start of the
    // working day for half an hour (no folder then).
    struct CalendarStart
    {
        int32_t start = 0, stop = 0;
        QString folder;
    };
    CalendarStart newAppointmentRange() const;
    void onOptionsNewsTicker();
    void onRSSLocalFolder();
    // A new feed of the kind (0 an address, 1 a page, 2 tweets) from the feed properties dialog.
    void addRSS(int32_t kind);

private:
    void newCalendarItem(NewItem kind);
    Command printSelected(QPointer<QObject> sender);
    // Ranks, adds and stores a new feed (after `complete` filled it in on the worker) and tells the ticker.
    Command addFeed(std::shared_ptr<CRSSServerConfigEntry> entry, std::function<void(CAccount&, CRSSServerConfigEntry&)> complete);
};
