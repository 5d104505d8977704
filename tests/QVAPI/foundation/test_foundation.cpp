// Scope-bound owners, number and text lists, reference-counted buffers.
#include "QVAPI/foundation/Foundation.h"

#include "Platform/IntrusivePtr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// The attempt has to come from another thread, because a recursive mutex lets its owner lock it
// again. That thread also unlocks what it got, and the join makes its result visible here.
bool lockedElsewhere(std::recursive_mutex& m)
{
    bool got = false;
    std::thread t([&] {
        got = m.try_lock();
        if (got)
            m.unlock();
    });
    t.join();
    return !got;
}

// Reads the unsigned elements as signed numbers, so 0xFFFFFFFF appears as -1. This lets the same
// helper serve the plain list and the sorted one.
std::vector<int32_t> values(const CUIntArray& a)
{
    std::vector<int32_t> v;
    for (uint32_t i = 0; i < a.count(); ++i)
        v.push_back(static_cast<int32_t>(a.objectAtIndex(i)));
    return v;
}

std::vector<QString> texts(const CSortedStringArray& a)
{
    std::vector<QString> v;
    for (uint32_t i = 0; i < a.count(); ++i)
        v.push_back(a.objectAtIndex(i));
    return v;
}

}  // namespace

TEST(StackRecursiveLock, HoldsForTheScopeAndReleasesOnException)
{
    std::recursive_mutex m;
    {
        CStackRecursiveLock outer(m);
        CStackRecursiveLock inner(m);  // recursive on the same thread
        EXPECT_TRUE(lockedElsewhere(m));
    }
    EXPECT_FALSE(lockedElsewhere(m));
    // Unwinding destroys the lock object before the handler runs, so the mutex must be free after
    // the catch.
    try {
        CStackRecursiveLock l(m);
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(lockedElsewhere(m));
}

TEST(StackString, Operations)
{
    CStackString s(QStringLiteral("abc"));
    s.SetString(QString());
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_FALSE(s.m_str.isNull());  // nil stores the empty text

    s.SetString(QStringLiteral("x\\y"));
    EXPECT_EQ(s.RangeOfString(QStringLiteral("\\")), 1);
    EXPECT_EQ(s.RangeOfString(QStringLiteral("z")), qsizetype(kNotFound));
    s.InsertStringAtIndex(QStringLiteral("!"), 10);  // beyond the end: no blank padding
    EXPECT_EQ(s.m_str, QStringLiteral("x\\y"));
    // An index equal to the length is still valid and appends; beyond it nothing is inserted.
    s.InsertStringAtIndex(QStringLiteral("!"), 3);
    EXPECT_EQ(s.m_str, QStringLiteral("x\\y!"));
    EXPECT_EQ(s.CharacterAtIndex(3), QLatin1Char('!'));
    // The text has four characters here, so index 4 is just past the end and gives a null
    // character.
    EXPECT_EQ(s.CharacterAtIndex(4), QChar());
    s.AddBackSlash();
    // The second call changes nothing because the text already ends in a backslash.
    s.AddBackSlash();
    EXPECT_EQ(s.m_str, QStringLiteral("x\\y!\\"));

    // The euro sign is one UTF-16 unit but three bytes in UTF-8, so the length and the byte count
    // differ.
    s.SetString(QStringLiteral("\u20AC"));
    EXPECT_EQ(s.Length(), 1);
    EXPECT_EQ(s.UTF8String(), QByteArray("\xE2\x82\xAC"));
    // An unknown key is stored as the text itself.
    s.loadWithResourceKey(QStringLiteral("IDS_NO_SUCH_KEY_ANYWHERE"));
    EXPECT_EQ(s.m_str, QStringLiteral("IDS_NO_SUCH_KEY_ANYWHERE"));
    s.Clear();
    EXPECT_EQ(s.Length(), 0);
}

TEST(UIntArray, BufferIsAContiguousCopy)
{
    CUIntArray a;
    EXPECT_EQ(a.getBufferSize(), 0u);
    // Even an empty list yields a usable pointer, while the size stays 0.
    const uint32_t* empty = a.getBuffer();
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(a.getBufferSize(), 0u);

    const uint32_t in[] = {7, 0xFFFFFFFF, 3};
    a.addObjects(in, 3);
    // The size belongs to the copy made by getBuffer and not to the list, so it has to be read
    // after this call. Three elements of four bytes give 12, and emptying the list later does not
    // change that.
    const uint32_t* b = a.getBuffer();
    ASSERT_EQ(a.getBufferSize(), 12u);
    EXPECT_EQ(std::memcmp(b, in, sizeof in), 0);

    a.removeAllObjects();
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.getBufferSize(), 12u);  // the last copy stays
}

