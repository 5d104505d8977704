// The item base and the document item: parents and accounts, the item's own record copy, the type of
// a record, new archive entries, the address record, and saving the record to the development server.
#include "AccountFixture.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/remote/RemoteSystem.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"

#include <cstring>

namespace {

// A logged-on account (anna) on a server with the demo data.
struct ItemSession : AccountSession
{
    // The mail address goes into the server's configuration because new entries are expected to
    // carry it as their sender. The demo data is made before the logon. A constructor cannot use
    // the ASSERT macros, which return from the function, so a failure here is reported and the
    // test runs on.
    ItemSession()
        : AccountSession([](ServerConfig& cfg) { cfg.users[0].mailAddress = QStringLiteral("anna@qorvel.example"); })
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
    }

    std::shared_ptr<CApiArchive> archive(ApiArchiveType number)
    {
        // ASSERT needs a function returning void, so a missing archive is only reported here and a
        // null pointer returned; the callers check it again before they use it.
        std::shared_ptr<CApiArchive> a = account->copySpecialArchive(number);
        EXPECT_NE(a, nullptr);
        return a;
    }
    // The record the server keeps for an item of the archive.
    std::optional<TSendRec> storedRecord(const CApiArchive& archive, uint32_t recno)
    {
        TSendRec r;
        // Asks the server by record number without going through an item, so that tests compare
        // what was stored and not what an item holds in memory. A failed read gives no record.
        if (!account->getNewSysRecAbsolute(archive.archivePath(), 34, int32_t(recno), r.bytes(), TSendRec::kSize))
            return std::nullopt;
        return r;
    }
    // Marks the request packet, so that a call that sends nothing leaves it as it was.
    void markRequest() { handle()->req().setWhat(0xBEEF); }
    // Holds only if markRequest was called just before the call under test: a request that is sent
    // puts its own number in place of the mark.
    bool nothingSent() { return handle()->req().What() == 0xBEEF; }
};

// Reads one tagged string of a record and converts it from the server's character set. A tag that
// is not there gives an empty string, which the tests use to show that a text was never set or has
// been removed.
QString tagText(TSendRec& r, uint8_t tag)
{
    QString s;
    ConvertDOSLatinUTF8(_getstrbyid(r.Text(), TSendRec::kTextSize, tag), s);
    return s;
}

TSendRec recordOf(unsigned kind, uint8_t extDocType = 0, uint32_t flags = 0)
{
    TSendRec r;
    r.setKind(kind);
    r.set_ExtDocType(extDocType);
    r.setFlags(flags);
    return r;
}

// An item of the server's job list.
class JobListItem : public CApiDocumentItem
{
public:
    using CApiDocumentItem::CApiDocumentItem;
    void markFromJobList() { setFromJobList(true); }
};

}  // namespace

TEST(ItemBase, NewItemHasNoRecordUntilOneIsGivenAndKeepsItsOwnCopy)
{
    auto account = std::make_shared<CApiAccount>();
    auto archive = std::make_shared<CApiArchive>(account, QStringLiteral("\\\\s\\QORVEL\\ARCHIVE\\x"));
    CApiMessageItem item(archive, account);
    EXPECT_EQ(item.parent(), archive);
    EXPECT_EQ(item.account(), account);
    EXPECT_EQ(item.sendRec(), nullptr);
    EXPECT_EQ(item.recordNo(), CApiMessageItem::kNotStored);
    EXPECT_FALSE(item.isFromJobList());
    EXPECT_EQ(item.getType(), ITEMTYPE_NONE);
    // The base item can neither be sent nor saved, even when an archive is given; saving to a
    // parent archive comes with the document item.
    EXPECT_EQ(item.send(0, 0), ITEM_FAILED);
    EXPECT_EQ(item.save(archive.get(), 0), ITEM_FAILED);

    TSendRec r;
    r.setRecno(17);
    SetSRSubjectUnicode(&r, QStringLiteral("first"));
    item.initializeWithSendRec(r, 17);
    TSendRec* copy = item.sendRec();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(item.recordNo(), 17);
    SetSRSubjectUnicode(&r, QStringLiteral("changed afterwards"));
    EXPECT_EQ(tagText(*copy, SR_TAG_SUBJECT), QStringLiteral("first")) << "the item has a copy, not the caller's record";

    // The record still says 17 while the argument is 18, so the check below shows that recordNo
    // comes from the argument. Because the copy is refilled in place, a pointer taken from sendRec
    // earlier stays valid and shows the new contents.
    item.initializeWithSendRec(r, 18);
    EXPECT_EQ(item.sendRec(), copy) << "the copy is made once and refilled";
    EXPECT_EQ(tagText(*copy, SR_TAG_SUBJECT), QStringLiteral("changed afterwards"));
    EXPECT_EQ(item.recordNo(), 18);
}

