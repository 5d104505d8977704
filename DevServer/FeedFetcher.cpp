/*
 * Fetches users' feeds on one worker thread and files the entries it has not filed before.
 * fetchUser() queues a user id, run() takes it from the queue, and fetchAllOf() reads that user's
 * configured feeds from the store and hands each to fetchFeed(), which does the HTTP exchange,
 * parses the answer and stores the entries. m_lock guards the queue, the flags, the limits, the
 * fetch count and the set of filed entries; it is not held during network traffic or while an item
 * is stored.
 */
#include "DevServer/FeedFetcher.h"

#include "DevServer/DevServer.h"
#include "DevServer/FeedFixture.h"
#include "DevServer/FeedReader.h"
#include "DevServer/Store.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/ServerTime.h"
#include "QVAPI/remote/SendRec.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <array>

namespace {

constexpr uint16_t kDeleted = 0x0001;
constexpr uint16_t kDisabled = 0x0002;
constexpr size_t kNameOffset = 2, kNameSize = 100;
constexpr size_t kTextOffset = 126, kTextSize = 800;

struct ConfiguredFeed
{
    QString title;
    QString url;
};

// Collects the feeds into a list while holding the store's lock, so that the slow fetching can
// happen after the lock is released. A user without a records folder yields an empty list.
std::vector<ConfiguredFeed> feedsOf(DevStore& store, int32_t userId)
{
    std::vector<ConfiguredFeed> feeds;
    const QString folder = store.sysPath(30) +
                           QStringLiteral("SYSTEM\\RECORDS\\%1\\").arg(uint32_t(userId), 8, 16, QLatin1Char('0')).toUpper();
    std::lock_guard lock(store.lock());
    const auto local = store.localPath(folder);
    if (!local)
        return feeds;
    for (const int32_t recno : store.recordNumbers(*local, DevFeedFixture::kFeedRecordType)) {
        std::optional<QByteArray> record = store.readRecord(*local, DevFeedFixture::kFeedRecordType, recno);
        // The name and the text block are read at fixed offsets, so a record shorter than 126 +
        // 800 = 926 bytes is passed over.
        if (!record || size_t(record->size()) < kTextOffset + kTextSize)
            continue;
        auto* b = reinterpret_cast<uint8_t*>(record->data());
        const uint16_t status = wire::u16(b, 0);
        // Archive records show a folder as news and have no address to fetch.
        if (status & (kDeleted | kDisabled | DevFeedFixture::kArchive))
            continue;
        ConfiguredFeed feed;
        // A name that fills all 100 bytes has no terminating zero; the last byte (offset 101) is
        // forced to zero so that the conversion stops inside the field.
        b[kNameOffset + kNameSize - 1] = 0;
        ConvertDOSLatinUTF8(reinterpret_cast<const char*>(b + kNameOffset), feed.title);
        std::array<uint8_t, kTextSize> text;
        std::copy_n(b + kTextOffset, kTextSize, text.begin());
        // Text 1 of the block is the feed's address, as DevFeedFixture::storeFeedRecord writes it.
        ConvertDOSLatinUTF8(_getstrbyid(text.data(), text.size(), 1), feed.url);
        if (!feed.url.isEmpty())
            feeds.push_back(feed);
    }
    return feeds;
}

}  // namespace

DevFeedFetcher::DevFeedFetcher(DevServer& server) : m_server(server)
{
    m_thread = std::thread([this] { run(); });
}

