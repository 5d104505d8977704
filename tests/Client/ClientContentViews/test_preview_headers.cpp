// The reading pane's compact and extended headers: their text rules on values made by hand, and one
// header pair filled from a mail of the development server.
#include "AccountFixture.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/MessagePreviewExtendedDetailView.h"
#include "Client/ClientContentViews/MessagePreviewSmallDetailView.h"
#include "Client/ClientContentViews/PreviewHeaderData.h"
#include "Client/ClientContentViews/PreviewHeaderTexts.h"
#include "Client/ClientEditorViews/PrintTemplate.h"
#include "Client/Contacts/ContactTokenField.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Expected texts are looked up by the same keys as the headers use and not spelled out, so they
// follow the loaded language.
QString key(const char* k)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(k));
}

// Makes an address list without an account; each entry has a mail address and an empty name. No
// mails give an empty list, not a null pointer, and the copy row treats these two differently.
std::shared_ptr<CApiAddresses> addressList(const QStringList& mails)
{
    auto list = std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    for (const QString& mail : mails) {
        auto address = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
        address->initializeWithUser(QString(), mail);
        list->addByAddress(address);
    }
    return list;
}

// Header data for an appointment that lasts the given number of seconds. Everything not set here
// keeps its default, and callers add the all-day flag, privacy, owner or location to their copy.
PreviewHeaderData appointment(const QDateTime& start, qint64 seconds)
{
    PreviewHeaderData d;
    d.hasItem = true;
    d.type = ITEMTYPE_APPOINTMENT;
    d.subject = QStringLiteral("Planung");
    // The stored start and the start to be shown are separate fields; here they are the same
    // moment.
    d.start = d.shownStart = start;
    d.stop = start.addSecs(seconds);
    return d;
}

// Tells whether a part would be visible once its header is. isVisible() would be false for all
// parts of a header that was never shown, and most headers here never are. A tag without a widget
// counts as not shown.
bool shown(const QWidget* parent, int tag)
{
    const QWidget* w = ViewCustom::viewWithTag(const_cast<QWidget*>(parent), tag);
    return w && w->isVisibleTo(parent);
}

// Saves a picture of the widget in the artefact folder. The ASSERTs leave only this helper; the
// test that called it goes on, though marked as failed.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qorvelArtefactDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    const QImage shot = w.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

}  // namespace

// The hours do not wrap at 24: 25 * 3600 + 30 * 60 seconds are "25:30", and 100 hours and a minute
// are "100:01". Seconds are dropped, not rounded, so 59 gives "00:00", and a negative span gives
// zero as well.
TEST(PreviewHeaderTexts, DurationsKeepTheirHours)
{
    const struct
    {
        qint64 seconds;
        const char* text;
    } rows[] = {{5400, "01:30"}, {25 * 3600 + 30 * 60, "25:30"}, {0, "00:00"}, {59, "00:00"}, {-600, "00:00"},
                {100 * 3600 + 60, "100:01"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.seconds);
        EXPECT_EQ(PreviewHeaderText::duration(r.seconds), QString::fromLatin1(r.text));
    }
}

TEST(PreviewHeaderTexts, AttendeesGoIntoOneListOfEachForm)
{
    using A = PreviewHeaderText::Attendee;
    // Role and answer are read apart, so 0x1100 lands in both the required and the accepted list.
    // Where several bits of one kind are set, the first in this order wins: required before
    // optional (0x300), accepted before declined (0x3000), declined before tentative (0x6000).
    // 0x8000 belongs to no list, and the low bit in 0x0101 changes nothing.
    const A attendees[] = {{QStringLiteral("Both"), 0x300},    {QStringLiteral("Opt"), 0x200},
                           {QStringLiteral("Req"), 0x1100},   {QStringLiteral("Yes"), 0x3000},
                           {QStringLiteral("No"), 0x6000},    {QStringLiteral("Maybe"), 0x4000},
                           {QStringLiteral("None"), 0x8000},  {QStringLiteral("Req2"), 0x0101}};
    const auto lists = PreviewHeaderText::routeAttendees(attendees);
    EXPECT_EQ(lists.required, QStringLiteral("Both; Req; Req2"));
    EXPECT_EQ(lists.optional, QStringLiteral("Opt"));
    EXPECT_EQ(lists.accepted, QStringLiteral("Req; Yes"));
    EXPECT_EQ(lists.declined, QStringLiteral("No"));
    EXPECT_EQ(lists.tentative, QStringLiteral("Maybe"));
}