TEST(ItemBase, ItemsKeepTheirArchiveAliveButTheUserDoesNotKeepItsAccount)
{
    // An item outlives the archive object it came from, and still knows it.
    auto account = std::make_shared<CApiAccount>();
    auto archive = std::make_shared<CApiArchive>(account, QStringLiteral("\\\\s\\QORVEL\\ARCHIVE\\x"));
    std::weak_ptr<CApiArchive> watch = archive;
    auto item = std::make_shared<CApiDocumentItem>(archive, account, TSendRec{});
    archive.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(item->parentAs<CApiArchive>(), watch.lock());
    item.reset();
    EXPECT_TRUE(watch.expired());

    // The account owns its user, whose parent it is: the two do not keep each other alive.
    ItemSession s;
    // A second account is logged on to the same server, because the fixture holds on to its own
    // one, which therefore could not expire within the test.
    auto own = std::make_shared<CApiAccount>();
    own->setServerPort(s.ts.port());
    ASSERT_EQ(own->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), false), 0u);
    std::shared_ptr<CApiUser> user = own->user();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->parent(), std::static_pointer_cast<CApiObject>(own));
    std::shared_ptr<CApiUser> copy;
    ASSERT_EQ(own->apiGetUser(&copy), 0u);
    EXPECT_EQ(copy->parent(), user->parent()) << "a copy has the same parent";
    std::weak_ptr<CApiAccount> watchAccount = own;
    // This drops the last owner while user and copy are still held. The account goes away all the
    // same, since the users refer to it weakly, and their parent then reads as null.
    own.reset();
    EXPECT_TRUE(watchAccount.expired());
    EXPECT_EQ(user->parent(), nullptr);
}

// The flags win over the kind: the calendar flag makes even a fax record an appointment, and
// SR_FLAG_EXT_DOC_TYPE_10 leaves a mail record without a type. For the extended kind the extended
// document type decides, and a value without a type of its own, such as 0x50, gives ITEMTYPE_NONE.
TEST(ItemBase, DocumentItemTypeFollowsTheExtendedDocumentType)
{
    const struct
    {
        TSendRec record;
        int32_t type;
    } cases[] = {
        {recordOf(SR_KIND_FAX), ITEMTYPE_FAX},
        {recordOf(1), ITEMTYPE_NONE},
        {recordOf(SR_KIND_EMAIL), ITEMTYPE_MAIL},
        {recordOf(SR_KIND_DIROV), ITEMTYPE_DIROV},
        {recordOf(SR_KIND_SOUND), ITEMTYPE_VOICE},
        {recordOf(SR_KIND_ADDRESS), ITEMTYPE_ADDRESS},
        {recordOf(SR_KIND_SMS), ITEMTYPE_SMS},
        {recordOf(SR_KIND_FAX, 0, SR_FLAG_CALENDAR), ITEMTYPE_APPOINTMENT},
        {recordOf(SR_KIND_EMAIL, 0, SR_FLAG_EXT_DOC_TYPE_10), ITEMTYPE_NONE},
        {recordOf(SR_KIND_EXTENDED, 0x00), ITEMTYPE_LINK},
        {recordOf(SR_KIND_EXTENDED, 0x10), ITEMTYPE_EXT_DOC_12},
        {recordOf(SR_KIND_EXTENDED, 0x20), ITEMTYPE_EXT_DOC_13},
        {recordOf(SR_KIND_EXTENDED, 0x30), ITEMTYPE_TV_PROGRAM},
        {recordOf(SR_KIND_EXTENDED, 0x40), ITEMTYPE_TASK},
        {recordOf(SR_KIND_EXTENDED, 0x50), ITEMTYPE_NONE},
    };
    for (const auto& c : cases) {
        // Neither parent nor account is given, so the type has to come from the record alone.
        CApiDocumentItem item(nullptr, nullptr, c.record);
        EXPECT_EQ(item.getType(), c.type) << "kind " << c.record.Kind() << " ext " << int(c.record._ExtDocType())
                                          << " flags " << std::hex << c.record.Flags();
        // The constructor takes a record but no position in an archive, so the item counts as not
        // stored; initializeWithSendRec is what sets the number.
        EXPECT_EQ(item.recordNo(), CApiMessageItem::kNotStored);
    }
}