DevFeedFetcher::~DevFeedFetcher()
{
    {
        // Set under the lock, so the worker cannot miss the wake-up between testing its condition
        // and going to sleep. Users still queued are not fetched, but a fetch in progress is
        // waited for.
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void DevFeedFetcher::setLimits(Limits limits)
{
    std::lock_guard lock(m_lock);
    m_limits = limits;
}

DevFeedFetcher::Limits DevFeedFetcher::limits() const
{
    std::lock_guard lock(m_lock);
    return m_limits;
}

void DevFeedFetcher::fetchUser(int32_t userId)
{
    {
        std::lock_guard lock(m_lock);
        // A user who is already waiting is not queued twice. One being fetched right now has left
        // the queue and is queued again, so a configuration written during the fetch is still
        // picked up.
        if (std::find(m_queue.begin(), m_queue.end(), userId) == m_queue.end())
            m_queue.push_back(userId);
    }
    m_wake.notify_all();
}

bool DevFeedFetcher::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    // Both conditions are needed: the queue is already empty while the last user is being fetched.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_queue.empty() && !m_busy; });
}

int DevFeedFetcher::fetchCount() const
{
    std::lock_guard lock(m_lock);
    return m_fetches;
}

bool DevFeedFetcher::mayFetch(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

void DevFeedFetcher::run()
{
    for (;;) {
        int32_t userId = 0;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            userId = m_queue.front();
            m_queue.pop_front();
            // Set under the same lock that emptied the queue, so waitIdle() never sees an empty
            // queue and an idle worker in between.
            m_busy = true;
        }
        fetchAllOf(userId);
        {
            std::lock_guard lock(m_lock);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

void DevFeedFetcher::fetchAllOf(int32_t userId)
{
    for (const ConfiguredFeed& feed : feedsOf(m_server.store(), userId)) {
        {
            // Checked before each feed, so that shutting down waits for one fetch at most and not
            // for the user's whole list.
            std::lock_guard lock(m_lock);
            if (m_stopping)
                return;
        }
        const Result result = fetchFeed(userId, feed.title, QUrl(feed.url));
        if (result.refusal.isEmpty())
            m_server.log(QStringLiteral("feed \"%1\" of user %2: %3 new entries filed").arg(feed.url).arg(userId).arg(result.filed));
        else
            m_server.log(QStringLiteral("feed \"%1\" of user %2 not read: %3").arg(feed.url).arg(userId).arg(result.refusal));
    }
}

DevFeedFetcher::Result DevFeedFetcher::fetchFeed(int32_t userId, const QString& feedTitle, const QUrl& url)
{
    {
        std::lock_guard lock(m_lock);
        // Counted before the address is checked, so refused addresses count as fetches too.
        ++m_fetches;
    }
    Result result;
    if (!mayFetch(url)) {
        result.refusal = QStringLiteral("only http addresses of this machine are fetched");
        return result;
    }
    // A copy, so that setLimits() during a fetch affects only later ones.
    const Limits limits = this->limits();
    // One deadline covers connecting and reading together; each wait below gets only the time that
    // is left. The minimum of 1 ms matters because Qt takes a wait of -1 as endless.
    const QDeadlineTimer deadline(limits.timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
        result.refusal = QStringLiteral("no connection: %1").arg(socket.errorString());
        return result;
    }
    const QByteArray path = url.path(QUrl::FullyEncoded).isEmpty() ? QByteArray("/") : url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray query = url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray();
    const QByteArray hostHeader = url.host(QUrl::FullyEncoded).toLatin1() + (url.port() > 0 ? ":" + QByteArray::number(url.port()) : QByteArray());
    // HTTP/1.0 with "Connection: close" makes the end of the connection mark the end of the
    // answer, which is what the read loop relies on. It also asks for no chunked body, which
    // parseAnswer() would refuse.
    socket.write("GET " + path + query + " HTTP/1.0\r\nHost: " + hostHeader +
                 "\r\nUser-Agent: qorvel-devserver\r\nAccept: application/rss+xml, application/atom+xml, text/xml, */*\r\n"
                 "Connection: close\r\n\r\n");
    // The header and the body together: a little room for the header above the body's bound.
    const qint64 most = limits.maxBytes + 16 * 1024;
    QByteArray bytes;
    // Data can still be buffered after the peer has closed, so the loop runs until the socket is
    // both disconnected and empty.
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0) {
            if (deadline.hasExpired()) {
                result.refusal = QStringLiteral("no whole answer within %1 ms").arg(limits.timeoutMs);
                return result;
            }
            if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) &&
                socket.state() == QAbstractSocket::ConnectedState && deadline.hasExpired()) {
                result.refusal = QStringLiteral("no whole answer within %1 ms").arg(limits.timeoutMs);
                return result;
            }
            continue;
        }
        // Reads at most one byte beyond the bound. That byte is enough to recognise an answer that
        // is too large, and memory use stays limited whatever the peer sends.
        bytes += socket.read(std::min<qint64>(socket.bytesAvailable(), most + 1 - bytes.size()));
        if (bytes.size() > most) {
            result.refusal = QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
            return result;
        }
        // Also checked after successful reads, so that a peer sending a few bytes at a time cannot
        // stretch the fetch beyond the limit.
        if (deadline.hasExpired()) {
            result.refusal = QStringLiteral("no whole answer within %1 ms").arg(limits.timeoutMs);
            return result;
        }
    }
    const std::optional<DevFeedReader::Answer> answer = DevFeedReader::parseAnswer(bytes);
    if (!answer) {
        result.refusal = QStringLiteral("no readable HTTP answer");
        return result;
    }
    if (answer->status != 200) {
        result.refusal = QStringLiteral("the web server answered %1").arg(answer->status);
        return result;
    }
    // The read loop bounded header and body together; with a short header the body alone can still
    // exceed maxBytes.
    if (answer->body.size() > limits.maxBytes) {
        result.refusal = QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
        return result;
    }
    const std::optional<QList<DevFeedEntry>> entries = DevFeedReader::parse(answer->body);
    if (!entries) {
        result.refusal = QStringLiteral("no readable feed in the answer");
        return result;
    }
    const uint32_t now = uint32_t(DateCustom::qorvelTime(QDateTime::currentDateTimeUtc()));
    for (const DevFeedEntry& entry : *entries) {
        // The address is part of the key because two feeds may use the same entry id. The set
        // lives in memory only, as long as this object does.
        const auto key = std::make_tuple(userId, url.toString(), entry.id);
        {
            std::lock_guard lock(m_lock);
            if (m_filed.count(key))
                continue;
        }
        DevFeedItem item;
        item.feedTitle = feedTitle;
        item.title = entry.title.isEmpty() ? entry.link : entry.title;
        item.link = entry.link;
        item.content = entry.content;
        item.time = entry.time ? entry.time : now;
        // An item that could not be stored is not marked as filed, so the next fetch tries it
        // again.
        if (!DevFeedFixture::storeFeedItem(m_server.store(), userId, item))
            continue;
        std::lock_guard lock(m_lock);
        m_filed.insert(key);
        ++result.filed;
    }
    return result;
}
