/*
 * Implements an index-checked text wrapper, lock-guarded lists of numbers and texts, and a
 * growable byte buffer. A list's lock covers single operations, so a sequence such as count
 * followed by objectAtIndex is not atomic. Bulk appends go through the virtual addObject, which
 * lets the sorted list place each value by binary search. The dynamic buffer tracks a used length
 * beside its block size: Add claims room through Reserve and then copies into it, and growth may
 * move the block.
 */
#include "QVAPI/foundation/Foundation.h"

#include "QVAPI/foundation/StringCategories.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------------------
// CStackString

void CStackString::SetString(const QString& s)
{
    m_str = s.isNull() ? QStringLiteral("") : s;
}

qsizetype CStackString::RangeOfString(const QString& s) const
{
    // An empty text is never found (as the platform's search answers).
    const qsizetype i = s.isEmpty() ? -1 : m_str.indexOf(s);
    // kNotFound is a large positive number, so callers compare with it; a test for a negative
    // index would miss the failure.
    return i < 0 ? qsizetype(kNotFound) : i;
}

QChar CStackString::CharacterAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_str.size() ? m_str.at(index) : QChar();
}

void CStackString::InsertStringAtIndex(const QString& s, qsizetype index)
{
    // QString would pad with blanks up to an index beyond the end.
    if (index >= 0 && index <= m_str.size())
        m_str.insert(index, s);
}

void CStackString::AddBackSlash()
{
    StringCustom::addBackSlash(m_str);
}

void CStackString::loadWithResourceKey(const QString& key)
{
    StringCustom::loadWithResourceKey(m_str, key);
}

// ---------------------------------------------------------------------------------------------------
// CUIntArray

void CUIntArray::addObject(uint32_t value)
{
    std::lock_guard g(m_lock);
    m_Array.push_back(value);
}

// An index equal to the count appends. The position is taken as given, so on a sorted list the
// caller has to choose one that keeps the order its binary search relies on.
void CUIntArray::insertObject(uint32_t value, uint32_t index)
{
    std::lock_guard g(m_lock);
    if (index <= m_Array.size())
        m_Array.insert(m_Array.begin() + index, value);
}

void CUIntArray::replaceObject(uint32_t value, uint32_t index)
{
    std::lock_guard g(m_lock);
    if (index < m_Array.size())
        m_Array[index] = value;
}

void CUIntArray::addObjects(const uint32_t* values, uint32_t count)
{
    if (!values)
        return;
    for (uint32_t i = 0; i < count; ++i)
        addObject(values[i]);
}

void CUIntArray::addObjectsFromArray(const CUIntArray& other)
{
    // A copy first: the other list may be this one, and its lock is not held while adding here.
    std::vector<uint32_t> values;
    {
        // Only one list is locked at a time: with both held, two threads appending two lists to
        // each other could block forever.
        std::lock_guard g(other.m_lock);
        values = other.m_Array;
    }
    for (uint32_t v : values)
        addObject(v);
}

uint32_t CUIntArray::objectAtIndex(uint32_t index) const
{
    std::lock_guard g(m_lock);
    return index < m_Array.size() ? m_Array[index] : 0;
}

uint32_t CUIntArray::count() const
{
    std::lock_guard g(m_lock);
    return static_cast<uint32_t>(m_Array.size());
}

const uint32_t* CUIntArray::getBuffer()
{
    std::lock_guard g(m_lock);
    const size_t n = m_Array.size();
    // Freeing the previous copy ends the validity of the pointer handed out before.
    m_Buffer.reset();
    m_Buffer.reset(new uint32_t[n]);  // never null, also for 0 elements
    std::copy(m_Array.begin(), m_Array.end(), m_Buffer.get());
    m_BufferSize = static_cast<uint32_t>(n * sizeof(uint32_t));
    return m_Buffer.get();
}

void CUIntArray::removeAllObjects()
{
    std::lock_guard g(m_lock);
    m_Array.clear();
}

void CUIntArray::removeObjectAtIndex(uint32_t index)
{
    std::lock_guard g(m_lock);
    if (index < m_Array.size())
        m_Array.erase(m_Array.begin() + index);
}

uint32_t CUIntArray::indexOfObject(uint32_t value) const
{
    std::lock_guard g(m_lock);
    const auto it = std::find(m_Array.begin(), m_Array.end(), value);
    return it == m_Array.end() ? kNotFound : static_cast<uint32_t>(it - m_Array.begin());
}

// ---------------------------------------------------------------------------------------------------
// CSortedIntegerArray: values compare as signed 32-bit numbers, directly (a difference would overflow
// for values far apart).

uint32_t CSortedIntegerArray::addSortedObject(int32_t value, bool replace)
{
    std::lock_guard g(m_lock);
    int64_t lo = 0;
    // Signed bounds let hi become -1, for an empty list or a value below the first element; an
    // unsigned hi would wrap.
    int64_t hi = static_cast<int64_t>(m_Array.size()) - 1;
    // Everything before lo is smaller and everything after hi is larger. In {2, 5, 5, 9} the value
    // 7 moves lo to 2 and 3, then hi to 2, and goes in at 3; the value 5 meets index 1 at once and
    // is inserted there.
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const int32_t d = static_cast<int32_t>(m_Array[mid]);
        if (d < value) {
            lo = mid + 1;
        } else if (d > value) {
            hi = mid - 1;
        } else {
            if (!replace)
                m_Array.insert(m_Array.begin() + mid, static_cast<uint32_t>(value));
            return static_cast<uint32_t>(mid);
        }
    }
    m_Array.insert(m_Array.begin() + lo, static_cast<uint32_t>(value));
    return static_cast<uint32_t>(lo);
}