TEST(ItemBase, SubjectAndAddressBufferLiveInTheItemsOwnRecords)
{
    TSendRec r = recordOf(SR_KIND_ADDRESS);
    CApiDocumentItem item(nullptr, nullptr, r);
    item.setSubject(QStringLiteral("Grüße"));
    // The text put in beforehand tells appending from assigning. A caller that reuses a string has
    // to clear it first.
    QString subject = QStringLiteral("> ");
    item.getSubject(subject);
    EXPECT_EQ(subject, QStringLiteral("> Grüße")) << "the getter appends";
    EXPECT_EQ(tagText(r, SR_TAG_SUBJECT), QString()) << "the caller's record is not the item's";

    EXPECT_EQ(item.addressRecord(), nullptr);
    item.setAddressBuffer();
    ASSERT_NE(item.addressRecord(), nullptr);
    // A new address record is all zero except byte 12, which is 2. Entries made on the server are
    // checked for the same byte further down.
    CApiDocumentItem::AddrRecBytes expected{};
    expected[12] = 2;
    EXPECT_EQ(*item.addressRecord(), expected);
    (*item.addressRecord())[0] = 0x55;
    item.setAddressBuffer();
    EXPECT_EQ((*item.addressRecord())[0], 0x55) << "an existing address record stays";
    EXPECT_TRUE(item.loadAddressRecord()) << "an existing address record answers at once";

    CApiDocumentItem::AddrRecBytes other{};
    other.fill(0xA5);
    // Unlike setAddressBuffer, which leaves an existing address record alone, this replaces its
    // whole contents.
    item.setAddressRecord(other);
    EXPECT_EQ(*item.addressRecord(), other);

    CApiDocumentItem mail(nullptr, nullptr, recordOf(SR_KIND_EMAIL));
    // Only records of the address kind get an address record. For a mail record the call does
    // nothing, and loading reports failure.
    mail.setAddressBuffer();
    EXPECT_EQ(mail.addressRecord(), nullptr);
    EXPECT_FALSE(mail.loadAddressRecord());
}

