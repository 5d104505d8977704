#pragma once
// One news item of the ticker: a record of the feeds folder (a "real" feed item, which finds its
// source by the feed title the server filed it under) or of a folder shown as news. It keeps its
// source, the row it was last opened from, and answers its link, its age text and its priority level.
//
// Items are made and filled on the news loader's thread and handed to the GUI thread when the loader
// has finished; from then on only the GUI thread changes them.
#include "Client/ClientContentViews/MessageGridItem.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

class CAccount;
class CRSSSource;

class CRSSItem : public CMessageGridItem
{
public:
    // The row fields the ticker asks the server for, closed by 0.
    static std::span<const uint32_t> lineInfo();
    // Display flag of an item the ticker inserted itself (a new record).
    static constexpr uint32_t kExpanded = 0x200;

    CRSSItem(std::shared_ptr<const CArchiveDescriptor> descriptor, uint32_t position);

    std::shared_ptr<CRSSSource> source() const { return m_pRSSSource; }
    void setSource(std::shared_ptr<CRSSSource> source) { m_pRSSSource = std::move(source); }
    int32_t gridPosition() const { return m_gridPosition; }
    void setGridPosition(int32_t row) { m_gridPosition = row; }

    // The source's title; empty without source.
    QString getFeed() const;
    QString getTitle() const { return getText(1); }
    int32_t statusTime() const { return data()->m_tStatusTime; }
    // An e-mail item that the server made from a feed; anything else comes from a folder source.
    bool isRealRSSItem() const;
    bool isFromArchive() const;
    bool isRead() const { return isViewed(); }
    // The source's status bits; 0 without source.
    int32_t getFlags() const;
    // 0 low, 1 normal, 2 high: from the record for a folder item, from the source for a feed item.
    int priorityLevel() const;

    // A feed item's start time replaces its status time.
    bool processLineInfo(uint32_t id, const RowInfo::Value& value, CMessageGridItemData& data) const override;
    // The fill settings of the session (its user decides which calendar entries are private).
    static RowFillContext fillSettings(const CAccount* account);

    // The item's link (string property 243 of its file), trimmed; empty when it has none.
    QString getUrl(CAccount& account) const;
    // Sets or clears the read mark on the server and in the item.
    void setVisited(bool visited);

    // The age text for an item `seconds` old (server time): empty below a minute, minutes below an
    // hour, hours up to a whole day, else the date and time of `statusTime`.
    static QString durationText(int64_t seconds, int32_t statusTime, bool longNames);
    // The same for this item, measured from the server time now.
    QString getDurationText(bool longNames) const;

private:
    std::shared_ptr<CRSSSource> m_pRSSSource;
    int32_t m_gridPosition = 0;
};

using RSSItemPtr = std::shared_ptr<CRSSItem>;

// Items newest first (by status time). Not locked: one thread at a time.
class CRSSItems
{
public:
    int count() const { return int(mInternalArray.size()); }
    void removeAllObjects() { mInternalArray.clear(); }
    int addObject(RSSItemPtr item);
    RSSItemPtr objectAtIndex(int index) const;
    void removeObjectAtIndex(int index);
    // Inserts behind every item at least as new, so equal times keep their arrival order; the index.
    int addSortedObject(RSSItemPtr item);
    // The same for many items at once, in one pass over the list.
    void addSortedObjects(QList<RSSItemPtr> items);
    void setArray(QList<RSSItemPtr> items) { mInternalArray = std::move(items); }
    const QList<RSSItemPtr>& internalArray() const { return mInternalArray; }
    // The first item of the record in the folder (path without regard to case); -1 when none.
    int indexOf(int32_t recno, const QString& archive) const;

private:
    QList<RSSItemPtr> mInternalArray;
};
