/*
 * Shows news items in a list under a strip of feed tabs, filtered by tab, read state, priority and
 * title. loadRSS() starts a loader thread whose first items, and later its full result, go through
 * updateItems(); m_allRSSItems keeps all rows and m_RSSItems those that match, from which the bar
 * is filled. Server events and tab commands do their reading and saving on one session worker and
 * return to this object with the result. closeRSSThread() raises m_generation, by which results
 * begun for an earlier load are recognised and dropped. The lists and widgets belong to the GUI
 * thread.
 */
#include "Client/News/MainClientSubViewTicker.h"

#include "Client/Categories/MenuCustom.h"
#include "Client/Account.h"
#include "Client/AccountFeeds.h"
#include "Client/AccountEvents.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/News/RSSServerConfiguration.h"
#include "Client/News/RSSTickerBarLoadThread.h"
#include "Client/SessionWorker.h"
#include "Common/Notification.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/remote/SendRec.h"

#include <QCoreApplication>
#include <QCursor>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QThread>

#include <cmath>

namespace {

// The worker's priority of the rows events name.
constexpr int kRowsPriority = 2;

constexpr uint32_t kAllTabCell = 347;
constexpr uint32_t kPlusTabCell = 284;
constexpr uint32_t kLocalFolderCell = 125;
constexpr uint32_t kFeedUrlCell = 426;
constexpr uint32_t kFacebookCell = 427;
constexpr uint32_t kTwitterCell = 428;
// The name stays beside the picture: a feed without its own icon would otherwise be a blank tab.
constexpr int32_t kSourceTabFlags = 0x20000;
constexpr int kTabHeight = 24;
constexpr int kDetailHeight = 30;

QString resourceText(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// A resource format with one "%@".
QString formatted(const char* key, const QString& argument)
{
    QString format = resourceText(key);
    // Only the first "%@" is replaced and the argument is inserted as it is, so a "%" in a feed
    // name does no harm. "Edit %@" with "News" gives "Edit News"; a format without the mark is
    // returned unchanged.
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    return at < 0 ? format : format.replace(at, 2, argument);
}

std::shared_ptr<CRSSTickerBarTab> tabAt(const CTabSegmentView& strip, int index)
{
    // Null when the segment carries no CRSSTickerBarTab, so callers test the result before using
    // it.
    return std::dynamic_pointer_cast<CRSSTickerBarTab>(strip.objectParamAtIndex(index));
}

}  // namespace

CMainClientSubViewTicker::CMainClientSubViewTicker(QWidget* parent)
    : QWidget(parent),
      mTickerbar(new CRSSTickerBar(this)),
      mSegmentView(new CTabSegmentView(this)),
      m_SearchField(new QLineEdit(this)),
      mPrioSlider(new QSlider(Qt::Horizontal, this)),
      m_worker(new CSessionWorker(this))
{
    m_SearchField->setPlaceholderText(resourceText("IDS_FIND"));
    m_SearchField->setClearButtonEnabled(true);
    CCustomControls::clearOnEscape(m_SearchField);
    mPrioSlider->setRange(0, 2);
    // Set before valueChanged is connected, so that no filter runs while the ticker is still being
    // built. Position 2 lets every priority from 0 up through.
    mPrioSlider->setValue(2);
    mPrioSlider->setToolTip(resourceText("IDS_PRIORITY"));
    // Bit 1 shows read items and bit 2 unread ones; the default 3 shows both.
    m_nReadFlags = GetProfileInt32(kSettingsSection, kReadFlagsKey, 3);

    connect(mTickerbar, &CRSSTickerBar::itemChosen, this, [this] {
        if (mTickerbar->itemCount() > 0 && mTickerbar->selectedRow() >= 0)
            openRSSFeed(mTickerbar->selectedRow());
    });
    connect(m_SearchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_strSearch = text;
        search();
    });
    connect(mPrioSlider, &QSlider::valueChanged, this, [this] { onPrioChanged(); });
    connect(mSegmentView, &CTabSegmentView::segmentClicked, this,
            [this](CTabSegmentView* strip) { segmentDidChange(strip->selectedSegment()); });
    connect(mSegmentView, &CTabSegmentView::segmentRightClicked, this,
            [this](const std::shared_ptr<CTabSegmentElement>& element) {
                // The "all" and plus tabs have no source, so a right click on them opens no menu.
                const auto tab = element ? std::dynamic_pointer_cast<CRSSTickerBarTab>(element->pObject()) : nullptr;
                if (tab && tab->source())
                    displayElementMenu(tab);
            });