// Type 7 is a mail record with the calendar flag, and types 8 to 12 are extended records told
// apart by their extended document type. The values do not rise with the type: 9 has 0x20 and 10
// has 0x10.
TEST(ItemBase, NewArchiveEntriesOfEveryType)
{
    ItemSession s;
    std::shared_ptr<CApiArchive> in = s.archive(ApiArchiveType::InBox);
    ASSERT_NE(in, nullptr);
    const struct
    {
        int32_t type;
        unsigned kind;
        uint8_t extDocType;
        bool calendar;
        bool made;
    } cases[] = {
        {1, SR_KIND_ADDRESS, 0, false, true},   {2, SR_KIND_EMAIL, 0, false, true},
        {3, SR_KIND_FAX, 0, false, true},       {4, SR_KIND_SMS, 0, false, true},
        {5, SR_KIND_SOUND, 0, false, true},     {6, SR_KIND_DIROV, 0, false, true},
        {7, SR_KIND_EMAIL, 0, true, true},      {8, SR_KIND_EXTENDED, 0x00, false, true},
        {9, SR_KIND_EXTENDED, 0x20, false, false}, {10, SR_KIND_EXTENDED, 0x10, false, false},
        {11, SR_KIND_EXTENDED, 0x30, false, false}, {12, SR_KIND_EXTENDED, 0x40, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The in-box may hold demo mails and does hold the entries of earlier rounds, so the test
        // compares with the count taken just before instead of a fixed number.
        const size_t before = s.store().records(s.store().localPath(in->archivePath()).value(), 34).size();
        std::shared_ptr<CApiDocumentItem> item =
            in->newArchiveEntryWithMailItem(nullptr, c.type, QStringLiteral("Entry %1").arg(c.type), 0x100, 0);
        // The server makes the entry in any case; records of extended document types 12 to 14 are
        // no document items.
        EXPECT_EQ(s.store().records(s.store().localPath(in->archivePath()).value(), 34).size(), before + 1);
        ASSERT_EQ(item != nullptr, c.made);
        if (!item)
            continue;
        EXPECT_EQ(item->parent(), std::static_pointer_cast<CApiObject>(in));
        EXPECT_EQ(item->account(), s.account);
        TSendRec& r = *item->sendRec();
        EXPECT_EQ(r.Kind(), c.kind);
        EXPECT_EQ(r._ExtDocType(), c.extDocType);
        EXPECT_EQ((r.Flags() & SR_FLAG_CALENDAR) != 0, c.calendar);
        EXPECT_EQ(r.Flags() & 0x180, 0x180u) << "the given flags and 0x80";
        EXPECT_EQ(r.PageCount(), 1);
        EXPECT_EQ(tagText(r, SR_TAG_SUBJECT), QStringLiteral("Entry %1").arg(c.type));
        EXPECT_EQ(tagText(r, SR_TAG_FROM), QStringLiteral("anna@qorvel.example"));
        EXPECT_EQ(tagText(r, SR_TAG_FROM_DISPLAY_NAME), QStringLiteral("Anna Berger"));
        EXPECT_EQ(tagText(r, SR_TAG_ARCHIVE_MARK), QString()) << "the archive mark goes once the server has it";
        EXPECT_TRUE(tagText(r, SR_TAG_FILE_NAME).startsWith(in->archivePath() + QLatin1Char('\\'), Qt::CaseInsensitive))
            << "the server names the new item: " << tagText(r, SR_TAG_FILE_NAME).toStdString();
        // Reading back under the number now in the item's record shows that this number came from
        // the server and leads to the new entry.
        const std::optional<TSendRec> stored = s.storedRecord(*in, r.recno());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Kind(), c.kind);
        if (c.kind == SR_KIND_ADDRESS) {
            // Address entries alone get this status and an address record of their own; for the
            // other kinds the item has none.
            EXPECT_EQ(r.Status(), 0x8001);
            ASSERT_NE(item->addressRecord(), nullptr);
            EXPECT_EQ((*item->addressRecord())[12], 2);
        } else {
            EXPECT_EQ(item->addressRecord(), nullptr);
        }
    }

    // Types outside 1 to 12 make nothing and ask the server nothing about an entry.
    for (int32_t type : {0, 13, -1}) {
        const size_t before = s.store().records(s.store().localPath(in->archivePath()).value(), 34).size();
        EXPECT_EQ(in->newArchiveEntryWithMailItem(nullptr, type, QStringLiteral("x"), 0, 0), nullptr) << type;
        EXPECT_EQ(s.store().records(s.store().localPath(in->archivePath()).value(), 34).size(), before);
    }
    // Type 2 is one that newArchiveEntryWithMailItem accepts, yet these functions give no item for
    // it, and the one taking a record gives 1.
    EXPECT_EQ(in->createArchiveEntryWithType(2), nullptr);
    EXPECT_EQ(in->createArchiveEntryWithType(2, QStringLiteral("x"), 0, 0), nullptr);
    EXPECT_EQ(in->createArchiveEntryWithSendRec(TSendRec{}), 1);
}

TEST(ItemBase, NewAppointmentTakesThePrivateMarkOfTheMailItem)
{
    ItemSession s;
    std::shared_ptr<CApiArchive> cal = s.archive(ApiArchiveType::Calendar);
    ASSERT_NE(cal, nullptr);
    // Both values are tried, so that a mark that is always set, or never set, fails one of the
    // rounds.
    for (bool isPrivate : {true, false}) {
        CApiMessageItem source(nullptr, s.account);
        TSendRec r;
        TScheduleReminderOffset reminder;
        reminder.setPrivate(isPrivate ? 1 : 0);
        // The time is there to be left out: taking over the whole reminder field would bring 15
        // into the new entry, where 0 is expected.
        reminder.setTime(15);
        r.setScheduleReminderOffset(reminder);
        source.initializeWithSendRec(r, -1);
        std::shared_ptr<CApiDocumentItem> item =
            cal->newArchiveEntryWithMailItem(&source, ITEMTYPE_APPOINTMENT, QStringLiteral("Meeting"), 0, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->sendRec()->ScheduleReminderOffset().Private(), isPrivate ? 1u : 0u);
        EXPECT_EQ(item->sendRec()->ScheduleReminderOffset().Time(), 0u) << "only the private mark";
    }
}

