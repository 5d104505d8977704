/*
 * Lays out and fills three preview headers: meeting invitation, meeting notification and task.
 * Each constructor builds the rows once, giving every value field a tag; the fill method later
 * writes texts by those tags, so a tag must be added before it can be filled. A fill method first
 * checks the item's kind and leaves the form untouched if it does not fit. Fields are placed from
 * the widget's width at construction, and their follow mode says how they go along with later
 * resizing.
 */
#include "Client/ClientContentViews/MessagePreviewCalendarDetailViews.h"

#include "Client/ClientContentViews/PreviewFormHeaderData.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"

namespace {

// The value column starts where the label column ends: 5 + 130 = 135. Change these together.
constexpr int kLabelX = 5;
constexpr int kLabelWidth = 130;
constexpr int kValueX = 135;
constexpr int kRowHeight = 18;

QString receiveTime(uint32_t sendTime, const QString& pattern)
{
    QString time;
    FormatQorvelDateTimeStringWithFormat(sendTime, pattern, time, 0);
    return StringCustom::newWithResourceKey(QStringLiteral("IDC_STATIC_RECEIVE_TIME")) + u' ' + time;
}

// A repeating appointment shows its recurrence text in place of the start and end.
QString timeText(const PreviewFormHeaderData& item)
{
    return item.recurrenceText.isEmpty() ? PreviewHeaderText::appointmentSpan(item.start, item.stop) : item.recurrenceText;
}

}  // namespace

// ---- invitation ----

CMessagePreviewCalendarInviteDetailView::CMessagePreviewCalendarInviteDetailView(QWidget* parent)
    : CMessagePreviewFormDetailView(kHeight, parent)
{
    const int w = width();
    addRowLabel(kLabelX, 20, kLabelWidth, "IDC_STATIC_HEADER");
    addRowLabel(kLabelX, 40, kLabelWidth, "IDC_STATIC_FROM");
    // The width of w - 350 leaves room for the receive time on the same row. At a width of 600 the
    // sender spans 135 to 385 and the time 395 to 595, a gap of 10.
    addValue(TagSender, frameBelowTop(kValueX, 40, w - 350, kRowHeight), Follow::Grow);
    addValue(TagReceiveTime, frameBelowTop(w - 205, 40, 200, kRowHeight), Follow::KeepRight, Qt::AlignRight);
    // One entry per row: the value's tag, its distance from the top and the resource key of its
    // label. A further row needs only an entry here and a setValue call in the fill method.
    const struct
    {
        int tag;
        int below;
        const char* key;
    } rows[] = {{TagRequired, 60, "IDC_STATIC_REQUIRED"},
                {TagOptional, 80, "IDC_STATIC_OPTIONAL"},
                {TagSubject, 100, "IDC_STATIC_SUBJECT"},
                {TagLocation, 125, "IDC_STATIC_LOCATION"},
                {TagTime, 145, "IDC_STATIC_TIME"}};
    for (const auto& r : rows) {
        addRowLabel(kLabelX, r.below, kLabelWidth, r.key);
        addValue(r.tag, frameBelowTop(kValueX, r.below, w - 150, kRowHeight), Follow::Grow);
    }
    addSeparator(TagSeparator, 105);
}

void CMessagePreviewCalendarInviteDetailView::initializeContentForMailItem(const PreviewFormHeaderData& item, int)
{
    if (item.kind != PreviewFormHeaderData::Kind::Calendar)
        return;
    setValue(TagTime, timeText(item));
    setValue(TagLocation, item.location);
    setValue(TagSubject, item.subject);
    // A null sender means none was supplied, and the field keeps its text; an empty but non-null
    // string is written and blanks it.
    if (!item.sender.isNull())
        setValue(TagSender, item.sender);
    // Sorts the attendees into separate lists in one call; this form uses the required and
    // optional ones, the notification form those by answer.
    const auto lists = PreviewHeaderText::routeAttendees(item.attendees);
    setValue(TagRequired, lists.required);
    setValue(TagOptional, lists.optional);
    // The date pattern is not the one in the notification header, which uses dd and HH, so the two
    // calls differ on purpose of layout only in that argument.
    setRightAlignedValue(TagReceiveTime, receiveTime(item.sendTime, QStringLiteral("d.MM.yyyy H:mm:ss")));
    update();
}

// ---- notification ----

QStringList CMessagePreviewCalendarNotifyDetailView::answerButtonIdentifiers()
{
    return {QStringLiteral("DLG_CALENDAR_NOTIFY_VIEWER_ACCEPT"), QStringLiteral("DLG_CALENDAR_NOTIFY_VIEWER_TENTATIVE"),
            QStringLiteral("DLG_CALENDAR_NOTIFY_VIEWER_DECLINE")};
}

