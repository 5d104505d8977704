/*
 * Loads the user's feed configuration from the server and keeps it as a list that can be searched,
 * sorted and ranked. `read` fetches the records, adds the maker's feed and the in-box folder once
 * each where they are absent, and fetches again if it added something. The order shown to the user
 * is carried by the rank in each record, not by the list position, so call `sort` when the list
 * itself has to follow the ranks.
 */
#include "Client/News/RSSServerConfiguration.h"

#include "Client/Account.h"
#include "Client/AccountFeeds.h"
#include "Client/News/MakerSites.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/CallConnection.h"

#include <algorithm>
#include <array>

namespace {

QString feedAddress(QLatin1String host, QLatin1String path)
{
    return QStringLiteral("http://") + host + path;
}

}  // namespace

int CRSSServerConfiguration::addObject(EntryPtr entry)
{
    mInternalArray.append(std::move(entry));
    return count();
}

CRSSServerConfiguration::EntryPtr CRSSServerConfiguration::objectAtIndex(int index) const
{
    return index >= 0 && index < count() ? mInternalArray.at(index) : nullptr;
}

void CRSSServerConfiguration::removeObjectAtIndex(int index)
{
    if (index >= 0 && index < count())
        mInternalArray.removeAt(index);
}

QString CRSSServerConfiguration::makerFeedAddress(const QString& firstLanguage)
{
    return feedAddress(MakerSites::kNewsHost, firstLanguage == QLatin1String("de") ? MakerSites::kGermanFeedPath
                                                                                   : MakerSites::kEnglishFeedPath);
}