TEST(ItemBase, NoEntryWithoutTheRightToCreate)
{
    ItemSession s;
    // Another user's personal folder gives no rights.
    const QString folder = s.store().userFolder(LoggedOnSession::kBerndId) + QStringLiteral("in");
    auto foreign = std::make_shared<CApiArchive>(s.account, folder);
    // A null result alone does not prove that nothing was stored, since types 9 to 11 give null
    // after the server has made the entry. The number of records settles it.
    const size_t before = s.store().records(s.store().localPath(folder).value(), 34).size();
    EXPECT_EQ(foreign->newArchiveEntryWithMailItem(nullptr, ITEMTYPE_MAIL, QStringLiteral("x"), 0, 0), nullptr);
    EXPECT_EQ(s.store().records(s.store().localPath(folder).value(), 34).size(), before);
}

TEST(ItemBase, DocumentItemsOfAnArchive)
{
    ItemSession s;
    std::shared_ptr<CApiArchive> in = s.archive(ApiArchiveType::InBox);
    ASSERT_NE(in, nullptr);
    // Extended types 0x10, 0x20 and 0x30 give no document item, unless a flag decides the type
    // first: 0x20 with SR_FLAG_EXT_DOC_TYPE_10 and 0x30 with the calendar flag are both made.
    const struct
    {
        TSendRec record;
        bool made;
    } cases[] = {
        {recordOf(SR_KIND_EMAIL), true},
        {recordOf(SR_KIND_EXTENDED, 0x00), true},
        {recordOf(SR_KIND_EXTENDED, 0x10), false},
        {recordOf(SR_KIND_EXTENDED, 0x20), false},
        {recordOf(SR_KIND_EXTENDED, 0x30), false},
        {recordOf(SR_KIND_EXTENDED, 0x40), true},
        {recordOf(SR_KIND_EXTENDED, 0x20, SR_FLAG_EXT_DOC_TYPE_10), true},
        {recordOf(SR_KIND_EXTENDED, 0x30, SR_FLAG_CALENDAR), true},
    };
    for (const auto& c : cases) {
        std::shared_ptr<CApiDocumentItem> item = in->newDocumentItemWithSendRec(c.record);
        ASSERT_EQ(item != nullptr, c.made) << "ext " << int(c.record._ExtDocType());
        if (!item)
            continue;
        EXPECT_EQ(item->parent(), std::static_pointer_cast<CApiObject>(in));
        EXPECT_EQ(item->account(), s.account);
        // The whole record is compared, so the item has to take it over unchanged, without filling
        // in or correcting a field.
        EXPECT_EQ(std::memcmp(item->sendRec()->bytes(), c.record.bytes(), TSendRec::kSize), 0);
    }
    // An archive that is not shared cannot be its items' parent.
    CApiArchive plain(s.account, in->archivePath());
    std::shared_ptr<CApiDocumentItem> orphan = plain.newDocumentItemWithSendRec(recordOf(SR_KIND_EMAIL));
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->parent(), nullptr);
}

TEST(ItemBase, AddressRecordIsReadFromTheParentArchive)
{
    ItemSession s;
    std::shared_ptr<CApiArchive> book = s.archive(ApiArchiveType::PersonalAddresses);
    ASSERT_NE(book, nullptr);
    std::shared_ptr<CApiDocumentItem> entry =
        book->newArchiveEntryWithMailItem(nullptr, ITEMTYPE_ADDRESS, QStringLiteral("Carla"), 0, 0);
    ASSERT_NE(entry, nullptr);
    // The entry already has an address record in memory, so loading it there would ask the server
    // nothing. A new item made from a copy of its record starts without one.
    const TSendRec record = *entry->sendRec();

    // No address record on the server yet: nothing is taken for one.
    std::shared_ptr<CApiDocumentItem> item = book->newDocumentItemWithSendRec(record);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->loadAddressRecord());
    EXPECT_EQ(item->addressRecord(), nullptr);

    CApiDocumentItem::AddrRecBytes stored{};
    // The pattern makes shifted or cut data visible: byte 0 is 1, byte 1 is 8, and byte 37 is 260,
    // which wraps to 4.
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = uint8_t(i * 7 + 1);
    // The address record is kept in the same archive under the same number as the entry's own
    // record, but as record type 43 instead of 34.
    ASSERT_EQ(SLSetSysRecAbsolute(s.handle(), 43, record.recno(), stored.data(), book->archivePath(), 512), 1);
    // The same item failed to load a moment ago, so a failure is not remembered and the server is
    // asked again.
    EXPECT_TRUE(item->loadAddressRecord());
    ASSERT_NE(item->addressRecord(), nullptr);
    EXPECT_EQ(*item->addressRecord(), stored);

    // Without an archive parent nothing is asked.
    CApiDocumentItem loose(nullptr, s.account, record);
    s.markRequest();
    EXPECT_FALSE(loose.loadAddressRecord());
    EXPECT_TRUE(s.nothingSent());
}

