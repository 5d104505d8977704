#pragma once
// News feeds as the server keeps them for a user: the feed configuration records (type 247, 1024
// bytes, one list per user) and the user's feeds folder, into which the server files the items of
// the configured feeds. Used by the demo data and by tests.
#include "DevServer/MailFixture.h"

#include <QString>

#include <cstdint>
#include <optional>

class DevStore;

struct DevFeedItem
{
    QString feedTitle;   // the feed the item was filed for (the sender, tag 2)
    QString title;       // tag 4
    QString link;        // property 243; empty leaves it out
    QString content;     // property 3510, the item's HTML; empty leaves it out
    uint32_t time = 0;   // status and start time (server time)
    bool read = false;   // status bit 0x100
    uint8_t priority = 0;  // 0 normal, 1 low, 2 high
};

namespace DevFeedFixture {

inline constexpr int kFeedRecordType = 247;
inline constexpr uint32_t kLinkProperty = 243;
inline constexpr uint32_t kContentProperty = 3510;
// `Status` bits of a configuration record.
inline constexpr uint16_t kActivated = 0x0010;
inline constexpr uint16_t kArchive = 0x0008;

// The server path of the user's feeds folder.
QString feedsArchive(const DevStore& store, int32_t userId);
// Makes the feeds folder (and its parent "system") with their entries when missing.
bool makeFeedsArchive(DevStore& store, int32_t userId);
// Files one item into the user's feeds folder (made when missing); watchers are told.
std::optional<DevStoredMail> storeFeedItem(DevStore& store, int32_t userId, const DevFeedItem& item);
// Appends a configuration record to the user's list: a feed by its address, or with `archivePath`
// set a folder shown as news. The record number, or -1.
int32_t storeFeedRecord(DevStore& store, int32_t userId, const QString& title, const QString& url, uint16_t rank,
                        uint16_t status = kActivated, const QString& archivePath = {});

}  // namespace DevFeedFixture
