#pragma once
// Small building blocks used everywhere: scope-bound owners, lists of 32-bit numbers, sorted lists of
// numbers and texts with binary search under a lock, and reference-counted byte buffers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The index that stands for "not found" in the unsigned searches.
inline constexpr uint32_t kNotFound = 0x7FFFFFFF;

// ---------------------------------------------------------------------------------------------------
// Scope-bound owners: live exactly as long as their scope, never copied.

// Holds a recursive lock for the length of a scope.
class CStackRecursiveLock
{
public:
    explicit CStackRecursiveLock(std::recursive_mutex& lock) : m_lock(lock) { m_lock.lock(); }
    ~CStackRecursiveLock() { m_lock.unlock(); }
    CStackRecursiveLock(const CStackRecursiveLock&) = delete;
    CStackRecursiveLock& operator=(const CStackRecursiveLock&) = delete;

private:
    std::recursive_mutex& m_lock;
};

// Marks a scope that once drained temporary objects at its end; ownership is RAII here, so there is
// nothing to drain. Kept so that such scopes still read the same.
class CStackAutorelease
{
public:
    CStackAutorelease() noexcept {}
    ~CStackAutorelease() {}
    CStackAutorelease(const CStackAutorelease&) = delete;
    CStackAutorelease& operator=(const CStackAutorelease&) = delete;
};

// A text owned by the scope; the scope uses m_str directly where a mutable text is wanted.
class CStackString
{
public:
    CStackString() = default;
    explicit CStackString(const QString& s) : m_str(s.isNull() ? QStringLiteral("") : s) {}
    CStackString(const CStackString&) = delete;
    CStackString& operator=(const CStackString&) = delete;

    void SetString(const QString& s);
    qsizetype Length() const { return m_str.size(); }
    void Clear() { m_str.clear(); }
    bool IsEmpty() const { return m_str.isEmpty(); }
    // Index of the first occurrence, or kNotFound.
    qsizetype RangeOfString(const QString& s) const;
    void AppendString(const QString& s) { m_str.append(s); }
    // The UTF-16 unit at the index; the zero character beyond the end.
    QChar CharacterAtIndex(qsizetype index) const;
    // An index beyond the end changes nothing.
    void InsertStringAtIndex(const QString& s, qsizetype index);
    void AddBackSlash();
    QByteArray UTF8String() const { return m_str.toUtf8(); }
    void loadWithResourceKey(const QString& key);

    QString m_str;
};

// A list owned by the scope; the scope uses m_arr directly.
template <class T>
class CStackArray
{
public:
    CStackArray() = default;
    CStackArray(const CStackArray&) = delete;
    CStackArray& operator=(const CStackArray&) = delete;

    QList<T> m_arr;
};

// ---------------------------------------------------------------------------------------------------
// Lists of unsigned 32-bit numbers (record numbers, as a rule).

class CUIntArray
{
public:
    CUIntArray() = default;
    virtual ~CUIntArray() = default;
    CUIntArray(const CUIntArray&) = delete;
    CUIntArray& operator=(const CUIntArray&) = delete;

    virtual void addObject(uint32_t value);
    // Indexes beyond the list change nothing.
    void insertObject(uint32_t value, uint32_t index);
    void replaceObject(uint32_t value, uint32_t index);
    // Appends each value through addObject, so a sorted list keeps its order.
    void addObjects(const uint32_t* values, uint32_t count);
    void addObjectsFromArray(const CUIntArray& other);
    // The value at the index; 0 beyond the end.
    uint32_t objectAtIndex(uint32_t index) const;
    uint32_t count() const;
    // A contiguous copy of the values, owned by the list and valid until the next getBuffer or the
    // list's end. Never null, also for an empty list.
    const uint32_t* getBuffer();
    // Byte size of the last copy (0 before the first getBuffer).
    uint32_t getBufferSize() const { return m_BufferSize; }
    // Empties the list; the last copy stays.
    void removeAllObjects();
    void removeObjectAtIndex(uint32_t index);
    // Index of the first element equal to the value, or kNotFound.
    uint32_t indexOfObject(uint32_t value) const;

protected:
    // The monitor of the values. The sorted list holds it for its searches and insertions; the plain
    // operations take it too, so that a sorted list read on one thread while another inserts never
    // sees the vector in the middle of a change.
    mutable std::recursive_mutex m_lock;
    std::vector<uint32_t> m_Array;

private:
    std::unique_ptr<uint32_t[]> m_Buffer;
    uint32_t m_BufferSize = 0;
};