TEST(ItemBase, SavingWritesTheRecordWithAllDayStopAndLastChange)
{
    ItemSession s;
    std::shared_ptr<CApiArchive> cal = s.archive(ApiArchiveType::Calendar);
    ASSERT_NE(cal, nullptr);
    std::shared_ptr<CApiDocumentItem> item =
        cal->newArchiveEntryWithMailItem(nullptr, ITEMTYPE_APPOINTMENT, QStringLiteral("Holiday"), 0, 0);
    ASSERT_NE(item, nullptr);
    TSendRec& r = *item->sendRec();
    r.setFlags(r.Flags() | SR_FLAG_ALL_DAY);
    r.setSendTime(1000000000);
    r.setStopTime(0);
    // An old time that cannot be mistaken for the present, so a save that does not renew it is
    // noticed.
    r.setLastChangedTime(5);
    // The clock may move on during the save, so the new time is checked against readings from
    // before and after it, not against a single value.
    const int32_t before = fltime();
    EXPECT_EQ(item->save(nullptr, 0), ITEM_DONE);
    const int32_t after = fltime();
    // The stop time is 23:59 of the day of the send time: 1000000000 leaves 6400 when divided by
    // 86400, so the day starts at 999993600, and 86340 seconds are added.
    EXPECT_EQ(r.StopTime(), 1000079940u);
    EXPECT_GE(int32_t(r.LastChangedTime()), before);
    EXPECT_LE(int32_t(r.LastChangedTime()), after);
    std::optional<TSendRec> stored = s.storedRecord(*cal, r.recno());
    ASSERT_TRUE(stored);
    // Equal bytes show that stop time and last change were set in the item's own record before it
    // was written, so memory and server agree after a save.
    EXPECT_EQ(std::memcmp(stored->bytes(), r.bytes(), TSendRec::kSize), 0);

    // A stop time that is set stays; with the no-change mark the last-change time stays too.
    r.setStopTime(1000003600);
    item->setNoLastChange(true);
    r.setLastChangedTime(5);
    SetSRSubjectUnicode(&r, QStringLiteral("Holiday, moved"));
    EXPECT_EQ(item->save(nullptr, 0), ITEM_DONE);
    stored = s.storedRecord(*cal, r.recno());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->StopTime(), 1000003600u);
    EXPECT_EQ(stored->LastChangedTime(), 5u);
    EXPECT_EQ(tagText(*stored, SR_TAG_SUBJECT), QStringLiteral("Holiday, moved"));

    // Not all-day: the stop time stays 0.
    r.setFlags(r.Flags() & ~uint32_t(SR_FLAG_ALL_DAY));
    r.setStopTime(0);
    EXPECT_EQ(item->save(nullptr, 0), ITEM_DONE);
    EXPECT_EQ(r.StopTime(), 0u);
}

