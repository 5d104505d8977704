#pragma once
// The favourites bar: a 54-point strip across the main window with one large button per favourite
// folder: the standard folders (undistributed, in-box, jobs, out-box, tasks, calendar, web links,
// personal folder and, with news feeds, the feeds) followed by the user's own, as the user's
// configuration file on the server lists them (the client only reads it). A click asks the archive
// tree to select the folder; the button of the folder the main view shows is marked; unread counts
// show in badges; a hovered button glows; a context menu moves the bar to the top or the bottom.
//
// The configuration and the standard folders are read on the bar's worker; the buttons are made on
// the GUI thread. Button frames are bottom-left in the bar.
#include "Client/MainViewSeam.h"
#include "Client/MainWindow/FavoritesBarItem.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CAccount;
class CArchiveTree;
class CFavoritesConfig;
class CSessionWorker;
class QMenu;
class QTimer;

using FavoritesBarItemPtr = std::shared_ptr<CFavoritesBarItem>;

// A standard folder as the navigator's tree lists it.
struct FavoriteShortcut
{
    QString title;
    QString path;
    uint32_t flags = 0;
    uint32_t flagsEx = 0;
};

// What the buttons are made from.
struct FavoritesBarSource
{
    // The standard folder carrying the flag; none when the user has no such folder.
    std::function<std::optional<FavoriteShortcut>(uint32_t flag)> shortcut;
    // Null when the configuration could not be read.
    std::shared_ptr<const CFavoritesConfig> config;
    bool rssAvailable = false;
    QString feedsPath;
    int32_t jobCounter = 0;
};

class CFavoritesBar : public QWidget, public IFavoritesBar
{
    Q_OBJECT
public:
    static constexpr int kHeight = 54;
    static constexpr uint32_t kJobCounterNumber = 256;
    static constexpr int32_t kFeedsSymbol = 338;
    static constexpr uint32_t kFeedsIcon = 72;
    static constexpr int kMenuTop = 11;
    static constexpr int kMenuBottom = 12;
    static constexpr int kGlowIntervalMs = 100;

    explicit CFavoritesBar(CAccount* session = nullptr, QWidget* parent = nullptr);
    ~CFavoritesBar() override;

    QWidget* widget() override { return this; }
    // Drops the session's cached configuration and builds the buttons anew (when the worker is done and
    // the navigator's tree lists the standard folders).
    void loadFavoriteItems() override;
    // The tree whose standard folders the fixed buttons show; without one the main view's navigator's,
    // and without a main view the bar reads them itself.
    void setArchiveTree(CArchiveTree* tree) { m_tree = tree; }

    // ---- The buttons (pure steps, in the order loadFavoriteItems runs them) ---------------------------
    static std::vector<FavoritesBarItemPtr> defaultInit(const FavoritesBarSource& source);
    static void restore(std::vector<FavoritesBarItemPtr>& items, const FavoritesBarSource& source);
    // Ascending positions; buttons of one position keep their order.
    static void sort(std::vector<FavoritesBarItemPtr>& items);
    static void reorderItemFrames(const std::vector<FavoritesBarItemPtr>& items, int width, int height);
    // Builds from the source at once (what the worker's answer leads to).
    void setItems(const FavoritesBarSource& source);

    const std::vector<FavoritesBarItemPtr>& arrItems() const { return m_arrItems; }
    FavoritesBarItemPtr getItemByArchive(const QString& path) const;
    FavoritesBarItemPtr getItemByType(uint32_t flags) const;
    void setSelectedItemByPath(const QString& path);
    // Whether the buttons of the last load are there.
    bool isLoaded() const { return m_loaded; }

    // 0 bottom, 1 top (the application's setting).
    static uint32_t position();
    // The context menu; choosing an entry moves the bar.
    QMenu* newContextMenu(QWidget* parent);
    // How the context menu is shown (tests replace it).
    void setMenuRunner(std::function<void(QMenu*, const QPoint&)> runner) { m_menuRunner = std::move(runner); }
    bool isGlowing() const { return m_FadeTimer != nullptr; }

Q_SIGNALS:
    // The buttons of a load are made.
    void itemsLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void keepUnreadCounts(const std::vector<FavoritesBarItemPtr>& items) const;
    FavoritesBarItemPtr itemAt(const QPointF& topLeftPoint) const;
    void clearMouseStates();
    void startTimerIfNeeded();
    void fadeTick();
    void internalNotification(int message, const QVariant& parameter);
    CArchiveTree* navigatorTree() const;
    // Builds once the tree's standard folders are there.
    void buildWhenTreeIsReady(FavoritesBarSource source, int generation);

    std::unique_ptr<CSessionWorker> m_worker;
    QPointer<CArchiveTree> m_tree;
    std::vector<FavoritesBarItemPtr> m_arrItems;
    QPointF m_MouseDownLocation;  // bottom-left
    bool m_mouseDownValid = false;
    QTimer* m_FadeTimer = nullptr;
    std::function<void(QMenu*, const QPoint&)> m_menuRunner;
    int m_loadGeneration = 0;
    bool m_loaded = false;
    QString m_markedPath;
};