// Numbers kept in ascending order of their values read as signed 32-bit numbers.
class CSortedIntegerArray : public CUIntArray
{
public:
    // Binary search; inserts the value (in front of an equal one, unless `replace` is true, in which
    // case an equal value is left as it is). Returns the value's index.
    uint32_t addSortedObject(int32_t value, bool replace);
    uint32_t addSortedObject(int32_t value) { return addSortedObject(value, false); }
    void addObject(uint32_t value) override { addSortedObject(static_cast<int32_t>(value), false); }
    // Index of an element equal to the value, or -1.
    int32_t findObject(int32_t value) const;
    // Removes one element equal to the value; returns the index it had, or -1.
    int32_t removeObject(int32_t value);

private:
    int32_t findLocked(int32_t value) const;
};

// Texts in ascending order without regard to case, no two equal; every operation under the lock.
class CSortedStringArray
{
public:
    CSortedStringArray() = default;
    CSortedStringArray(const CSortedStringArray&) = delete;
    CSortedStringArray& operator=(const CSortedStringArray&) = delete;

    // True when inserted; false when an equal text (without regard to case) is present.
    bool addObject(const QString& s);
    // Index of the text equal without regard to case, or -1.
    int32_t findObject(const QString& s) const;
    uint32_t count() const;
    // The text, or a null QString when the index is not less than the count.
    QString objectAtIndex(uint32_t index) const;
    // An index not less than the count does nothing.
    void removeObjectAtIndex(uint32_t index);

private:
    mutable std::recursive_mutex m_lock;
    QStringList m_arrObjects;
};

// ---------------------------------------------------------------------------------------------------
// Reference-counted root and owned byte buffers. Made with new (count 1 for the maker); every further
// holder calls AddRef, each holder calls Release once; the last Release deletes the object.
// IntrusivePtr (Platform/IntrusivePtr.h) does this bookkeeping.

class CLXBaseObj
{
public:
    CLXBaseObj() = default;
    virtual ~CLXBaseObj() = default;
    CLXBaseObj(const CLXBaseObj&) = delete;
    CLXBaseObj& operator=(const CLXBaseObj&) = delete;

    int32_t AddRef() { return ++m_refCount; }
    int32_t Release()
    {
        const int32_t n = --m_refCount;
        if (n == 0)
            delete this;
        return n;
    }

private:
    std::atomic<int32_t> m_refCount{1};
};

template <class T>
class CLXBaseBuffer;

// The byte buffer (the only instantiation used).
template <>
class CLXBaseBuffer<unsigned char> : public CLXBaseObj
{
public:
    CLXBaseBuffer() = default;
    ~CLXBaseBuffer() override;

    // Frees the old block and allocates `size` bytes (contents undefined). False when the size is
    // negative or the allocation fails: the block is then null and the size 0.
    bool AllocBytes(long size);
    bool Alloc(long size) { return AllocBytes(size); }

    unsigned char* GetBuffer() const { return m_pBuffer; }
    long GetSize() const { return m_lSize; }

protected:
    unsigned char* m_pBuffer = nullptr;  // malloc'd, owned
    long m_lSize = 0;
};

// A byte buffer that grows at its end.
class CLXDynamicBaseBuffer : public CLXBaseBuffer<unsigned char>
{
public:
    // Starts with a block of 1024 bytes.
    CLXDynamicBaseBuffer();

    // Claims `len` more bytes at the end, growing the block by max(len, 1024) bytes when needed.
    // False (and nothing claimed) when len is negative or the block cannot grow.
    bool Reserve(long len);
    // Copies `len` bytes to the end of the used part. False (and nothing copied) when Reserve fails.
    bool Add(const void* data, long len);
    long GetUsed() const { return m_lUsed; }

private:
    long m_lUsed = 0;
};