    QPointer<CMainClientSubViewTicker> self(this);
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(kNotifyJixInternal, this, [self](const BusNotification& n) {
        // A notification delivered in another thread is ignored, because the handler changes
        // widgets and lists without a lock.
        if (self && QThread::currentThread() == self->thread())
            self->internalNotification(n.message(), n.parameter(), n.sender());
    });
    center.addObserver(kNotifyQvApiScan, this, [self](const BusNotification&) {
        if (self && QThread::currentThread() == self->thread())
            self->apiNotification();
    });
    // m_Sources is still empty here, so this makes just the two fixed tabs, which gives the strip
    // a selected segment before any load.
    checkTabs(true);
    layoutParts();
}

CMainClientSubViewTicker::~CMainClientSubViewTicker()
{
    // The observers go first, so that no notification can start a new load while the ticker is
    // being taken down.
    NotificationCenter::defaultCenter().removeObserver(this, kNotifyJixInternal);
    NotificationCenter::defaultCenter().removeObserver(this, kNotifyQvApiScan);
    // Must come before the loop below: it moves the current loader to m_retired, where the loop
    // waits for it.
    closeRSSThread();
    // The loaders use the session, which may go right after the ticker: each was told to stop and ends
    // after its current request.
    for (const QPointer<CRSSTickerBarLoadThread>& loader : std::as_const(m_retired)) {
        // The pointer is null when the loader has already deleted itself. One that is still there
        // is deleted directly, since its own deleteLater() may need an event loop that no longer
        // runs.
        if (loader) {
            loader->wait();
            delete loader.data();
        }
    }
}

// ---- Layout ---------------------------------------------------------------------------------------

void CMainClientSubViewTicker::layoutParts()
{
    const int w = width();
    const int h = height();
    // Top to bottom: the tab strip, the list, the detail bar.
    mSegmentView->setGeometry(0, 0, w, kTabHeight);
    // The list takes what the two fixed bars leave: at a height of 200 it is 200 - 24 - 30 = 146
    // high. The lower bound of 0 covers a window smaller than both bars.
    mTickerbar->setGeometry(0, kTabHeight, w, std::max(0, h - kTabHeight - kDetailHeight));
    // The field ends 10 pixels before the slider until it reaches its full width: at w = 300 it
    // spans 5 to 185 and the slider starts at 195. From w = 370 on it stays 250 wide.
    m_SearchField->setGeometry(5, h - kDetailHeight + 5, std::max(0, std::min(250, w - 120)), 21);
    mPrioSlider->setGeometry(w - 105, h - kDetailHeight + 5, 100, 21);
}

void CMainClientSubViewTicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void CMainClientSubViewTicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect detail(0, height() - kDetailHeight, width(), kDetailHeight);
    painter.fillRect(detail, QColor::fromRgbF(0.87f, 0.87f, 0.87f));
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgbF(0.77f, 0.77f, 0.77f));
}

// ---- Loading --------------------------------------------------------------------------------------

void CMainClientSubViewTicker::loadRSS(CAccount* account, bool refresh)
{
    // Ends the previous load and sets m_pAccount to null, so the account is assigned after it. The
    // parameter is a pointer by value, which lets callers pass m_pAccount itself. With a null
    // account the load is only stopped, and the rows shown stay.
    closeRSSThread();
    m_pAccount = account;
    if (!account)
        return;
    m_worker->setSession(account);
    m_pThread = std::make_unique<CRSSTickerBarLoadThread>(account);
    m_pThread->setRefresh(refresh);
    // An empty ticker shows the first items read at once; the whole list replaces them at the end.
    QPointer<CMainClientSubViewTicker> self(this);
    // Used in the handler only for comparison and not dereferenced there, as the loader may be
    // gone when the posted call runs.
    CRSSTickerBarLoadThread* loader = m_pThread.get();
    m_pThread->setFirstItemsHandler([self, loader](QList<RSSItemPtr> items) {
        // Posted to the application, which outlives the ticker; the ticker is looked at on its own thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, loader, items] {
                // Drops items of a loader that has been replaced, and does not overwrite a list
                // that already has rows: a refresh keeps the old rows until the full result
                // arrives.
                if (self && self->m_pThread.get() == loader && self->m_allRSSItems.count() == 0)
                    self->updateItems(items);
            },
            Qt::QueuedConnection);
    });
    m_pThread->start();
}

