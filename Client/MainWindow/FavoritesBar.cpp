#include "Client/MainWindow/FavoritesBar.h"

#include "Client/Account.h"
#include "Client/AccountFiles.h"
#include "Client/AccountSettings.h"
#include "Client/Application.h"
#include "Client/ApplicationPreferences.h"
#include "Client/ApplicationWindow.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoader.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/MenuCustom.h"
#include "Client/ConfigFile.h"
#include "Client/MainWindow/FavoritesImages.h"
#include "Client/MainWindow/MainClientView.h"
#include "Common/Notification.h"
#include "Client/SessionWorker.h"
#include "Platform/BottomLeft.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

constexpr uint32_t kFeedsSpecialArchive = 20;

struct FixedSlot
{
    uint32_t flag;  // 0: the news feeds
    uint32_t icon;
    int32_t objectImage;
    size_t fixedEntry;
};

// Slots 1 to 9; slot 10 builds no button.
constexpr FixedSlot kFixedSlots[] = {
    {0x80000000, 4, 0, 2},   {0x2000000, 1, 3, 3},  {0x4000000, 2, 2, 4},
    {0x1000000, 0, 4, 5},    {0x8000000, 5, 10, 6}, {0x10000000, 7, 8, 7},
    {0x80000, 34, 14, 8},    {0x800000, 10, 1, 9},  {0, CFavoritesBar::kFeedsIcon, 0, 10},
};

QString latin1Name(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

}  // namespace