TEST(PreviewHeaderTexts, StatusTimeOfTodayAndYesterdayUnlessDatesAreAbsolute)
{
    const QDate today(2026, 3, 18);
    // Fixes the day the formatter takes for today, so the rows for today and yesterday do not
    // depend on when the test runs.
    DateFormatDetail::setToday(today);
    const struct
    {
        QDate day;
        // With absolute dates even today is written as a date.
        bool absolute;
        QString text;
    } rows[] = {{today, false, QStringLiteral("14:05 ") + key("IDS_TODAY")},
                {today.addDays(-1), false, QStringLiteral("14:05 ") + key("IDS_YESTERDAY")},
                {today.addDays(-2), false, QStringLiteral("14:05 16.03.2026")},
                {today, true, QStringLiteral("14:05 18.03.2026")}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // All rows use 14:05; only the day decides between a word and a date. Two days back,
        // 16.03., is already written out.
        const auto server = uint32_t(DateCustom::qorvelTime(QDateTime(r.day, QTime(14, 5))));
        EXPECT_EQ(PreviewHeaderText::statusTime(server, r.absolute), r.text);
    }
    // The fixed day is shared by the whole process, so it is taken back for the tests that follow.
    // The checks above are EXPECTs and do not return early, so this line is reached even when one
    // fails.
    DateFormatDetail::setToday(QDate());
}

