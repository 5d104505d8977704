#pragma once
// The feed subscription dialog: the feeds of the downloaded catalogue merged with the feeds the
// user's server already keeps, filtered by genre tab and title, with a description of the selected
// feed. Ticking subscribes; OK writes every subscribed or stored feed back and has the ticker reload.
//
// The catalogue comes over HTTP from a configurable server without blocking the window; the answer is
// read without DTDs or entities, and nothing it names (icons, entities) is fetched.
#include "Client/CustomControls/TabSegmentElement.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/News/RSSServerConfiguration.h"

#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>

class CAccount;
class CTabSegmentView;
class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;

class CChannelListTab : public CTabSegmentViewDrawObject
{
public:
    bool subscribed = false;
    bool isNew = false;
    int64_t genre = 0;
    int32_t mediaType = -1;
    bool isPrivate = false;

    void drawImage(QPainter&, const QRectF&) override {}
    QSizeF imageSize() const override { return {}; }
    bool hasImage() const override { return false; }
    QMenu* menu() override { return nullptr; }
};

class CDialogRSSFeed : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr int64_t kSuggestionsGenre = int64_t(1) << 20;

    // Reads the server's feeds at once and starts the catalogue download from the configured server.
    explicit CDialogRSSFeed(CAccount* account);
    ~CDialogRSSFeed() override;

    // The catalogue server: the profile's address, else the default one.
    static QUrl catalogueServer();
    // The description page of a feed (none: the empty page) from the "feed.htm" template, every text
    // escaped.
    static QString descriptionHtml(const CRSSServerConfigEntry* feed);
    // A row's picture cells, in the symbol sheet and in the 26-point sheet; -1 for none.
    static int32_t iconOf(const CRSSServerConfigEntry& feed);
    static int32_t largeIconOf(const CRSSServerConfigEntry& feed);

    CTabSegmentView* tabBar() const { return mTabBar; }
    QListWidget* feedList() const { return mFeedList; }
    QLineEdit* searchField() const { return mSearchField; }
    QTextBrowser* previewView() const { return mPreview; }
    const CRSSServerConfiguration& configuration() const { return m_config; }
    // The rows shown, in title order.
    const QList<std::shared_ptr<CRSSServerConfigEntry>>& entries() const { return mEntries; }
    bool catalogueLoaded() const { return m_loaded; }
    // The download ended without a readable catalogue; the dialog says so.
    bool catalogueFailed() const { return m_failed; }
    QLabel* catalogueHint() const { return mLabelCatalogue; }

    // Merges one catalogue feed into the configuration by its address (letter case counts).
    void addItem(std::shared_ptr<CRSSServerConfigEntry> entry);
    void toggleItemCheck(int row);
    void selectTab(int index);

    bool onButtonOk() override;
    bool onButtonCancel() override;

Q_SIGNALS:
    // The download has ended (with feeds or without) and the list is built.
    void rssLoaded();

private:
    static CDialogBaseView* loadFeedLayout();
    void startDownload();
    void downloadFinished(std::optional<QByteArray> answer);
    void finishLoading();
    void cancelDownload();
    void buildList();
    void buildListPreserveState();
    void insertTabs();
    void addAdditionalTabs();
    void showDescription(int row);
    void descriptionLinkClicked(const QUrl& url);

    QPointer<CAccount> m_pAccount;
    CTabSegmentView* mTabBar = nullptr;
    QListWidget* mFeedList = nullptr;
    QLineEdit* mSearchField = nullptr;
    QTextBrowser* mPreview = nullptr;
    QLabel* mLabelCatalogue = nullptr;
    CRSSServerConfiguration m_config;
    QList<std::shared_ptr<CRSSServerConfigEntry>> mAllEntries;
    QList<std::shared_ptr<CRSSServerConfigEntry>> mEntries;
    // The catalogue's download while it runs; deleting it ends the download.
    QPointer<QObject> m_download;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_filling = false;
};