TEST(UIntArray, EditsAndIndexesOutsideTheList)
{
    CUIntArray a;
    a.addObject(1);
    a.addObject(2);
    // The list grows from 1, 2 to 1, 9, 2 and then 1, 9, 2, 8. Inserting at the count appends,
    // while replacing at the count does nothing.
    a.insertObject(9, 1);
    a.insertObject(8, 3);  // at the end
    a.insertObject(5, 7);  // beyond: nothing
    a.replaceObject(4, 0);
    a.replaceObject(4, 9);  // beyond: nothing
    EXPECT_EQ(values(a), (std::vector<int32_t>{4, 9, 2, 8}));
    a.removeObjectAtIndex(1);
    a.removeObjectAtIndex(10);
    EXPECT_EQ(values(a), (std::vector<int32_t>{4, 2, 8}));
    EXPECT_EQ(a.indexOfObject(8), 2u);
    EXPECT_EQ(a.indexOfObject(99), kNotFound);
    // Outside the list the result is 0, which a caller cannot tell from a stored 0.
    EXPECT_EQ(a.objectAtIndex(3), 0u);

    CUIntArray b;
    b.addObjectsFromArray(a);
    // Adding a list to itself must copy the three elements it had at the start and not follow its
    // own growing end.
    b.addObjectsFromArray(b);
    EXPECT_EQ(values(b), (std::vector<int32_t>{4, 2, 8, 4, 2, 8}));
}

TEST(SortedIntegerArray, InsertsInAscendingOrderWithDuplicates)
{
    CSortedIntegerArray a;
    a.addSortedObject(5);
    a.addSortedObject(3);
    a.addSortedObject(9);
    a.addSortedObject(3);
    EXPECT_EQ(values(a), (std::vector<int32_t>{3, 3, 5, 9}));
    // With true, a value already present is not inserted again and the index of an equal element
    // comes back. Positions 0 and 1 both hold 3, so the test checks the element and not the index.
    const uint32_t at = a.addSortedObject(3, true);
    EXPECT_EQ(values(a), (std::vector<int32_t>{3, 3, 5, 9}));
    EXPECT_EQ(a.objectAtIndex(at), 3u);
    EXPECT_EQ(a.findObject(9), 3);
    EXPECT_EQ(a.findObject(4), -1);
}

TEST(SortedIntegerArray, OrdersFarApartAndNegativeValuesBySignedValue)
{
    // Values whose difference does not fit in 32 bits.
    CSortedIntegerArray a;
    // Comparing by subtraction would fail here: 2000000000 minus -2000000000 is 4000000000, more
    // than INT32_MAX, and would wrap to a negative number.
    const int32_t in[] = {2000000000, -2000000000, INT32_MAX, INT32_MIN, 0, -1, 1};
    for (int32_t v : in)
        a.addSortedObject(v);
    EXPECT_EQ(values(a), (std::vector<int32_t>{INT32_MIN, -2000000000, -1, 0, 1, 2000000000, INT32_MAX}));
    for (int32_t v : in)
        EXPECT_GE(a.findObject(v), 0) << v;

    // Unsigned additions are placed by their signed reading.
    CSortedIntegerArray b;
    // Read as signed, 0x80000000 is INT32_MIN and 0xFFFFFFFF is -1, so both belong before 5.
    const uint32_t u[] = {0x80000000u, 5, 0xFFFFFFFFu, 0x7FFFFFFFu};
    b.addObjects(u, 4);
    EXPECT_EQ(values(b), (std::vector<int32_t>{INT32_MIN, -1, 5, INT32_MAX}));
    CSortedIntegerArray c;
    c.addSortedObject(0);
    // The elements are sorted in and not appended: the 0 already present ends up between -1 and 5.
    c.addObjectsFromArray(b);
    EXPECT_EQ(values(c), (std::vector<int32_t>{INT32_MIN, -1, 0, 5, INT32_MAX}));
}

