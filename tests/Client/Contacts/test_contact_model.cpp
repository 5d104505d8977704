// The contact engine's model: the folder list and its configuration text, the request queue, the
// elements of a completion result, and the decoding of the server's record lines.
#include "Client/Contacts/ContactCollections.h"
#include "Client/Contacts/ContactJobs.h"
#include "Client/Contacts/ContactLines.h"
#include "Client/Contacts/ContactManager.h"
#include "Platform/WireBytes.h"
#include "QVAPI/items/ApiAddress.h"

#include <gtest/gtest.h>

namespace {

// Both callbacks are empty because the tests need a receiver only for its identity: the queue
// tells filter requests apart by the receiver they carry.
struct NoReceiver : IContactManagerCallback
{
    void filterResult(const CApiContactElementCollectionPtr&) override {}
    void addressResolved(const std::shared_ptr<CApiAddress>&, const std::any&) override {}
};

// Gives a 16-bit value in the two-byte form the record lines use, low byte first: 29 becomes 1D
// 00. The array is sized before the write because put16 fills bytes that already exist.
QByteArray u16(uint16_t v)
{
    QByteArray b(2, '\0');
    wire::put16(reinterpret_cast<uint8_t*>(b.data()), 0, v);
    return b;
}

}  // namespace

// Each row is parsed, compared flag by flag, then written out with getData and parsed again, so
// reading and writing are held to the same format. The rows fix the defaults for flags left out:
// active and sub-folders on, events off. They also show that "yes", "T", "t" and "+007" count as
// true, "no", "-0" and " 0 " as false, a fifth part is ignored, and an entry without a path is
// dropped.
TEST(ContactFolders, ConfigurationTextEntriesAndFlags)
{
    const struct
    {
        const char* text;
        std::vector<std::tuple<const char*, bool, bool, bool>> folders;  // path, active, sub-folders, events
    } rows[] = {
        {"\\\\S\\QORVEL\\a|0", {{"\\\\S\\QORVEL\\a", false, true, false}}},
        {",\\\\S\\QORVEL\\p", {{"\\\\S\\QORVEL\\p", true, true, false}}},
        {"a|yes|no|T|extra,b| 0 ,", {{"a", true, false, true}, {"b", false, true, false}}},
        {"a|+007|-0|t", {{"a", true, false, true}}},
        {"", {}},
        {"|1|1", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        CApiContactArchiveCollection folders;
        folders.initialize(QString::fromLatin1(row.text));
        // Stops the test on a wrong count, since the loop below dereferences each item and an
        // index past the end gives a null pointer.
        ASSERT_EQ(folders.getCount(), int32_t(row.folders.size()));
        for (size_t i = 0; i < row.folders.size(); ++i) {
            const auto f = folders.copyItemAtIndex(int32_t(i));
            EXPECT_EQ(f->getPath(), QString::fromLatin1(std::get<0>(row.folders[i])));
            EXPECT_EQ(f->getActive(), std::get<1>(row.folders[i]));
            EXPECT_EQ(f->getIncludeSubFolders(), std::get<2>(row.folders[i]));
            EXPECT_EQ(f->getNotification(), std::get<3>(row.folders[i]));
        }
        // The text the list gives reads back as the same list.
        CApiContactArchiveCollection again;
        // The text need not equal the input, because getData writes out flags the input left to
        // their defaults. Only the parsed folders are compared.
        again.initialize(folders.getData());
        ASSERT_EQ(again.getCount(), folders.getCount());
        for (int32_t i = 0; i < folders.getCount(); ++i) {
            EXPECT_EQ(again.copyItemAtIndex(i)->getPath(), folders.copyItemAtIndex(i)->getPath());
            EXPECT_EQ(again.copyItemAtIndex(i)->getActive(), folders.copyItemAtIndex(i)->getActive());
            EXPECT_EQ(again.copyItemAtIndex(i)->getIncludeSubFolders(), folders.copyItemAtIndex(i)->getIncludeSubFolders());
            EXPECT_EQ(again.copyItemAtIndex(i)->getNotification(), folders.copyItemAtIndex(i)->getNotification());
        }
        // The index one past the end gives null. For the two rows without folders this is index 0
        // of an empty list.
        EXPECT_EQ(folders.copyItemAtIndex(folders.getCount()), nullptr);
    }
}

TEST(ContactFolders, FindingAndAdding)
{
    CApiContactArchiveCollection folders;
    folders.initialize(QStringLiteral("\\\\S\\Q\\Kunden|0"));
    // Paths are matched without regard to case, so a folder spelled differently is found instead
    // of being added a second time.
    EXPECT_NE(folders.copyFindItemByArchive(QStringLiteral("\\\\s\\q\\KUNDEN")), nullptr);
    EXPECT_EQ(folders.copyFindItemByArchive(QStringLiteral("\\\\S\\Q\\Other")), nullptr);
    // A folder added by path goes to the end of the list and is the same object that
    // copyItemAtIndex hands out, so changes made through the returned pointer show in the list.
    const auto added = folders.addItemByArchiveRetained(QStringLiteral("\\\\S\\Q\\Other"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(folders.copyItemAtIndex(1), added);
    // A comma separates entries and a bar separates flags in the configuration text. A path
    // holding either could not be read back, so it is refused with null, as is an empty path.
    EXPECT_EQ(folders.addItemByArchiveRetained(QStringLiteral("a,b")), nullptr);
    EXPECT_EQ(folders.addItemByArchiveRetained(QStringLiteral("a|b")), nullptr);
    EXPECT_EQ(folders.addItemByArchiveRetained(QString()), nullptr);
    // The refused paths left no trace, and the added folder carries the default flags 1, 1, 0.
    EXPECT_EQ(folders.getData(), QStringLiteral("\\\\S\\Q\\Kunden|0|1|0,\\\\S\\Q\\Other|1|1|0"));
}

// Checks the coalescing twice: through the engine, by return codes and queue length, and on a bare
// queue, where the order of the jobs can be seen as well.
TEST(ContactRequests, FiltersAreCoalescedPerReceiverAndGoFirst)
{
    CApiContactManager engine;  // not started: requests wait in its queue
    auto field = std::make_shared<NoReceiver>();
    auto other = std::make_shared<NoReceiver>();
    auto unlinked = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    unlinked->setEmailAddress(QStringLiteral("a@b.example"));
    // A return of 0 means the request was queued. This address has mail text but no address ID, so
    // there is something to look up.
    EXPECT_EQ(engine.resolveAddress(unlinked, false, 1, field), 0);
    EXPECT_EQ(engine.filterSimple(QStringLiteral("a"), 1, field), 0);
    EXPECT_EQ(engine.filterSimple(QStringLiteral("ab"), 1, other), 0);
    EXPECT_EQ(engine.filterSimple(QStringLiteral("abc"), 1, field), 0);
    EXPECT_EQ(engine.filterSimple(QStringLiteral("abcd"), 1, field), 0);
    // Five requests leave three jobs: the resolve, the filter for "other", and one filter for
    // "field", where "abc" replaced "a" and "abcd" replaced "abc".
    EXPECT_EQ(engine.queuedJobs(), 3u);

    // Requests that need nothing queue nothing.
    EXPECT_EQ(engine.filterSimple(QString(), 1, field), 1);
    EXPECT_EQ(engine.resolveString(QString(), 1, field), 1);
    auto linked = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    linked->setEmailAddress(QStringLiteral("a@b.example"));
    // With an address ID set there is nothing left to resolve, so the call returns 1. The address
    // without any mail text further down also gives 1.
    linked->setAddressID(4);
    EXPECT_EQ(engine.resolveAddress(linked, false, 1, field), 1);
    EXPECT_EQ(engine.resolveAddress(std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>()), false, 1, field), 1);
    EXPECT_EQ(engine.queuedJobs(), 3u);

    ContactJobQueue queue;
    int notified = 0;
    queue.setNotifier([&] { ++notified; });
    auto resolve = std::make_shared<CApiContactManagerJobResolveString>();
    // The resolve job goes in first, yet must come out last, because the filters are inserted with
    // true and go ahead of it.
    queue.insertJob(resolve, false);
    for (const char* text : {"a", "ab", "abc"}) {
        auto filter = std::make_shared<CApiContactManagerJob>(CONTACTJOB_FILTER);
        // The receiver has to be set before the insert, since the queue compares it to find the
        // older filter that the new one replaces.
        filter->m_pCallback = field;
        filter->setFilterString(QLatin1String(text));
        queue.insertJob(filter, true);
    }
    auto foreign = std::make_shared<CApiContactManagerJob>(CONTACTJOB_FILTER);
    foreign->m_pCallback = other;
    queue.insertJob(foreign, true);
    // The notifier runs for each of the five inserts, including the two that only replaced a
    // waiting filter.
    EXPECT_EQ(notified, 5);
    ASSERT_EQ(queue.count(), 3u);
    // The filter inserted last at the front comes out first, then the surviving filter of the
    // other receiver with its newest text, then the resolve. An empty queue gives null instead of
    // waiting.
    EXPECT_EQ(queue.copyNextJob(), foreign);
    const auto mine = queue.copyNextJob();
    EXPECT_EQ(mine->filterString(), QStringLiteral("abc"));
    EXPECT_EQ(queue.copyNextJob(), resolve);
    EXPECT_EQ(queue.copyNextJob(), nullptr);
}

// Flags are collected until a wait or take asks for them, and asking clears them, except for the
// stop flag, which stays set so that later waits see it too.
TEST(ContactWakeFlags, FlagsAreNeverLostAndAStopStays)
{
    ContactWake wake;
    wake.set(ContactWake::Jobs);
    wake.set(ContactWake::Timer);
    // A wait for the stop alone leaves the other flags for later.
    EXPECT_EQ(wake.wait(ContactWake::Stop, std::chrono::steady_clock::now()), 0u);
    // Without a deadline this wait would block for good if the previous one had swallowed the
    // flags. It returns at once because both are still set.
    EXPECT_EQ(wake.wait(ContactWake::Jobs | ContactWake::Timer, std::nullopt), uint32_t(ContactWake::Jobs | ContactWake::Timer));
    wake.set(ContactWake::Stop);
    wake.set(ContactWake::Jobs);
    EXPECT_EQ(wake.wait(ContactWake::Jobs | ContactWake::Stop, std::nullopt), uint32_t(ContactWake::Jobs | ContactWake::Stop));
    EXPECT_TRUE(wake.stopRequested());
    // The wait above consumed Jobs but not Stop, so only Stop is reported here, and it remains set
    // even after the take.
    EXPECT_EQ(wake.take(ContactWake::Stop | ContactWake::Jobs), uint32_t(ContactWake::Stop));
    EXPECT_TRUE(wake.stopRequested());
}

// Builds a collection of four elements, narrows it by names and by numbers, then adds a local
// user. The numbers in the rows are positions in the full collection.
TEST(ContactElements, NamesAddressesAndNumbers)
{
    auto collection = std::make_shared<CApiContactElementCollection>();
    collection->setFilterString(QStringLiteral("Be"));
    // The address slot takes a mail address or a phone number, so the same helper serves both
    // kinds of search.
    const auto element = [](const char* display, const char* first, const char* last, const char* company,
                             const char* address) {
        auto e = std::make_shared<CApiContactElement>();
        e->setDisplayName(QString::fromUtf8(display));
        e->setFirstName(QString::fromUtf8(first));
        e->setLastName(QString::fromUtf8(last));
        e->setCompany(QString::fromUtf8(company));
        e->setAddress(QString::fromUtf8(address));
        return e;
    };
    collection->addElement(element("Anna Berger", "Anna", "Berger", "", "anna.berger@x.example"));
    collection->addElement(element("Carl Zorn", "Carl", "Zorn", "Beta AG", "carl@x.example"));
    collection->addElement(element("Dora Ohm", "Dora", "Ohm", "", "d.ohm.becker@x.example"));
    collection->addElement(element("Emil M\u00FCller", "Emil", "M\u00FCller", "", "030 1234"));
    // A null element is rejected with kNotAdded, and an insert at 9, beyond the four present, is
    // dropped. Neither changes the count.
    EXPECT_EQ(collection->addElement(nullptr), CApiContactElementCollection::kNotAdded);
    collection->insertElement(element("X", "", "", "", ""), 9);
    EXPECT_EQ(collection->getCount(), 4);

    // Asking for the filter text the collection already has, apart from case, returns the same
    // collection, not a narrowed copy. Its elements are not tested again: "Emil" stays although
    // nothing in it starts with "be".
    EXPECT_EQ(collection->newFilteredCollectionWithString(QStringLiteral("bE"), 1), collection);
    const struct
    {
        const char* text;
        int32_t type;
        std::vector<int32_t> found;
    } rows[] = {
        {"ber", 1, {0}},            // last name, and the part after the address's dot
        {"BET", 1, {1}},            // company
        {"becker", 1, {}},          // only after the second dot
        {"ohm", 1, {2}},
        {"m\u00FC", 1, {3}},
        {"mu", 1, {}},              // no folding beyond ASCII
        {"0301", 2, {3}},           // numbers with the blanks skipped
        {"030 1235", 4, {}},
        {"030 12345", 4, {3}},      // the stored number is a start of the typed one
        {"03012", 3, {3}},
        {"carl", 3, {1}},           // first name also for numbers
        {"beta", 2, {}},            // but not the company
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The search matches starts of fields, not text anywhere inside. For numbers, blanks are
        // skipped on both sides: "030 12345" becomes 03012345, which begins with the stored
        // 0301234 and so matches under type 4, while 0301235 differs in its last digit. The
        // narrowed collection shares its elements with the full one, which the pointer comparison
        // below relies on.
        const auto narrowed = collection->newFilteredCollectionWithString(QString::fromUtf8(row.text), row.type);
        EXPECT_EQ(narrowed->getFilter(), QString::fromUtf8(row.text));
        ASSERT_EQ(narrowed->getCount(), int32_t(row.found.size()));
        for (size_t i = 0; i < row.found.size(); ++i)
            EXPECT_EQ(narrowed->copyElementAtIndex(int32_t(i)), collection->copyElementAtIndex(row.found[i]));
    }

    auto user = std::make_shared<CApiLocalAddress>(std::weak_ptr<CApiAccount>());
    user->initializeWithUser(QStringLiteral("anna"), QStringLiteral("anna@x.example"));
    user->setDisplayUser(QStringLiteral("Anna Berger"));
    collection->addAddress(user);
    // A null address adds nothing, so the user just added is the last element and the description
    // counts five.
    collection->addAddress(nullptr);
    const auto last = collection->copyElementAtIndex(collection->getCount() - 1);
    EXPECT_EQ(last->getDisplayName(), QStringLiteral("Anna Berger"));
    EXPECT_EQ(last->getAddress(), QStringLiteral("anna@x.example"));
    EXPECT_TRUE(last->isLocalUser());
    // A local user is reported as having an image although none was set here.
    EXPECT_TRUE(last->containsImage());
    EXPECT_EQ(collection->description(), QStringLiteral("CApiContactElementCollection -> elements:(5);"));
}

TEST(ContactLinesDecoding, EntriesWithFurtherAddresses)
{
    // The block holds two entries, each a kind byte and a terminated string: kind 0 ends up in
    // email3, kind 1 in fax3. The size is given because the data contains zero bytes, which would
    // end a plain C string. The literal is split after \x01 because the digits that follow would
    // otherwise be read as part of the hex escape.
    const QByteArray block = QByteArray("\x00" " drei@x.example \0" "\x01" "030 9 9\0", 27);
    const auto z = [](const char* text) { return QByteArray(text) + '\0'; };
    // Fields are told apart by position alone, so empty ones still need their terminator. The
    // block length counts its own two bytes, hence 27 + 2 = 29, and the four bytes 04 03 02 01 are
    // read low byte first as 0x01020304.
    const QByteArray bytes = z("Berger, Anna") + z(" anna@x.example ") + z("") + z("030 12 34") + z("") + z("0171 5") + z("")
                             + z("ACME") + QByteArray("\x04\x03\x02\x01", 4) + u16(uint16_t(block.size() + 2)) + block
                             + QByteArray("\\\\S\\Q\\kunden\\0000000A\0", 22) + QByteArray(1, '\x03');
    ContactEntryLine line;
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint8_t* next = DecodeContactEntryLine(kContactEntryLineInfo.data(), kContactEntryLineInfo.size(), begin,
                                                 begin + bytes.size(), line);
    // The decoder returns the position after the last byte it used, so equality with the end
    // proves that each field took exactly its share.
    ASSERT_EQ(next, begin + bytes.size());
    EXPECT_EQ(line.display, QStringLiteral("Berger, Anna"));
    // Mail addresses lose the blanks around them, while numbers lose those inside as well: "030 12
    // 34" becomes 0301234.
    EXPECT_EQ(line.email1, QStringLiteral("anna@x.example"));
    EXPECT_EQ(line.fax1, QStringLiteral("0301234"));
    EXPECT_EQ(line.voice, QStringLiteral("01715"));
    EXPECT_EQ(line.company, QStringLiteral("ACME"));
    EXPECT_EQ(line.lastChanged, 0x01020304);
    EXPECT_EQ(line.email3, QStringLiteral("drei@x.example"));
    EXPECT_EQ(line.fax3, QStringLiteral("03099"));
    // The file name is the last part of the stored path.
    EXPECT_EQ(line.fileName(), QStringLiteral("0000000A"));
    EXPECT_EQ(line.defaultAddr, 3);
    EXPECT_TRUE(line.hasAddress());

    // Every shorter cut is refused, never read beyond.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        ContactEntryLine partial;
        EXPECT_EQ(DecodeContactEntryLine(kContactEntryLineInfo.data(), kContactEntryLineInfo.size(), begin,
                                         begin + cut, partial),
                  nullptr)
            << cut;
    }
}

TEST(ContactLinesDecoding, AnUntrustedBlockLengthIsLeftUnread)
{
    // A short layout puts a one-byte field right behind the block, so the value read into
    // defaultAddr shows where decoding went on.
    const uint32_t codes[] = {CONTACTLINE_EXTRA, CONTACTLINE_DEFAULTADDR, CONTACTLINE_END};
    // 1 and 0 are too small to cover the length field itself, and 2049 is more than the decoder
    // accepts as a block. In these cases the field is not consumed, so its low byte is read as
    // defaultAddr: 2049 is 0x0801 and gives 1.
    for (const uint16_t length : {uint16_t(2049), uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(length);
        const QByteArray bytes = u16(length) + QByteArray(4, 'x');
        ContactEntryLine line;
        const auto* begin = reinterpret_cast<const uint8_t*>(bytes.constData());
        const uint8_t* next = DecodeContactEntryLine(codes, 3, begin, begin + bytes.size(), line);
        // Decoding goes on at the length field itself.
        EXPECT_EQ(next, begin + 1);
        EXPECT_EQ(line.defaultAddr, uint8_t(length & 0xFF));
        EXPECT_TRUE(line.email3.isEmpty());
    }
    // A block that claims more than was sent is refused.
    const QByteArray claims = u16(40) + QByteArray(4, 'x');
    ContactEntryLine line;
    const auto* begin = reinterpret_cast<const uint8_t*>(claims.constData());
    EXPECT_EQ(DecodeContactEntryLine(codes, 3, begin, begin + claims.size(), line), nullptr);
}

TEST(ContactLinesDecoding, UsersAddressesAndInitials)
{
    // The explicit size of 58 leaves out the zero byte the compiler appends to the literal. That
    // makes the second field unterminated while the first one keeps its terminator.
    const QByteArray bytes("Anna Berger\0AB,anna@x.example, a.berger@x.example,,ab2,x@y", 58);
    ContactUserLine user;
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.constData());
    // The list has no terminator: the line is incomplete.
    EXPECT_EQ(DecodeContactUserLine(kContactUserLineInfo.data(), kContactUserLineInfo.size(), begin,
                                    begin + bytes.size(), user),
              nullptr);
    const QByteArray whole = bytes + '\0';
    // The pointer must be set again because the terminated copy is a different buffer.
    begin = reinterpret_cast<const uint8_t*>(whole.constData());
    ContactUserLine complete;
    ASSERT_EQ(DecodeContactUserLine(kContactUserLineInfo.data(), kContactUserLineInfo.size(), begin,
                                    begin + whole.size(), complete),
              begin + whole.size());
    EXPECT_EQ(complete.display, QStringLiteral("Anna Berger"));
    // The list is split at commas and sorted by content: parts with an @ go to mails, the others
    // to initials, each in the order sent. Blanks around a part are removed and the empty part
    // between two commas is dropped.
    EXPECT_EQ(complete.mails, (QStringList{QStringLiteral("anna@x.example"), QStringLiteral("a.berger@x.example"),
                                          QStringLiteral("x@y")}));
    EXPECT_EQ(complete.initials, (QStringList{QStringLiteral("AB"), QStringLiteral("ab2")}));
}

// Slashes, backslashes and colons in the server and user names become underscores, so "../srv"
// turns into ".._srv" and the file stays directly in the given folder. Dots and hyphens are kept.
TEST(ContactStoreFile, NamedAfterServerAndUserWithoutFolderParts)
{
    EXPECT_EQ(ContactDatabaseFile(QStringLiteral("/c"), QStringLiteral("QORVEL-DEV"), QStringLiteral("anna")),
              QStringLiteral("/c/QORVEL-DEV-anna-contacts.db"));
    EXPECT_EQ(ContactDatabaseFile(QStringLiteral("/c"), QStringLiteral("../srv"), QStringLiteral("DOM\\anna/x:y")),
              QStringLiteral("/c/.._srv-DOM_anna_x_y-contacts.db"));
}
