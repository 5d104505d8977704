#pragma once
// The user's news-ticker configuration as a list of entries: read whole from the server, with the
// first-run defaults added once, ordered by rank. Not locked: each user makes its own list.
#include "Client/News/RSSServerConfigEntry.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class CAccount;

class CRSSServerConfiguration
{
public:
    using EntryPtr = std::shared_ptr<CRSSServerConfigEntry>;
    // Negative when the first entry sorts before the second, 0 when they are equal, positive after.
    using CompareFunction = std::function<int(const CRSSServerConfigEntry&, const CRSSServerConfigEntry&)>;

    // Records read at most: far more feeds than a ticker shows, and a bound on a server that answers
    // every position.
    static constexpr int32_t kMaxRecords = 4096;
    // Preferences that make the two defaults a one-time addition.
    static constexpr const char* kFirstRunSection = "Settings\\NewsTicker";
    static constexpr const char* kFirstRunKey = "FirstTimeRun";
    static constexpr const char* kInBoxAddedKey = "InAdded";

    int count() const { return int(mInternalArray.size()); }
    void removeAllObjects() { mInternalArray.clear(); }
    // The new count.
    int addObject(EntryPtr entry);
    // Null outside the list.
    EntryPtr objectAtIndex(int index) const;
    void removeObjectAtIndex(int index);

    // Replaces the content with the server's configuration and adds the first-run defaults; the
    // maker's feed follows the user's first preferred language.
    void read(CAccount* account);
    void read(CAccount* account, const QString& firstLanguage);

    // The first entry whose address / folder path equals the text without regard to case.
    EntryPtr findConfigurationByUrl(const QString& url) const;
    EntryPtr findConfigurationByArchive(const QString& path) const;

    // Orders by rank, ascending.
    static int compareConfigRank(const CRSSServerConfigEntry& first, const CRSSServerConfigEntry& second);
    void sort();
    void sortUsingFunction(const CompareFunction& compare);
    // Binary search of a list ordered by the function: the entry that compares equal to the key.
    EntryPtr find(const CRSSServerConfigEntry& key, const CompareFunction& compare) const;
    // Appends, sorts with the function and answers the entry's new index.
    int addSortedObject(EntryPtr entry, const CompareFunction& compare);
    // Gives the entry the rank one above the highest of the list (1 for an empty list), in 16 bits.
    void calculateRank(CRSSServerConfigEntry& entry) const;

    // The maker's feed for a first preferred language: German only for exactly "de".
    static QString makerFeedAddress(const QString& firstLanguage);
    // Whether the address is one of the maker's four feeds (without regard to case).
    static bool isMakerFeedAddress(const QString& url);

private:
    void readRecords(CAccount& account);
    // Stores the new entry with rank 0, moves every entry down by one rank and appends the new one.
    void addAtTop(CAccount& account, EntryPtr entry);

    QList<EntryPtr> mInternalArray;
};