// Checks both hosts with both language paths, so a feed set up under another language still counts
// as present.
bool CRSSServerConfiguration::isMakerFeedAddress(const QString& url)
{
    for (const QLatin1String host : {MakerSites::kNewsHost, MakerSites::kCommunityHost})
        for (const QLatin1String path : {MakerSites::kGermanFeedPath, MakerSites::kEnglishFeedPath})
            if (url.compare(feedAddress(host, path), Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

void CRSSServerConfiguration::read(CAccount* account)
{
    read(account, GetCurrentLocale());
}

void CRSSServerConfiguration::readRecords(CAccount& account)
{
    removeAllObjects();
    std::array<uint8_t, TDGRSSREC::kSize> record;
    for (int32_t position = 0; position < kMaxRecords; ++position) {
        // The first position that cannot be read ends the list, so records behind a gap are not
        // loaded.
        if (!account.feeds().getRSSSysRec(position, record))
            break;
        addObject(std::make_shared<CRSSServerConfigEntry>(record));
    }
}

// The list is emptied before the session check, so a call without a connected session leaves it
// empty rather than stale.
void CRSSServerConfiguration::read(CAccount* account, const QString& firstLanguage)
{
    removeAllObjects();
    // Without a session the first-run markers stay as they are, for the next read that can store.
    if (!account || !account->isConnected())
        return;
    readRecords(*account);
    bool added = false;

    if (GetProfileInt32(kFirstRunSection, kFirstRunKey, 1) != 0) {
        // The marker is cleared whether or not the feed is then added, so a user who removes the
        // feed later does not get it back.
        WriteProfileInt32(kFirstRunSection, kFirstRunKey, 0);
        const bool configured = std::any_of(mInternalArray.cbegin(), mInternalArray.cend(),
                                            [](const EntryPtr& e) { return isMakerFeedAddress(e->getUrl()); });
        if (!configured) {
            auto maker = std::make_shared<CRSSServerConfigEntry>();
            maker->setTitle(MakerSites::kFeedTitle);
            maker->setUrl(makerFeedAddress(firstLanguage));
            addAtTop(*account, maker);
            added = true;
        }
    }

    const QString server = account->getServerName();
    // This marker is kept per server, so the in-box is offered once for each. It is added after
    // the maker's feed and therefore ends up above it.
    if (GetServerProfileInt32("", server, kInBoxAddedKey, 0) == 0) {
        WriteServerProfileInt32("", server, kInBoxAddedKey, 1);
        const QString inBox = account->specialArchive(SpecialArchive::InBox);
        if (!findConfigurationByArchive(inBox)) {
            auto entry = std::make_shared<CRSSServerConfigEntry>();
            entry->setTitle(StringCustom::newWithResourceKey(QStringLiteral("IDS_STDUSERIN")));
            entry->setArchivePath(inBox);
            addAtTop(*account, entry);
            added = true;
        }
    }

    // What the server kept is the configuration; both markers are set, so nothing is added again.
    if (added)
        readRecords(*account);
}

// Makes room by raising each other rank by one and saving it: ranks 0 and 1 become 1 and 2 under
// the new 0. The new entry joins the list only after the loop, otherwise its own rank would be
// raised too.
void CRSSServerConfiguration::addAtTop(CAccount& account, EntryPtr entry)
{
    entry->setRank(0);
    entry->save(&account);
    for (const EntryPtr& other : std::as_const(mInternalArray)) {
        other->setRank(uint16_t(other->getRank() + 1));
        other->save(&account);
    }
    addObject(std::move(entry));
}

CRSSServerConfiguration::EntryPtr CRSSServerConfiguration::findConfigurationByUrl(const QString& url) const
{
    for (const EntryPtr& e : mInternalArray)
        if (e->getUrl().compare(url, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

CRSSServerConfiguration::EntryPtr CRSSServerConfiguration::findConfigurationByArchive(const QString& path) const
{
    for (const EntryPtr& e : mInternalArray)
        if (e->getArchivePath().compare(path, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}

// The ranks are widened to int before subtracting, so 0 against 65535 gives a negative result
// instead of wrapping.
int CRSSServerConfiguration::compareConfigRank(const CRSSServerConfigEntry& first, const CRSSServerConfigEntry& second)
{
    return int(first.getRank()) - int(second.getRank());
}

void CRSSServerConfiguration::sort()
{
    sortUsingFunction(&CRSSServerConfiguration::compareConfigRank);
}

// The sort is stable, so entries of equal rank keep their present order.
void CRSSServerConfiguration::sortUsingFunction(const CompareFunction& compare)
{
    std::stable_sort(mInternalArray.begin(), mInternalArray.end(),
                     [&](const EntryPtr& a, const EntryPtr& b) { return compare(*a, *b) < 0; });
}

// A binary search, so the list must already be sorted by the same `compare`, which gets the list
// entry first and the key second. With ranks 1, 4, 7 and key 7 the middle 4 gives -3, the search
// moves right and finds 7. Of several equal entries it may return any one.
CRSSServerConfiguration::EntryPtr CRSSServerConfiguration::find(const CRSSServerConfigEntry& key,
                                                                const CompareFunction& compare) const
{
    qsizetype low = 0, high = mInternalArray.size() - 1;
    while (low <= high) {
        const qsizetype middle = low + (high - low) / 2;
        const int order = compare(*mInternalArray.at(middle), key);
        if (order == 0)
            return mInternalArray.at(middle);
        if (order < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

int CRSSServerConfiguration::addSortedObject(EntryPtr entry, const CompareFunction& compare)
{
    // The address is kept because `entry` is moved away, and the new entry is found again by
    // identity since others may compare equal.
    const CRSSServerConfigEntry* added = entry.get();
    addObject(std::move(entry));
    sortUsingFunction(compare);
    for (int i = 0; i < count(); ++i)
        if (mInternalArray.at(i).get() == added)
            return i;
    return -1;
}

// Puts the entry behind the highest rank in the list: 0 and 3 give 4, and an empty list gives 1.
// Nothing is saved here.
void CRSSServerConfiguration::calculateRank(CRSSServerConfigEntry& entry) const
{
    int highest = 0;
    for (const EntryPtr& e : mInternalArray)
        highest = std::max(highest, int(e->getRank()));
    entry.setRank(uint16_t(highest + 1));
}