TEST(SortedIntegerArray, FindAndRemove)
{
    CSortedIntegerArray a;
    EXPECT_EQ(a.findObject(1), -1);
    EXPECT_EQ(a.removeObject(1), -1);
    a.addSortedObject(5);
    a.addSortedObject(7);
    EXPECT_EQ(a.findObject(5), 0);
    // 6 would lie between the two elements, so the search must not settle for a neighbour. A
    // successful removal returns the index the value had.
    EXPECT_EQ(a.removeObject(6), -1);
    EXPECT_EQ(values(a), (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(a.removeObject(7), 1);
    EXPECT_EQ(values(a), (std::vector<int32_t>{5}));
}

TEST(SortedIntegerArray, ConcurrentInsertAndRemoveKeepOrder)
{
    // The odd values are complete before the threads start, so the remover must find each one
    // whatever the adder is doing. A search and the change that follows it must happen as one
    // step, or an index could go stale in between. The even numbers 0 to 3998 remain.
    CSortedIntegerArray a;
    for (int32_t v = 0; v < 2000; ++v)
        a.addSortedObject(v * 2 + 1);  // odd values, removed below
    std::thread adder([&] {
        for (int32_t v = 0; v < 2000; ++v)
            a.addSortedObject(v * 2);
    });
    std::thread remover([&] {
        for (int32_t v = 0; v < 2000; ++v)
            EXPECT_GE(a.removeObject(v * 2 + 1), 0);
    });
    adder.join();
    remover.join();
    const std::vector<int32_t> v = values(a);
    ASSERT_EQ(v.size(), 2000u);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], static_cast<int32_t>(i * 2));
}

TEST(SortedStringArray, KeepsCaseInsensitiveOrderWithoutDuplicates)
{
    // By character code "D" would come before "b", so the order b, c, D shows that case is
    // ignored. Adding "B" is refused and the stored "b" keeps its spelling.
    CSortedStringArray a;
    EXPECT_EQ(a.findObject(QStringLiteral("x")), -1);
    EXPECT_TRUE(a.addObject(QStringLiteral("b")));
    EXPECT_TRUE(a.addObject(QStringLiteral("D")));
    EXPECT_TRUE(a.addObject(QStringLiteral("c")));
    EXPECT_EQ(texts(a), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("D")}));
    EXPECT_FALSE(a.addObject(QStringLiteral("B")));
    EXPECT_EQ(a.count(), 3u);
    EXPECT_EQ(a.objectAtIndex(0), QStringLiteral("b"));
    EXPECT_EQ(a.findObject(QStringLiteral("d")), 2);
    EXPECT_EQ(a.findObject(QStringLiteral("a")), -1);
    EXPECT_EQ(a.findObject(QStringLiteral("e")), -1);
    EXPECT_TRUE(a.objectAtIndex(3).isNull());
    a.removeObjectAtIndex(3);
    EXPECT_EQ(a.count(), 3u);
    a.removeObjectAtIndex(0);
    EXPECT_EQ(texts(a), (std::vector<QString>{QStringLiteral("c"), QStringLiteral("D")}));
}

