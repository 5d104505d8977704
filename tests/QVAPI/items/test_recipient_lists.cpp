// Recipient lists: the adders and what they make, indexes at the end of the list, the e-mail-only
// test, and one list filled and read by several threads at once.
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ItemHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

// Checks CApiAddresses as a recipient list, first one thread at a time and then with several
// threads on one list. The adders put addresses or archives in, and the tests read them back
// through copyItemAtIndex, getAddresses and arrAddresses. Elements share their address objects
// with the reader, so a copied element can be compared by pointer and stays usable after the list
// changes. The threaded tests build on what the earlier ones pin down: adders report the new
// count, and an index past the end gives an empty element.
std::shared_ptr<CApiAddress> addressAt(const CApiAddresses& list, uint32_t index)
{
    return list.copyItemAtIndex(index).address;
}

// Makes an address that belongs to no parent and no account. Callers get a shared pointer, so they
// can later test that the list kept this very object and not a copy.
std::shared_ptr<CApiAddress> mailAddress(const QString& mail)
{
    auto a = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    a->initializeWithUser(QString(), mail);
    return a;
}

}  // namespace

TEST(RecipientList, AddersMakeAddressesOfTheirKind)
{
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    // An adder returns the count after the add, so the new element's index is the result minus
    // one: 1 here means index 0.
    EXPECT_EQ(list.addByMailAddress(QStringLiteral("m@x.example"), QStringLiteral("Mail")), 1u);
    EXPECT_EQ(list.addByFaxAddress(QStringLiteral("111"), QStringLiteral("Fax")), 2u);
    EXPECT_EQ(list.addByType(0, QStringLiteral("t0@x.example"), QStringLiteral("T0")), 3u);
    EXPECT_EQ(list.addByType(1, QStringLiteral("222"), QStringLiteral("T1")), 4u);
    EXPECT_EQ(list.addByType(2, QStringLiteral("333"), QStringLiteral("T2")), 5u);
    EXPECT_EQ(list.addByType(3, QStringLiteral("444"), QStringLiteral("T3")), 6u);
    // An unknown type returns the unchanged count, 6. A caller can see that nothing was added only
    // by comparing with the count before.
    EXPECT_EQ(list.addByType(4, QStringLiteral("555"), QStringLiteral("T4")), 6u) << "another type adds nothing";
    EXPECT_EQ(list.addByType(-1, QStringLiteral("555"), QStringLiteral("T4")), 6u);

    // Rows stand in the order of the adds, so row i describes element i. The preferred type is
    // numbered differently from the address type: 0 gives 2, 1 gives 0, 2 gives 3 and 3 gives 4.
    const struct
    {
        const char* name;
        int32_t type, pref;
        const char* preferred;
    } rows[] = {{"Mail", 0, 2, "m@x.example"}, {"Fax", 1, 0, "111"}, {"T0", 0, 2, "t0@x.example"},
                {"T1", 1, 0, "222"},           {"T2", 2, 3, "333"},  {"T3", 3, 4, "444"}};
    for (uint32_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto a = addressAt(list, i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->displayName(), QString::fromLatin1(rows[i].name));
        EXPECT_EQ(a->addressType(), rows[i].type);
        EXPECT_EQ(a->preferedType(), rows[i].pref);
        QString s;
        a->getPreferredAddress(s);
        EXPECT_EQ(s, QString::fromLatin1(rows[i].preferred));
        // An address made from a plain text carries the id -1 and has no parent.
        EXPECT_EQ(a->addressID(), -1);
        EXPECT_EQ(a->parent(), nullptr);
    }

    // Objects: an address itself, an archive standing for its book, and nothing.
    const auto own = mailAddress(QStringLiteral("own@x.example"));
    EXPECT_EQ(list.addByAddress(own), 7u);
    // The list keeps the caller's object itself, as the pointers are equal.
    EXPECT_EQ(addressAt(list, 6), own);
    // A null object is answered with 0x7FFFFFFF instead of the count, unlike an unknown type.
    EXPECT_EQ(list.addByAddress(nullptr), 0x7FFFFFFFu);
    auto archive = std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>(), QStringLiteral("\\\\S\\QORVEL\\a"));
    EXPECT_EQ(list.addByArchive(archive, true), 8u);
    EXPECT_EQ(list.copyItemAtIndex(7).archive, archive);
    // An archive element has no address, so a reader must test the pointer before using it.
    EXPECT_EQ(list.copyItemAtIndex(7).address, nullptr);
    EXPECT_EQ(list.addByArchive(nullptr, true), 0x7FFFFFFFu);
    EXPECT_EQ(list.addByArchive(nullptr, false), 0x7FFFFFFFu);
    // Six texts, one address and one archive make 8; the calls with null left the list alone.
    EXPECT_EQ(list.getCount(), 8u);
    EXPECT_TRUE(list.description().endsWith(QStringLiteral(" -> addresses:(8);")));
}

