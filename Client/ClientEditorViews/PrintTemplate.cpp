/*
 * Turns an item into a printable HTML page by filling a template file with the item's data. The
 * template is chosen by item type or by list record, loaded from the resources and scanned for
 * names between "##" markers. Each name is looked up in a fixed table of rows, whose handlers read
 * the address, mail, calendar or task item that a CPrint holds. The item therefore has to be
 * stored before the filling starts, as a handler without its item adds nothing. The scan inserts
 * values as they come, so handlers escape item fields themselves, while message bodies go in as
 * markup.
 */
#include "Client/ClientEditorViews/PrintTemplate.h"

#include "Client/Calendar/RecurrenceText.h"
#include "Client/ClientContentViews/PreviewHeaderTexts.h"
#include "Platform/CodePages.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/calendar/Recurrence.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ApiTaskItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/items/MessageText.h"
#include "QVAPI/items/SendOptions.h"

#include <QFile>

namespace PrintTemplate {

void refill(QString& text, const std::function<QString(const QString& name)>& valueOf)
{
    const QLatin1StringView marker("##");
    // Start of the next search. It moves past each inserted value, which is what keeps values from
    // being expanded again.
    qsizetype p = 0;
    for (;;) {
        const qsizetype open = text.indexOf(marker, p);
        if (open < 0)
            return;
        // Moving on by one character lets the last two of several "#" act as the marker: in
        // "###CITY##" the first try at 0 is refused, the next at 1 reads the name CITY, and one
        // "#" stays in the text. It also means `valueOf` is not called with an empty name. The
        // size test keeps `at` inside the text when a marker ends it.
        if (open + 2 < text.size() && text.at(open + 2) == QLatin1Char('#')) {
            p = open + 1;
            continue;
        }
        const qsizetype close = text.indexOf(marker, open + 2);
        // An opening marker without a partner ends the work and stays in the page as written.
        if (close < 0)
            return;
        // For "##CITY##" at 0 the closing marker is at 6, so the name is the 4 characters from 2
        // and the replaced span is 8 long. With the value "Rome" the search goes on at 4.
        const QString value = valueOf(text.mid(open + 2, close - open - 2));
        text.replace(open, close + 2 - open, value);
        p = open + value.size();
    }
}

// One pass over the characters, so the ampersands it writes are not escaped again. Text that is
// already escaped does get a second layer: "&lt;" becomes "&amp;lt;". Line breaks pass through
// unchanged, and callers that want them visible convert them afterwards.
QString escapeHtml(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1StringView("&amp;");
            break;
        case '<':
            out += QLatin1StringView("&lt;");
            break;
        case '>':
            out += QLatin1StringView("&gt;");
            break;
        case '"':
            out += QLatin1StringView("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString plainBodyToHtml(const QString& text)
{
    QString out;
    // An eighth more room than the input, as entities and breaks lengthen the text. It is an
    // estimate, and the string still grows when it is exceeded.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1StringView("&amp;");
            break;
        case '<':
            out += QLatin1StringView("&lt;");
            break;
        case '>':
            out += QLatin1StringView("&gt;");
            break;
        case '"':
            out += QLatin1StringView("&quot;");
            break;
        case '\t':
            out += QLatin1StringView("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
            break;
        // Dropping it makes a CR LF pair give one break and not two. A carriage return standing
        // alone disappears.
        case '\r':
            break;
        case '\n':
            out += QLatin1StringView("<br>");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString templateForItemType(int32_t type)
{
    switch (type) {
    case ITEMTYPE_ADDRESS:
        return QStringLiteral("ADDRESS.PRN");
    case ITEMTYPE_MAIL:
    case ITEMTYPE_EXT_DOC_13:
    case ITEMTYPE_EXT_DOC_12:
        return QStringLiteral("EMAIL.PRN");
    case ITEMTYPE_APPOINTMENT:
        return QStringLiteral("APPOINT.PRN");
    case ITEMTYPE_TASK:
        return QStringLiteral("TASK.PRN");
    default:
        return {};
    }
}

// The counterpart of templateForItemType for when only the list record is at hand. The order of
// the tests decides: type 9 is refused first, then flag bit 28 selects the appointment page even
// if bit 18 is set too, and the kind counts only when neither bit is set.
QString templateForRecord(const TSendRec& record, uint32_t recordType)
{
    if (recordType == 9)
        return {};
    if (record.Flags() & (1u << 28))
        return QStringLiteral("APPOINT.PRN");
    if (record.Flags() & (1u << 18))
        return {};
    // Three bits starting at bit 12: options of 0x3000 give kind 3.
    unsigned kind = (record.Options() >> 12) & 7;
    // An extended record keeps its real kind in the upper part of another field. Adding 11 puts it
    // above the range 0 to 7 of the plain kinds, so the two cannot collide in the switch: 0x40
    // gives 4 + 11 = 15, the task page.
    if (kind == SR_KIND_EXTENDED)
        kind = (record._ExtDocType() >> 4) + 11;
    switch (kind) {
    case SR_KIND_EMAIL:
        return QStringLiteral("EMAIL.PRN");
    case SR_KIND_ADDRESS:
        return QStringLiteral("ADDRESS.PRN");
    case 15:
        return QStringLiteral("TASK.PRN");
    default:
        return {};
    }
}

QString loadTemplate(const QString& fileName)
{
    QFile file(ResourceTable::resourceDir() + QLatin1Char('/') + fileName);
    // An unreadable file and an empty one look the same to the caller; filledPage treats both as
    // nothing to print.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return CodePages::decode(CodePages::CodePage::WindowsLatin1, file.readAll());
}

}  // namespace PrintTemplate

namespace {

using PrintTemplate::escapeHtml;

// What a placeholder does, apart from its name, so several names can share one handler: STOPDATE
// and TASKDUEDATE both use StopDate. None marks a known name that prints nothing.
enum class Handler {
    None,
    AddressFieldAsWritten,  // the address field whose name is the placeholder as written
    AddressField,           // a fixed address field
    Notes,
    Subject,
    To,
    From,
    Priority,
    StatusTime,
    AttachCount,
    Attachments,
    BodyText,
    Comment,
    Location,
    StartDate,
    StopDate,
    ShowAs,
    Recurrence,
    Attendees,
    TaskStartDate,
    TaskStopDate,
    TaskStatus,
    TaskActualWork,
    TaskTotalWork,
    TaskPercentage,
    TaskCompanies,
};

// One placeholder name and its action. The field is read for AddressField alone and stays null in
// other rows, so an AddressField row must supply it.
struct Row
{
    const char* name;
    Handler handler;
    const char* field = nullptr;  // for Handler::AddressField
};

using H = Handler;

// Ordered alphabetically without regard to case; a name runs every row it begins with, in this order.
constexpr Row kRows[] = {
    {"AltEMail", H::AddressField, "AltEMail"},
    {"AltFaxNumber", H::AddressField, "AltFaxNumber"},
    {"AnniversaryDate", H::AddressFieldAsWritten},
    {"Assistant", H::AddressFieldAsWritten},
    {"ATTACHCOUNT", H::AttachCount},
    {"ATTACHMENTS", H::Attachments},
    {"ATTENDEES", H::Attendees},
    {"BODYTEXT", H::BodyText},
    {"CCADDRESSES", H::None},
    {"Children", H::AddressFieldAsWritten},
    {"CITY", H::AddressField, "City"},
    {"COMMENT", H::Comment},
    {"COMPANY", H::AddressField, "Company"},
    {"COUNTRY", H::AddressField, "Country"},
    {"DAYOFBIRTH", H::AddressField, "BirthDayDate"},
    {"Department", H::AddressFieldAsWritten},
    {"DISPLAYNAME", H::None},
    {"EMail", H::AddressField, "EMail"},
    {"eMail3", H::AddressFieldAsWritten},
    {"EMAILADDRESS", H::AddressField, "EMail"},
    {"EMAILADDRESS2", H::AddressField, "AltEMail"},
    {"ENDTIME", H::None},
    {"ERROR", H::None},
    {"ERRORNOK", H::None},
    {"FAXADDRESS", H::AddressField, "FaxNumber"},
    {"FAXADDRESS2", H::AddressField, "AltFaxNumber"},
    {"FaxNumber", H::AddressField, "FaxNumber"},
    {"FaxOther", H::AddressFieldAsWritten},
    {"FIRSTNAME", H::AddressField, "FirstName"},
    {"FROM", H::From},
    {"Gender", H::AddressFieldAsWritten},
    {"Home2City", H::AddressFieldAsWritten},
    {"Home2Country", H::AddressFieldAsWritten},
    {"Home2State", H::AddressFieldAsWritten},
    {"Home2Street", H::AddressFieldAsWritten},
    {"Home2Zip", H::AddressFieldAsWritten},
    {"HomeCity", H::AddressFieldAsWritten},
    {"HomeCountry", H::AddressFieldAsWritten},
    {"HomeState", H::AddressFieldAsWritten},
    {"HomeStreet", H::AddressFieldAsWritten},
    {"HomeZip", H::AddressFieldAsWritten},
    {"IMA-Aol", H::AddressFieldAsWritten},
    {"IMA-ICQ", H::AddressFieldAsWritten},
    {"IMA-Msn", H::AddressFieldAsWritten},
    {"IMA-Other", H::AddressFieldAsWritten},
    {"IMA-Skype", H::AddressFieldAsWritten},
    {"JobTitle", H::AddressFieldAsWritten},
    {"LASTNAME", H::AddressField, "LastName"},
    {"LicensePlateNumber", H::AddressFieldAsWritten},
    {"LocalExtension", H::AddressFieldAsWritten},
    {"LOCATION", H::Location},
    {"Manager", H::AddressFieldAsWritten},
    {"MIDDLEINITIAL", H::AddressField, "MiddleInitial"},
    {"NameSuffix", H::AddressFieldAsWritten},
    {"Nickname", H::AddressFieldAsWritten},
    {"NOTES", H::Notes},
    {"Office", H::AddressFieldAsWritten},
    {"PersonalNumber", H::AddressFieldAsWritten},
    {"PhoneAssistant", H::AddressFieldAsWritten},
    {"PhoneCallback", H::AddressFieldAsWritten},
    {"PhoneCar", H::AddressFieldAsWritten},
    {"PhoneCompany", H::AddressFieldAsWritten},
    {"PhoneISDN", H::AddressFieldAsWritten},
    {"PHONEMOBILE", H::AddressFieldAsWritten},
    {"PHONEOFFICE", H::AddressFieldAsWritten},
    {"PhoneOther", H::AddressFieldAsWritten},
    {"PhonePager", H::AddressFieldAsWritten},
    {"PhonePrimary", H::AddressFieldAsWritten},
    {"PHONEPRIVATE", H::AddressFieldAsWritten},
    {"PhoneRadio", H::AddressFieldAsWritten},
    {"PRIORITY", H::Priority},
    {"Profession", H::AddressFieldAsWritten},
    {"RECIPIENT", H::None},
    {"RECURRENCE", H::Recurrence},
    {"SALUTATION", H::AddressField, "Salutation"},
    {"SENDTIME", H::None},
    {"SHOWAS", H::ShowAs},
    {"SMSNumber", H::None},
    {"SpouseName", H::AddressFieldAsWritten},
    {"STARTDATE", H::StartDate},
    {"STATE", H::AddressField, "State"},
    {"STATUSTEXT", H::None},
    {"STATUSTIME", H::StatusTime},
    {"STOPDATE", H::StopDate},
    {"STREET", H::AddressField, "Street"},
    {"SUBJECT", H::Subject},
    {"TASKACTUALWORK", H::TaskActualWork},
    {"TASKCOMPANIES", H::TaskCompanies},
    {"TASKDUEDATE", H::StopDate},
    {"TASKPERCENTAGE", H::TaskPercentage},
    {"TASKSTARTDATE", H::TaskStartDate},
    {"TASKSTATUS", H::TaskStatus},
    {"TASKSTOPDATE", H::TaskStopDate},
    {"TASKTOTALWORK", H::TaskTotalWork},
    {"Telex", H::AddressFieldAsWritten},
    {"TITLE", H::AddressField, "Title"},
    {"TOADDRESSES", H::To},
    {"VoiceBox", H::None},
    {"VoIPAddress", H::AddressFieldAsWritten},
    {"VoIPNumber", H::AddressFieldAsWritten},
    {"WEBSITE", H::AddressField, "WebSite"},
    {"ZIPCODE", H::AddressField, "ZipCode"},
};
// Stops the build when a row is added or lost unnoticed; change the number together with the
// table.
static_assert(std::size(kRows) == 102);

QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// "dd.MM.yy"-style short server date, or the text for no date.
QString shortServerDate(double serverTime)
{
    // Zero and negative times mean that no date is set, and they print a text instead of a date.
    if (serverTime <= 0)
        return text("IDS_NONE_1");
    QString out;
    // The cast drops any fraction of the time value before formatting.
    FormatServerDateString(qint64(serverTime), 9, out);
    return out;
}

// Weekday, date and time for the start and end of appointments. Unlike shortServerDate it has no
// text for a missing date.
QString longServerDate(const QDateTime& date)
{
    QString out;
    FormatQorvelDateTimeStringWithFormat(qint64(DateCustom::qorvelTime(date)), QStringLiteral("eeee, dd.MM.yyyy HH:mm"),
                                         out, 0);
    return out;
}

// Returns markup whichever way it goes, so callers must not escape the result. The HTML form of
// the body is preferred, and the plain text is converted only when there is no HTML.
QString bodyHtml(CApiMailItem& mail)
{
    const std::shared_ptr<CApiFormattedText> body = mail.copyBodyText();
    if (!body)
        return {};
    QString html;
    body->getHtmlText(html);
    if (!html.isEmpty()) {
        // The body lands inside a template that is a page itself, so the extracted part is
        // preferred. If the extraction yields nothing, the whole HTML is used so that the text is
        // not lost.
        QString part;
        HTMLBodyOrHtmlTextOnly(html, part);
        return part.isEmpty() ? html : part;
    }
    QString plain;
    body->getPlainText(plain);
    return PrintTemplate::plainBodyToHtml(plain);
}

// One row per attachment with name, size and time. Without a list or without rows the result is
// empty, so the page shows no bare table frame.
QString attachmentTable(CApiMailItem& mail)
{
    const std::shared_ptr<CApiAttachments> list = mail.copyAttachments();
    if (!list)
        return {};
    // Left without its closing bracket so that the size and time cells can add their right
    // alignment before it.
    const QLatin1StringView cell("<td style=\"FONT: 10pt Courier New\"");
    QString rows;
    const int32_t count = list->getCount();
    for (int32_t i = 0; i < count; ++i) {
        const CApiAttachmentPtr a = list->copyItemAtIndex(i);
        // A missing entry gives no row, so the table can be shorter than the number that
        // ATTACHCOUNT prints from getCount.
        if (!a)
            continue;
        QString name, size, time;
        a->getDisplayName(name);
        FormatDatasizeString(a->fileSize(), size);
        FormatDateTimeStringWithFormat(a->fileTime(), QStringLiteral("dd.MM.yyyy HH:mm:ss"), time);
        rows += QLatin1StringView("<tr>\r\n");
        rows += cell + QLatin1StringView(">") + escapeHtml(name) + QLatin1StringView("</td>\r\n");
        rows += cell + QLatin1StringView(" align=right>") + escapeHtml(size) + QLatin1StringView("</td>\r\n");
        rows += cell + QLatin1StringView(" align=right>") + escapeHtml(time) + QLatin1StringView("</td>\r\n");
        rows += QLatin1StringView("</tr>\r\n");
    }
    if (rows.isEmpty())
        return {};
    return QLatin1StringView("<table cols=3 border=0 cellPadding=1 cellspacing=1 width=\"100%\" "
                             "style=\"WIDTH: 100%; FONT: New Courier 10pt; FONT-COLOR=black\">\r\n")
           + rows + QLatin1StringView("</table>\r\n");
}

}  // namespace

CPrint::CPrint() = default;
CPrint::~CPrint() = default;

// Each setter fills just its own slot. setCalendarItem and setTaskItem do not fill the mail slot
// as doParse does, so a caller using them must also call setMailItem if the template asks for
// subject, recipients or body.
void CPrint::setAddressItem(std::shared_ptr<CApiAddressItem> item) { mAddressItem = std::move(item); }
void CPrint::setMailItem(std::shared_ptr<CApiMailItem> item) { mMailItem = std::move(item); }
void CPrint::setCalendarItem(std::shared_ptr<CApiCalendarItem> item) { mCalendarItem = std::move(item); }
void CPrint::setTaskItem(std::shared_ptr<CApiTaskItem> item) { mTaskItem = std::move(item); }

// Sorts the item into the slots the handlers read, then fills the template in place. Slots from an
// earlier call are not cleared, and a held address card would still answer SUBJECT, so use a new
// CPrint for each item. Appointments and tasks are tested before mail because they are mail items
// as well; a mail test placed first would catch them and leave their own slots empty.
void CPrint::doParse(const std::shared_ptr<CApiBaseObject>& item, QString& html)
{
    if (auto address = std::dynamic_pointer_cast<CApiAddressItem>(item)) {
        mAddressItem = std::move(address);
    } else if (auto calendar = std::dynamic_pointer_cast<CApiCalendarItem>(item)) {
        // The copy has to come before the move on the next line, which leaves `calendar` empty.
        // Filling both slots lets an appointment answer the mail placeholders too.
        mMailItem = calendar;
        mCalendarItem = std::move(calendar);
    } else if (auto task = std::dynamic_pointer_cast<CApiTaskItem>(item)) {
        mMailItem = task;
        mTaskItem = std::move(task);
    } else if (auto mail = std::dynamic_pointer_cast<CApiMailItem>(item)) {
        mMailItem = std::move(mail);
    } else {
        return;
    }
    refillTemplate(html);
}

// Can be called directly once the setters have stored the items. Every placeholder starts with a
// new empty value, which the handlers that append rely on.
void CPrint::refillTemplate(QString& html)
{
    PrintTemplate::refill(html, [this](const QString& name) {
        QString value;
        getAddressEntry(name, value);
        return value;
    });
}

void CPrint::getAddressEntry(const QString& name, QString& value)
{
    // The loop does not stop at the first hit, so a later row overrides an earlier one.
    // "EMAILADDRESS2" begins with the names of three rows: EMail and EMAILADDRESS both set the
    // main address, then EMAILADDRESS2 replaces it with AltEMail. A longer name must therefore
    // stand after the shorter names it begins with. A name that matches no row leaves the value as
    // it was.
    for (const Row& row : kRows) {
        if (!name.startsWith(QLatin1StringView(row.name), Qt::CaseInsensitive))
            continue;
        switch (row.handler) {
        // Keeps whatever an earlier matching row has set; with no such row the placeholder
        // vanishes from the page.
        case H::None:
            break;
        case H::AddressFieldAsWritten:
        case H::AddressField:
            if (mAddressItem) {
                QString field;
                // AddressFieldAsWritten passes on the template's own spelling and not the row's:
                // "##PhoneMobile##" matches the PHONEMOBILE row but asks the item for
                // "PhoneMobile".
                mAddressItem->getStringFromValue(row.handler == H::AddressField ? QString::fromLatin1(row.field) : name,
                                                 field);
                // Assigned even when the field is empty, so a card without a second address prints
                // nothing for EMAILADDRESS2 and does not fall back to the first.
                value = escapeHtml(field);
            }
            break;
        case H::Notes:
            if (mAddressItem) {
                QString notes;
                mAddressItem->getNotes(notes);
                // The order of these two steps matters. Carriage returns go first so that no stray
                // ones remain, and the breaks are put in after escaping, as otherwise "<br>" would
                // print as visible text.
                notes.remove(QLatin1Char('\r'));
                value = escapeHtml(notes).replace(QLatin1Char('\n'), QLatin1StringView("<br>"));
            }
            break;
        case H::Subject:
            // A held address card takes precedence and gives its display name in place of a
            // subject.
            if (mAddressItem) {
                QString display;
                mAddressItem->getStringFromValue(QStringLiteral("DisplayName"), display);
                value = escapeHtml(display);
            } else if (mMailItem) {
                QString subject;
                mMailItem->getSubject(subject);
                value = escapeHtml(subject);
            }
            break;
        case H::To:
            // As the reading pane names them: a received mail's record holds no To text.
            if (mMailItem)
                value = escapeHtml(PreviewHeaderText::namesLine(PreviewHeaderText::shownRecipients(*mMailItem).get()));
            break;
        case H::From:
            if (mMailItem) {
                QString from;
                // A mail without a sender leaves the name empty, and the placeholder is replaced
                // by nothing.
                if (const std::shared_ptr<CApiAddress> sender = mMailItem->copyFrom())
                    sender->getDisplayName(from);
                value = escapeHtml(from);
            }
            break;
        case H::Priority:
            if (mMailItem) {
                const std::shared_ptr<CApiMessageOptions> options = mMailItem->copyOptions();
                // Missing options count as priority 0 and print as normal. A value outside 0 to 2
                // prints nothing.
                const int32_t priority = options ? options->priority() : 0;
                value = priority == 2   ? text("IDS_HIGH")
                        : priority == 1 ? text("IDS_NIEDRIG")
                        : priority == 0 ? text("IDS_NORMAL")
                                        : QString();
            }
            break;
        case H::StatusTime:
            if (mMailItem) {
                const uint32_t time = mMailItem->getStatusTime();
                // The limit itself still counts as no date: 25569 prints the text for none, 25570
                // is formatted.
                if (time > 25569) {
                    QString out;
                    FormatQorvelDateTimeStringWithFormat(qint64(time), QStringLiteral("d-MMM-yyyy H:mm"), out, 0);
                    value = escapeHtml(out);
                } else {
                    value = text("IDS_NONE_1");
                }
            }
            break;
        case H::AttachCount:
            if (mMailItem) {
                const std::shared_ptr<CApiAttachments> list = mMailItem->copyAttachments();
                // A missing list prints as 0 and not as an empty place.
                value = QString::number(list ? list->getCount() : 0);
            }
            break;
        case H::Attachments:
            if (mMailItem)
                value = attachmentTable(*mMailItem);
            break;
        case H::BodyText:
            if (mMailItem)
                value = bodyHtml(*mMailItem);
            break;
        // For an appointment stored by doParse this gives the same text as BODYTEXT, because both
        // slots hold the same item. It stays empty for mails and tasks.
        case H::Comment:
            if (mCalendarItem)
                value = bodyHtml(*mCalendarItem);
            break;
        case H::Location:
            if (mCalendarItem) {
                QString location;
                mCalendarItem->getLocation(location);
                value = escapeHtml(location);
            }
            break;
        case H::StartDate:
            if (mCalendarItem)
                value = escapeHtml(longServerDate(mCalendarItem->getStartTime()));
            break;
        // Serves STOPDATE and TASKDUEDATE. An appointment gives its end with the time of day, a
        // task its due date in the short form. The completion date of a task belongs to
        // TASKSTOPDATE.
        case H::StopDate:
            if (mCalendarItem)
                value = escapeHtml(longServerDate(mCalendarItem->getStopTime()));
            else if (mTaskItem)
                value = escapeHtml(shortServerDate(DateCustom::qorvelTime(mTaskItem->getDueTime())));
            break;
        case H::ShowAs:
            if (mCalendarItem) {
                // Values above 3 print nothing.
                static constexpr const char* kShowAs[] = {"IDS_BUSY", "IDS_FREE", "IDS_TENTATIVE", "IDS_OUTOFOFFICE"};
                const int32_t showAs = mCalendarItem->getShowAs();
                // Negative values print nothing either. The test must stay ahead of the array
                // access, which has four entries.
                if (showAs >= 0 && showAs < 4)
                    value += text(kShowAs[showAs]);
            }
            break;
        case H::Recurrence:
            // Single appointments, and those whose pattern cannot be had, leave the placeholder
            // empty.
            if (mCalendarItem && mCalendarItem->isRecurring()) {
                if (const std::unique_ptr<CRecurrencePattern> pattern = mCalendarItem->copyRecurrencePattern()) {
                    const QDateTime start = mCalendarItem->getStartTime(), stop = mCalendarItem->getStopTime();
                    // Hours and minutes are taken after conversion to local time, so the described
                    // times are those of the user's own clock, whatever zone the stored values
                    // carry.
                    const QTime from = start.toLocalTime().time(), to = stop.toLocalTime().time();
                    QString described;
                    FormatRecurrenceText(described, RecurrenceTextFlag::NoLabel, start, stop, *pattern, from.hour(),
                                         from.minute(), to.hour(), to.minute());
                    value = escapeHtml(described);
                }
            }
            break;
        case H::Attendees:
            if (mCalendarItem) {
                if (const std::shared_ptr<CApiAttendees> attendees = mCalendarItem->copyAttendees()) {
                    // Appends one line per attendee, the last one included. Entries without an
                    // address are passed over, and one without a display name is shown by its
                    // e-mail address.
                    for (const CApiAddressElement& element : attendees->arrAddresses()) {
                        if (!element.address)
                            continue;
                        QString shown;
                        element.address->getDisplayName(shown);
                        if (shown.isEmpty())
                            element.address->getEMail(shown);
                        value += escapeHtml(shown) + QLatin1StringView("<BR>");
                    }
                }
            }
            break;
        case H::TaskStartDate:
            if (mTaskItem)
                value = escapeHtml(shortServerDate(DateCustom::qorvelTime(mTaskItem->getStartTime())));
            break;
        case H::TaskStopDate:
            if (mTaskItem) {
                // The day the task was finished, not its due date; a time of zero or less prints
                // the text for no date.
                value = escapeHtml(shortServerDate(DateCustom::qorvelTime(mTaskItem->getDateCompleted())));
            }
            break;
        case H::TaskStatus:
            if (mTaskItem) {
                static constexpr const char* kStatus[] = {"IDS_NOTSTART", "IDS_INPROGRESS", "IDS_COMPLETED",
                                                          "IDS_WAITINGON", "IDS_DEFERRED"};
                const uint32_t status = mTaskItem->getTaskStatus();
                // A status of 5 or more reads as not started, unlike SHOWAS, which prints nothing
                // for unknown values. Being unsigned, the status needs no lower check.
                value = text(status < 5 ? kStatus[status] : kStatus[0]);
            }
            break;
        case H::TaskActualWork:
            // Plain digits need no escaping, here and in the next two handlers.
            if (mTaskItem)
                value += QString::number(mTaskItem->getActualWork());
            break;
        case H::TaskTotalWork:
            if (mTaskItem)
                value += QString::number(mTaskItem->getTotalWork());
            break;
        case H::TaskPercentage:
            if (mTaskItem)
                value += QString::number(mTaskItem->getPercentage());
            break;
        case H::TaskCompanies:
            if (mTaskItem) {
                QString companies;
                mTaskItem->getCompanies(companies);
                value = escapeHtml(companies);
            }
            break;
        }
    }
}

// Runs the whole path for one item: type, template name, file, filling. Each stage that yields
// nothing ends it with an empty string, so the caller has one test for an item that does not
// print.
QString PrintTemplate::filledPage(const std::shared_ptr<CApiBaseObject>& item)
{
    // The type is asked of the message item, so other objects stop here, and so does a null item,
    // whose cast gives null.
    const auto message = std::dynamic_pointer_cast<CApiMessageItem>(item);
    if (!message)
        return {};
    const QString file = templateForItemType(message->getType());
    if (file.isEmpty())
        return {};
    QString html = loadTemplate(file);
    if (html.isEmpty())
        return {};
    // A new CPrint for each page, so no slot holds an item from an earlier print. doParse changes
    // `html` in place.
    CPrint print;
    print.doParse(item, html);
    return html;
}