void CMainClientSubViewTicker::closeRSSThread()
{
    if (m_pThread) {
        // The loader ends after its current request; nothing waits for it here. It deletes itself
        // once it has ended, and its late message 8 no longer matches the current loader.
        CRSSTickerBarLoadThread* loader = m_pThread.release();
        loader->requestInterruption();
        connect(loader, &QThread::finished, loader, &QObject::deleteLater);
        // A loader that ended before the connect above has already sent finished(), so
        // deleteLater() would not run for it and it is deleted here. wait() lets the thread wind
        // up fully first.
        if (loader->isFinished()) {
            loader->wait();
            delete loader;
        } else {
            m_retired.append(loader);
        }
    }
    // Drops the entries whose loaders have deleted themselves since the last call.
    m_retired.removeAll(nullptr);
    // Work still under way captured the old number and finds it different when its result arrives.
    // A result must therefore be tested against m_generation before it touches the lists.
    ++m_generation;
    if (m_pAccount)
        m_pAccount->events().unregisterFolder(QString(), this);
    m_watched.clear();
    // Cleared last, because the unregistering above still needs the account.
    m_pAccount = nullptr;
}

int CMainClientSubViewTicker::retiredLoaderCount() const
{
    int count = 0;
    // Entries of deleted loaders stay in the list as null pointers until the next
    // closeRSSThread(), so the list's size alone would be too high.
    for (const QPointer<CRSSTickerBarLoadThread>& loader : m_retired)
        count += loader ? 1 : 0;
    return count;
}

void CMainClientSubViewTicker::clear()
{
    // Empties the rows only; the feeds, archives and tabs stay.
    m_allRSSItems.removeAllObjects();
    m_RSSItems.removeAllObjects();
    refillBar();
}

void CMainClientSubViewTicker::close()
{
    // Loading stops before the lists are emptied, so a late result cannot fill them again.
    closeRSSThread();
    clear();
}

void CMainClientSubViewTicker::onMessageRSSDone()
{
    if (!m_pThread)
        return;
    // The message is the loader's last step; its thread is about to end.
    m_pThread->wait();
    if (!m_pThread->refresh() && m_Sources.count() == 0)
        return;
    const auto sources = m_pThread->sources();
    const auto archives = m_pThread->archives();
    // The loader may have no list at all, which counts as an empty one.
    m_Sources.setArray(sources ? sources->internalArray() : QList<std::shared_ptr<CRSSSource>>());
    m_archives.setArray(archives ? archives->internalArray() : QList<std::shared_ptr<CRSSSourceArchive>>());
    if (m_pAccount) {
        for (const auto& archive : m_archives.internalArray()) {
            const QString path = archive->descriptor() ? archive->descriptor()->strArchivePath : QString();
            // Registered so that server events for these folders reach apiNotification(). Only
            // paths the account accepted are noted in m_watched.
            if (!path.isEmpty() && m_pAccount->events().registerFolder(path, this))
                m_watched.append(path);
        }
    }
    // The rebuilt strip starts at "all"; the user's tab is chosen again while its feed is still there,
    // and the list follows the tab shown as chosen (filtered by the old tab, a renamed feed left it empty).
    QString feed;
    // Taken before checkTabs(true), which removes the tab that holds the name.
    getActiveFeedSource(feed);
    checkTabs(true);
    // Starts at 2 because 0 is "all" and 1 the plus tab. With "all" chosen before, `feed` is empty
    // and the loop does not run.
    for (int i = 2; !feed.isEmpty() && i < mSegmentView->tabCount(); ++i) {
        const auto tab = tabAt(*mSegmentView, i);
        if (tab && tab->strFeedName().compare(feed, Qt::CaseInsensitive) == 0) {
            mSegmentView->setSelectedSegment(i);
            break;
        }
    }
    // The plus tab returns the selection to this index, so it has to follow the rebuilt strip.
    m_LastSelectedSegment = mSegmentView->selectedSegment();
    // Comes after the selection, since updateItems() filters by the selected tab. The finished
    // loader stays in m_pThread until the next closeRSSThread().
    updateItems(m_pThread->allRSSItems().internalArray());
}

void CMainClientSubViewTicker::rebuildTabs()
{
    // Only the lists of feeds and archives are read anew and replaced here. The strip is not
    // touched; checkTabs() rebuilds it when the loader's result comes in.
    if (!m_pAccount)
        return;
    struct Lists
    {
        std::shared_ptr<CRSSSources> sources;
        std::shared_ptr<CRSSSourceArchives> archives;
    };
    const QPointer<CMainClientSubViewTicker> self(this);
    const uint64_t generation = m_generation;
    // Given to the worker twice, for work that yields a result and for work that ends without one,
    // so that m_pendingWork goes down in both cases.
    const auto finished = workEnded();
    const bool started = m_worker->run<Lists>(
        kRowsPriority,
        [](CAccount& a) {
            Lists lists;
            a.feeds().loadRSSSources(lists.sources, lists.archives, true);
            return lists;
        },
        [self, generation, finished](Lists lists) {
            finished();
            // The ticker may be gone, or another load may have begun, while the lists were read.
            if (!self || self->m_generation != generation)
                return;
            self->m_Sources.setArray(lists.sources ? lists.sources->internalArray() : QList<std::shared_ptr<CRSSSource>>());
            self->m_archives.setArray(lists.archives ? lists.archives->internalArray()
                                                     : QList<std::shared_ptr<CRSSSourceArchive>>());
        },
        finished);
    // Counted only when the worker took the work; otherwise nothing would bring the count down
    // again.
    if (started)
        ++m_pendingWork;
}

