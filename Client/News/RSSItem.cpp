/*
 * Answers what the ticker asks of one news item, partly from the record's row data and partly from
 * the source given to `setSource`, and keeps lists of such items newest first. While rows are
 * filled, `processLineInfo` turns a feed item's start time into its status time, which then
 * decides both the place in `CRSSItems` and the age text. The sorted inserts rely on a list
 * already in falling time order; `addObject` and `setArray` do not check it.
 */
#include "Client/News/RSSItem.h"

#include "Client/Account.h"
#include "Client/News/RSSRecord.h"
#include "Client/News/RSSSource.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

namespace {

constexpr std::array<uint32_t, 7> kLineInfo = {0x2C140000, 0x10010000, 0x10030000, 0x30190000,
                                                0x201F005C, 0x201F000C, 0};
constexpr uint32_t kStartTimeField = 0x30190000;
constexpr uint32_t kLinkProperty = 243;
constexpr uint32_t kLinkBytes = 2048;

QString resourceText(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

}  // namespace

// The closing 0 is part of the span, so its size is 7; the array is static, so the span stays
// valid.
std::span<const uint32_t> CRSSItem::lineInfo()
{
    return kLineInfo;
}

CRSSItem::CRSSItem(std::shared_ptr<const CArchiveDescriptor> descriptor, uint32_t position)
    : CMessageGridItem(std::move(descriptor), position)
{
}

QString CRSSItem::getFeed() const
{
    return m_pRSSSource ? m_pRSSSource->title() : QString();
}

// Bits 12 to 14 of `m_SROptions` are compared as one field, so 0x2000 passes and 0x3000 does not;
// bit 0x10 of `m_SRFlagsEx` must be set as well.
bool CRSSItem::isRealRSSItem() const
{
    const auto d = data();
    return (d->m_SROptions & 0x7000) == 0x2000 && (uint32_t(d->m_SRFlagsEx) & 0x10);
}

bool CRSSItem::isFromArchive() const
{
    return m_pRSSSource && m_pRSSSource->isArchive();
}

int32_t CRSSItem::getFlags() const
{
    return m_pRSSSource ? m_pRSSSource->flags() : 0;
}

// For a folder item the record's priority 1 becomes 0, 0 becomes 1 and other values become 2.
// Without a source the flags are 0, which gives level 1.
int CRSSItem::priorityLevel() const
{
    if (isFromArchive()) {
        switch (data()->getPriority()) {
        case 1:
            return 0;
        case 0:
            return 1;
        default:
            return 2;
        }
    }
    return TDGRSSREC::priorityLevel(uint16_t(getFlags()));
}

bool CRSSItem::processLineInfo(uint32_t id, const RowInfo::Value& value, CMessageGridItemData& data) const
{
    // The test reads the same `data` that receives the time. A start time of 0 or below is refused
    // and leaves the status time alone.
    const bool feedItem = (data.m_SROptions & 0x7000) == 0x2000 && (uint32_t(data.m_SRFlagsEx) & 0x10);
    if (id != kStartTimeField || !feedItem || int32_t(value.number) <= 0)
        return false;
    data.m_tStatusTime = int32_t(value.number);
    return true;
}

RowFillContext CRSSItem::fillSettings(const CAccount* account)
{
    RowFillContext settings;
    settings.userId = account ? account->getUserID() : 0;
    // The ticker shows an item's title and age, never its date texts.
    settings.dateTexts = false;
    return settings;
}

// Goes from the record to its file name and from there to the property. A failure at either step
// also gives an empty text, so callers cannot tell it from a missing link.
QString CRSSItem::getUrl(CAccount& account) const
{
    TSendRec record;
    if (!loadSendRec(&record))
        return {};
    QString name;
    GetSRFileNameUnicode(&record, name);
    if (name.isEmpty())
        return {};
    QString link;
    if (SLGetStringProperty(account.getApiHandle().get(), name, kLinkProperty, link, kLinkBytes, 0) <= 0)
        return {};
    return link.trimmed();
}

void CRSSItem::setVisited(bool visited)
{
    setSysStatus(visited ? 0xFFFF : uint32_t(0xFFFF & ~0x100u), visited ? 0x100 : 0);
    setViewed(visited);
}

// 59 s gives no text, 3599 s gives 59 minutes, 3600 s one hour, 86400 s still 24 hours and 86401 s
// the bare date. A negative age, from a status time ahead of the server clock, gives no text
// either.
QString CRSSItem::durationText(int64_t s, int32_t statusTime, bool longNames)
{
    if (s < 60)
        return {};
    QString number;
    if (s < 3600) {
        const int64_t n = s / 60;
        const QString unit = longNames ? resourceText(n == 1 ? "IDS_MINUTE" : "IDS_MINUTES") : QStringLiteral("m");
        number = QStringLiteral("%1 %2").arg(n).arg(unit);
    } else if (s <= 86400) {
        const int64_t n = s / 3600;
        // Hours are cut, not rounded: 7199 / 3600 is 1, so ages below 7200 take the singular.
        const QString unit = longNames ? resourceText(s < 7200 ? "IDS_HOUR" : "IDS_HOURS") : QStringLiteral("h");
        number = QStringLiteral("%1 %2").arg(n).arg(unit);
    } else {
        QString date;
        FormatDateTimeString2(statusTime, 0x2040D, date);
        return date;
    }
    // The resource text is a format with one argument; only that one place is filled.
    QString format = resourceText("IDS_RELATIVE_TIME");
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at < 0)
        return number;
    return format.replace(at, 2, number);
}

