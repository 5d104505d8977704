#pragma once
// A logged-on session with a fresh profile store, and helpers that store news-feed entries and
// feed icons on the development server.
#include "AccountFixture.h"
#include "Client/News/RSSServerConfigEntry.h"
#include "Client/News/RSSServerConfiguration.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <memory>

struct FeedSession
{
    ProfileHome home;
    SessionServer s;

    FeedSession() { EXPECT_TRUE(s.logon()); }

    CAccount& account() { return s.account; }

    // Marks both first-run defaults as added, so a read gives what the server keeps.
    void skipFirstRun()
    {
        WriteProfileInt32(CRSSServerConfiguration::kFirstRunSection, CRSSServerConfiguration::kFirstRunKey, 0);
        WriteServerProfileInt32("", s.account.getServerName(), CRSSServerConfiguration::kInBoxAddedKey, 1);
    }

    std::shared_ptr<CRSSServerConfigEntry> saveFeed(const QString& title, const QString& url, uint16_t rank,
                                                    uint16_t extraStatus = 0)
    {
        auto e = std::make_shared<CRSSServerConfigEntry>();
        e->setTitle(title);
        e->setUrl(url);
        e->setRank(rank);
        e->setStatus(uint16_t(e->getStatus() | extraStatus));
        EXPECT_TRUE(e->save(&s.account));
        return e;
    }

    std::shared_ptr<CRSSServerConfigEntry> saveFolder(const QString& title, const QString& path, uint16_t rank,
                                                      uint16_t extraStatus = 0)
    {
        auto e = std::make_shared<CRSSServerConfigEntry>();
        e->setTitle(title);
        e->setArchivePath(path);
        e->setRank(rank);
        e->setStatus(uint16_t(e->getStatus() | extraStatus));
        EXPECT_TRUE(e->save(&s.account));
        return e;
    }

    // A small picture as the icon file "<name>.ico" of the server's feed-icon folder.
    void putIcon(const QString& name, const QColor& colour = Qt::red)
    {
        QImage picture(5, 3, QImage::Format_ARGB32);
        picture.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        s.putServerFile(QStringLiteral("SYSTEM/PATH131/") + name + QStringLiteral(".ico"), png);
    }
};