CFavoritesBar::CFavoritesBar(CAccount* session, QWidget* parent) : QWidget(parent), m_worker(std::make_unique<CSessionWorker>())
{
    setObjectName(QStringLiteral("favoritesBar"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    m_worker->setSession(session);
    QPointer<CFavoritesBar> self(this);
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [self](const BusNotification& n) {
        if (!self || n.sender() == self.data())
            return;
        const int message = n.message();
        const QVariant parameter = n.parameter();
        QMetaObject::invokeMethod(
            self.data(),
            [self, message, parameter] {
                if (self)
                    self->internalNotification(message, parameter);
            },
            self->thread() == QThread::currentThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    });
}

CFavoritesBar::~CFavoritesBar()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_worker.reset();
}

uint32_t CFavoritesBar::position()
{
    const CApplicationDelegate* app = GetCurrentApplication();
    return app ? app->preferences().isFavBarPosition() : 0;
}

// ---- Loading ------------------------------------------------------------------------------------------------

CArchiveTree* CFavoritesBar::navigatorTree() const
{
    if (m_tree)
        return m_tree;
    const auto* main = dynamic_cast<const CMainClientView*>(GetMainView());
    return main && main->subViewNavigator() ? main->subViewNavigator()->archiveTree() : nullptr;
}

void CFavoritesBar::loadFavoriteItems()
{
    struct Loaded
    {
        std::vector<FavoriteShortcut> shortcuts;
        std::shared_ptr<const CFavoritesConfig> config;
        bool rss = false;
        QString feeds;
        int32_t jobs = 0;
    };
    const int generation = ++m_loadGeneration;
    // The navigator's tree reads the standard folders anyway; only a bar without one reads them.
    const bool readShortcuts = navigatorTree() == nullptr;
    m_worker->run<Loaded>(
        0,
        [readShortcuts](CAccount& s) {
            Loaded l;
            s.settings().serverRegFlushFavorites();
            l.config = s.settings().serverRegGetFavoritesRetained();
            if (readShortcuts)
                for (const CArchiveTreeEntry& e : ArchiveTreeLoad::standardShortcuts(s, ArchiveTreeLoad::kNavigatorShortcuts, true))
                    if (e.data)
                        l.shortcuts.push_back({e.data->displayName(), e.data->archivePath(), e.data->flags(), e.data->flagsEx()});
            l.rss = s.isRSSAvailable();
            l.feeds = l.rss ? s.specialArchive(SpecialArchive(kFeedsSpecialArchive)) : QString();
            l.jobs = s.files().getSAChgs(kJobCounterNumber);
            return l;
        },
        [this, generation, readShortcuts](Loaded l) {
            if (generation != m_loadGeneration)
                return;
            FavoritesBarSource source;
            source.config = l.config;
            source.rssAvailable = l.rss;
            source.feedsPath = l.feeds;
            source.jobCounter = l.jobs;
            if (readShortcuts) {
                source.shortcut = [shortcuts = std::move(l.shortcuts)](uint32_t flag) -> std::optional<FavoriteShortcut> {
                    for (const FavoriteShortcut& s : shortcuts)
                        if (s.flags & flag)
                            return s;
                    return std::nullopt;
                };
                setItems(source);
            } else {
                buildWhenTreeIsReady(std::move(source), generation);
            }
        });
}

void CFavoritesBar::buildWhenTreeIsReady(FavoritesBarSource source, int generation)
{
    QPointer<CArchiveTree> tree = navigatorTree();
    const auto ready = [tree] {
        const CArchiveTreeItem* root = tree ? tree->getNavigatorRoot() : nullptr;
        return root && root->childrenLoaded;
    };
    source.shortcut = [tree](uint32_t flag) -> std::optional<FavoriteShortcut> {
        const CArchiveTreeItem* row = tree ? tree->getItemByFlags(flag) : nullptr;
        if (!row || !row->archiveData())
            return std::nullopt;
        const CArchiveTreeCtrlData& d = *row->archiveData();
        return FavoriteShortcut{d.displayName(), d.archivePath(), d.flags(), d.flagsEx()};
    };
    if (!tree || ready()) {
        setItems(source);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(tree, &CArchiveTree::idle, this, [this, connection, source, generation, ready] {
        if (generation != m_loadGeneration) {
            disconnect(*connection);
            return;
        }
        if (!ready())
            return;
        disconnect(*connection);
        setItems(source);
    });
}

void CFavoritesBar::setItems(const FavoritesBarSource& source)
{
    std::vector<FavoritesBarItemPtr> items = defaultInit(source);
    restore(items, source);
    sort(items);
    keepUnreadCounts(items);
    m_arrItems = std::move(items);
    reorderItemFrames(m_arrItems, width(), height());
    m_loaded = true;
    // The folder shown may have been loaded before the buttons were there.
    if (!m_markedPath.isNull())
        setSelectedItemByPath(m_markedPath);
    update();
    Q_EMIT itemsLoaded();
}

// The server reports a folder's unread count when it changes; one reported before the buttons were
// made again (after a logon) stays with the button of that folder, or of that kind of in-box.
void CFavoritesBar::keepUnreadCounts(const std::vector<FavoritesBarItemPtr>& items) const
{
    constexpr uint32_t kInBoxes[] = {NodeFlag::InBox, NodeFlag::Undistributed};
    for (const FavoritesBarItemPtr& item : items) {
        if (item->archiveFlags() & CFavoritesBarItem::kJobArchive)
            continue;  // read with the buttons
        for (const FavoritesBarItemPtr& old : m_arrItems) {
            bool same = !item->strArchive().isEmpty() && item->strArchive().compare(old->strArchive(), Qt::CaseInsensitive) == 0;
            for (const uint32_t kind : kInBoxes)
                same = same || ((item->archiveFlags() & kind) && (old->archiveFlags() & kind));
            if (same) {
                item->setUnreadCount(old->unreadCount());
                break;
            }
        }
    }
}

std::vector<FavoritesBarItemPtr> CFavoritesBar::defaultInit(const FavoritesBarSource& source)
{
    const std::vector<CFavoritesConfigEntryPtr> fixed = source.config ? source.config->fixedArray()
                                                                      : std::vector<CFavoritesConfigEntryPtr>();
    std::vector<FavoritesBarItemPtr> items;
    int slotNumber = 0;
    for (const FixedSlot& slot : kFixedSlots) {
        ++slotNumber;
        FavoritesBarItemPtr item;
        if (slot.flag != 0) {
            const std::optional<FavoriteShortcut> s = source.shortcut ? source.shortcut(slot.flag) : std::nullopt;
            if (!s)
                continue;
            item = std::make_shared<CFavoritesBarItem>(s->title, s->flags, s->flagsEx, slot.icon);
            item->setObjectImage(slot.objectImage);
            item->setStrArchive(s->path);
            if (s->flags & CFavoritesBarItem::kJobArchive)
                item->setUnreadCount(source.jobCounter);
        } else {
            if (!source.rssAvailable)
                continue;
            item = std::make_shared<CFavoritesBarItem>(StringCustom::newWithResourceKey(QStringLiteral("IDS_AUTOTABRSSFEED")),
                                                       0, 0, slot.icon);
            item->setStrArchive(source.feedsPath);
            item->setObjectImage(CFavoritesImages::arcSymbolOffset() + kFeedsSymbol);
        }
        if (slot.fixedEntry < fixed.size() && fixed[slot.fixedEntry]) {
            const TOTLSaveNew& x = fixed[slot.fixedEntry]->x;
            item->setItemFlags(int32_t(x.dwItemFlags()));
            if (x.dwFlags() & CFavoritesBarItem::kHidden)
                item->setArchiveFlags(item->archiveFlags() | CFavoritesBarItem::kHidden);
            if (const QString path = x.szPath(); !path.isEmpty())
                item->setStrArchive(path);
            item->setPosition(x.nPos());
        } else {
            item->setPosition(slotNumber);
        }
        item->setFixed();
        if (item->isVisible())
            items.push_back(item);
    }
    return items;
}

void CFavoritesBar::restore(std::vector<FavoritesBarItemPtr>& items, const FavoritesBarSource& source)
{
    if (!source.config)
        return;
    CFavoritesImages& images = GetFavoriteImages();
    const int32_t offset = source.config->objectImageOffset();
    for (const CFavoritesConfigEntryPtr& entry : source.config->variablesArray()) {
        if (!entry)
            continue;
        const TOTLSaveNew& x = entry->x;
        const uint32_t kinds = x.dwAddFlags();
        const uint32_t itemFlags = x.dwItemFlags();
        int32_t objectImage = x.dwObjectImage();
        // "No image" stays -1 whatever the offset. Both numbers come from the file: compared and
        // added without signed overflow, the sum wrapping as 32-bit words do.
        if (objectImage != -1 && int64_t(objectImage) > 21 - int64_t(offset))
            objectImage = int32_t(uint32_t(objectImage) + uint32_t(offset));
        int32_t icon = 0;
        if ((kinds & CFavoritesBarItem::kFileSystem) && objectImage == -1)
            icon = images.addFileSystemImage(x.szPath());
        else if (kinds & CFavoritesBarItem::kImageFile)
            icon = images.addFileSystemImage(QStringLiteral("1.") + latin1Name(x.szAddData()));
        else if (kinds & CFavoritesBarItem::kEntryFavorite)
            icon = images.addEntryImage(itemFlags, int32_t(uint32_t(objectImage) & 0xFFFF), int32_t(uint32_t(objectImage) >> 16));
        else
            icon = images.addObjectImage(itemFlags, objectImage);
        if (itemFlags & CFavoritesBarItem::kNotInBar)
            icon = objectImage;
        auto item = std::make_shared<CFavoritesBarItem>(x.szText(), x.dwFlags(), kinds, uint32_t(icon));
        item->setStrArchive(x.szPath());
        item->setItemFlags(int32_t(itemFlags));
        item->setObjectImage(objectImage);
        item->setPosition(x.nPos());
        if (!(itemFlags & CFavoritesBarItem::kNotInBar) && item->isVisible())
            items.push_back(item);
    }
}

void CFavoritesBar::sort(std::vector<FavoritesBarItemPtr>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const FavoritesBarItemPtr& a, const FavoritesBarItemPtr& b) { return a->position() < b->position(); });
}

