// Attendees: the attendee made from an address, the list's ways to add and insert attendees, the
// attendees the attendee reader adds by the channel in their flags, and an appointment's attendees
// stored on the development server and read back.
#include "AccountFixture.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

// Builds a contact whose fields all differ: fax "+49 30 1", second fax "+49 30 2", SMS "+49 170
// 3", phone "+49 30 4". A test can therefore tell from the text alone which field a result came
// from. Keep the values distinct when adding a channel, or a mix-up of two fields would pass
// unnoticed.
std::shared_ptr<CApiAddress> address(int32_t preferredType)
{
    auto a = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    a->initializeWithUser(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.org"), QString(),
                          QStringLiteral("+49 30 1"), QStringLiteral("+49 30 2"), QStringLiteral("+49 170 3"),
                          QStringLiteral("+49 30 4"));
    a->setPreferedType(preferredType);
    // Three different ids, so that a copy that swaps address id, category and user id is caught.
    a->setAddressID(17);
    a->setCategory(3);
    a->setUserID(9);
    return a;
}

// Gives the element at the index as an attendee, or null when the list holds a plain address
// there. The cast is thus a check of its own: the list has to turn what it is given into
// attendees, not just keep it.
std::shared_ptr<CApiAttendee> attendeeAt(const CApiAttendees& list, uint32_t index)
{
    return std::dynamic_pointer_cast<CApiAttendee>(list.copyItemAtIndex(index).address);
}

}  // namespace

// Copies an address into an attendee and checks that the kind follows the preferred type while
// every other field is carried over. Both fax types give the one fax kind, so the kind alone can't
// name the number; the preferred type has to survive the copy for that.
TEST(Attendees, AttendeeFromAnAddressTakesTheKindOfItsPreferredChannel)
{
    struct Case
    {
        int32_t preferred;
        uint32_t kind;
        const char* preferredAddress;
    } cases[] = {
        {PREFTYPE_FAX, ATTENDEE_KIND_FAX, "+49 30 1"},
        {PREFTYPE_SECOND_FAX, ATTENDEE_KIND_FAX, "+49 30 2"},
        {PREFTYPE_EMAIL, ATTENDEE_KIND_EMAIL, "ada@example.org"},
        {PREFTYPE_PHONE, ATTENDEE_KIND_PHONE, "+49 30 4"},
        {PREFTYPE_SMS, ATTENDEE_KIND_SMS, "+49 170 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        std::shared_ptr<CApiAddress> source = address(c.preferred);
        CApiAttendee a(nullptr, std::weak_ptr<CApiAccount>(), *source);
        // Compares the whole word, not just the kind bits: an attendee made from an address starts
        // without a role or an answer.
        EXPECT_EQ(a.flags(), c.kind);
        EXPECT_EQ(a.trackingID(), (std::array<uint32_t, 2>{0, 0}));
        EXPECT_EQ(a.preferedType(), c.preferred);
        EXPECT_EQ(a.addressType(), source->addressType());
        QString preferred;
        // The text is looked up through the preferred type. With PREFTYPE_SECOND_FAX it must be
        // "+49 30 2", although faxNumber() still gives "+49 30 1".
        a.getPreferredAddress(preferred);
        EXPECT_EQ(preferred, QString::fromLatin1(c.preferredAddress));
        EXPECT_EQ(a.displayName(), QStringLiteral("Ada Lovelace"));
        EXPECT_EQ(a.emailAddress(), QStringLiteral("ada@example.org"));
        EXPECT_EQ(a.faxNumber(), QStringLiteral("+49 30 1"));
        EXPECT_EQ(a.altFaxNumber(), QStringLiteral("+49 30 2"));
        EXPECT_EQ(a.phoneNumber(), QStringLiteral("+49 30 4"));
        EXPECT_EQ(a.smsNumber(), QStringLiteral("+49 170 3"));
        EXPECT_EQ(a.addressID(), 17);
        EXPECT_EQ(a.category(), 3);
        EXPECT_EQ(a.userID(), 9);
    }

    // An address that prefers its second e-mail (held in the e-mail field, as read from a stored
    // record) stays an e-mail attendee that is written with that address.
    TAddrRec record;
    record.setDefaultAddress(PREFTYPE_SECOND_EMAIL);
    _addstrbyid(record.Text(), TAddrRec::kTextSize, "second@example.org", 99, ADDR_TAG_SECOND_EMAIL);
    CApiAddress second(nullptr, std::weak_ptr<CApiAccount>());
    second.initializeWithAddrRec(record, 4);
    // Stops here if the record's default address was not taken over, since the checks below would
    // then exercise an ordinary e-mail address and prove nothing about the second one.
    ASSERT_EQ(second.preferedType(), PREFTYPE_SECOND_EMAIL);
    CApiAttendee a(nullptr, std::weak_ptr<CApiAccount>(), second);
    EXPECT_EQ(a.flags(), ATTENDEE_KIND_EMAIL);
    QString preferred;
    a.getPreferredAddress(preferred);
    EXPECT_EQ(preferred, QStringLiteral("second@example.org"));
}

// Checks the state of an attendee made from nothing, and that getDisplayName gives the e-mail
// address for as long as no name is set.
TEST(Attendees, NewAttendeeIsAnEMailAttendeeAndItsNameFallsBackToTheEMail)
{
    CApiAttendee a(nullptr, std::weak_ptr<CApiAccount>());
    EXPECT_EQ(a.flags(), ATTENDEE_KIND_EMAIL);
    EXPECT_EQ(a.trackingID(), (std::array<uint32_t, 2>{0, 0}));
    a.setEmailAddress(QStringLiteral("bob@example.org"));
    QString name;
    a.getDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("bob@example.org"));
    a.setDisplayName(QStringLiteral("Bob"));
    a.getDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("Bob"));
    // Through the address class too.
    const CApiAddress& base = a;
    // Clearing the name must bring the e-mail address back after "Bob" was set, so the fallback
    // has to be worked out when the name is asked for, not stored once. A caller that knows the
    // object just as a CApiAddress has to get the same answer.
    a.setDisplayName(QString());
    base.getDisplayName(name);
    EXPECT_EQ(name, QStringLiteral("bob@example.org"));
}