TEST(ItemBase, AllDayStopTimeTakesTheRemainderTowardsZero)
{
    // Server times are signed: before 1970 the day starts later, not earlier.
    const struct
    {
        // A time on the day's start keeps it: 86400 gives 86400 + 86340 = 172740. For -86401 the
        // signed remainder is -1, so the day starts at -86400 and the stop time is -60; an
        // unsigned remainder would give another result.
        uint32_t sendTime;
        uint32_t stopTime;
    } cases[] = {
        {1000000000, 1000079940},
        {86400, 172740},
        {0, 86340},
        {uint32_t(-86401), uint32_t(-86400 + 86340)},
    };
    ItemSession s;
    std::shared_ptr<CApiArchive> cal = s.archive(ApiArchiveType::Calendar);
    ASSERT_NE(cal, nullptr);
    for (const auto& c : cases) {
        TSendRec r = recordOf(SR_KIND_EMAIL, 0, SR_FLAG_CALENDAR | SR_FLAG_ALL_DAY);
        r.setSendTime(c.sendTime);
        // The record was not made through the archive and has no number yet, so it is written
        // under -2, as the new job record is in the job-list test.
        r.setRecno(uint32_t(-2));
        CApiDocumentItem item(cal, s.account, r);
        EXPECT_EQ(item.save(nullptr, 0), ITEM_DONE);
        EXPECT_EQ(item.sendRec()->StopTime(), c.stopTime) << c.sendTime;
    }
}

TEST(ItemBase, SaveFailuresAreReported)
{
    ItemSession s;
    TSendRec r = recordOf(SR_KIND_EMAIL);
    r.setRecno(1);

    // Without an archive parent: nothing is written.
    CApiDocumentItem loose(nullptr, s.account, r);
    // One mark serves both failures below: neither save sends a request, so it is still in place
    // at the second check.
    s.markRequest();
    EXPECT_EQ(loose.save(nullptr, 0), ITEM_FAILED);
    EXPECT_TRUE(s.nothingSent());
    // A parent that is there but is not an archive counts the same as no parent.
    auto notAnArchive = std::make_shared<CApiDocumentItem>(nullptr, s.account, r);
    CApiDocumentItem child(notAnArchive, s.account, r);
    EXPECT_EQ(child.save(nullptr, 0), ITEM_FAILED);
    EXPECT_TRUE(s.nothingSent());

    // The server refuses the record (an archive that does not exist).
    auto missing = std::make_shared<CApiArchive>(
        s.account, s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("gone"));
    // This item does have an archive as its parent, so its path is only found wanting by the
    // server, whose refusal has to come back as ITEM_FAILED.
    CApiDocumentItem refused(missing, s.account, r);
    EXPECT_EQ(refused.save(nullptr, 0), ITEM_FAILED);

    // No session.
    std::shared_ptr<CApiArchive> in = s.archive(ApiArchiveType::InBox);
    CApiDocumentItem offline(in, s.account, r);
    // Archive and item are made before the logoff, as fetching the archive needs the session; so
    // the save itself is what meets the missing session.
    s.account->logoff();
    EXPECT_EQ(offline.save(nullptr, 0), ITEM_FAILED);
}

TEST(ItemBase, JobListItemIsSavedAsJobRecord)
{
    ItemSession s;
    TSendRec job = recordOf(SR_KIND_EMAIL);
    SetSRSubjectUnicode(&job, QStringLiteral("waiting"));
    job.setRecno(uint32_t(-2));
    ASSERT_GT(SLSetSysRecAbsolute(s.handle(), 9, uint32_t(-2), job.bytes(), QString(), 430), 0);
    // The job was written under -2, so the number it was given is looked up in the server's store
    // and put into the record. Without it the item's save could not reach this job.
    const std::vector<std::pair<int32_t, QByteArray>> jobs =
        s.store().records(s.store().localPath(s.store().apiPath()).value(), 9);
    ASSERT_EQ(jobs.size(), 1u);
    job.setRecno(uint32_t(jobs[0].first));

    JobListItem item(nullptr, s.account, job);
    item.markFromJobList();
    EXPECT_TRUE(item.isFromJobList());
    SetSRSubjectUnicode(item.sendRec(), QStringLiteral("changed while waiting"));
    // The no-change mark is not set on this item, so a calendar entry saved like this would get
    // the present time. That 5 is read back shows that the job-list path leaves the field alone.
    item.sendRec()->setLastChangedTime(5);
    EXPECT_EQ(item.save(nullptr, 0), ITEM_DONE) << "a job-list item needs no archive";
    TSendRec stored;
    ASSERT_GE(SLGetNewSysPartRecEx(s.handle(), 9, SYSREC_NO_PATH, job.recno(), 0, stored.bytes(), 430), 0);
    EXPECT_EQ(tagText(stored, SR_TAG_SUBJECT), QStringLiteral("changed while waiting"));
    EXPECT_EQ(stored.LastChangedTime(), 5u) << "a job's record is written as it is";
}