void CMainClientSubViewTicker::internalNotification(int message, const QVariant& parameter, QObject* sender)
{
    if (message == JixMessage::FeedsChanged) {
        // Must precede rebuildTabs(): loadRSS() raises m_generation, and a result requested before
        // it would be thrown away.
        loadRSS(m_pAccount, true);
        if (parameter.isValid() && parameter.toInt() == 1)
            rebuildTabs();
    } else if (message == JixMessage::NewsLoaded && m_pThread && sender == m_pThread.get()) {
        // Only the current loader's message gets here; that of a retired loader has another
        // sender.
        onMessageRSSDone();
    }
}

// ---- Filtering ------------------------------------------------------------------------------------

bool CMainClientSubViewTicker::isHideVisited(const CRSSItem& item) const
{
    // With flags of 2, for example, an unread item is shown and a read one hidden.
    const bool shown = item.isRead() ? (m_nReadFlags & 0x1) : (m_nReadFlags & 0x2);
    return !shown;
}

bool CMainClientSubViewTicker::match(const CRSSItem& item, const QString& feed, const CRSSSource*) const
{
    // An empty feed name stands for the "all" tab and lets items of every feed pass.
    if (!feed.isEmpty() && feed.compare(item.getFeed(), Qt::CaseInsensitive) != 0)
        return false;
    if (isHideVisited(item))
        return false;
    if (item.priorityLevel() < m_nPriority)
        return false;
    // The search looks at the title only and ignores case; an empty search text passes everything.
    return m_strSearch.isEmpty() || item.getTitle().contains(m_strSearch, Qt::CaseInsensitive);
}

void CMainClientSubViewTicker::updateItems(const QList<RSSItemPtr>& items)
{
    m_RSSItems.removeAllObjects();
    m_allRSSItems.removeAllObjects();
    QString feed;
    const auto source = getActiveFeedSource(feed);
    for (const RSSItemPtr& item : items) {
        if (match(*item, feed, source.get()))
            m_RSSItems.addObject(item);
        // Kept even when it does not match, so that search() can show it after a filter change
        // without asking the server.
        m_allRSSItems.addObject(item);
    }
    refillBar();
}

void CMainClientSubViewTicker::search()
{
    // Only the shown list is built again, from the rows already in memory. Every change of tab,
    // text or priority ends here.
    m_RSSItems.removeAllObjects();
    QString feed;
    const auto source = getActiveFeedSource(feed);
    for (const RSSItemPtr& item : m_allRSSItems.internalArray())
        if (match(*item, feed, source.get()))
            m_RSSItems.addObject(item);
    refillBar();
}

void CMainClientSubViewTicker::refillBar()
{
    // Row numbers in the bar are therefore indexes into m_RSSItems; code that removes a row has to
    // keep the two in step.
    mTickerbar->itemModel()->setItems(m_RSSItems.internalArray());
}

void CMainClientSubViewTicker::setSearchText(const QString& text)
{
    m_SearchField->setText(text);  // runs the search
}

void CMainClientSubViewTicker::setSliderValue(double value)
{
    // Rounds to the nearest position: 1.4 gives 1 and 1.5 gives 2. The slider limits the result to
    // 0 to 2.
    mPrioSlider->setValue(int(std::floor(value + 0.5)));
    // Called directly because the slider sends no signal when its position does not change.
    evaluateFilter();
}

void CMainClientSubViewTicker::onPrioChanged()
{
    evaluateFilter();
}

void CMainClientSubViewTicker::evaluateFilter()
{
    // The slider runs against the priority: position 2 gives a minimum of 0 and shows all,
    // position 0 gives 2. At position 1 an item of priority 0 is hidden.
    m_nPriority = 2 - mPrioSlider->value();
    m_strSearch = m_SearchField->text();
    search();
}

// ---- Server events --------------------------------------------------------------------------------

void CMainClientSubViewTicker::apiNotification()
{
    // A guarded copy of its own, since handling an event can call loadRSS(), which clears and sets
    // m_pAccount, and the event has to go back to the account it came from.
    QPointer<CAccount> account = m_pAccount;
    if (!account)
        return;
    // Takes events until none is left, so one notification may cover several.
    while (CApiNotificationEvent* event = account->events().copyNextEvent(this)) {
        const int32_t code = event->code();
        if (code == 20 || code == 21 || code == 42) {
            // The pass ends here; the event goes back to the pool so that it is not lost for good.
            account->events().releaseEvent(event);
            return;
        }
        dispatchNotification(*event);
        // An account deleted during the handling can no longer take its event back, and the pass
        // ends without touching either.
        if (!account)
            return;
        account->events().releaseEvent(event);
    }
}

