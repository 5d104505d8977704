// The reading pane: which records show what, its heights, and what it asks the development server
// (a request counter sees every request of a selection).
#include "AccountFixture.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/MessagePreviewCalendarDetailViews.h"
#include "Client/ClientContentViews/MessagePreviewExtendedDetailView.h"
#include "Client/ClientContentViews/MessagePreviewSmallDetailView.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientContentViews/MessageGridItem.h"
#include "Client/ClientContentViews/MessageGridItemData.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "Toolkit/WaitFor.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Builds a record in memory with nothing but its kind, extended type and flags set. That is enough
// for the PreviewRules functions, which decide from the record alone, so the rule tests need no
// server.
TSendRec recordOf(unsigned kind, uint8_t extDocType = 0, uint32_t flags = 0)
{
    TSendRec r;
    r.setKind(kind);
    r.set_ExtDocType(extDocType);
    r.setFlags(flags);
    return r;
}

// One logged-on session, one folder and one pane wired to them. Members are destroyed in reverse
// order, so the pane goes before the session whose account it points to; keep pane declared after
// s.
struct PaneServer
{
    SessionServer s;
    QString folder;
    CMessageViewPreview pane;

    PaneServer()
    {
        // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
        // constructor. A failed logon is reported here, and the test that owns the fixture still
        // runs on.
        EXPECT_TRUE(s.logon());
        folder = s.makeFolder(QStringLiteral("in"));
        pane.resize(800, 600);
        // View type 2 is the pane beside the list, the one layout in which extendedHeaderAllowed
        // can say yes. Tests that expect the extended header depend on this line.
        pane.setViewType(2);
        pane.setSession(&s.account);
        pane.show();
    }
    // Writes straight into the store, without the pane. Tests call it before select, so these
    // writes come before the watched span that select counts.
    std::optional<DevStoredMail> store(DevMail mail) { return DevMailFixture::storeMail(s.store(), folder, mail); }
    // Reads a stored record back as raw bytes, so that a test previews what the store really
    // holds, record number included. The path is mapped to its place on disk, or used as given
    // when there is no mapping.
    std::optional<TSendRec> record(const QString& in, int type, int32_t recno)
    {
        const auto bytes = s.store().readRecord(s.store().localPath(in).value_or(in), type, recno);
        // memcpy below takes exactly kSize bytes, so a shorter record is turned down first and
        // reported as nullopt, just like a missing one.
        if (!bytes || bytes->size() < int(TSendRec::kSize))
            return std::nullopt;
        TSendRec r;
        std::memcpy(r.bytes(), bytes->constData(), TSendRec::kSize);
        return r;
    }
    // Starts the preview and waits until its body is on screen; the requests it made.
    size_t select(const TSendRec& r, const QString& in, uint32_t type)
    {
        // Watching starts before startPreview, so that the first request is counted too.
        s.ts.drops().watch();
        bool shown = false;
        // The slot writes to a local variable of this call, so the connection has to be cut before
        // the function returns; the pane lives on and emits itemShown for later selections as
        // well.
        auto c = QObject::connect(&pane, &CMessageViewPreview::itemShown, [&] { shown = true; });
        pane.startPreview(r, in, s.account.getApiAccount(), type);
        // A pane that reads nothing is idle at once.
        if (!pane.isIdle()) {
            // Both conditions count: the body has been shown, and no request is still under way
            // that the result would miss. After 10 seconds the wait fails, but the function goes
            // on and returns the count so far.
            EXPECT_TRUE(waitFor([&] { return shown && pane.isIdle(); }, 10000));
        }
        QObject::disconnect(c);
        const size_t n = s.ts.drops().seen().size();
        s.ts.drops().stop();
        return n;
    }
};

}  // namespace