// The lowest hex digit of the flags picks the field that receives the text: 0 and 1 e-mail, 2 SMS,
// 3 phone, 4 fax. For example 0x4403 ends in 3, so "x" becomes the phone number. The higher bits
// have no say in this but must be kept. With 5 or F no field matches: text and name are dropped,
// yet the attendee is still added with its flags, user id and tracking words.
TEST(Attendees, AddAttendeeFillsTheChannelOfTheFlagsAndKeepsTheWholeWord)
{
    struct Case
    {
        uint32_t flags;
        int32_t addressType, preferredType;
        const char* email;
        const char* fax;
        const char* phone;
        const char* sms;
        const char* name;
    } cases[] = {
        {0x0000, ADDRTYPE_EMAIL, PREFTYPE_EMAIL, "x", "", "", "", "Name"},
        {0x1101, ADDRTYPE_EMAIL, PREFTYPE_EMAIL, "x", "", "", "", "Name"},
        {0x2202, ADDRTYPE_SMS, PREFTYPE_SMS, "", "", "", "x", "Name"},
        {0x4403, ADDRTYPE_DIROV, PREFTYPE_PHONE, "", "", "x", "", "Name"},
        {0x8104, ADDRTYPE_FAX, PREFTYPE_FAX, "", "x", "", "", "Name"},
        {0x0105, ADDRTYPE_EMAIL, PREFTYPE_FAX, "", "", "", "", ""},
        {0xF70F, ADDRTYPE_EMAIL, PREFTYPE_FAX, "", "", "", "", ""},
    };
    // Deliberately the plain address list: addAttendee has to create attendees here too, which the
    // cast in the loop confirms.
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    const uint32_t tracking[2] = {0x12345678, 0x9ABCDEF0};
    // Runs on over all cases because the list is never emptied. The seven cases fill places 0 to
    // 6, which leaves 7 as the place of the attendee added after the loop.
    uint32_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The result is 0 even for flags that match no channel, so it doesn't tell a caller that
        // the text was dropped.
        EXPECT_EQ(list.addAttendee(QStringLiteral("x"), QStringLiteral("Name"), 0x12, c.flags, tracking), 0u);
        ASSERT_EQ(list.getCount(), index + 1);
        auto a = std::dynamic_pointer_cast<CApiAttendee>(list.copyItemAtIndex(index++).address);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->flags(), c.flags);
        EXPECT_EQ(a->userID(), 0x12);
        EXPECT_EQ(a->trackingID(), (std::array<uint32_t, 2>{0x12345678, 0x9ABCDEF0}));
        EXPECT_EQ(a->addressType(), c.addressType);
        EXPECT_EQ(a->preferedType(), c.preferredType);
        EXPECT_EQ(a->emailAddress(), QString::fromLatin1(c.email));
        EXPECT_EQ(a->faxNumber(), QString::fromLatin1(c.fax));
        EXPECT_EQ(a->phoneNumber(), QString::fromLatin1(c.phone));
        EXPECT_EQ(a->smsNumber(), QString::fromLatin1(c.sms));
        EXPECT_EQ(a->displayName(), QString::fromLatin1(c.name));
    }
    // Without tracking words the attendee has none.
    list.addAttendee(QStringLiteral("y"), QString(), 0, 1, nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<CApiAttendee>(list.copyItemAtIndex(index).address)->trackingID(),
              (std::array<uint32_t, 2>{0, 0}));
}