void CMainClientSubViewTicker::dispatchNotification(const CApiNotificationEvent& event)
{
    const int32_t code = event.code();
    // Codes 1 and 2 name no single rows to change here, so everything is loaded again. Codes 3 to
    // 5 change rows, and other codes are ignored.
    if (code == 1 || code == 2) {
        loadRSS(m_pAccount, true);
        return;
    }
    if (code < 3 || code > 5)
        return;
    applyEventRows(code, event.archive(), event.recordNumbers());
}

// This and the next two methods send one record down the path of the server events: 5 adds, 3
// removes and 4 reads again.
void CMainClientSubViewTicker::addItem(int32_t recno, const QString& archive) { applyEventRows(5, archive, {recno}); }

void CMainClientSubViewTicker::deleteItemAndExpand(int32_t recno, const QString& archive)
{
    applyEventRows(3, archive, {recno});
}

void CMainClientSubViewTicker::modifyItem(int32_t recno, const QString& archive) { applyEventRows(4, archive, {recno}); }

void CMainClientSubViewTicker::applyEventRows(int32_t code, const QString& path, std::vector<int32_t> recnos)
{
    if (recnos.empty() || !m_pAccount)
        return;
    // Deletions read nothing, but go the same way so that they stay in order with the reads before.
    std::shared_ptr<const CArchiveDescriptor> descriptor;
    // For a deletion the descriptor stays null, which tells the worker to read nothing. For the
    // other codes an unknown archive ends the call, as there is nothing to read the row from.
    if (code != 3) {
        const auto archive = m_archives.getArchiveObject(path);
        if (!archive || !archive->descriptor())
            return;
        descriptor = archive->descriptor();
    }
    // Fetched here, before the work is handed over, and captured by value for the worker.
    const RowFillContext settings = CRSSItem::fillSettings(m_pAccount);
    const QPointer<CMainClientSubViewTicker> self(this);
    const uint64_t generation = m_generation;
    const auto finished = workEnded();
    const bool started = m_worker->run<std::vector<RSSItemPtr>>(
        kRowsPriority,
        [descriptor, recnos, settings](CAccount&) {
            std::vector<RSSItemPtr> rows;
            for (const int32_t recno : recnos) {
                RSSItemPtr row;
                if (descriptor) {
                    row = std::make_shared<CRSSItem>(descriptor, uint32_t(recno));
                    // A row that cannot be read becomes null but still takes its place in the
                    // list.
                    if (!row->loadSingle(CRSSItem::lineInfo(), settings))
                        row.reset();
                }
                // One entry for each record number keeps the lists parallel: if 7 of {7, 9} fails,
                // the rows are {null, row of 9}.
                rows.push_back(std::move(row));
            }
            return rows;
        },
        [self, generation, code, path, recnos, finished](std::vector<RSSItemPtr> rows) {
            finished();
            if (!self || self->m_generation != generation)
                return;
            // Codes are told apart per row: a null row is meaningful for 3 and 4, where the row is
            // removed or marked invalid, but is skipped for a new one.
            for (size_t i = 0; i < recnos.size() && i < rows.size(); ++i) {
                if (code == 3)
                    self->removeRow(recnos[i], path);
                else if (code == 4)
                    self->applyModified(rows[i], recnos[i], path);
                else if (rows[i])
                    self->addLoadedItem(rows[i], path);
            }
        },
        finished);
    if (started)
        ++m_pendingWork;
}

void CMainClientSubViewTicker::addLoadedItem(const RSSItemPtr& item, const QString& path)
{
    // Looked up again, because rebuildTabs() can replace m_archives while the row is being read
    // without raising m_generation.
    const auto archive = m_archives.getArchiveObject(path);
    if (!archive || !archive->descriptor())
        return;
    if (!archive->isArchive()) {
        // In a folder that is not an archive the row names its feed in text 7. A row whose feed is
        // unknown is dropped.
        auto source = m_Sources.searchFeed(item->getText(7));
        if (!source)
            return;
        item->setSource(std::move(source));
    } else {
        if (item->isPrivateCalendar())
            return;
        // In an archive the feed follows from the path, and its title is written into text 7 of
        // the row.
        auto source = m_Sources.findByArchive(path);
        if (!source)
            return;
        item->setText(7, source->title());
        item->setSource(std::move(source));
    }
    insertItemAndExpand(item);
}

