#pragma once
// What the header views of the reading pane show of one item, read from the item in one go. Reading
// asks the server (the item's property file, user names), so it runs on a worker; the header views
// are then filled from the result on the GUI thread without a server call.
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CAccount;
class CApiAddress;
class CApiAddresses;
class CApiMessageItem;

// What the window around the pane adds to an item.
struct PreviewHeaderContext
{
    // The logged-on user, who may read his own private appointments.
    uint32_t currentUserId = 0;
    // The first second of the range the calendar shows, when the main window shows the calendar.
    std::optional<uint32_t> calendarRangeStart;
    // Dates are shown as dates, never as "today" or "yesterday".
    bool absoluteDates = false;
};

struct PreviewHeaderData
{
    bool hasItem = false;
    int32_t type = 0;  // the item's getType
    QString subject;
    std::optional<TSendRec> record;

    // The extended header's time (of `StatusTime`); empty without a record.
    QString timeText;

    // The compact header's sender and recipient lines.
    QString senderLine;
    QString recipientLine;

    // The extended header's addresses (its recipients: PreviewHeaderText::shownRecipients); a list is
    // null when the item answers none.
    std::shared_ptr<CApiAddress> from;
    std::shared_ptr<CApiAddresses> recipients;
    std::shared_ptr<CApiAddresses> copies;

    // Appointments: the start the compact header shows (the occurrence of a series), the item's own
    // start and stop, all-day, location, and for another user's private appointment its owner's name.
    QDateTime shownStart;
    QDateTime start;
    QDateTime stop;
    bool allDay = false;
    QString location;
    bool isPrivate = false;
    QString owner;
};

// Reads what the headers show of the item (null: no item). Blocking: asks the server through the
// item and, for another user's private appointment, the session for the owner's name.
PreviewHeaderData ReadPreviewHeaderData(CApiMessageItem* item, CAccount* session, const PreviewHeaderContext& context);