// Runs each text through both adding and inserting, since the two must make the same attendee and
// differ just in where it lands. The type picks the channel: 0 e-mail, 1 fax, 2 phone, 3 SMS. Type
// 4 matches none, so the number is kept as the address type while the text is lost; the display
// name stays.
TEST(Attendees, TextsBecomeAttendeesOfTheChannelTheTypeNames)
{
    struct Case
    {
        const char* text;
        const char* displayName;
        int32_t type;
        uint32_t result;  // 0, or the new count (the list holds one attendee before)
        uint32_t kind;
        int32_t addressType, preferredType;
        const char* email;
        const char* fax;
        const char* phone;
        const char* sms;
    } cases[] = {
        {"eve@example.org", "Eve", 0, 0, 1, ADDRTYPE_EMAIL, PREFTYPE_EMAIL, "eve@example.org", "", "", ""},
        {"eve@example.org", "", 0, 0, 1, ADDRTYPE_EMAIL, PREFTYPE_EMAIL, "eve@example.org", "", "", ""},
        // A display name that is a number is no mail address: no kind, the count as the result.
        {"eve@example.org", "030 1234", 0, 2, 0, ADDRTYPE_EMAIL, PREFTYPE_EMAIL, "eve@example.org", "", "", ""},
        {"+49 30 5", "Fax", 1, 0, 4, ADDRTYPE_FAX, PREFTYPE_FAX, "", "+49 30 5", "", ""},
        {"+49 30 6", "Phone", 2, 0, 3, ADDRTYPE_DIROV, PREFTYPE_PHONE, "", "", "+49 30 6", ""},
        {"+49 170 7", "Sms", 3, 0, 2, ADDRTYPE_SMS, PREFTYPE_SMS, "", "", "", "+49 170 7"},
        {"whatever", "Other", 4, 0, 0, 4, PREFTYPE_FAX, "", "", "", ""},
        // A negative type lets the text choose its channel.
        {"ivy@example.org", "", -1, 0, 1, ADDRTYPE_EMAIL, PREFTYPE_EMAIL, "ivy@example.org", "", "", ""},
        {"+49 30 8", "", -1, 0, 4, ADDRTYPE_FAX, PREFTYPE_FAX, "", "+49 30 8", "", ""},
    };
    for (const bool insert : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.text << " type " << c.type << (insert ? " inserted" : " added"));
            // A fresh list with one attendee for each case. The count after the call is then 2,
            // which can't be confused with the result 0 or with the 1 that refused objects give.
            CApiAttendees list{std::weak_ptr<CApiAccount>()};
            auto first = std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>());
            list.addByObject(std::shared_ptr<CApiAddress>(first), QString(), 0);
            // A value no list position here could have, so any write to it shows.
            uint32_t position = 0xDEAD;
            const QString text = QString::fromLatin1(c.text);
            const uint32_t result =
                insert ? list.insertByObject(0, text, QString::fromLatin1(c.displayName), c.type, &position)
                       : list.addByObject(text, QString::fromLatin1(c.displayName), c.type, &position);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(position, 0xDEADu) << "texts leave the position alone";
            ASSERT_EQ(list.getCount(), 2u);
            // Inserted at the front, except an attendee without a kind, which is appended.
            const uint32_t at = insert && c.result == 0 ? 0 : 1;
            // The result, not the kind, tells where the new attendee went. Type 4 has no kind but
            // returns 0, so it is inserted at index 0; the one named "030 1234" returns 2 and
            // lands at index 1 even when inserted. The attendee that was there before must be the
            // same object in the other place.
            EXPECT_EQ(list.copyItemAtIndex(1 - at).address, first);
            auto a = attendeeAt(list, at);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->flags(), c.kind);
            EXPECT_EQ(a->addressType(), c.addressType);
            EXPECT_EQ(a->preferedType(), c.preferredType);
            EXPECT_EQ(a->displayName(), QString::fromLatin1(c.displayName));
            EXPECT_EQ(a->emailAddress(), QString::fromLatin1(c.email));
            EXPECT_EQ(a->faxNumber(), QString::fromLatin1(c.fax));
            EXPECT_EQ(a->phoneNumber(), QString::fromLatin1(c.phone));
            EXPECT_EQ(a->smsNumber(), QString::fromLatin1(c.sms));
        }
    }
}