int CMainClientSubViewTicker::insertItemAndExpand(const RSSItemPtr& item)
{
    // Set before the filter is asked and taken back below when the row does not match, so only a
    // shown row is left expanded.
    item->setDisplayFlags(CRSSItem::kExpanded, CRSSItem::kExpanded);
    QString feed;
    const auto source = getActiveFeedSource(feed);
    int index = -1;
    if (match(*item, feed, source.get()))
        index = m_RSSItems.addSortedObject(item);
    else
        item->setDisplayFlags(CRSSItem::kExpanded, 0);
    // Added whether or not it is shown, so a later filter can bring it up. The returned index is
    // the row's place in m_RSSItems, or -1 when it is hidden.
    m_allRSSItems.addSortedObject(item);
    refillBar();
    return index;
}

void CMainClientSubViewTicker::removeRow(int32_t recno, const QString& archive)
{
    const int shown = m_RSSItems.indexOf(recno, archive);
    if (shown >= 0) {
        m_RSSItems.removeObjectAtIndex(shown);
        // The same index is removed from the list and from the bar's model, which hold the same
        // rows in the same order.
        mTickerbar->itemModel()->removeItemAt(shown);
    }
    m_allRSSItems.removeObjectAtIndex(m_allRSSItems.indexOf(recno, archive));
    mTickerbar->itemModel()->reloadData();
}

// The row read again on the worker: its data replaces the shown row's.
void CMainClientSubViewTicker::applyModified(const RSSItemPtr& fresh, int32_t recno, const QString& archive)
{
    const int shown = m_RSSItems.indexOf(recno, archive);
    if (shown >= 0) {
        // updateItems() and insertItemAndExpand() put the same object in both lists, so new data
        // written into it is seen through m_allRSSItems as well. Replacing the object here would
        // part the two.
        const RSSItemPtr item = m_RSSItems.objectAtIndex(shown);
        if (fresh)
            item->setData(fresh->data());
        else
            item->invalidate();
        // A row that has just been read on another client leaves the list at once when read items
        // are hidden, as with flags of 2.
        if (item->isPrivateCalendar() || isHideVisited(*item)) {
            m_RSSItems.removeObjectAtIndex(shown);
            mTickerbar->itemModel()->removeItemAt(shown);
        }
        mTickerbar->itemModel()->reloadData();
        return;
    }
    // A row the filter hides gets its new data only; it can appear at the next search().
    const int all = m_allRSSItems.indexOf(recno, archive);
    if (all < 0)
        return;
    const RSSItemPtr item = m_allRSSItems.objectAtIndex(all);
    if (fresh)
        item->setData(fresh->data());
    else
        item->invalidate();
    if (item->isPrivateCalendar())
        m_allRSSItems.removeObjectAtIndex(all);
}

// ---- Tabs, menus, opening -------------------------------------------------------------------------

void CMainClientSubViewTicker::checkTabs(bool clear)
{
    // With true the strip is built from nothing; with false the tabs of feeds that still exist are
    // kept and the rest are adjusted.
    if (clear)
        mSegmentView->removeAllTabs();
    const auto sources = m_Sources.internalArray();
    // found() is used as a mark during this call: after the tabs have been walked, feeds still
    // false have none yet. Marks from the last call must go first.
    for (const auto& source : sources)
        source->setFound(false);
    if (mSegmentView->tabCount() > 0) {
        // From the back, since removing a tab moves the later ones down, and only to 2, so that
        // the two fixed tabs stay. With tabs for A and B and feeds A and C, B is removed here and
        // C is added below.
        for (int i = mSegmentView->tabCount() - 1; i >= 2; --i) {
            const auto tab = tabAt(*mSegmentView, i);
            const auto source = tab ? m_Sources.searchFeed(tab->strFeedName()) : nullptr;
            if (source) {
                source->setFound(true);
                // The feed may have got a new number, which the sort at the end puts into effect.
                tab->setOrder(source->number());
            } else {
                mSegmentView->removeTab(i);
            }
        }
    } else {
        auto all = std::make_shared<CRSSTickerBarTab>();
        all->setStrText(resourceText("IDS_ALL2"));
        // The negative orders -2 and -1 put "all" and plus ahead of feeds numbered from 0 up;
        // other code relies on these two at 0 and 1.
        all->setOrder(-2);
        mSegmentView->addElement(all->strText(), kAllTabCell, all);
        auto plus = std::make_shared<CRSSTickerBarTab>();
        plus->setOrder(-1);
        plus->setPlusButton(true);
        mSegmentView->addElement(QString(), kPlusTabCell, plus, TabSegmentFlag::IconOnly);
        mSegmentView->setSelectedSegment(0);
    }
    for (const auto& source : sources) {
        if (source->found())
            continue;
        auto tab = std::make_shared<CRSSTickerBarTab>();
        tab->setSource(source);
        tab->setStrFeedName(source->title());
        tab->setStrText(source->title());
        tab->setOrder(source->number());
        mSegmentView->addElement(source->title(), CTabSegmentElement::kNoImage, tab, kSourceTabFlags);
    }
    mSegmentView->sortTabs([](const CTabSegmentElement& a, const CTabSegmentElement& b) {
        const auto ta = std::dynamic_pointer_cast<CRSSTickerBarTab>(a.pObject());
        const auto tb = std::dynamic_pointer_cast<CRSSTickerBarTab>(b.pObject());
        return (ta ? ta->order() : 0) < (tb ? tb->order() : 0);
    });
}