TEST(RecipientList, AddByObjectTakesTextsOnly)
{
    const struct
    {
        const char* what;
        CApiAddressObject object;
        QString name;
        int32_t type;
        // The list holds one address before the call, so a result of 1 also equals the old count.
        // The separate field added therefore decides whether an element was really appended.
        uint32_t result;  // 99: the new count
        bool added;
        // These fields and the texts below are compared only in rows that add an address; in the
        // others they are fillers.
        int32_t addressType, pref;
        const char* mail;
        const char* fax;
        const char* phone;
        const char* sms;
    } rows[] = {
        {"an address is no text", mailAddress(QStringLiteral("a@x.example")), QStringLiteral("N"), 0, 1, false, 0, 0, "", "", "", ""},
        {"nothing is no text", std::monostate(), QStringLiteral("N"), 0, 1, false, 0, 0, "", "", "", ""},
        {"e-mail", QStringLiteral("m@x.example"), QStringLiteral("Anna"), 0, 0, true, 0, 2, "m@x.example", "", "", ""},
        {"e-mail under a number", QStringLiteral("m@x.example"), QStringLiteral("0171 555"), 0, 99, true, 0, 2, "m@x.example", "", "", ""},
        {"fax", QStringLiteral("111"), QString(), 1, 0, true, 1, 0, "", "111", "", ""},
        {"phone", QStringLiteral("222"), QString(), 2, 0, true, 2, 3, "", "", "222", ""},
        {"SMS", QStringLiteral("333"), QString(), 3, 0, true, 3, 4, "", "", "", "333"},
        {"a greater type sets only the type", QStringLiteral("444"), QString(), 7, 0, true, 7, 0, "", "", "", ""},
        {"negative type: a mail address", QStringLiteral("typed@x.example"), QString(), -1, 0, true, 0, 2, "typed@x.example", "", "", ""},
        {"negative type: a number", QStringLiteral("+49 30 1234"), QString(), -1, 0, true, 1, 0, "", "+49 30 1234", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CApiAddresses list{std::weak_ptr<CApiAccount>()};
        // One address is there beforehand, so a returned count would be 2 and cannot be mixed up
        // with the results 0 and 1.
        list.addByMailAddress(QStringLiteral("first@x.example"), QString());
        const uint32_t result = list.addByObject(row.object, row.name, row.type);
        EXPECT_EQ(result, row.result == 99 ? 2u : row.result);
        ASSERT_EQ(list.getCount(), row.added ? 2u : 1u);
        if (!row.added)
            continue;
        const auto a = addressAt(list, 1);
        // QString treats null and empty as equal, so this compares the text and does not tell a
        // null name from an empty one.
        EXPECT_EQ(a->displayName(), row.name.isNull() ? QStringLiteral("") : row.name);
        EXPECT_EQ(a->addressType(), row.addressType);
        EXPECT_EQ(a->preferedType(), row.pref);
        // All four fields are compared, which shows that the text landed in one of them and left
        // the others empty. With type 7 it lands in none.
        EXPECT_EQ(a->emailAddress(), QString::fromLatin1(row.mail));
        EXPECT_EQ(a->faxNumber(), QString::fromLatin1(row.fax));
        EXPECT_EQ(a->phoneNumber(), QString::fromLatin1(row.phone));
        EXPECT_EQ(a->smsNumber(), QString::fromLatin1(row.sms));
    }
}

TEST(RecipientList, IndexesAtTheEndAndRemoval)
{
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    for (const char* m : {"a@x.example", "b@x.example", "c@x.example"})
        list.addByMailAddress(QString::fromLatin1(m), QString());
    // With three elements the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(list.copyItemAtIndex(3));
    list.remove(3);
    // The largest index must be ignored too; a bound check written as index + 1 would wrap to 0
    // and let it through.
    list.remove(0xFFFFFFFF);
    EXPECT_EQ(list.getCount(), 3u);
    // Removal closes the gap: the third address moves from index 2 to index 1.
    list.remove(1);
    ASSERT_EQ(list.getCount(), 2u);
    EXPECT_EQ(addressAt(list, 0)->emailAddress(), QStringLiteral("a@x.example"));
    EXPECT_EQ(addressAt(list, 1)->emailAddress(), QStringLiteral("c@x.example"));
    // The vector starts with one empty element, so the list's two follow at indexes 1 and 2.
    std::vector<CApiAddressElement> out(1);
    list.getAddresses(out);
    ASSERT_EQ(out.size(), 3u) << "appended behind what was there";
    EXPECT_EQ(out[2].address, addressAt(list, 1));
    EXPECT_EQ(list.arrAddresses().size(), 2u);
    list.clear();
    EXPECT_EQ(list.getCount(), 0u);
    EXPECT_FALSE(list.copyItemAtIndex(0));
}

TEST(RecipientList, SuggestSendTypeWantsEMailOnly)
{
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    EXPECT_TRUE(list.suggestSendType()) << "an empty list";
    list.addByMailAddress(QStringLiteral("a@x.example"), QString());
    auto second = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    TAddrRec rec;
    // The record gets its text and its default address before initializeWithAddrRec, which takes
    // the address from it.
    _addstrbyid(rec.Text(), TAddrRec::kTextSize, "b@x.example", -1, ADDR_TAG_SECOND_EMAIL);
    rec.setDefaultAddress(5);
    second->initializeWithAddrRec(rec, 1);
    list.addByAddress(second);
    EXPECT_TRUE(list.suggestSendType()) << "preferred type 5 is e-mail";
    // The fax number stands between mail addresses, so a test that looked at just the first or
    // last element would miss it.
    list.addByFaxAddress(QStringLiteral("111"), QString());
    list.addByMailAddress(QStringLiteral("c@x.example"), QString());
    EXPECT_FALSE(list.suggestSendType());

    CApiAddresses withBook{std::weak_ptr<CApiAccount>()};
    withBook.addByArchive(std::make_shared<CApiArchive>(std::weak_ptr<CApiAccount>()), true);
    EXPECT_FALSE(withBook.suggestSendType()) << "an archive is no e-mail address";
}

TEST(RecipientList, MailAddressTests)
{
    // The column mail belongs to QVIsMailAddress and mailEx to IsMailAddressEx. In these rows the
    // second is the stricter: a plain name such as Anna Berger passes the first without any @, but
    // not the second.
    const struct
    {
        const char* text;
        bool mail, mailEx;
    } rows[] = {
        {"", true, true},
        {"Anna Berger", true, false},
        {"anna@qorvel.example", true, true},
        {"+49 30 1234", false, false},
        {"0171 5550123", false, false},
        {"1234567@ab.de", true, true},   // more digits than letters, but an address
        {"123456@h.d", false, false},    // one character behind the dot is too few
        {"9@x", true, false},            // as many letters as digits
    };
    for (const auto& row : rows) {
        EXPECT_EQ(QVIsMailAddress(QString::fromLatin1(row.text)), row.mail) << row.text;
        EXPECT_EQ(IsMailAddressEx(QString::fromLatin1(row.text)), row.mailEx) << row.text;
    }
    EXPECT_FALSE(IsEMailAddress(nullptr));
}

// Several threads add to and read from one list at once: nothing is lost or seen half-made, and
// each thread's addresses keep the order it added them in.
TEST(RecipientList, ConcurrentAddsAndReads)
{
    constexpr int kWriters = 2, kReaders = 2, kOps = 1000;
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    // Threads only ever set this to true, so their stores cannot undo one another. It is read
    // after the joins.
    std::atomic<bool> failed{false};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> threads;

    for (int w = 0; w < kWriters; ++w) {
        // The writer number is captured by value because the loop variable changes while the
        // thread runs; the rest is shared by reference and must outlive the join.
        threads.emplace_back([&, w] {
            for (int i = 0; i < kOps; ++i) {
                const QString mail = QStringLiteral("w%1-%2@x.example").arg(w).arg(i);
                uint32_t count = 0;
                switch (i % 4) {
                case 0:
                    count = list.addByMailAddress(mail, QStringLiteral("W"));
                    break;
                case 1:
                    count = list.addByType(0, mail, QStringLiteral("W"));
                    break;
                case 2:
                    count = list.addByAddress(mailAddress(mail));
                    break;
                default:
                    // For a text under this name addByObject answers 0 and not the count, so the
                    // count is read in a second call. The other writer may have added in between.
                    list.addByObject(mail, QStringLiteral("W"), 0);
                    count = list.getCount();
                    break;
                }
                // The thread's own add is done, so the count is at least 1, and it can never pass
                // 2 * 1000 = 2000.
                if (count == 0 || count > uint32_t(kWriters * kOps))
                    failed = true;
            }
            ++writersDone;
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            uint32_t last = 0;
            // A reader makes at least 1000 passes and goes on until both writers are done, so that
            // reads overlap the adds.
            for (int i = 0; i < kOps || writersDone < kWriters; ++i) {
                const uint32_t count = list.getCount();
                if (count < last)
                    failed = true;  // only adds run: the count never goes down
                last = count;
                // Nothing is removed in this test, so an index below an earlier count stays valid.
                // The test for zero comes first because of the modulo.
                if (count && !list.copyItemAtIndex(uint32_t(i) % count).address)
                    failed = true;
                if (r == 0) {
                    std::vector<CApiAddressElement> all;
                    list.getAddresses(all);
                    for (const auto& e : all)
                        if (!e.address || e.address->emailAddress().isEmpty())
                            failed = true;
                } else if (!list.suggestSendType() || list.arrAddresses().size() < count) {
                    failed = true;
                }
                // Ends the reader after about 100000 passes, should a writer never finish.
                if (i > 100 * kOps)
                    break;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(failed);

    ASSERT_EQ(list.getCount(), uint32_t(kWriters * kOps));
    // Holds the next step expected from each writer; a new entry starts at 0.
    std::map<int, int> next;
    for (const auto& e : list.arrAddresses()) {
        const QString mail = e.address->emailAddress();
        const int w = mail.mid(1, mail.indexOf(u'-') - 1).toInt();
        const int i = mail.mid(mail.indexOf(u'-') + 1, mail.indexOf(u'@') - mail.indexOf(u'-') - 1).toInt();
        EXPECT_EQ(i, next[w]) << mail.toStdString();
        // Continues from the step just seen, so one gap is reported once and not again for each
        // later address.
        next[w] = i + 1;
    }
    EXPECT_EQ(next[0], kOps);
    EXPECT_EQ(next[1], kOps);
}

// Adds, removals and clears at once: every element seen is whole, and nothing breaks.
TEST(RecipientList, ConcurrentRemovalsAndClears)
{
    constexpr int kThreads = 4, kOps = 1000;
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kOps; ++i) {
                // Adding the thread number shifts the cycle, so at the same step the threads do
                // different things: at step 0 two add, one removes and one reads.
                switch ((i + t) % 5) {
                case 0:
                case 1:
                    list.addByMailAddress(QStringLiteral("t%1@x.example").arg(t), QString());
                    break;
                case 2:
                    // Indexes 0 to 6 are used without asking for the count, which another thread
                    // could change at once. One past the end does nothing.
                    list.remove(uint32_t(i) % 7);
                    break;
                case 3: {
                    std::vector<CApiAddressElement> all;
                    list.getAddresses(all);
                    for (const auto& e : all)
                        if (!e.address || !e.address->emailAddress().startsWith(u't'))
                            failed = true;
                    break;
                }
                default:
                    // The step 4, 54, 104 and so on reaches this branch in thread 0 alone, which
                    // makes 20 clears. Otherwise the first element is read; it may be missing, but
                    // if there is one it must have an address.
                    if (i % 50 == 4)
                        list.clear();
                    else if (const auto e = list.copyItemAtIndex(0); e && !e.address)
                        failed = true;
                    break;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(failed);
    // The final size depends on how the threads interleaved, so the test just asks that both ways
    // of counting agree.
    EXPECT_EQ(list.arrAddresses().size(), list.getCount());
}