// Checks the calls that leave out the position. The first goes through a CApiAddresses reference
// and must still produce an attendee of the right channel, because callers may hold the list by
// its base type.
TEST(Attendees, TheThreeArgumentFormsPassTheTypeOn)
{
    CApiAttendees list{std::weak_ptr<CApiAccount>()};
    CApiAddresses& base = list;
    EXPECT_EQ(base.addByObject(QStringLiteral("+49 170 9"), QString(), ADDRTYPE_SMS), 0u);
    EXPECT_EQ(list.insertByObject(0, QStringLiteral("+49 30 9"), QString(), ADDRTYPE_FAX), 0u);
    // The fax was inserted at 0 after the SMS had been added, so the order is the reverse of the
    // calls.
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_EQ(attendeeAt(list, 0)->faxNumber(), QStringLiteral("+49 30 9"));
    // Masked, because this test is about the channel alone; role or answer bits would not matter
    // to it.
    EXPECT_EQ(attendeeAt(list, 0)->flags() & ATTENDEE_KIND_MASK, uint32_t(ATTENDEE_KIND_FAX));
    EXPECT_EQ(attendeeAt(list, 1)->smsNumber(), QStringLiteral("+49 170 9"));
    EXPECT_EQ(attendeeAt(list, 1)->flags() & ATTENDEE_KIND_MASK, uint32_t(ATTENDEE_KIND_SMS));
}