// GetSRExtDocType folds kind, extended type and flags into one code, and previewTypeForKind maps
// that code to a type. The table checks the two together, so a change to the code has to be made
// on both sides.
TEST(MessageViewPreviewRules, RecordKindsGiveTheirPreviewType)
{
    const struct
    {
        TSendRec record;
        int previewType;
    } rows[] = {
        {recordOf(SR_KIND_EMAIL), 1},
        {recordOf(SR_KIND_SMS), 1},
        {recordOf(SR_KIND_DIROV), 1},
        {recordOf(SR_KIND_FAX), 2},
        {recordOf(SR_KIND_SOUND), 4},
        {recordOf(SR_KIND_ADDRESS), 5},
        {recordOf(SR_KIND_EXTENDED, 0x00), 3},   // link
        {recordOf(SR_KIND_EXTENDED, 0x40), 1},   // task
        {recordOf(SR_KIND_EXTENDED, 0x20), 1},   // 13
        {recordOf(SR_KIND_EXTENDED, 0x10), 0},   // 12
        {recordOf(SR_KIND_EXTENDED, 0x30), 0},   // TV programme
        {recordOf(SR_KIND_EXTENDED, 0xF0), 0},   // 26
        {recordOf(1), 0},
        // Flags bit 18 hides whatever the kind says; bit 28 (an appointment) comes first.
        {recordOf(SR_KIND_EMAIL, 0, 0x40000), 0},
        {recordOf(SR_KIND_EMAIL, 0, 0x10000000), 6},
        {recordOf(SR_KIND_EMAIL, 0, 0x10040000), 6},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PreviewRules::previewTypeForKind(GetSRExtDocType(row.record)), row.previewType)
            << "kind " << row.record.Kind() << " ext " << int(row.record._ExtDocType()) << " flags " << row.record.Flags();
    // Only the text previews of the table may have the extended header, and only beside the list.
    for (int type = 0; type <= 6; ++type) {
        EXPECT_FALSE(PreviewRules::extendedHeaderAllowed(type, 1)) << type;
        // Beside the list, types 0 to 4 may have the extended header. That includes 0, which shows
        // no content, so an emptied pane can keep it. Addresses (5) and appointments (6) may not.
        EXPECT_EQ(PreviewRules::extendedHeaderAllowed(type, 2), type != 5 && type != 6) << type;
    }
}

TEST(MessageViewPreviewRules, OnlyJobListRecordsThatAreNoTasksAreReadAgain)
{
    // The second argument is the record type: 9 for the job list, 34 for a message in a folder.
    // The same mail is read again as 9 but not as 34, and a task is not read again even as 9.
    EXPECT_TRUE(PreviewRules::readsAgain(recordOf(SR_KIND_EMAIL), 9));
    EXPECT_FALSE(PreviewRules::readsAgain(recordOf(SR_KIND_EXTENDED, 0x40), 9));
    EXPECT_FALSE(PreviewRules::readsAgain(recordOf(SR_KIND_EMAIL), 34));
}

TEST(MessageViewPreviewRules, LiveCommentsOnlyForPlainMails)
{
    TSendRec optedOut = recordOf(SR_KIND_EMAIL);
    // The bit is ORed into the options already there, so that the record differs from the plain
    // mail of the first row in this one bit and still counts as a mail.
    optedOut.setOptions(uint16_t(optedOut.Options() | 0x20));
    const struct
    {
        TSendRec record;
        bool possible;
    } rows[] = {{recordOf(SR_KIND_EMAIL), true},       {optedOut, false},
                {recordOf(SR_KIND_SMS), false},        {recordOf(SR_KIND_EMAIL, 0, 0x100000), false},
                {recordOf(SR_KIND_EMAIL, 0, 0x40000), false}, {recordOf(SR_KIND_EMAIL, 0, 0x10000000), false}};
    for (const auto& row : rows)
        EXPECT_EQ(PreviewRules::mayHaveLiveComments(row.record), row.possible) << row.record.Flags();
}