TEST(PreviewSmallHeader, AppointmentAndMessageLines)
{
    const QDateTime nine(QDate(2026, 3, 18), QTime(9, 0));
    const QString startText = QStringLiteral("18.03.2026 ") + key("IDS_AT") + QStringLiteral(" 09:00");
    // From midnight to midnight, 86400 seconds. The flag adds the all-day words after "00:00" and
    // hides the duration, which would otherwise read 24:00.
    const auto allDay = [&] {
        PreviewHeaderData d = appointment(QDateTime(QDate(2026, 3, 18), QTime(0, 0)), 86400);
        d.allDay = true;
        return d;
    }();
    // With the private flag and an owner, the subject gives way to the private text and the
    // owner's name in brackets: "Planung" must not appear. The location is still shown.
    const auto privateOne = [&] {
        PreviewHeaderData d = appointment(nine, 3600);
        d.isPrivate = true;
        d.owner = QStringLiteral("Bernd Kurz");
        d.location = QStringLiteral("Raum <3>");
        return d;
    }();
    // A mail whose subject is markup and whose recipient line may be empty. The empty line is the
    // case in which the arrow has nothing to point to.
    const auto message = [](const QString& to) {
        PreviewHeaderData d;
        d.hasItem = true;
        d.type = ITEMTYPE_MAIL;
        d.subject = QStringLiteral("<b>x</b>");
        d.senderLine = QStringLiteral("Anna <anna@qorvel.example>");
        d.recipientLine = to;
        return d;
    };
    // The order of the rows matters, since they share one header: the all-day row hides the
    // duration and the next must bring it back, and the messages come after appointments whose
    // texts they have to remove.
    const struct
    {
        const char* name;
        PreviewHeaderData data;
        QString subject;
        QString start;
        QString duration;  // null: the duration is hidden
        bool location;
        bool arrow;
    } rows[] = {
        {"one and a half hours", appointment(nine, 5400), QStringLiteral("Planung"), startText, QStringLiteral("01:30"),
         false, false},
        {"over a day", appointment(nine, 25 * 3600 + 1800), QStringLiteral("Planung"), startText, QStringLiteral("25:30"),
         false, false},
        {"all day", allDay, QStringLiteral("Planung"),
         QStringLiteral("18.03.2026 ") + key("IDS_AT") + QStringLiteral(" 00:00 (") + key("IDS_ALLDAYEVENT") + u')',
         QString(), false, false},
        {"private of another user", privateOne, key("IDS_CAL_PRIVATE") + QStringLiteral(" (Bernd Kurz)"), startText,
         QStringLiteral("01:00"), true, false},
        {"message", message(QStringLiteral("bernd@qorvel.example")), QStringLiteral("<b>x</b>"), QString(), QString(),
         false, true},
        {"message without recipient", message(QString()), QStringLiteral("<b>x</b>"), QString(), QString(), false, false},
    };
    // One header for all rows, as the pane keeps it: what one item showed must not remain for the next.
    CMessagePreviewSmallDetailView header;
    header.resize(900, CMessagePreviewSmallDetailView::kHeight);
    using V = CMessagePreviewSmallDetailView;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        header.initializeContentForMailItem(r.data, 1);
        EXPECT_EQ(header.textOf(V::TagSubject), r.subject);
        // Checked for every row: in a rich text label "<b>x</b>" would show as a bold x, while
        // text() would still return the full string.
        EXPECT_EQ(header.control<QLabel>(V::TagSubject)->textFormat(), Qt::PlainText);
        EXPECT_EQ(header.textOf(V::TagStart), r.start);
        const bool isAppointment = r.data.type == ITEMTYPE_APPOINTMENT;
        if (isAppointment) {
            // A null duration in the table means hidden, and the label in front of it must go and
            // come together with the value.
            EXPECT_EQ(shown(&header, V::TagDuration), !r.duration.isNull());
            EXPECT_EQ(shown(&header, V::TagDurationLabel), !r.duration.isNull());
            if (!r.duration.isNull()) {
                EXPECT_EQ(header.textOf(V::TagDuration), r.duration);
            }
            EXPECT_EQ(shown(&header, V::TagLocation), r.location);
            if (r.location) {
                EXPECT_EQ(header.textOf(V::TagLocation), QStringLiteral("Raum <3>"));
            }
            // An appointment has no sender part, so the field must be empty.
            EXPECT_TRUE(header.textOf(V::TagSender).isEmpty());
            // Each part follows the one before it.
            const QWidget* startLabel = header.viewWithTag(V::TagStartLabel);
            const QWidget* subject = header.viewWithTag(V::TagSubject);
            // The start label begins 10 pixels after the subject, so its place depends on the
            // subject's width, which changes from row to row. The start itself follows its label
            // without a gap.
            EXPECT_EQ(startLabel->x(), subject->x() + subject->width() + 10);
            EXPECT_EQ(header.viewWithTag(V::TagStart)->x(), startLabel->x() + startLabel->width());
        } else {
            // The appointment's parts are emptied (they keep their visibility).
            EXPECT_TRUE(header.textOf(V::TagDuration).isEmpty());
            EXPECT_EQ(header.textOf(V::TagSender), r.data.senderLine);
            const QWidget* subject = header.viewWithTag(V::TagSubject);
            const QWidget* sender = header.viewWithTag(V::TagSender);
            // In a message the sender takes the place after the subject, with the same gap of 10
            // pixels.
            EXPECT_EQ(sender->x(), subject->x() + subject->width() + 10);
            // Arrow and recipient appear together, and only when there is a recipient line.
            EXPECT_EQ(shown(&header, V::TagArrow), r.arrow);
            EXPECT_EQ(shown(&header, V::TagRecipient), r.arrow);
            if (r.arrow) {
                const QWidget* arrow = header.viewWithTag(V::TagArrow);
                EXPECT_EQ(arrow->x(), sender->x() + sender->width());
                // The arrow takes up 18 pixels, and the recipient starts right behind it.
                EXPECT_EQ(header.viewWithTag(V::TagRecipient)->x(), arrow->x() + 18);
                EXPECT_EQ(header.textOf(V::TagRecipient), r.data.recipientLine);
            }
        }
    }
    // A shared calendar's name follows the appointment's line.
    header.setStrSharedCalendar(QStringLiteral("Team"));
    header.initializeContentForMailItem(rows[0].data, 6);
    EXPECT_TRUE(shown(&header, V::TagCalendar));
    EXPECT_EQ(header.textOf(V::TagCalendar), QStringLiteral("Team"));
    // Clearing empties the texts, the calendar name among them, and must not leave the arrow
    // showing.
    header.clearContent();
    for (int tag : {V::TagSubject, V::TagStart, V::TagCalendar})
        EXPECT_TRUE(header.textOf(tag).isEmpty());
    EXPECT_FALSE(shown(&header, V::TagArrow));
}