CMessagePreviewCalendarNotifyDetailView::CMessagePreviewCalendarNotifyDetailView(QWidget* parent)
    : CMessagePreviewFormDetailView(kHeight, parent)
{
    const int w = width();
    addValue(TagTitle, frameBelowTop(kLabelX, 20, w - 10, kRowHeight), Follow::Grow);
    // The bare title is kept as a member because each fill builds the full title from it.
    m_title = StringCustom::newWithResourceKey(QStringLiteral("IDC_STATIC_HEADER_NOTIFY"));
    setValue(TagTitle, m_title);
    addRowLabel(kLabelX, 40, kLabelWidth, "IDC_STATIC_FROM");
    addValue(TagSender, frameBelowTop(kValueX, 40, w - 350, kRowHeight), Follow::Grow);
    addValue(TagReceiveTime, frameBelowTop(w - 205, 40, 200, kRowHeight), Follow::KeepRight, Qt::AlignRight);
    const struct
    {
        int tag;
        int below;
        const char* key;
    } rows[] = {{TagRecipients, 60, "IDC_STATIC_MSGED_TO"},   {TagSubject, 80, "IDC_STATIC_SUBJECT"},
                {TagLocation, 105, "IDC_STATIC_LOCATION"},    {TagTime, 125, "IDC_STATIC_TIME"},
                {TagAccepted, 150, "IDC_STATIC_ACCEPTED"},    {TagTentative, 170, "IDC_STATIC_TENTATIVE"},
                {TagDeclined, 190, "IDC_STATIC_DECLINED"}};
    for (const auto& r : rows) {
        addRowLabel(kLabelX, r.below, kLabelWidth, r.key);
        addValue(r.tag, frameBelowTop(kValueX, r.below, w - 150, kRowHeight), Follow::Grow);
    }
    addSeparator(TagSeparator, 85);
    addSeparator(TagSeparator2, 130);
}

void CMessagePreviewCalendarNotifyDetailView::initializeContentForMailItem(const PreviewFormHeaderData& item, int,
                                                                          bool* doNotDelete)
{
    if (item.kind != PreviewFormHeaderData::Kind::Calendar)
        return;
    // An item that was not received must be kept. The caller may pass null for the flag, so it is
    // tested before both writes, and it is only ever raised here.
    if (!item.received && doNotDelete)
        *doNotDelete = true;
    setValue(TagTime, timeText(item));
    setValue(TagLocation, item.location);
    setValue(TagSubject, item.subject);
    if (!item.sender.isNull())
        setValue(TagSender, item.sender);
    const auto lists = PreviewHeaderText::routeAttendees(item.attendees);
    setValue(TagAccepted, lists.accepted);
    setValue(TagTentative, lists.tentative);
    setValue(TagDeclined, lists.declined);
    setRightAlignedValue(TagReceiveTime, receiveTime(item.sendTime, QStringLiteral("dd.MM.yyyy HH:mm:ss")));

    // Yields the sentence for the title together with its own verdict on keeping the item, a
    // second reason to raise the flag.
    const auto sentence = PreviewHeaderText::notificationSentence(item.notificationType, item.senderMail, item.occurrence);
    if (sentence.keep && doNotDelete)
        *doNotDelete = true;
    // Stored for the window to ask about later through keepsAnswerButtons(). An item of another
    // kind returns earlier and leaves the previous answer in place.
    m_keepsAnswerButtons = PreviewHeaderText::keepsAnswerButtons(item.notificationType);
    // The title names the one notification shown: filled again, it does not collect sentences.
    setValue(TagTitle, m_title + sentence.text);
    // Two recipients a and b are shown as "a; b".
    setValue(TagRecipients, item.recipients.join(QStringLiteral("; ")));
    update();
}

// ---- task ----

CMessagePreviewTaskDetailView::CMessagePreviewTaskDetailView(QWidget* parent)
    : CMessagePreviewFormDetailView(kHeight, parent)
{
    // Narrower labels than in the calendar headers; again the values start where the labels end,
    // at 5 + 100 = 105.
    constexpr int kTaskLabelWidth = 100;
    constexpr int kTaskValueX = 105;
    const int w = width();
    const struct
    {
        int tag;
        int below;
        const char* key;
        Follow follow;
    } rows[] = {{TagSubject, 23, "IDC_STATIC_CALSUBJECT", Follow::Grow},
                {TagDueDate, 45, "IDC_STATICTASK_DUEDATE", Follow::Grow},
                {TagStatus, 67, "IDC_STATIC_STATUS", Follow::Grow},
                {TagSender, 89, "IDC_STATIC_FROM", Follow::Grow}};
    for (const auto& r : rows) {
        addRowLabel(kLabelX, r.below, kTaskLabelWidth, r.key);
        // With the value column at 105, a width of w - 120 ends 15 short of the right edge, the
        // same margin as the calendar rows have (135 + w - 150).
        addValue(r.tag, frameBelowTop(kTaskValueX, r.below, w - 120, kRowHeight), r.follow);
    }
}

void CMessagePreviewTaskDetailView::initializeContentForMailItem(const PreviewFormHeaderData& item, int)
{
    if (item.kind != PreviewFormHeaderData::Kind::Task)
        return;
    if (!item.sender.isNull())
        setValue(TagSender, item.sender);
    // Due date and status are worked out from the record, which may be null; both fields then keep
    // their text while the subject is still written.
    if (item.record) {
        setValue(TagDueDate, PreviewHeaderText::taskDueDate(*item.record));
        setValue(TagStatus, PreviewHeaderText::taskStatusLine(*item.record));
    }
    setValue(TagSubject, item.subject);
    update();
}