std::shared_ptr<CRSSSource> CMainClientSubViewTicker::getActiveFeedSource(QString& feed) const
{
    feed.clear();
    const auto tab = tabAt(*mSegmentView, mSegmentView->selectedSegment());
    // For "all" and plus `feed` stays empty and the result is null, which match() takes as no
    // limit on the feed.
    if (!tab || !tab->source())
        return nullptr;
    feed = tab->strFeedName();
    return tab->source();
}

void CMainClientSubViewTicker::segmentDidChange(int index)
{
    const auto tab = tabAt(*mSegmentView, index);
    if (tab && tab->plusButton()) {
        // The plus tab acts as a button: the selection goes back to the last real tab, and the
        // list is not filtered again.
        mSegmentView->setSelectedSegment(m_LastSelectedSegment);
        displayPlusMenu();
        return;
    }
    m_LastSelectedSegment = index;
    mSegmentView->setSelectedSegment(index);
    // A tab change always shows every priority.
    if (mPrioSlider->value() == 2) {
        // At position 2 the minimum priority is already 0, so only the new tab has to be applied.
        search();
    } else {
        // Without the block valueChanged would run the filter once and the call below a second
        // time.
        const QSignalBlocker block(mPrioSlider);
        mPrioSlider->setValue(2);
        evaluateFilter();
    }
}

void CMainClientSubViewTicker::displayPlusMenu()
{
    // Not modal: the window goes on drawing and taking events while the menu is open.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("newsAddMenu"));
    const auto add = [&](const char* key, int tag, const QImage& picture) {
        QAction* action = menu->addAction(resourceText(key));
        action->setData(tag);
        if (!picture.isNull())
            action->setIcon(QIcon(QPixmap::fromImage(picture)));
        // The tag is captured by value because the action runs after this method has returned. The
        // command is tested again then, as it may have been taken away while the menu was open.
        connect(action, &QAction::triggered, this, [this, tag] {
            if (m_owner.menuCommand)
                m_owner.menuCommand(tag);
        });
        // With no command handler the entries still appear, but greyed out.
        action->setEnabled(bool(m_owner.menuCommand));
    };
    add("IDM_OPTIONS_NEWSTICKER", kTagOptions, {});
    menu->addSeparator();
    add("ID_RSS_LOCALFOLDER", kTagLocalFolder, CImageToolbar::newToolbarImageFromIndex(kLocalFolderCell));
    add("ID_RSS_RSSFEEDURL", kTagFeedUrl, CImageToolbar::newSymbolImageFromIndex(kFeedUrlCell));
    add("ID_RSS_FACEBOOK", kTagFacebook, CImageToolbar::newSymbolImageFromIndex(kFacebookCell));
    add("ID_RSS_TWITTER", kTagTwitter, CImageToolbar::newSymbolImageFromIndex(kTwitterCell));
    MenuCustom::popupOnce(menu, QCursor::pos());
}

void CMainClientSubViewTicker::displayElementMenu(const std::shared_ptr<CRSSTickerBarTab>& tab)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("newsTabMenu"));
    // The menu's actions hold the source itself, so they still work if the strip is rebuilt and
    // the tab removed while the menu is open.
    const auto source = tab->source();
    QAction* unsubscribe = menu->addAction(formatted("ID_RSSFEED3_UNSUBSCRIBE", tab->strFeedName()));
    unsubscribe->setData(kTagUnsubscribe);
    connect(unsubscribe, &QAction::triggered, this, [this, source] { runTabCommand(kTagUnsubscribe, source); });
    QAction* edit = menu->addAction(formatted("ID_RSSFEED3_EDIT", tab->strFeedName()));
    edit->setData(kTagEdit);
    connect(edit, &QAction::triggered, this, [this, source] { runTabCommand(kTagEdit, source); });
    MenuCustom::popupOnce(menu, QCursor::pos());
}