TEST(PreviewExtendedHeader, CopyRowHidesAndShowsAgain)
{
    // This header is never shown on screen; visibility is asked relative to it.
    CMessagePreviewExtendedDetailView header;
    header.resize(700, CMessagePreviewExtendedDetailView::kHeight);
    using V = CMessagePreviewExtendedDetailView;
    // The rows build on each other. An empty list hides the row, while a null list leaves it as
    // the row before left it: hidden after the empty list, shown after the single recipient. The
    // contacts are removed in both cases, so the last row is visible with 0 tokens.
    const struct
    {
        const char* name;
        std::shared_ptr<CApiAddresses> copies;
        bool shown;
        uint32_t tokens;
    } rows[] = {{"two copy recipients", addressList({"a@x.example", "b@x.example"}), true, 2},
                {"an empty list", addressList({}), false, 0},
                {"no list keeps the row as it was", nullptr, false, 0},
                {"copy recipients again", addressList({"c@x.example"}), true, 1},
                {"no list again", nullptr, true, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PreviewHeaderData d;
        d.hasItem = true;
        d.subject = QStringLiteral("Hallo");
        d.copies = r.copies;
        header.initializeContentForMailItem(d, 1);
        // The label has to follow the field, or a lone caption would remain.
        EXPECT_EQ(shown(&header, V::TagCopy), r.shown);
        EXPECT_EQ(shown(&header, V::TagCopyLabel), r.shown);
        EXPECT_EQ(header.tokenField(V::TagCopy)->getContactsCount(), r.tokens);
    }
}

TEST(PreviewHeaders, FilledFromAMailOfTheServer)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    // The subject is markup with nearly invisible text in it. Both headers must show it character
    // by character.
    const QString subject = QStringLiteral("<b>x</b><span style=\"font-size:1px\">hidden</span>");
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    // The time the header has to show, 3 February 2026 at 08:15.
    mail.record.setStatusTime(uint32_t(DateCustom::qorvelTime(QDateTime(QDate(2026, 2, 3), QTime(8, 15)))));
    mail.subject = subject;
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.fromName = QStringLiteral("Bernd Kurz");
    // The record names one receiver, while the To list below has two. The header is expected to
    // show the two.
    mail.toAddress = QStringLiteral("anna@qorvel.example");
    // The second entry has no name, only an address, and must still become a contact.
    mail.to = {DevMailAddress{QStringLiteral("Anna Berger"), QStringLiteral("anna@qorvel.example")},
               DevMailAddress{QString(), QStringLiteral("carla@x.example")}};
    mail.cc = {DevMailAddress{QStringLiteral("Dora Dee"), QStringLiteral("dora@x.example")}};
    mail.plainBody = QStringLiteral("Text");
    const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
    // The ASSERTs here guard the dereferences that follow: the record number is needed to fetch
    // the item, and the archive to fetch it from.
    ASSERT_TRUE(stored);
    const auto archive = s.account.getApiAccount()->copyArchiveFromID(folder);
    ASSERT_TRUE(archive);
    const auto item = archive->newItemFromID(QVariant(stored->recno), 34);
    ASSERT_TRUE(item);

    PreviewHeaderContext context;
    // With absolute dates the time text does not depend on the day the test runs.
    context.absoluteDates = true;
    const PreviewHeaderData data = ReadPreviewHeaderData(item.get(), &s.account, context);
    EXPECT_EQ(data.timeText, QStringLiteral("08:15 03.02.2026"));

    // The pane owns both headers as their parent, so they are not deleted here. It has no layout;
    // each header stays where setGeometry puts it.
    QWidget pane;
    pane.resize(760, 200);
    auto* extended = new CMessagePreviewExtendedDetailView(&pane);
    extended->setGeometry(0, 0, 760, CMessagePreviewExtendedDetailView::kHeight);
    auto* small = new CMessagePreviewSmallDetailView(&pane);
    small->setGeometry(0, 110, 760, CMessagePreviewSmallDetailView::kHeight);
    // Both headers are filled from the same data and before the pane is shown, so the positions
    // checked below must also be right after showing.
    extended->initializeContentForMailItem(data, 1);
    small->initializeContentForMailItem(data, 1);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    using E = CMessagePreviewExtendedDetailView;
    const auto* subjectLabel = extended->control<QLabel>(E::TagSubject);
    EXPECT_EQ(subjectLabel->text(), subject);
    EXPECT_EQ(subjectLabel->textFormat(), Qt::PlainText);
    const auto* time = extended->control<QLabel>(E::TagTime);
    EXPECT_EQ(time->text(), data.timeText);
    // right() is one less than the real edge, hence the 1. In a header 760 wide the time ends at
    // 755.
    EXPECT_EQ(time->geometry().right() + 1, extended->width() - 5);
    // The subject ends 5 pixels before the time, so a long subject cannot run under it.
    EXPECT_EQ(subjectLabel->geometry().right() + 1, time->x() - 5);
    EXPECT_EQ(extended->tokenField(E::TagFrom)->getContactsCount(), 1u);
    EXPECT_EQ(extended->tokenField(E::TagTo)->getContactsCount(), 2u);
    EXPECT_EQ(extended->tokenField(E::TagCopy)->getContactsCount(), 1u);
    // The pane is on screen by now, so plain isVisible() can be asked here.
    EXPECT_TRUE(extended->viewWithTag(E::TagCopy)->isVisible());
    QString copies;
    extended->tokenField(E::TagCopy)->getContactsAsString(copies);
    // The string holds the address alone, although the contact also has a name.
    EXPECT_EQ(copies, QStringLiteral("dora@x.example"));
    // The fields show, they are not edited.
    CContactTokenField* to = extended->tokenField(E::TagTo);
    // Keys go straight to the inner line edit. Two backspaces and two typed letters must leave
    // both contacts in place and add none.
    to->setFocus();
    QTest::keyClick(to->editor(), Qt::Key_Backspace);
    QTest::keyClick(to->editor(), Qt::Key_Backspace);
    QTest::keyClicks(to->editor(), QStringLiteral("zz"));
    EXPECT_EQ(to->getContactsCount(), 2u);

    using S = CMessagePreviewSmallDetailView;
    EXPECT_EQ(small->textOf(S::TagSubject), subject);
    EXPECT_EQ(small->textOf(S::TagSender), data.senderLine);
    // The check above compares the label with the data only; this one makes sure that the data
    // really names the sender's address.
    EXPECT_TRUE(small->textOf(S::TagSender).contains(QStringLiteral("bernd@qorvel.example")));
    EXPECT_TRUE(small->viewWithTag(S::TagArrow)->isVisible());

    // A wider pane moves the time along and widens the subject.
    pane.resize(900, 200);
    // Resizing the pane does not move its children, since there is no layout, so the header is
    // resized itself. The small one keeps its 760 pixels.
    extended->resize(900, CMessagePreviewExtendedDetailView::kHeight);
    EXPECT_EQ(time->geometry().right() + 1, 900 - 5);
    EXPECT_EQ(subjectLabel->geometry().right() + 1, time->x() - 5);
    saveShot(*extended, QStringLiteral("preview_header_extended.png"));
    saveShot(*small, QStringLiteral("preview_header_small_message.png"));

    // The small header that has just shown a mail is reused for an appointment with a location and
    // a calendar name. Nothing is compared here; it is filled for the picture only.
    PreviewHeaderData meeting = appointment(QDateTime(QDate(2026, 3, 18), QTime(9, 0)), 5400);
    meeting.location = QStringLiteral("Raum 2");
    small->setStrSharedCalendar(QStringLiteral("Team"));
    small->initializeContentForMailItem(meeting, 6);
    saveShot(*small, QStringLiteral("preview_header_small_appointment.png"));
}

