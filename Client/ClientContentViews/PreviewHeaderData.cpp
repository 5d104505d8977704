/*
 * Flattens a mail item, and the appointment it may be, into values the headers can show without
 * touching the item again. The record comes first, because the time text, the sender and recipient
 * lines, the shown start and the private flag are derived from it. Where it is absent, the lines
 * fall back to the item's addresses and an appointment shows its own start.
 */
#include "Client/ClientContentViews/PreviewHeaderData.h"

#include "Client/Account.h"
#include "Client/AccountUsers.h"
#include "Client/ClientContentViews/PreviewHeaderTexts.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ReplySubjects.h"

PreviewHeaderData ReadPreviewHeaderData(CApiMessageItem* item, CAccount* session, const PreviewHeaderContext& context)
{
    PreviewHeaderData data;
    // Null and items that are not mails both fail this cast and return with hasItem false.
    auto* mail = dynamic_cast<CApiMailItem*>(item);
    if (!mail)
        return data;
    data.hasItem = true;
    data.type = mail->getType();
    data.subject = mail->subject();
    if (const TSendRec* record = mail->sendRec()) {
        data.record = *record;
        data.timeText = PreviewHeaderText::statusTime(record->StatusTime(), context.absoluteDates);
    }

    data.from = mail->copyFrom();
    data.recipients = PreviewHeaderText::shownRecipients(*mail);
    data.copies = mail->copyCC();
    if (data.record) {
        GetEMailSenderFromSendRec(*data.record, data.senderLine, true);
        GetEMailRecipientFromSendRec(*data.record, data.recipientLine);
    } else {
        if (data.from)
            data.senderLine = PreviewHeaderText::nameOrAddress(data.from->displayName(), data.from->emailAddress());
        if (const std::shared_ptr<CApiAddress> recipient = mail->copyRecipient())
            data.recipientLine = PreviewHeaderText::nameOrAddress(recipient->displayName(), recipient->emailAddress());
    }

    if (auto* appointment = dynamic_cast<CApiCalendarItem*>(mail)) {
        data.start = appointment->getStartTime();
        data.stop = appointment->getStopTime();
        data.shownStart = data.start;
        data.allDay = appointment->getAllDayEvent();
        appointment->getLocation(data.location);
        if (data.record) {
            const uint32_t shown = PreviewHeaderText::appointmentStartTime(*data.record, data.record->SendTime(),
                                                                           context.calendarRangeStart);
            // appointmentStartTime hands back the send time it was given when no other occurrence
            // applies. In that case shownStart keeps the item's own start set above, and no
            // conversion is made.
            if (shown != data.record->SendTime())
                data.shownStart = DateCustom::dateWithQorvelTime(shown);
            data.isPrivate = IsPrivateCalendar(*data.record, context.currentUserId);
            // The owner's name is looked up only for a private appointment. Without a session the
            // appointment is still marked private, but the owner stays empty.
            if (data.isPrivate && session)
                session->users().getGName(int32_t(data.record->Owner()), data.owner);
        }
    }
    return data;
}