TEST(DynamicBaseBuffer, GrowsByAtLeast1024AndKeepsContents)
{
    // The block starts at 1024 and grows by the larger of 1024 and the added length. 1000 + 100
    // does not fit and gives 2048; 5000 gives 1024 + 5000 = 6024. Filling the block exactly does
    // not make it grow.
    struct Case {
        std::vector<long> adds;
        long size;
        long used;
    };
    const Case cases[] = {
        {{1000, 100}, 2048, 1100},
        {{5000}, 6024, 5000},
        {{1024}, 1024, 1024},
        {{1024, 1}, 2048, 1025},
        {{0}, 1024, 0},
    };
    for (const Case& c : cases) {
        CLXDynamicBaseBuffer b;
        EXPECT_EQ(b.GetSize(), 1024);
        std::string expect;
        char fill = 'a';
        for (long n : c.adds) {
            // A new letter for each chunk makes lost, repeated or swapped pieces visible in the
            // comparison.
            const std::string chunk(static_cast<size_t>(n), fill++);
            ASSERT_TRUE(b.Add(chunk.data(), n));
            expect += chunk;
        }
        EXPECT_EQ(b.GetSize(), c.size);
        EXPECT_EQ(b.GetUsed(), c.used);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetBuffer()), static_cast<size_t>(b.GetUsed())), expect);
    }
}

TEST(DynamicBaseBuffer, RefusesNegativeLengthsAndCopiesFromItselfAcrossGrowth)
{
    CLXDynamicBaseBuffer b;
    EXPECT_FALSE(b.Reserve(-1));
    EXPECT_FALSE(b.Add("x", -5));
    EXPECT_EQ(b.GetUsed(), 0);
    const std::string part(1000, 'q');
    ASSERT_TRUE(b.Add(part.data(), 1000));
    // 2000 bytes exceed the first block. The old block must stay alive until the source has been
    // copied, because the source lies inside it.
    ASSERT_TRUE(b.Add(b.GetBuffer(), 1000));  // grows while the source is its own block
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.GetBuffer()), 2000), std::string(2000, 'q'));
}

TEST(BaseBuffer, AllocFailureLeavesNoBlockAndNoSize)
{
    IntrusivePtr<CLXBaseBuffer<unsigned char>> b = IntrusivePtr<CLXBaseBuffer<unsigned char>>::adopt(
        new CLXBaseBuffer<unsigned char>);
    EXPECT_EQ(b->GetBuffer(), nullptr);
    ASSERT_TRUE(b->Alloc(16));
    EXPECT_EQ(b->GetSize(), 16);
    // A failed request also gives up the 16 elements held before, so pointer and size cannot
    // disagree. A request for zero bytes, in contrast, succeeds with a non-null block.
    EXPECT_FALSE(b->AllocBytes(-1));
    EXPECT_EQ(b->GetBuffer(), nullptr);
    EXPECT_EQ(b->GetSize(), 0);
    ASSERT_TRUE(b->AllocBytes(0));
    EXPECT_NE(b->GetBuffer(), nullptr);
}

TEST(BaseObj, LastReleaseDeletes)
{
    // Reports its own destruction through the reference, so the flag must outlive the object. It
    // is declared outside the inner block for that reason.
    struct Probe : CLXDynamicBaseBuffer {
        explicit Probe(bool& gone) : m_gone(gone) {}
        ~Probe() override { m_gone = true; }
        bool& m_gone;
    };
    bool gone = false;
    auto* p = new Probe(gone);
    // A new object already counts one reference. AddRef makes it two, so the first Release leaves
    // it alive and the second deletes it.
    p->AddRef();
    p->Release();
    EXPECT_FALSE(gone);
    p->Release();
    EXPECT_TRUE(gone);

    gone = false;
    {
        // adopt takes over the reference that new created without adding another. The copy holds
        // its own, which keeps the object alive after the reset.
        IntrusivePtr<Probe> owner = IntrusivePtr<Probe>::adopt(new Probe(gone));
        IntrusivePtr<Probe> second = owner;
        owner.reset();
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
}