void CMainClientSubViewTicker::runTabCommand(int tag, const std::shared_ptr<CRSSSource>& source)
{
    if (!m_pAccount || !source || (tag != kTagUnsubscribe && tag != kTagEdit))
        return;
    // The configuration is read and saved on the worker; the properties are asked in between.
    using EntryPtr = CRSSServerConfiguration::EntryPtr;
    const bool byArchive = source->isArchive();
    // The entry is looked up by archive path or by address, whichever identifies this kind of
    // feed. Copies are captured, so the worker does not read the shared source object.
    const QString key = byArchive ? source->getArchive() : source->getUrl();
    const QPointer<CMainClientSubViewTicker> self(this);
    const uint64_t generation = m_generation;
    const auto finished = workEnded();
    const bool started = m_worker->run<EntryPtr>(
        kRowsPriority,
        [byArchive, key](CAccount& a) {
            CRSSServerConfiguration configuration;
            configuration.read(&a);
            return byArchive ? configuration.findConfigurationByArchive(key) : configuration.findConfigurationByUrl(key);
        },
        [self, generation, tag, finished](EntryPtr entry) {
            finished();
            // A null entry means the configuration no longer has this feed, and nothing is
            // changed.
            if (!self || self->m_generation != generation || !entry)
                return;
            // Unsubscribing only marks the entry; the save below carries it to the server. An edit
            // is saved when the properties were accepted and the entry is subscribed or already
            // has a record, so a new one left unsubscribed (record number -1) is not.
            if (tag == kTagUnsubscribe)
                entry->setDeleted();
            else if (!entry->doProperties(self->m_pAccount) || !(entry->subscribed() || entry->getRecNo() != -1))
                return;
            // A second piece of work with its own count: `finished` has already run for the
            // reading and runs again for the saving.
            const bool saving = self->m_worker->run<bool>(
                kRowsPriority, [entry](CAccount& a) { return entry->save(&a); },
                [self, finished](bool saved) {
                    // No generation test is needed here: the message touches no member, and a
                    // change that was saved has to be announced even if another load began
                    // meanwhile.
                    finished();
                    // internalNotification() answers this with a fresh load; the parameter 0
                    // leaves out rebuildTabs(), which only 1 asks for.
                    if (saved)
                        PostMainThreadMessage(kNotifyJixInternal, JixMessage::FeedsChanged, 0);
                },
                finished);
            if (saving)
                ++self->m_pendingWork;
        },
        finished);
    if (started)
        ++m_pendingWork;
}

void CMainClientSubViewTicker::openRSSFeed(int row)
{
    const RSSItemPtr item = mTickerbar->copyItemAtIndex(row);
    if (!item)
        return;
    item->setGridPosition(row);
    if (item->isRealRSSItem()) {
        // Marked and redrawn before the address is known, so the row reacts to the click without
        // waiting for the worker.
        item->setVisited(true);
        mTickerbar->itemModel()->reloadData();
        // The address (or the record's file name) is read on the worker.
        const QPointer<CMainClientSubViewTicker> self(this);
        const uint64_t generation = m_generation;
        const auto finished = workEnded();
        const bool started = m_worker->run<QString>(
            kRowsPriority,
            [item](CAccount& a) {
                // A row without an address of its own gets a reader address from its record: file
                // name "AB" gives "qvise-0tx:AB.0tx".
                QString url = item->getUrl(a);
                if (url.isEmpty()) {
                    TSendRec record;
                    QString name;
                    if (item->loadSendRec(&record))
                        GetSRFileNameUnicode(&record, name);
                    url = QStringLiteral("qvise-0tx:%1.0tx").arg(name);
                }
                return url;
            },
            [self, generation, item, finished](QString url) {
                finished();
                // If another load has begun since the click, the page is not opened. The handler
                // is tested here, when it is needed, and not at the click.
                if (self && self->m_generation == generation && self->m_owner.openFeedItem)
                    self->m_owner.openFeedItem(item, url);
            },
            finished);
        if (started)
            ++m_pendingWork;
        return;
    }
    // Of the rows that are not real feed items, video and audio ones open nothing; the others are
    // selected in their own folder below.
    if (item->isVideo() || item->isAudio())
        return;
    if (m_owner.selectRecord && item->descriptor())
        m_owner.selectRecord(item->descriptor()->strArchivePath, int32_t(item->getPosition()));
}

std::function<void()> CMainClientSubViewTicker::workEnded()
{
    const QPointer<CMainClientSubViewTicker> self(this);
    // The callback holds a guarded pointer and does nothing once the ticker is gone, so the worker
    // may call it at any later time. Each accepted piece of work must lead to exactly one call, or
    // m_pendingWork drifts.
    return [self] {
        if (self)
            --self->m_pendingWork;
    };
}