// Adds objects instead of texts. An attendee is kept as the very object passed in, a plain address
// is converted into a new attendee, and an empty object or null pointer is refused with 1. Unlike
// the text forms, these report the place through the position argument.
TEST(Attendees, AttendeesAndAddressesAreAddedWithTheirPosition)
{
    CApiAttendees list{std::weak_ptr<CApiAccount>()};
    auto ann = std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>());
    uint32_t position = 99;
    EXPECT_EQ(list.addByObject(std::shared_ptr<CApiAddress>(ann), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(list.addByObject(QStringLiteral("x@example.org"), QString(), 0, &position), 0u);
    // The same attendee again is appended again; the position names its first place.
    EXPECT_EQ(list.addByObject(std::shared_ptr<CApiAddress>(ann), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 0u);
    ASSERT_EQ(list.getCount(), 3u);
    EXPECT_EQ(list.copyItemAtIndex(2).address, ann);

    // An address becomes a new attendee.
    std::shared_ptr<CApiAddress> plain = address(PREFTYPE_SMS);
    // The 0 passed as type would mean e-mail for a text. For an address it has no such effect: the
    // preferred type decides, so this one becomes an SMS attendee. Three entries are present
    // before the call, hence position 3.
    EXPECT_EQ(list.addByObject(plain, QString(), 0, &position), 0u);
    EXPECT_EQ(position, 3u);
    auto made = attendeeAt(list, 3);
    ASSERT_NE(made, nullptr);
    // The list holds a converted copy, so later changes to the caller's address don't reach the
    // attendee.
    EXPECT_NE(std::shared_ptr<CApiAddress>(made), plain);
    EXPECT_EQ(made->flags(), uint32_t(ATTENDEE_KIND_SMS));
    EXPECT_EQ(made->smsNumber(), QStringLiteral("+49 170 3"));

    // An archive whose address book cannot be read adds nothing; the position is the count.
    auto archive = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QStringLiteral("\\\\S\\ARCHIVE\\a"));
    EXPECT_EQ(list.addByObject(archive, QString(), 0, &position), 0u);
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(list.getCount(), 4u);

    // Objects of no accepted kind.
    EXPECT_EQ(list.addByObject(CApiAddressObject{}, QString(), 0, &position), 1u);
    EXPECT_EQ(list.addByObject(std::shared_ptr<CApiAddress>(), QString(), 0, &position), 1u);
    EXPECT_EQ(list.getCount(), 4u);
}

// Inserting is stricter than adding: within range it takes attendee objects but refuses plain
// addresses and archives. Out of range it hands over to adding, which converts an address. The
// same address can therefore fail at index 0 and succeed at index 8.
TEST(Attendees, InsertingByIndex)
{
    CApiAttendees list{std::weak_ptr<CApiAccount>()};
    std::vector<std::shared_ptr<CApiAttendee>> made;
    for (int i = 0; i < 3; ++i) {
        made.push_back(std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>()));
        list.addByObject(std::shared_ptr<CApiAddress>(made.back()), QString(), 0);
    }
    auto extra = [] { return std::make_shared<CApiAttendee>(nullptr, std::weak_ptr<CApiAccount>()); };
    uint32_t position = 99;

    auto middle = extra();
    EXPECT_EQ(list.insertByObject(1, std::shared_ptr<CApiAddress>(middle), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(list.copyItemAtIndex(1).address, middle);
    // The attendee that was at index 1 moves to 2; nothing is overwritten.
    EXPECT_EQ(list.copyItemAtIndex(2).address, made[1]);

    // An index equal to the count inserts at the end; one beyond it, or below 0, adds.
    auto end = extra();
    EXPECT_EQ(list.insertByObject(4, std::shared_ptr<CApiAddress>(end), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 4u);
    auto beyond = extra();
    // Five entries are present, so 6 lies past the end. The attendee is appended at 5, and the
    // position reports that real place instead of the index asked for.
    EXPECT_EQ(list.insertByObject(6, std::shared_ptr<CApiAddress>(beyond), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 5u);
    auto negative = extra();
    EXPECT_EQ(list.insertByObject(-1, std::shared_ptr<CApiAddress>(negative), QString(), 0, &position), 0u);
    EXPECT_EQ(position, 6u);
    ASSERT_EQ(list.getCount(), 7u);
    EXPECT_EQ(list.copyItemAtIndex(6).address, negative);

    // An address that is no attendee, an archive or nothing is not inserted; out of range they are
    // added as addByObject would.
    std::shared_ptr<CApiAddress> plain = address(PREFTYPE_EMAIL);
    // Reset so that the check after the three refusals can prove that none of them wrote a
    // position.
    position = 99;
    EXPECT_EQ(list.insertByObject(0, plain, QString(), 0, &position), 1u);
    auto archive = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QStringLiteral("\\\\S\\ARCHIVE\\a"));
    EXPECT_EQ(list.insertByObject(0, archive, QString(), 0, &position), 1u);
    EXPECT_EQ(list.insertByObject(0, CApiAddressObject{}, QString(), 0, &position), 1u);
    EXPECT_EQ(position, 99u);
    EXPECT_EQ(list.getCount(), 7u);
    // Seven entries are present and 8 is beyond them, so the address refused above at index 0 is
    // now converted and appended at 7.
    EXPECT_EQ(list.insertByObject(8, plain, QString(), 0, &position), 0u);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(list.getCount(), 8u);
}

// Four threads change one list at the same time, each by another route: text added, address
// converted and added, text inserted at the front, attendee added from flags. Each route must lock
// around its whole change; two that overlap would lose entries or damage the storage.
TEST(Attendees, ListsFilledFromSeveralThreadsKeepEveryAttendee)
{
    CApiAttendees list{std::weak_ptr<CApiAccount>()};
    auto fill = [&](int kind) {
        for (int i = 0; i < 500; ++i) {
            switch (kind) {
            case 0:
                list.addByObject(QStringLiteral("a%1@example.org").arg(i), QString(), 0);
                break;
            case 1:
                list.addByObject(std::shared_ptr<CApiAddress>(address(PREFTYPE_FAX)), QString(), 0);
                break;
            case 2:
                // Inserting at 0 shifts the entries already there while the other threads append,
                // which makes this the route most exposed to a missing lock.
                list.insertByObject(0, QStringLiteral("+49 %1").arg(i), QString(), ADDRTYPE_FAX);
                break;
            default:
                list.addAttendee(QStringLiteral("b%1@example.org").arg(i), QString(), 0, 1, nullptr);
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int kind = 0; kind < 4; ++kind)
        threads.emplace_back(fill, kind);
    for (auto& t : threads)
        t.join();
    // 4 threads times 500 calls. The count and the elements are read after every join, when no
    // other thread touches the list any more.
    EXPECT_EQ(list.getCount(), 2000u);
    for (const CApiAddressElement& e : list.arrAddresses())
        EXPECT_NE(std::dynamic_pointer_cast<CApiAttendee>(e.address), nullptr);
}

// Takes a mixed list of attendees to the development server and back, twice: first as an ordinary
// save, then as a request that is sent. Each stored flags word is made of a kind digit, a role
// digit and an answer digit, and the two writes treat these differently.
TEST(Attendees, AnAppointmentsAttendeesAreStoredAndReadBackWithRoleAndAnswer)
{
    AccountSession s;
    QString error;
    ASSERT_TRUE(makeDemoData(s.server(), &error)) << error.toStdString();
    ASSERT_EQ(s.logon(), 0u);
    // The first appointment of the demo calendar: its item path names its property file.
    const QString cal = s.store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("cal");
    QString item;
    // Searches the calendar's records for the first with the wanted flag bit and takes the file
    // name from its text. If there is none, item stays empty and the assertion after the loop ends
    // the test before anything is written to a wrong place.
    for (const auto& [recno, bytes] : s.store().records(s.store().localPath(cal).value_or(QString()), 34)) {
        TSendRec r;
        // Copies a raw record over the structure, so the stored bytes must be at least
        // TSendRec::kSize long and laid out exactly as TSendRec expects.
        std::memcpy(r.bytes(), bytes.constData(), TSendRec::kSize);
        if (r.Flags() & 0x10000000) {
            ConvertDOSLatinUTF8(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME), item);
            break;
        }
    }
    ASSERT_FALSE(item.isEmpty());

    // The list as the appointment editor builds it: typed texts, a contact's address and attendees
    // that answered before.
    CApiAttendees list(s.account);
    list.addByObject(QStringLiteral("bernd@qorvel.example"), QStringLiteral("Bernd Kramer"), ADDRTYPE_EMAIL);
    list.addByObject(QStringLiteral("+49 30 555"), QStringLiteral("Büro"), ADDRTYPE_FAX);
    list.addByObject(QStringLiteral("+49 170 42"), QString(), ADDRTYPE_SMS);
    list.addByObject(std::shared_ptr<CApiAddress>(address(PREFTYPE_PHONE)), QString(), 0);
    auto accepted = std::make_shared<CApiAttendee>(nullptr, s.account);
    accepted->initializeWithUser(QStringLiteral("Carla"), QStringLiteral("carla@qorvel.example"));
    accepted->setUserID(0x12);
    // The three parts combine to 0x1201: kind 1, role 0x0200, answer 0x1000. The expected words
    // below can be read the same way.
    accepted->setFlags(ATTENDEE_KIND_EMAIL | ATTENDEE_ROLE_OPTIONAL | ATTENDEE_ACCEPTED);
    accepted->setTrackingID(0x0BADF00D, 7);
    list.addByObject(std::shared_ptr<CApiAddress>(accepted), QString(), 0);
    auto declined = std::make_shared<CApiAttendee>(nullptr, s.account);
    // No display name is set here. After the round trip the e-mail address stands in as the name,
    // whereas the SMS attendee without a name comes back with an empty one, having no e-mail
    // address to fall back on.
    declined->setEmailAddress(QStringLiteral("dora@qorvel.example"));
    declined->setPreferedType(PREFTYPE_EMAIL);
    declined->setFlags(ATTENDEE_KIND_EMAIL | ATTENDEE_ROLE_NONPARTICIPANT | ATTENDEE_DECLINED);
    list.addByObject(std::shared_ptr<CApiAddress>(declined), QString(), 0);
    ASSERT_EQ(list.getCount(), 6u);

    struct Expected
    {
        const char* address;
        const char* name;
        int32_t uid;
        uint32_t flags;
        uint32_t t1, t2;
    };
    // Reads the stored attendees into a new list, so the values compared come from the server and
    // not from the objects still in memory. The order must be kept as well, since entries are
    // matched by index. A failed ASSERT in here leaves just the lambda; the test itself goes on.
    auto check = [&](const std::vector<Expected>& expected) {
        CApiAttendees back(s.account);
        EXPECT_EQ(db_ReadAttendees(s.account, item, back, kAttendeesProperty), 0);
        ASSERT_EQ(back.getCount(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            auto a = attendeeAt(back, uint32_t(i));
            ASSERT_NE(a, nullptr);
            QString preferred;
            a->getPreferredAddress(preferred);
            EXPECT_EQ(preferred, QString::fromUtf8(expected[i].address));
            EXPECT_EQ(a->displayName(), QString::fromUtf8(expected[i].name));
            EXPECT_EQ(a->userID(), expected[i].uid);
            EXPECT_EQ(a->flags(), expected[i].flags);
            EXPECT_EQ(a->trackingID(), (std::array<uint32_t, 2>{expected[i].t1, expected[i].t2}));
        }
    };

    // Attendees without a role are stored as required participants; answers and tracking ids stay.
    ASSERT_EQ(db_WriteAttendees(s.account, item, list, kAttendeesProperty, 0), 6u);
    // The first four had no role and gain 0x0100, so Bernd's 0x0001 becomes 0x0101. Carla and Dora
    // already have one and keep their words 0x1201 and 0x2401 unchanged.
    check({
        {"bernd@qorvel.example", "Bernd Kramer", 0, 0x0101, 0, 0},
        {"+49 30 555", "Büro", 0, 0x0104, 0, 0},
        {"+49 170 42", "", 0, 0x0102, 0, 0},
        {"+49 30 4", "Ada Lovelace", 9, 0x0103, 0, 0},
        {"carla@qorvel.example", "Carla", 0x12, 0x1201, 0x0BADF00D, 7},
        {"dora@qorvel.example", "dora@qorvel.example", 0, 0x2401, 0, 0},
    });
    EXPECT_EQ(attendeeAt(list, 0)->flags(), 0x0101u) << "the attendee keeps the role it was given";

    // Sending a request stores every attendee as invited, the answers cleared.
    ASSERT_EQ(db_WriteAttendees(s.account, item, list, kAttendeesProperty, kAttendeesWriteInvited), 6u);
    // The answer digit is replaced by 8 while role and kind stay: Carla's 0x1201 becomes 0x8201
    // and Dora's 0x2401 becomes 0x8401. Tracking ids survive. Six entries again, not twelve,
    // because a write replaces the stored list.
    check({
        {"bernd@qorvel.example", "Bernd Kramer", 0, 0x8101, 0, 0},
        {"+49 30 555", "Büro", 0, 0x8104, 0, 0},
        {"+49 170 42", "", 0, 0x8102, 0, 0},
        {"+49 30 4", "Ada Lovelace", 9, 0x8103, 0, 0},
        {"carla@qorvel.example", "Carla", 0x12, 0x8201, 0x0BADF00D, 7},
        {"dora@qorvel.example", "dora@qorvel.example", 0, 0x8401, 0, 0},
    });
    // The list holds this same object, so the check shows that the invited state goes into the
    // stored copy alone. That differs from the role in the first write, which is also set on the
    // attendee in memory.
    EXPECT_EQ(accepted->flags(), uint32_t(ATTENDEE_KIND_EMAIL | ATTENDEE_ROLE_OPTIONAL | ATTENDEE_ACCEPTED))
        << "the attendee's own answer is not touched";
}
