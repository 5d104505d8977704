/*
 * Sets up what a contact test needs and turns the engine's asynchronous answers into calls that
 * wait. A test builds the server, adds folders and entries, chooses the folders to search and then
 * starts the engine, waiting for its first scan. Answers arrive on the worker thread and go into
 * one queue per kind, from which the test takes them in order of arrival. The store file can be
 * read at any time over a separate connection.
 */
#pragma once
// A development server with two address folders in Anna's personal folder and users with addresses
// and initials, a logged-on session, and a contact engine whose store lies in a private folder; and
// receivers that collect the engine's answers.
#include "AccountFixture.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactStore.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/DemoData.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

using namespace std::chrono_literals;

// Collects the answers of the engine (they come on its worker thread).
class AnswerCollector : public IContactManagerCallback, public IContactManagerImageCallback
{
public:
    struct Resolved
    {
        std::shared_ptr<CApiAddress> address;
        std::any param;
    };
    // Holds the answers of both picture callbacks. One fills entry and file and leaves data unset;
    // the other fills data and leaves entry null and file empty.
    struct Picture
    {
        std::shared_ptr<CApiAddressItem> entry;
        QString file;
        std::optional<QByteArray> data;
        QString address;
        std::any param;
    };

    void filterResult(const CApiContactElementCollectionPtr& collection) override
    {
        push([&] { m_filters.push_back(collection); });
    }
    void addressResolved(const std::shared_ptr<CApiAddress>& address, const std::any& param) override
    {
        push([&] { m_resolved.push_back({address, param}); });
    }
    void imageAvailable(const std::shared_ptr<CApiAddressItem>& entry, const QString& file, const QString& address,
                        const std::any& param) override
    {
        push([&] { m_pictures.push_back({entry, file, std::nullopt, address, param}); });
    }
    void imageDataAvailable(const std::optional<QByteArray>& data, const QString& address, const std::any& param) override
    {
        push([&] { m_pictures.push_back({nullptr, QString(), data, address, param}); });
    }

    // The next answer of a kind, waited for up to a few seconds.
    std::optional<CApiContactElementCollectionPtr> nextFilter() { return next(m_filters); }
    std::optional<Resolved> nextResolved() { return next(m_resolved); }
    std::optional<Picture> nextPicture() { return next(m_pictures); }
    // Counts only answers not yet taken, since the next...() calls remove what they return.
    size_t answers() const
    {
        std::lock_guard lk(m_lock);
        return m_filters.size() + m_resolved.size() + m_pictures.size();
    }

private:
    // The lock ends before the notification, so a woken thread does not run straight into it.
    template <class F>
    void push(F f)
    {
        {
            std::lock_guard lk(m_lock);
            f();
        }
        // All queues share this condition variable. Waking a single thread could pick one that
        // waits for another kind of answer.
        m_cv.notify_all();
    }
    template <class T>
    std::optional<T> next(std::deque<T>& queue)
    {
        std::unique_lock lk(m_lock);
        // The condition is also tested before waiting, so an answer that came earlier is returned
        // at once. A push to another queue wakes the thread but lets it wait on, within the same
        // ten seconds. An empty result means that time ran out.
        if (!m_cv.wait_for(lk, 10s, [&] { return !queue.empty(); }))
            return std::nullopt;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<CApiContactElementCollectionPtr> m_filters;
    std::deque<Resolved> m_resolved;
    std::deque<Picture> m_pictures;
};

struct ContactServer : SessionServer
{
    // Declared before the engine and so destroyed after it: the folder with the store must outlast
    // its user.
    QTemporaryDir cache;
    CApiContactManager engine;

    explicit ContactServer(const std::function<void(ServerConfig&)>& configure = {})
        : SessionServer([&](ServerConfig& c) {
              // Applied while the server is being configured. The test's own function runs last
              // and can override these values.
              c.users[0].aliases = {QStringLiteral("a.berger@qorvel.example")};
              c.users[0].initials = {QStringLiteral("AB")};
              c.users[1].mailAddress = QStringLiteral("bernd@qorvel.example");
              c.users[1].initials = {QStringLiteral("BK"), QStringLiteral("bk2")};
              if (configure)
                  configure(c);
          })
    {
        QString error;
        EXPECT_TRUE(makeDemoData(ts.server(), &error)) << error.toStdString();
        EXPECT_TRUE(logon());
        // The path and the times are set before start(), which a test calls later through
        // startAndSettle().
        engine.setDatabasePath(cache.path());
        engine.setQuietPeriod(20ms);
        engine.setCloseTimeout(10s);
    }
    // Closed here, while the server and the store folder still exist.
    ~ContactServer() { engine.close(); }

    QString personal() { return store().userFolder(kAnnaId); }
    // A new address folder in Anna's personal folder; its server path.
    QString addressFolder(const QString& name)
    {
        // A path that cannot be resolved becomes an empty text. The expectation reports a failure
        // but does not stop the test.
        EXPECT_GE(DevArchives::createArchive(store(), store().localPath(personal()).value_or(QString()), name), 1);
        return personal() + name;
    }
    std::optional<DevStoredMail> add(const QString& folder, const DevAddress& a)
    {
        QString error;
        // On failure the error text is reported and the empty result goes back to the caller, who
        // must check it before use.
        auto stored = DevAddressFixture::storeAddress(store(), folder, a, &error);
        EXPECT_TRUE(stored) << error.toStdString();
        return stored;
    }
    void useFolders(const QString& text)
    {
        auto folders = std::make_shared<CApiContactArchiveCollection>();
        folders->initialize(text);
        engine.setFolders(folders);
    }
    // Starts the engine and waits until its first rescan is done.
    bool startAndSettle()
    {
        engine.start(account.getApiAccount());
        // False if the steady phase is not reached within 30 seconds. Folders and entries meant
        // for the first scan have to be in place before this call.
        return engine.waitForPhase(ContactPhase::Steady, 30s);
    }
    // A look into the store file (its own connection).
    std::unique_ptr<SQLite3DB> openStore()
    {
        auto db = std::make_unique<SQLite3DB>();
        db->open(engine.databaseFile());
        return db;
    }
    int64_t count(const QString& sql, const SQLiteParams& params = {})
    {
        // Opens a new connection for each query, which lives until the statement has run, so no
        // lock is kept on the engine's file between checks.
        return openStore()->execScalar(sql, params);
    }
};

inline DevAddress person(const QString& name, const QString& mail, std::map<uint8_t, QString> texts = {})
{
    DevAddress a;
    a.displayName = name;
    // A given mail address replaces one already in the texts; an empty one leaves them untouched.
    // It has to be entered before the map is moved away.
    if (!mail.isEmpty())
        texts[ADDR_TAG_EMAIL] = mail;
    a.texts = std::move(texts);
    return a;
}
