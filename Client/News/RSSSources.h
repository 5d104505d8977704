#pragma once
// The two lists of the news ticker: its sources and the folders its loader reads. Each list guards
// every operation with a lock of its own; a caller that walks a list takes `internalArray`, a copy
// that no later change of the list reaches.
#include "Client/News/RSSSource.h"
#include "Client/News/RSSSourceArchive.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

template <class T>
class RSSSharedList
{
public:
    using Ptr = std::shared_ptr<T>;

    int count() const
    {
        std::lock_guard lock(m_lock);
        return int(mInternalArray.size());
    }
    void removeAllObjects()
    {
        std::lock_guard lock(m_lock);
        mInternalArray.clear();
    }
    // The new count.
    int addObject(Ptr object)
    {
        std::lock_guard lock(m_lock);
        mInternalArray.append(std::move(object));
        return int(mInternalArray.size());
    }
    // Null outside the list.
    Ptr objectAtIndex(int index) const
    {
        std::lock_guard lock(m_lock);
        return index >= 0 && index < mInternalArray.size() ? mInternalArray.at(index) : nullptr;
    }
    void removeObjectAtIndex(int index)
    {
        std::lock_guard lock(m_lock);
        if (index >= 0 && index < mInternalArray.size())
            mInternalArray.removeAt(index);
    }
    void setArray(QList<Ptr> objects)
    {
        std::lock_guard lock(m_lock);
        mInternalArray = std::move(objects);
    }
    QList<Ptr> internalArray() const
    {
        std::lock_guard lock(m_lock);
        return mInternalArray;
    }

protected:
    Ptr findFirst(const std::function<bool(const T&)>& test) const
    {
        std::lock_guard lock(m_lock);
        for (const Ptr& object : mInternalArray)
            if (test(*object))
                return object;
        return nullptr;
    }

private:
    mutable std::mutex m_lock;
    QList<Ptr> mInternalArray;
};

class CRSSSources : public RSSSharedList<CRSSSource>
{
public:
    using Test = std::function<bool(const CRSSSource&)>;

    // The first source whose folder path equals the path without regard to case (for the feeds
    // folder, the first feed source).
    Ptr findByArchive(const QString& path) const;
    // The first source whose title equals the text without regard to case.
    Ptr searchFeed(const QString& title) const;
    // A test that holds the title and answers whether a source has it, without regard to case.
    static Test blockTestingForTitle(const QString& title);
};

class CRSSSourceArchives : public RSSSharedList<CRSSSourceArchive>
{
public:
    // The first folder whose path equals the path without regard to case.
    Ptr getArchiveObject(const QString& path) const;
};