// The caller holds m_lock. Among equal values the result is whichever one the halving meets, not
// necessarily the first: {5, 5, 5} gives 1.
int32_t CSortedIntegerArray::findLocked(int32_t value) const
{
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(m_Array.size()) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const int32_t d = static_cast<int32_t>(m_Array[mid]);
        if (d < value)
            lo = mid + 1;
        else if (d > value)
            hi = mid - 1;
        else
            return static_cast<int32_t>(mid);
    }
    return -1;
}

int32_t CSortedIntegerArray::findObject(int32_t value) const
{
    std::lock_guard g(m_lock);
    return findLocked(value);
}

int32_t CSortedIntegerArray::removeObject(int32_t value)
{
    // Found and removed under one hold of the lock, so that no insertion in between moves the element.
    std::lock_guard g(m_lock);
    const int32_t i = findLocked(value);
    if (i >= 0)
        m_Array.erase(m_Array.begin() + i);
    return i;
}

// ---------------------------------------------------------------------------------------------------
// CSortedStringArray

bool CSortedStringArray::addObject(const QString& s)
{
    std::lock_guard g(m_lock);
    // The range excludes hi, so a larger middle element sets hi to mid, not mid - 1. Adding "Beta"
    // to {"Alpha", "Delta"} sets hi to 1, then lo to 1, and inserts at 1; "ALPHA" would meet
    // "Alpha" and be refused.
    qsizetype lo = 0;
    qsizetype hi = m_arrObjects.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        const int c = QString::compare(m_arrObjects.at(mid), s, Qt::CaseInsensitive);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid;
        else
            return false;
    }
    m_arrObjects.insert(lo, s);
    return true;
}

// Has to compare exactly as addObject does; under another case rule the halving could turn away
// from a text that is present.
int32_t CSortedStringArray::findObject(const QString& s) const
{
    std::lock_guard g(m_lock);
    qsizetype lo = 0;
    qsizetype hi = m_arrObjects.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        const int c = QString::compare(m_arrObjects.at(mid), s, Qt::CaseInsensitive);
        if (c < 0)
            lo = mid + 1;
        else if (c > 0)
            hi = mid;
        else
            return static_cast<int32_t>(mid);
    }
    return -1;
}

uint32_t CSortedStringArray::count() const
{
    std::lock_guard g(m_lock);
    return static_cast<uint32_t>(m_arrObjects.size());
}

QString CSortedStringArray::objectAtIndex(uint32_t index) const
{
    std::lock_guard g(m_lock);
    return index < static_cast<uint32_t>(m_arrObjects.size()) ? m_arrObjects.at(index) : QString();
}

void CSortedStringArray::removeObjectAtIndex(uint32_t index)
{
    std::lock_guard g(m_lock);
    if (index < static_cast<uint32_t>(m_arrObjects.size()))
        m_arrObjects.removeAt(index);
}

// ---------------------------------------------------------------------------------------------------
// Buffers

CLXBaseBuffer<unsigned char>::~CLXBaseBuffer()
{
    std::free(m_pBuffer);
}

bool CLXBaseBuffer<unsigned char>::AllocBytes(long size)
{
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    // Without a block the size is 0: a size kept from the freed block would invite writes through null.
    m_lSize = 0;
    if (size < 0)
        return false;
    // At least one byte, so that a successful allocation is never null.
    m_pBuffer = static_cast<unsigned char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!m_pBuffer)
        return false;
    m_lSize = size;
    return true;
}

CLXDynamicBaseBuffer::CLXDynamicBaseBuffer()
{
    // If this fails, the buffer starts as null with size 0, and the first Reserve that needs room
    // allocates it, since realloc of null acts as malloc.
    AllocBytes(1024);
}

bool CLXDynamicBaseBuffer::Reserve(long len)
{
    if (len < 0)
        return false;
    // AllocBytes may have put a smaller block in place.
    m_lUsed = std::min(m_lUsed, m_lSize);
    // With 1000 of 1024 bytes used, a claim of 100 finds 24 free, grows the block to 2048 and
    // leaves 1100 used.
    if (m_lSize - m_lUsed < len) {
        const long grow = std::max(len, 1024L);
        // Rearranged so that the overflow test cannot itself overflow.
        if (m_lSize > LONG_MAX - grow)
            return false;
        const long newSize = m_lSize + grow;
        auto* p = static_cast<unsigned char*>(std::realloc(m_pBuffer, static_cast<size_t>(newSize)));
        if (!p)
            return false;  // the old block and everything in it stay
        m_pBuffer = p;
        m_lSize = newSize;
    }
    m_lUsed += len;
    return true;
}

bool CLXDynamicBaseBuffer::Add(const void* data, long len)
{
    if (len < 0 || (len > 0 && !data))
        return false;
    // Bytes taken from this buffer itself move with the block when it grows.
    const auto src = reinterpret_cast<uintptr_t>(data);
    const auto base = reinterpret_cast<uintptr_t>(m_pBuffer);
    // Compared as integers, because ordering pointers into different blocks has no dependable
    // result. -1 marks a source outside the block.
    const long selfOffset = m_pBuffer && src >= base && src < base + static_cast<uintptr_t>(m_lSize)
                                ? static_cast<long>(src - base)
                                : -1;
    if (!Reserve(len))
        return false;
    if (len > 0) {
        // The saved offset is applied to the block's present address. Adding 20 bytes from offset
        // 10 of a buffer with 100 used copies them to offset 100, also after a move.
        const void* from = selfOffset >= 0 ? m_pBuffer + selfOffset : data;
        std::memmove(m_pBuffer + (m_lUsed - len), from, static_cast<size_t>(len));
    }
    return true;
}