// A printed mail names the recipients the extended header shows: the mail's To list, else the
// receiver its record names (a received mail has no To text in its record).
TEST(PreviewHeaders, APrintedMailNamesTheRecipientsTheHeaderShows)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const QString folder = s.makeFolder(QStringLiteral("in"));
    // Each row covers one source of the names: the To list, the record's receiver when the list is
    // empty, and neither of them. With no names the printed row still exists, with an empty cell.
    const struct
    {
        const char* name;
        QList<DevMailAddress> to;
        const char* toName;  // the record's receiver
        uint32_t tokens;
        // The expected text is HTML: a name with angle brackets is escaped, an entry without a
        // name is printed as its address, and entries are joined by "; ".
        const char* printed;
    } rows[] = {
        {"a To list", {{QStringLiteral("Anna <Berger>"), QStringLiteral("anna@qorvel.example")}, {QString(), QStringLiteral("carla@x.example")}},
         "Anna Berger", 2, "Anna &lt;Berger&gt;; carla@x.example"},
        {"only the record's receiver", {}, "Anna Berger", 1, "Anna Berger"},
        {"nobody named", {}, "", 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        // Stored as received, the kind of mail for which the recipients cannot come from a To text
        // in the record.
        mail.record.setStatus(SR_STATUS_RECEIVED);
        mail.subject = QStringLiteral("Offer");
        mail.fromAddress = QStringLiteral("bernd@qorvel.example");
        mail.fromName = QStringLiteral("Bernd Kurz");
        // toName is never null in the table, so looking at its first character is enough. The
        // empty name also leaves out the address, or the last row would still name somebody.
        if (*r.toName)
            mail.toAddress = QStringLiteral("anna@qorvel.example");
        mail.toName = QString::fromUtf8(r.toName);
        mail.to = r.to;
        mail.plainBody = QStringLiteral("Text");
        // All rows store into the same folder; the record number returned here picks out the row's
        // own mail.
        const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
        ASSERT_TRUE(stored);
        const auto archive = s.account.getApiAccount()->copyArchiveFromID(folder);
        ASSERT_TRUE(archive);
        const auto item = archive->newItemFromID(QVariant(stored->recno), 34);
        ASSERT_TRUE(item);

        CMessagePreviewExtendedDetailView header;
        // Default context, as only the number of recipients is checked here and no date.
        header.initializeContentForMailItem(ReadPreviewHeaderData(item.get(), &s.account, {}), 1);
        EXPECT_EQ(header.tokenField(CMessagePreviewExtendedDetailView::TagTo)->getContactsCount(), r.tokens);

        // The item is fetched again for printing, and not passed on from the header, so the page
        // is filled from its own request.
        const auto printed = archive->newItemFromID(QVariant(stored->recno), 34);
        const QString page = PrintTemplate::filledPage(printed);
        // The whole table row is searched for, label included, because the names might also occur
        // elsewhere on the page.
        const QString row = QStringLiteral("<td class=k>To:</td><td>%1</td>").arg(QString::fromUtf8(r.printed));
        // On failure only the first 900 characters of the page are printed, to keep the log
        // readable.
        EXPECT_TRUE(page.contains(row)) << page.left(900).toStdString();
    }
}