void CFavoritesBar::reorderItemFrames(const std::vector<FavoritesBarItemPtr>& items, int width, int height)
{
    const int n = int(items.size());
    if (n == 0)
        return;
    const int each = width / n;
    const int wider = width - n * each;
    int x = 0;
    for (int i = 0; i < n; ++i) {
        const int w = each + (i < wider ? 1 : 0);
        items[size_t(i)]->setFrame(QRect(x, 0, w, height - 4));
        x += w;
    }
}

// ---- Finding and marking ----------------------------------------------------------------------------------

FavoritesBarItemPtr CFavoritesBar::getItemByArchive(const QString& path) const
{
    for (const FavoritesBarItemPtr& item : m_arrItems)
        if (item->strArchive().compare(path, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

FavoritesBarItemPtr CFavoritesBar::getItemByType(uint32_t flags) const
{
    for (const FavoritesBarItemPtr& item : m_arrItems)
        if (item->archiveFlags() & flags)
            return item;
    return nullptr;
}

void CFavoritesBar::setSelectedItemByPath(const QString& path)
{
    m_markedPath = path;
    bool seenMarked = false;
    bool afterFirstMarked = false;
    bool first = true;
    for (const FavoritesBarItemPtr& item : m_arrItems) {
        item->clearMouseStates();
        const bool marked = item->strArchive().compare(path, Qt::CaseInsensitive) == 0;
        item->setChecked(marked);
        // Neither the first button nor the one right after the first marked one shows the dark line.
        item->setNoBlackBorder(first || afterFirstMarked);
        afterFirstMarked = marked && !seenMarked;
        seenMarked |= marked;
        first = false;
    }
    update();
}

void CFavoritesBar::internalNotification(int message, const QVariant& parameter)
{
    if ((message == JixMessage::SelectFolder || message == JixMessage::FolderLoaded) &&
        parameter.typeId() == QMetaType::QString)
        setSelectedItemByPath(parameter.toString());
}

// ---- Mouse ----------------------------------------------------------------------------------------------------

FavoritesBarItemPtr CFavoritesBar::itemAt(const QPointF& topLeftPoint) const
{
    const QPointF p = BottomLeft::fromTopLeft(topLeftPoint, height());
    for (const FavoritesBarItemPtr& item : m_arrItems)
        if (QRectF(item->frame()).contains(p))
            return item;
    return nullptr;
}

void CFavoritesBar::clearMouseStates()
{
    for (const FavoritesBarItemPtr& item : m_arrItems)
        item->clearMouseStates();
}

void CFavoritesBar::mouseMoveEvent(QMouseEvent* event)
{
    const FavoritesBarItemPtr item = itemAt(event->position());
    if (item && !item->isMouseOver()) {
        const bool down = item->isMouseDown();
        clearMouseStates();
        item->setMouseOver(true);
        item->setMouseDown(down && (event->buttons() & Qt::LeftButton));
        startTimerIfNeeded();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void CFavoritesBar::leaveEvent(QEvent* event)
{
    clearMouseStates();
    startTimerIfNeeded();
    update();
    QWidget::leaveEvent(event);
}

void CFavoritesBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (const FavoritesBarItemPtr item = itemAt(event->position()); item && item->isMouseOver()) {
            item->setMouseOver(false);
            update();
        }
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_MouseDownLocation = BottomLeft::fromTopLeft(event->position(), height());
    m_mouseDownValid = true;
    clearMouseStates();
    if (const FavoritesBarItemPtr item = itemAt(event->position()))
        item->setMouseDown(true);
    startTimerIfNeeded();
    update();
}

void CFavoritesBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    clearMouseStates();
    const FavoritesBarItemPtr item = itemAt(event->position());
    if (item)
        item->setMouseOver(true);
    startTimerIfNeeded();
    update();
    const FavoritesBarItemPtr pressed =
        m_mouseDownValid ? itemAt(BottomLeft::toTopLeft(m_MouseDownLocation, height())) : nullptr;
    m_mouseDownValid = false;
    if (item && item == pressed)
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(item->strArchive()), this);
}

void CFavoritesBar::startTimerIfNeeded()
{
    if (m_FadeTimer)
        return;
    m_FadeTimer = new QTimer(this);
    m_FadeTimer->setInterval(kGlowIntervalMs);
    connect(m_FadeTimer, &QTimer::timeout, this, &CFavoritesBar::fadeTick);
    m_FadeTimer->start();
    QTimer::singleShot(0, this, [this] {
        if (m_FadeTimer)
            fadeTick();
    });
}

void CFavoritesBar::fadeTick()
{
    bool any = false;
    for (const FavoritesBarItemPtr& item : m_arrItems)
        any |= item->proceedFade();
    if (!any && m_FadeTimer) {
        m_FadeTimer->stop();
        m_FadeTimer->deleteLater();
        m_FadeTimer = nullptr;
    }
    update();
}

// ---- Menu --------------------------------------------------------------------------------------------------------

QMenu* CFavoritesBar::newContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("favoritesBar:menu"));
    QMenu* sub = menu->addMenu(StringCustom::newWithResourceKey(QStringLiteral("IDS_FAVBAR_POSITION")));
    const uint32_t now = position();
    const auto move = [](QAction* a) {
        if (CApplicationDelegate* app = GetCurrentApplication())
            app->window().changeFavoritBarPosition(MenuItemCustom::tag(a) == kMenuTop ? 1 : 0);
    };
    QAction* top = MenuItemCustom::initWithResourceKey(sub, QStringLiteral("IDS_FAVBAR_TOP"), kMenuTop, move);
    QAction* bottom = MenuItemCustom::initWithResourceKey(sub, QStringLiteral("IDS_FAVBAR_BOTTOM"), kMenuBottom, move);
    for (QAction* a : {top, bottom}) {
        a->setCheckable(true);
        sub->addAction(a);
    }
    top->setChecked(now == 1);
    bottom->setChecked(now == 0);
    return menu;
}

void CFavoritesBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = newContextMenu(this);
    if (m_menuRunner) {
        m_menuRunner(menu, event->globalPos());
        menu->deleteLater();
        return;
    }
    // Its actions do the work: no wait for the choice.
    MenuCustom::popupOnce(menu, event->globalPos());
}

// ---- Drawing ---------------------------------------------------------------------------------------------------

void CFavoritesBar::resizeEvent(QResizeEvent* event)
{
    reorderItemFrames(m_arrItems, width(), height());
    QWidget::resizeEvent(event);
}

void CFavoritesBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h = height();
    if (position() == 1) {
        p.fillRect(rect(), ColorCustom::programSurfaceBackground());
        p.fillRect(BottomLeft::toTopLeft(QRect(0, h - 4, width(), 1), h), ColorCustom::programSurfaceFrameShadowLine1());
    } else {
        p.fillRect(BottomLeft::toTopLeft(QRect(0, 0, width(), 1), h), ColorCustom::programSurfaceFrameShadowLine1());
    }
    for (auto it = m_arrItems.rbegin(); it != m_arrItems.rend(); ++it)
        (*it)->drawInView(p, h);
}