QString CRSSItem::getDurationText(bool longNames) const
{
    const auto now = int64_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()));
    return durationText(now - statusTime(), statusTime(), longNames);
}

// ---- CRSSItems ------------------------------------------------------------------------------------

int CRSSItems::addObject(RSSItemPtr item)
{
    mInternalArray.append(std::move(item));
    return int(mInternalArray.size());
}

RSSItemPtr CRSSItems::objectAtIndex(int index) const
{
    return index >= 0 && index < mInternalArray.size() ? mInternalArray.at(index) : nullptr;
}

void CRSSItems::removeObjectAtIndex(int index)
{
    if (index >= 0 && index < mInternalArray.size())
        mInternalArray.removeAt(index);
}

// The search finds the first older item in a list sorted newest first: 20 added to 30, 20, 20, 10
// lands at index 3.
int CRSSItems::addSortedObject(RSSItemPtr item)
{
    const int32_t time = item->statusTime();
    const auto at = std::upper_bound(mInternalArray.begin(), mInternalArray.end(), time,
                                     [](int32_t t, const RSSItemPtr& other) { return t > other->statusTime(); });
    const auto index = int(at - mInternalArray.begin());
    mInternalArray.insert(index, std::move(item));
    return index;
}

void CRSSItems::addSortedObjects(QList<RSSItemPtr> items)
{
    // An item's time is read under its lock: each new item finds its place by a binary search rather
    // than by comparing its way along the whole list, which made a long load quadratic in lock calls.
    std::vector<std::pair<int32_t, RSSItemPtr>> added;
    added.reserve(size_t(items.size()));
    for (RSSItemPtr& item : items) {
        const int32_t time = item->statusTime();
        added.emplace_back(time, std::move(item));
    }
    std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<RSSItemPtr> merged;
    merged.reserve(mInternalArray.size() + qsizetype(added.size()));
    // `from` only moves forward, so pointers already moved out are not read again by the searches.
    // New items 20 and 10 merged into 30, 10 give 30, 20, the old 10, the new 10.
    auto from = mInternalArray.begin();
    for (auto& [time, item] : added) {
        // Of equal times the items already listed come first, as with one insertion after another.
        const auto at = std::upper_bound(from, mInternalArray.end(), time,
                                         [](int32_t t, const RSSItemPtr& other) { return t > other->statusTime(); });
        std::move(from, at, std::back_inserter(merged));
        from = at;
        merged.append(std::move(item));
    }
    std::move(from, mInternalArray.end(), std::back_inserter(merged));
    mInternalArray = std::move(merged);
}

int CRSSItems::indexOf(int32_t recno, const QString& archive) const
{
    for (int i = 0; i < mInternalArray.size(); ++i) {
        const RSSItemPtr& item = mInternalArray.at(i);
        // The record number is compared first, which spares the path comparison for other records;
        // an item without descriptor never matches.
        if (int32_t(item->getPosition()) == recno && item->descriptor() &&
            SameArchivePath(item->descriptor()->strArchivePath, archive))
            return i;
    }
    return -1;
}
