#pragma once
// The main window's web pane for a news entry or an address. Along the top a header strip with a
// title and the pane's buttons (print, forward, comment, quote, close); below it, on the "Content"
// tab, the entry's caption (title, age, feed, the feed's icon from the catalogue); the rest two tabs:
// "Content", the entry's reader text shown as received content (no page script, nothing remote), and
// "Original", the entry's own address in a view of its own, which may load from the network but runs
// no page script and reaches none of the program's own schemes.
//
// Geometry is bottom-left in the pane, as for the other panes. Server reads run on the pane's worker.
#include "Client/CustomControls/TabViewProtocol.h"
#include "Client/MainClientSubView.h"
#include "Client/MainViewPanes.h"
#include "Client/News/RSSCatalogue.h"
#include "Client/News/RSSItem.h"

#include <QPointer>

#include <functional>
#include <memory>

class CAccount;
class CSafeWebPage;
class CSessionWorker;
class CTabViewClient;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QWebEnginePage;
class QWebEngineView;

// The caption over the "Content" tab.
class CHtmlPaneCaption : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 80;

    explicit CHtmlPaneCaption(QWidget* parent = nullptr);
    ~CHtmlPaneCaption() override;

    // Without an item nothing changes. A news entry starts the catalogue download the first time
    // (once per caption), then looks its feed's icon up.
    void setItem(const std::shared_ptr<CItem>& item);
    RSSItemPtr rssItem() const { return m_oItem; }
    bool catalogueDone() const { return m_fRSSDone; }
    const QList<CatalogueFeed>& catalogue() const { return m_config; }

    QLabel* titleLabel() const { return mLabelTitle; }
    QLabel* durationLabel() const { return mLabelDuration; }
    QLabel* feedNameLabel() const { return mLabelFeedName; }
    QLabel* imageView() const { return mImageView; }

Q_SIGNALS:
    void iconShown();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startDownload();
    void rssLoaded();
    void loadImage();

    QList<CatalogueFeed> m_config;
    RSSItemPtr m_oItem;
    QLabel* mLabelTitle;
    QLabel* mLabelDuration;
    QLabel* mLabelFeedName;
    QLabel* mImageView;
    bool m_fRSSDone = false;
    bool m_threadrunning = false;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_imageReply;
};

class CHtmlPane : public CMainClientSubView, public IHtmlPane, public CTabViewProtocol
{
    Q_OBJECT
public:
    static constexpr int kStripHeight = 35;
    // Pane option: the pane works with the two tabs.
    static constexpr uint32_t kWithTabs = 0x1;

    explicit CHtmlPane(CAccount* session, QWidget* parent = nullptr);
    ~CHtmlPane() override;

    // IHtmlPane. The item, when there is one, is a news entry (the ticker's).
    QWidget* widget() override { return this; }
    void setDestination(const QString& url, uint32_t paneOptions, const std::shared_ptr<void>& item) override;
    void resetFrame() override;
    void printView() override;
    void setCloseAction(std::function<void()> action) override { m_closeAction = std::move(action); }

    void showEntry(const QString& url, uint32_t paneOptions, const std::shared_ptr<CItem>& item);
    void setPaneOptions(uint32_t options);
    uint32_t paneOptions() const { return m_PaneOptions; }
    // The selected tab's identifier; empty without tabs.
    QString getActiveTab() const;
    void setActiveTab(const QString& identifier);
    void disableTab(const QString& identifier, bool disable);
    bool isTabEnabled(const QString& identifier) const;
    void switchTab(const QString& identifier);
    void setCaption();
    void removeCaption();

    // The commands of the pane's buttons.
    void forward();
    // The page for a live comment: forwarded as HTML with the entry's subject (flags 0x94).
    void onLiveComment();
    void onQuote();
    void onClose();
    // Lays the shown page out on pages of the printer's size and writes them as PDF.
    void printToPdf(const QString& path, std::function<void(bool)> done);

    // Bottom-left in the pane.
    QRect getDetailFrame() const;
    QRect getCaptionFrame() const;
    QRect getWebViewFrame() const;

    // Parts, for the window and for tests.
    QLabel* titleLabel() const { return m_LabelInfo; }
    QLabel* failureLabel() const { return m_failure; }
    CHtmlPaneCaption* caption() const { return m_caption; }
    CTabViewClient* tabView() const { return mTabView; }
    QWebEngineView* browser(const QString& identifier) const;
    QWebEngineView* currentBrowser() const { return m_pCurrentBrowser; }
    bool captionShown() const { return mShowCaption; }
    std::shared_ptr<CItem> currentItem() const { return m_item; }
    // The address the current view was last told to load.
    QString loadedAddress() const { return m_loadedAddress; }

    // CTabViewProtocol
    void tabViewDidSelectTabViewItem(QWidget* page) override;
    // The bar's commands by their tags: 2003 forward, 2005 live comment, 2007 print, 2014 quote, 2016 close.
    void onButtonBar(QWidget* button) override;

Q_SIGNALS:
    // The reader text is in the "Content" view (false: it could not be read).
    void readerShown(bool ok);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initializeContentViews();
    void initializeButtonBar();
    void viewFrameChanged();
    void addTab(const QString& label, const QString& identifier);
    // Loads the address into the view (a reader address shows the entry's reader text).
    void loadUrl(QWebEngineView* view, const QString& address);
    void loadReaderText(QWebEngineView* view, const QString& address);
    QString readerAddress() const;
    // The shown page as HTML for a new message.
    void getText(std::function<void(QString)> done);
    // The shown page to a new editor with the flags (and the entry's title, feed and date).
    void sendPage(uint32_t flags);

    CTabViewClient* mTabView = nullptr;
    QLabel* m_LabelInfo = nullptr;
    // Why the "Original" page could not be loaded; over that tab's view.
    QLabel* m_failure = nullptr;
    CHtmlPaneCaption* m_caption = nullptr;
    std::shared_ptr<CItem> m_item;
    QString m_originalUrl;
    QString m_readerFile;
    uint32_t m_PaneOptions = 0;
    QPointer<QWebEngineView> m_pCurrentBrowser;
    bool mShowCaption = false;
    QString m_loadedAddress;
    CSessionWorker* m_worker = nullptr;
    uint64_t m_destinations = 0;
    std::function<void()> m_closeAction;
};

// Makes the main view use this pane for web pages from now on.
void InstallHtmlPane(std::function<CAccount*()> session);
