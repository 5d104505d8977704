#pragma once
// The news-ticker strip of the main window: a tab strip (one tab per source, plus "all" and "+"), the
// item list, and a detail bar with a search field and a priority slider. It runs the news loader,
// takes over copies of its lists when it has finished, filters the items by tab, read state,
// priority and search text, and follows server events of the folders it watches.
//
// The list's widgets live on the GUI thread; the loader reads the lists, and the ticker's session
// worker reads the rows that server events name and the feed configuration. Their answers come back
// in continuations that carry the list's generation: an answer for an older list is dropped.
#include "Client/MainViewPanes.h"
#include "Client/News/RSSItem.h"
#include "Client/News/RSSSources.h"
#include "Client/News/RSSTickerBar.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CAccount;
class CApiNotificationEvent;
class CRSSTickerBarLoadThread;
class CSessionWorker;
class CTabSegmentView;
class QLineEdit;
class QScrollArea;
class QSlider;

class CMainClientSubViewTicker : public QWidget, public IMainClientSubViewTicker
{
    Q_OBJECT
public:
    // Menu tags.
    static constexpr int kTagOptions = 34045;
    static constexpr int kTagLocalFolder = 34556;
    static constexpr int kTagFeedUrl = 34557;
    static constexpr int kTagFacebook = 34561;
    static constexpr int kTagTwitter = 34562;
    static constexpr int kTagUnsubscribe = 34516;
    static constexpr int kTagEdit = 34517;
    // Profile of the read-state filter.
    static constexpr const char* kSettingsSection = "Settings\\NewsTicker";
    static constexpr const char* kReadFlagsKey = "ReadFlags";

    // What the ticker asks of the main window.
    struct Owner
    {
        std::function<void(const RSSItemPtr& item, const QString& url)> openFeedItem;
        std::function<void(const QString& archive, int32_t recno)> selectRecord;
        std::function<void(int tag)> menuCommand;
    };

    explicit CMainClientSubViewTicker(QWidget* parent = nullptr);
    ~CMainClientSubViewTicker() override;

    void setOwner(Owner owner) { m_owner = std::move(owner); }

    // IMainClientSubViewTicker
    QWidget* widget() override { return this; }
    void loadRSS(CAccount* account, bool refresh) override;
    void clear() override;
    void close() override;

    CAccount* account() const { return m_pAccount; }

    // ---- Filtering ---------------------------------------------------------------------------------
    bool match(const CRSSItem& item, const QString& feed, const CRSSSource* source) const;
    bool isHideVisited(const CRSSItem& item) const;
    void setReadFlags(int32_t flags) { m_nReadFlags = flags; }
    int32_t readFlags() const { return m_nReadFlags; }
    void setSearchText(const QString& text);
    void setSliderValue(double value);
    int32_t priority() const { return m_nPriority; }
    void updateItems(const QList<RSSItemPtr>& items);
    void search();

    // ---- Server events -----------------------------------------------------------------------------
    void dispatchNotification(const CApiNotificationEvent& event);
    // Read on the worker, applied in order with the other events' rows.
    void addItem(int32_t recno, const QString& archive);
    void deleteItemAndExpand(int32_t recno, const QString& archive);
    void modifyItem(int32_t recno, const QString& archive);
    // Whether row reads or configuration work asked for are still under way (tests).
    bool hasPendingWork() const { return m_pendingWork > 0; }
    int insertItemAndExpand(const RSSItemPtr& item);

    // ---- Tabs and opening --------------------------------------------------------------------------
    void checkTabs(bool clear);
    // The selected tab's source (null for "all") and its feed name.
    std::shared_ptr<CRSSSource> getActiveFeedSource(QString& feed) const;
    void segmentDidChange(int index);
    void openRSSFeed(int row);
    void onMessageRSSDone();
    void rebuildTabs();
    void runTabCommand(int tag, const std::shared_ptr<CRSSSource>& source);

    // Parts, for the window's layout and for tests.
    CRSSTickerBar* tickerBar() const { return mTickerbar; }
    CTabSegmentView* tabStrip() const { return mSegmentView; }
    QLineEdit* searchField() const { return m_SearchField; }
    QSlider* prioritySlider() const { return mPrioSlider; }
    const CRSSItems& allItems() const { return m_allRSSItems; }
    const CRSSItems& shownItems() const { return m_RSSItems; }
    const CRSSSources& sources() const { return m_Sources; }
    CRSSTickerBarLoadThread* loader() const { return m_pThread.get(); }
    // Stopped loaders that have not ended yet.
    int retiredLoaderCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void closeRSSThread();
    void apiNotification();
    void internalNotification(int message, const QVariant& parameter, QObject* sender);
    void refillBar();
    void evaluateFilter();
    void onPrioChanged();
    void displayPlusMenu();
    void displayElementMenu(const std::shared_ptr<CRSSTickerBarTab>& tab);
    void layoutParts();
    // The rows of one event (code 3 delete, 4 change, 5 new), read on the worker and applied in order.
    void applyEventRows(int32_t code, const QString& archive, std::vector<int32_t> recnos);
    void addLoadedItem(const RSSItemPtr& item, const QString& archive);
    void removeRow(int32_t recno, const QString& archive);
    void applyModified(const RSSItemPtr& fresh, int32_t recno, const QString& archive);

    CRSSTickerBar* mTickerbar;
    CTabSegmentView* mSegmentView;
    QLineEdit* m_SearchField;
    QSlider* mPrioSlider;
    Owner m_owner;

    QPointer<CAccount> m_pAccount;
    CSessionWorker* m_worker;
    // Grows with each new list (a load, a close): continuations of an older one are dropped.
    uint64_t m_generation = 0;
    int m_pendingWork = 0;
    // The step that ends one piece of the worker's work counted in m_pendingWork (safe once the ticker is gone).
    std::function<void()> workEnded();
    std::unique_ptr<CRSSTickerBarLoadThread> m_pThread;
    // Stopped loaders still finishing their current request; each deletes itself when it has ended.
    QList<QPointer<CRSSTickerBarLoadThread>> m_retired;
    CRSSItems m_allRSSItems;
    CRSSItems m_RSSItems;
    // Copies of what the loader or the session built; never the lists themselves.
    CRSSSources m_Sources;
    CRSSSourceArchives m_archives;
    QList<QString> m_watched;
    int32_t m_nPriority = 0;
    int32_t m_nReadFlags = 3;
    int m_LastSelectedSegment = 0;
    QString m_strSearch;
};