TEST(MessageViewPreview, ContentAndAttachmentHeightsFollowTheHeader)
{
    // No session and no server here: the layout follows from the pane's size and from which
    // headers are hidden or shown, so the test switches the headers by hand.
    CMessageViewPreview pane;
    pane.resize(700, 600);
    // The extended header, the compact one (the pane below the list), an invitation.
    EXPECT_EQ(pane.contentFrame().height(), 600 - 99);
    // Changing the view type is followed by swapping the headers explicitly. With the compact one,
    // 36 high, the content gets 600 - 36 = 564.
    pane.setViewType(1);
    pane.smallHeader()->show();
    pane.extendedHeader()->hide();
    EXPECT_EQ(pane.contentFrame().height(), 600 - 36);
    // The small header stays shown, yet the content starts at 151 and is 449 high: the invitation
    // decides the offset as soon as it is visible. The task header below does the same with 96.
    pane.inviteHeader()->show();
    EXPECT_EQ(pane.contentFrame().height(), 600 - 151);
    EXPECT_EQ(pane.contentFrame().top(), 151);
    pane.inviteHeader()->hide();
    pane.taskHeader()->show();
    EXPECT_EQ(pane.contentFrame().height(), 600 - 96);
    const struct
    {
        // The list gets half of the content height, rounded down, and at most 200. So 301 gives
        // 150, 399 gives 199, 400 gives 200, and 500 would give 250 but is cut to 200.
        int content, list;
    } rows[] = {{500, 200}, {301, 150}, {400, 200}, {399, 199}, {0, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(CAttachmentListView::heightForContent(row.content), row.list) << row.content;
    // With the task header gone only the 36 of the small header count, so heights of 500 + 36 and
    // 301 + 36 leave content heights of 500 and 301, two rows of the table above.
    pane.taskHeader()->hide();
    pane.resize(700, 500 + 36);
    EXPECT_EQ(pane.attachmentListHeight(), 200);
    pane.resize(700, 301 + 36);
    EXPECT_EQ(pane.attachmentListHeight(), 150);
}

TEST(MessageViewPreviewServer, AMailShowsItsBodyOnceAndAJobRecordIsReadAgain)
{
    PaneServer f;
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatus(SR_STATUS_RECEIVED);
    // The subject contains markup on purpose: shown() has to return it character for character,
    // with no tag interpreted or removed.
    mail.subject = QStringLiteral("<b>x</b><span style=\"font-size:1px\">hidden</span>");
    mail.fromAddress = QStringLiteral("bernd@qorvel.example");
    mail.plainBody = QStringLiteral("The body of the first mail");
    // Two attachments, of which the second carries a content id and the value 0x08. It belongs to
    // the body, so the list must end up with the PDF alone.
    mail.attachments = {DevMailAttachment{QStringLiteral("report.pdf"), QString(), QByteArray("%PDF-1.4"), 0, 0},
                        DevMailAttachment{QStringLiteral("logo.png"), QStringLiteral("cid:logo"), QByteArray("png"), 0x08, 0}};
    const auto stored = f.store(mail);
    ASSERT_TRUE(stored);
    const auto record = f.record(f.folder, 34, stored->recno);
    ASSERT_TRUE(record);

    EXPECT_GT(f.select(*record, f.folder, 34), 0u);
    EXPECT_EQ(f.pane.shown().text, mail.plainBody);
    EXPECT_EQ(f.pane.shown().subject, mail.subject);
    EXPECT_EQ(f.pane.previewType(), 1);
    EXPECT_FALSE(f.pane.extendedHeader()->isHidden());
    // Only the attachment that is no part of the body is listed.
    EXPECT_TRUE(f.pane.isAttachmentListShown());
    ASSERT_EQ(f.pane.attachmentList()->count(), 1u);
    EXPECT_EQ(f.pane.attachmentList()->rowAt(0)->strName(), QStringLiteral("report.pdf"));

    // The shown record again: nothing is asked, everything stays.
    EXPECT_EQ(f.select(*record, f.folder, 34), 0u);
    EXPECT_EQ(f.pane.shown().text, mail.plainBody);
    EXPECT_TRUE(f.pane.isAttachmentListShown());

    // A record of the job list is read again each time.
    DevStore& store = f.s.store();
    const QString jobs = store.apiPath();
    // The record is written to this directory directly, so the directory has to exist first.
    ASSERT_TRUE(QDir().mkpath(store.localPath(jobs).value_or(QString())));
    TSendRec job = *record;
    job.setStatus(0x2);
    // Passed -1, the store picks the record number and returns it. The record is then read back
    // under that number, as the folder's record was.
    const int32_t at = store.writeRecord(store.localPath(jobs).value_or(QString()), 9, -1,
                                         QByteArray(reinterpret_cast<const char*>(job.bytes()), int(TSendRec::kSize)));
    ASSERT_GT(at, 0);
    const auto stored9 = f.record(jobs, 9, at);
    ASSERT_TRUE(stored9);
    EXPECT_GT(f.select(*stored9, jobs, 9), 0u);
    // The second call is the point: for a record of type 34 the same repetition made no request,
    // for type 9 it has to make some.
    EXPECT_GT(f.select(*stored9, jobs, 9), 0u);
}

TEST(MessageViewPreviewServer, KindsChooseHeadersAndBodies)
{
    PaneServer f;
    // Takes the mail by value and stores it as a new record at each call, so a test can change a
    // few fields of one DevMail and show it again.
    const auto show = [&](DevMail mail) {
        const auto stored = f.store(mail);
        EXPECT_TRUE(stored);
        const auto record = stored ? f.record(f.folder, 34, stored->recno) : std::nullopt;
        if (record)
            f.select(*record, f.folder, 34);
    };
    // Flags bit 18: nothing at all.
    DevMail hidden;
    hidden.record.setKind(SR_KIND_EMAIL);
    hidden.record.setFlags(0x40000);
    hidden.subject = QStringLiteral("hidden");
    hidden.plainBody = QStringLiteral("not to be seen");
    show(hidden);
    EXPECT_EQ(f.pane.previewType(), 0);
    // The body and the subject were stored, so empty text here means that the pane held them back,
    // not that there was nothing to show.
    EXPECT_TRUE(f.pane.shown().text.isEmpty());
    EXPECT_TRUE(f.pane.shown().subject.isEmpty());

    // Another user's private appointment: its headers, no body.
    DevMail privateDate;
    privateDate.record.setKind(SR_KIND_EMAIL);
    // Bit 28 makes this preview type 6, for which the extended header is not allowed. That is why
    // the small header is expected below although the pane is beside the list.
    privateDate.record.setFlags(0x10000000);
    TScheduleReminderOffset reminder{};
    // The private mark alone does not hide the notes. It takes the mark together with an owner and
    // creator other than the logged-on user, and the second half of the test changes only those
    // two.
    reminder.setPrivate(1);
    privateDate.record.setScheduleReminderOffset(reminder);
    privateDate.record.setOwner(uint32_t(SessionServer::kBerndId));
    privateDate.record.setCreator(uint32_t(SessionServer::kBerndId));
    privateDate.subject = QStringLiteral("Doctor");
    privateDate.plainBody = QStringLiteral("secret notes");
    CPreviewWindowActions::MainActions main;
    main.sharedCalendarName = [] { return QStringLiteral("Bernd Kurz"); };
    // The delegate is set before the selection, so that the calendar's name is available when the
    // header is filled.
    f.pane.windowActions().setMessageMainDelegate(main);
    show(privateDate);
    EXPECT_EQ(f.pane.previewType(), 6);
    // Shown from a shared calendar: the small header names it.
    EXPECT_EQ(f.pane.smallHeader()->strSharedCalendar(), QStringLiteral("Bernd Kurz"));
    EXPECT_TRUE(f.pane.extendedHeader()->isHidden());
    EXPECT_TRUE(f.pane.shown().text.isEmpty()) << qPrintable(f.pane.shown().text);

    // The same appointment of the user's own shows its notes.
    privateDate.record.setOwner(uint32_t(SessionServer::kAnnaId));
    privateDate.record.setCreator(uint32_t(SessionServer::kAnnaId));
    // An empty set of actions takes the calendar name away. The small header must then drop the
    // name it showed for the previous appointment.
    f.pane.windowActions().setMessageMainDelegate({});
    show(privateDate);
    EXPECT_EQ(f.pane.shown().text, privateDate.plainBody);
    EXPECT_TRUE(f.pane.smallHeader()->strSharedCalendar().isEmpty());
}

TEST(MessageViewPreviewServer, AChangedSelectionDropsTheEarlierResult)
{
    PaneServer f;
    // All three mails are stored before the first preview starts, so that the selections can
    // follow each other without a pause.
    std::vector<TSendRec> records;
    for (int i = 0; i < 3; ++i) {
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Mail %1").arg(i);
        mail.plainBody = QStringLiteral("Body %1").arg(i);
        const auto stored = f.store(mail);
        ASSERT_TRUE(stored);
        records.push_back(*f.record(f.folder, 34, stored->recno));
    }
    int shown = 0;
    QObject::connect(&f.pane, &CMessageViewPreview::itemShown, [&] { ++shown; });
    // Calls startPreview directly, because select would wait for each mail to appear. Here the
    // second and third selections arrive while the earlier ones are still unfinished.
    for (const TSendRec& r : records)
        f.pane.startPreview(r, f.folder, f.s.account.getApiAccount(), 34);
    ASSERT_TRUE(waitFor([&] { return f.pane.isIdle(); }, 10000));
    // Gives a late result of the first two mails time to arrive after the pane has become idle. It
    // would raise shown above 1 or replace the text of Mail 2.
    QTest::qWait(50);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.pane.shown().subject, QStringLiteral("Mail 2"));
    EXPECT_EQ(f.pane.shown().text, QStringLiteral("Body 2"));
    ASSERT_TRUE(f.pane.currentMessage());
    EXPECT_EQ(f.pane.currentMessage()->recordNo, int32_t(records[2].recno()));

    f.pane.clearContent();
    EXPECT_FALSE(f.pane.currentMessage());
    EXPECT_FALSE(f.pane.isAttachmentListShown());
    EXPECT_TRUE(f.pane.shown().subject.isEmpty());
}

namespace {

// Takes the pane's reply and forward keys, when it carries them out.
struct KeyTaker : IMessageViewActions
{
    bool responds = true;
    QList<MessageViewAction> performed;
    // The pane is expected to ask this before it calls perform; with responds set to false nothing
    // more may be added to performed.
    bool respondsTo(MessageViewAction) const override { return responds; }
    void perform(MessageViewAction action) override { performed << action; }
};

}  // namespace

TEST(MessageViewPreviewServer, ReplyAndForwardKeysReachTheDelegateThatTakesThem)
{
    PaneServer f;
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Keys");
    mail.plainBody = QStringLiteral("body");
    const auto stored = f.store(mail);
    ASSERT_TRUE(stored);
    f.select(*f.record(f.folder, 34, stored->recno), f.folder, 34);
    // Declared after the fixture, so it is destroyed before the pane. The pane holds a bare
    // pointer to it, which is why the test sets the delegate back to nullptr at the end.
    KeyTaker taker;
    f.pane.windowActions().setMessageViewDelegate(&taker);
    f.pane.activateWindow();
    // Qt gives keyboard focus only within the active window, so the window has to be active before
    // the body can receive the focus and the keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.pane));
    // The text widget is looked up after the selection, when the content view for this mail
    // exists.
    QWidget* body = f.pane.contentView()->findChild<QTextEdit*>();
    ASSERT_TRUE(body);
    body->setFocus();
    QTest::keyClick(body, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(body, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(body, Qt::Key_G, Qt::ControlModifier);
    // Four keys were pressed but three actions are expected, in the order of the presses: Ctrl+G
    // is neither a reply nor a forward key and must not reach the delegate.
    EXPECT_EQ(taker.performed, (QList<MessageViewAction>{MessageViewAction::Forward, MessageViewAction::Reply,
                                                         MessageViewAction::ReplyAll}));
    taker.responds = false;
    QTest::keyClick(body, Qt::Key_R, Qt::ControlModifier);
    // The size is still 3, so the last Ctrl+R was not performed once the delegate declined it.
    EXPECT_EQ(taker.performed.size(), 3);
    f.pane.windowActions().setMessageViewDelegate(nullptr);
}

TEST(MessageViewPreviewServer, ADoubleClickOnTheBodyOpensOrEditsTheRowOfTheMainList)
{
    auto descriptor = std::make_shared<CArchiveDescriptor>();
    // Makes a row of the main list. The kind sits in the top four bits of the 16-bit options,
    // hence the shift by 12; the status tells received (0x8) from sent (0).
    const auto rowOf = [&](unsigned kind, uint16_t status) {
        auto r = std::make_shared<CMessageGridItem>(descriptor, 1);
        auto d = std::make_shared<CMessageGridItemData>();
        d->m_SROptions = uint16_t(kind << 12);
        d->m_SRStatus = status;
        r->setData(d);
        return r;
    };
    // The previewed message is the same plain mail in each case. What a double click does depends
    // on the row that the delegate hands back: a mail or SMS with status 0 is edited, a received
    // mail or a fax is opened, a voice message gives nothing.
    const struct
    {
        const char* name;
        unsigned kind;
        uint16_t status;
        bool doubleClickOpens;
        QString expected;  // "open", "edit" or nothing
    } rows[] = {
        {"received mail", SR_KIND_EMAIL, 0x8, true, QStringLiteral("open")},
        {"sent mail", SR_KIND_EMAIL, 0, true, QStringLiteral("edit")},
        {"sent SMS", SR_KIND_SMS, 0, true, QStringLiteral("edit")},
        {"fax", SR_KIND_FAX, 0, true, QStringLiteral("open")},
        {"voice message", SR_KIND_SOUND, 0x8, true, QString()},
        {"preference off", SR_KIND_EMAIL, 0x8, false, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new fixture for each row, so that neither a delegate nor a shown message carries over
        // from the case before.
        PaneServer f;
        QString done;
        uint32_t asked = 0;
        CPreviewWindowActions::MainActions main;
        main.doubleClickOpens = [&] { return row.doubleClickOpens; };
        // Keeps the number the pane asks for, so that the test can check that it is the record on
        // screen and not some other row.
        main.rowOfRecord = [&](uint32_t recordNo) -> MessageRowPtr {
            asked = recordNo;
            return rowOf(row.kind, row.status);
        };
        main.open = [&](const MessageRowPtr&) { done = QStringLiteral("open"); };
        main.edit = [&](const MessageRowPtr&) { done = QStringLiteral("edit"); };
        f.pane.windowActions().setMessageMainDelegate(main);
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Double");
        mail.plainBody = QStringLiteral("click me");
        const auto stored = f.store(mail);
        ASSERT_TRUE(stored);
        f.select(*f.record(f.folder, 34, stored->recno), f.folder, 34);
        QWidget* body = f.pane.contentView()->findChild<QTextEdit*>();
        ASSERT_TRUE(body);
        // QTextEdit is a scroll area and takes its mouse events on the viewport, so the clicks are
        // sent there and not to the widget itself.
        QTest::mouseDClick(static_cast<QTextEdit*>(body)->viewport(), Qt::LeftButton);
        EXPECT_EQ(done, row.expected);
        // With the preference off no row needs to be looked up, so the number is compared only
        // when double clicks open something.
        if (row.doubleClickOpens) {
            EXPECT_EQ(asked, uint32_t(stored->recno));
        }
        // A single click still reaches the body.
        done.clear();
        QTest::mouseClick(static_cast<QTextEdit*>(body)->viewport(), Qt::LeftButton);
        EXPECT_TRUE(done.isEmpty());
    }
}

TEST(MessageViewPreviewServer, AnEmptiedPaneBesideTheCalendarKeepsTheSmallHeader)
{
    for (const bool calendar : {false, true}) {
        SCOPED_TRACE(calendar);
        PaneServer f;
        CPreviewWindowActions::MainActions main;
        // The only difference between the two rounds. The mail, the view type and the header shown
        // before clearing are the same.
        main.gridIsCalendar = [&] { return calendar; };
        f.pane.windowActions().setMessageMainDelegate(main);
        DevMail mail;
        mail.record.setKind(SR_KIND_EMAIL);
        mail.subject = QStringLiteral("Wide");
        mail.plainBody = QStringLiteral("extended header");
        const auto stored = f.store(mail);
        ASSERT_TRUE(stored);
        f.select(*f.record(f.folder, 34, stored->recno), f.folder, 34);
        // The extended header has to be up in both rounds, even beside the calendar, so that the
        // change seen afterwards can only come from clearContent.
        ASSERT_FALSE(f.pane.extendedHeader()->isHidden());
        f.pane.clearContent();
        // Exactly one header stays after clearing: the small one beside a calendar, the extended
        // one otherwise.
        EXPECT_EQ(f.pane.extendedHeader()->isHidden(), calendar);
        EXPECT_EQ(f.pane.smallHeader()->isHidden(), !calendar);
    }
}

TEST(MessageViewPreviewServer, AnAddressShowsItsCardUnderTheSmallHeader)
{
    PaneServer f;
    DevAddress address;
    // The angle brackets test that the name is not read as markup on its way to the card; the text
    // must contain them unchanged.
    address.displayName = QStringLiteral("Clara <Berg>");
    address.texts = {{uint8_t(ADDR_TAG_PHONE_OFFICE), QStringLiteral("+49 30 1234")},
                     {uint8_t(ADDR_TAG_MOBILE), QStringLiteral("+49 170 555")}};
    const auto stored = DevAddressFixture::storeAddress(f.s.store(), f.folder, address);
    ASSERT_TRUE(stored);
    const auto record = f.record(f.folder, 34, stored->recno);
    ASSERT_TRUE(record);
    f.select(*record, f.folder, 34);
    EXPECT_EQ(f.pane.previewType(), 5);
    EXPECT_TRUE(f.pane.extendedHeader()->isHidden());
    EXPECT_FALSE(f.pane.smallHeader()->isHidden());
    ASSERT_TRUE(f.pane.contentView());
    const QString text = f.pane.shown().text;
    EXPECT_TRUE(text.contains(QStringLiteral("Clara <Berg>"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("+49 30 1234"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("+49 170 555"))) << qPrintable(text);
    // A card is no message text to reply to, so it offers no quote although shown().text is not
    // empty.
    EXPECT_FALSE(f.pane.quoteAvailable());
}

TEST(MessageViewPreviewServer, AnOccurrenceShowsItsOwnStartInTheCalendarsRange)
{
    PaneServer f;
    std::optional<uint32_t> rangeStart;
    CPreviewWindowActions::MainActions main;
    // Captures the variable by reference, so the loop can change the range between selections
    // without setting the delegate again.
    main.calendarRangeStart = [&] { return rangeStart; };
    f.pane.windowActions().setMessageMainDelegate(main);
    // Daily at 09:00 from 10 March 2026.
    const QDateTime first(QDate(2026, 3, 10), QTime(9, 0));
    DevMail series;
    series.record.setKind(SR_KIND_EMAIL);
    series.record.setFlags(SR_FLAG_CALENDAR);
    series.record.setSendTime(uint32_t(DateCustom::qorvelTime(first)));
    series.record.setStopTime(uint32_t(DateCustom::qorvelTime(first.addSecs(3600))));
    series.record.setReminderBits(0x30000001u);
    series.subject = QStringLiteral("Stand-up");
    const auto stored = f.store(series);
    ASSERT_TRUE(stored);
    const TSendRec record = *f.record(f.folder, 34, stored->recno);
    const struct
    {
        std::optional<QDate> shownDay;
        // With no range the header shows the start of the series, 10 March. With a range from
        // midnight on 12 March it shows the occurrence of that day, and the time stays 09:00 in
        // both.
        const char* start;
    } cases[] = {{std::nullopt, "10.03.2026"}, {QDate(2026, 3, 12), "12.03.2026"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        rangeStart.reset();
        if (c.shownDay)
            rangeStart = uint32_t(DateCustom::qorvelTime(QDateTime(*c.shownDay, QTime(0, 0))));
        // Selecting the record already shown loads nothing, so without clearing first the second
        // round would still show the header of the first.
        f.pane.clearContent();
        f.select(record, f.folder, 34);
        const QString start = f.pane.smallHeader()->textOf(CMessagePreviewSmallDetailView::TagStart);
        EXPECT_TRUE(start.startsWith(QLatin1String(c.start))) << qPrintable(start);
        EXPECT_TRUE(start.contains(QLatin1String("09:00"))) << qPrintable(start);
    }
}

TEST(MessageViewPreviewServer, TheHeadersTimeFollowsTheAbsoluteDatesPreference)
{
    // The order matters: home is set up before the application object and outlives it, since
    // locals are destroyed in reverse.
    ProfileHome home;
    CApplicationDelegate app;
    PaneServer f;
    const QDateTime now = QDateTime::currentDateTime();
    // Not too close to midnight, so that the mail is of today all through the test.
    const QDateTime sent = now.time() < QTime(0, 5) ? now.addSecs(300) : now.addSecs(-60);
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.record.setStatusTime(uint32_t(DateCustom::qorvelTime(sent)));
    mail.subject = QStringLiteral("Today");
    mail.plainBody = QStringLiteral("x");
    const auto stored = f.store(mail);
    ASSERT_TRUE(stored);
    const TSendRec record = *f.record(f.folder, 34, stored->recno);
    // The expected word comes from the same string resources as the rest of the client, so the
    // test does not depend on their language.
    const QString today = StringCustom::newWithResourceKey(QStringLiteral("IDS_TODAY"));
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute);
        // The header's time text is made when the mail is shown, so the preference is changed
        // first and the same record is then cleared and selected again.
        app.preferences().setAbsoluteDate(absolute);
        f.pane.clearContent();
        f.select(record, f.folder, 34);
        const auto* time = f.pane.extendedHeader()->control<QLabel>(CMessagePreviewExtendedDetailView::TagTime);
        ASSERT_NE(time, nullptr);
        // For a mail sent at 14:30 today, the absolute form is 14:30 followed by the full date;
        // the other form is 14:30, a space and the word for today.
        if (absolute)
            EXPECT_EQ(time->text(), sent.toString(QStringLiteral("HH:mm dd.MM.yyyy")));
        else
            EXPECT_EQ(time->text(), sent.toString(QStringLiteral("HH:mm ")) + today);
    }
}
