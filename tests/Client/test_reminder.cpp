// The reminder worker against the development server: the folders it watches, the counts it sends as
// internal message 17 after scans, commands and server events, the sound of a new item's kind (through
// a fake player, on the GUI thread), and a stop while the server still sends events.
#include "AccountFixture.h"
#include "Client/ConfigFile.h"
#include "Common/Notification.h"
#include "Client/Reminder.h"
#include "Common/SoundController.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/WireBytes.h"
#include "QVAPI/connection/Operations.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountEvents.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Notes which sound files are loaded and whether every load came on the GUI thread.
class FakeSoundPlayer : public ISoundPlayer
{
public:
    class Sound : public ISound
    {
    public:
        explicit Sound(QString name) : m_Name(std::move(name)) {}
        QString name() const override { return m_Name; }
        void setFinishHandler(FinishHandler handler) override { m_Handler = std::move(handler); }
        void play() override {}
        void stop() override
        {
            if (m_Handler)
                m_Handler(this, false);
        }

    private:
        QString m_Name;
        FinishHandler m_Handler;
    };

    std::shared_ptr<ISound> loadSound(const QString& path) override
    {
        std::lock_guard lock(m_Lock);
        m_Loaded << QFileInfo(path).fileName();
        if (QThread::currentThread() != qApp->thread())
            m_OffMainThread = true;
        return std::make_shared<Sound>(path);
    }
    QStringList loaded() const
    {
        std::lock_guard lock(m_Lock);
        return m_Loaded;
    }
    bool offMainThread() const { return m_OffMainThread; }

private:
    mutable std::mutex m_Lock;
    QStringList m_Loaded;
    std::atomic<bool> m_OffMainThread{false};
};

struct Count
{
    QString folder;
    int unread;
    bool operator==(const Count& o) const { return folder.compare(o.folder, Qt::CaseInsensitive) == 0 && unread == o.unread; }
};

void PrintTo(const Count& c, std::ostream* os)
{
    *os << c.folder.toStdString() << ": " << c.unread;
}

// Every message 17 posted, in order (main thread).
struct CountLog
{
    QObject context;
    std::vector<Count> seen;
    CountLog()
    {
        NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [this](const BusNotification& n) {
            if (n.message() != JixMessage::ReminderCount)
                return;
            const auto p = n.parameter().value<std::shared_ptr<CReminderNotification>>();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->dwCode, 1u);
            seen.push_back({p->strArchive, p->unread});
        });
    }
    // Waits until `n` counts came; then the counts since `from`.
    std::vector<Count> waitFor(size_t n, size_t from = 0)
    {
        ::waitFor([&] { return seen.size() >= n; });
        return std::vector<Count>(seen.begin() + std::min(from, seen.size()), seen.end());
    }
};

// A logged-on session with the hub running, a fresh profile store and the fake sound player.
struct ReminderServer
{
    ProfileHome home;
    SessionServer s;
    QObject mainView;
    std::shared_ptr<FakeSoundPlayer> sounds = std::make_shared<FakeSoundPlayer>();
    CountLog counts;

    ReminderServer()
    {
        SoundPlayer::setDefaultPlayer(sounds);
        EXPECT_TRUE(s.store().makeFolder(s.store().userFolder(SessionServer::kAnnaId)));
        EXPECT_TRUE(s.logon());
        s.account.events().start(&mainView);
    }
    ~ReminderServer() { SoundPlayer::setDefaultPlayer(nullptr); }

    // Entry 3 of the user's configuration file.
    void watch(const std::vector<ReminderFolderRecord>& records)
    {
        const std::optional<QByteArray> run = ReminderFolderRecord::makeRun(records);
        ASSERT_TRUE(run);
        const QString file = DevPropertyFile::forLocalPath(
            *s.store().localPath(s.store().userFolder(SessionServer::kAnnaId) + QStringLiteral("jix.cfg")));
        ASSERT_TRUE(DevPropertyFile::save(file, {{CFavoritesConfig::WatchedFoldersEntry, DevProperty{PROPTYPE_BINARY, *run}}}));
    }
    int32_t addItem(const QString& folder, unsigned kind, uint32_t flags = 0, bool viewed = false)
    {
        DevMail mail;
        mail.record.setKind(kind);
        mail.record.setFlags(flags);
        if (viewed)
            mail.record.setStatus(SR_STATUS_VIEWED);
        mail.subject = QStringLiteral("Item");
        const auto stored = DevMailFixture::storeMail(s.store(), folder, mail);
        EXPECT_TRUE(stored.has_value());
        return stored ? stored->recno : -1;
    }
    // Marks the item unread on the server's disk, without an event.
    void markUnreadQuietly(const QString& folder, int32_t recno)
    {
        const QString local = *s.store().localPath(folder);
        std::optional<QByteArray> record = s.store().readRecord(local, CAccount::kItemType, recno);
        ASSERT_TRUE(record);
        uint8_t* b = reinterpret_cast<uint8_t*>(record->data());
        wire::put16(b, 0, uint16_t(wire::u16(b, 0) & ~SR_STATUS_VIEWED));
        ASSERT_EQ(s.store().writeRecord(local, CAccount::kItemType, recno, *record), recno);
    }
    void pushEvent(int32_t code, const QString& folder, int32_t unread)
    {
        uint8_t record[TServerEvent::kSize] = {};
        wire::put32(record, 0, uint32_t(code));
        const QByteArray path = folder.toLatin1();
        std::memcpy(record + TServerEvent::kFolderOffset, path.constData(), size_t(path.size()));
        wire::put32(record, TServerEvent::kUnreadOffset, uint32_t(unread));
        EXPECT_EQ(s.ts.server().pushEvent(record, sizeof record), 1);
    }
    size_t requests(uint16_t what, int funcNr = -1)
    {
        size_t n = 0;
        for (const DevSeenRequest& r : s.ts.drops().seen())
            n += r.what == what && (funcNr < 0 || r.funcNr == funcNr);
        return n;
    }
};

ReminderFolderRecord record(const QString& path, uint32_t state = 0)
{
    ReminderFolderRecord r;
    r.path = path;
    r.state = state;
    return r;
}

}  // namespace

TEST(Reminder, ARescanPostsTheCountOnlyWhenItChanged)
{
    ReminderServer r;
    const QString in = r.s.makeFolder(QStringLiteral("in"));
    for (int i = 0; i < 3; ++i)
        r.addItem(in, SR_KIND_EMAIL);
    const int32_t read = r.addItem(in, SR_KIND_EMAIL, 0, true);
    r.watch({record(in)});
    CReminderObject worker;
    worker.start(r.s.account);
    EXPECT_EQ(r.counts.waitFor(1), (std::vector<Count>{{in, 3}}));

    // Command 5 sends the count whether or not it changed: it marks where the posts before it end.
    // Neither the rescan nor command 4 posts an unchanged count.
    worker.sendCommand(CReminderCommand(CReminderCommand::Rescan));
    worker.sendCommand(CReminderCommand(CReminderCommand::UpdateCount, in.toLower()));
    worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
    EXPECT_EQ(r.counts.waitFor(2, 1), (std::vector<Count>{{in, 3}}));

    r.markUnreadQuietly(in, read);
    worker.sendCommand(CReminderCommand(CReminderCommand::Rescan));
    worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
    EXPECT_EQ(r.counts.waitFor(4, 2), (std::vector<Count>{{in, 4}, {in, 4}}));
}

TEST(Reminder, ServerEventsCarryCountsWithoutARescan)
{
    ReminderServer r;
    const QString in = r.s.makeFolder(QStringLiteral("in"));
    const QString out = r.s.makeFolder(QStringLiteral("out"));
    for (int i = 0; i < 3; ++i)
        r.addItem(in, SR_KIND_EMAIL);
    r.addItem(out, SR_KIND_EMAIL);
    ASSERT_TRUE(r.s.account.isSpecialArchive(SpecialArchive::OutBox, out));
    r.watch({record(in), record(out)});
    const struct
    {
        const char* name;
        int32_t code;
        bool toOutBox;
        int32_t unread;
        bool posted;
    } rows[] = {
        {"code 3 with a new count", 3, false, 2, true},
        {"code 3 with the same count", 3, false, 3, false},
        {"code 4 without a count", 4, false, -1, false},
        {"code 0", 0, false, 2, false},
        {"code 10", 10, false, 2, false},
        {"the out-box keeps its own count", 3, true, 7, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = r.counts.seen.size();
        CReminderObject worker;
        worker.start(r.s.account);
        ASSERT_EQ(r.counts.waitFor(before + 2, before), (std::vector<Count>{{in, 3}, {out, 1}}));
        // An event that comes before the worker's folders are registered is not its own.
        ASSERT_TRUE(r.s.registrationsSent());

        r.s.ts.drops().watch();
        r.pushEvent(row.code, row.toOutBox ? out : in, row.unread);
        // Events arrive in order: this one marks where the reaction to the first ends.
        r.pushEvent(3, in, 50);
        std::vector<Count> expected;
        if (row.posted)
            expected.push_back(row.toOutBox ? Count{out, 1} : Count{in, row.unread});
        expected.push_back({in, 50});
        EXPECT_EQ(r.counts.waitFor(before + 2 + expected.size(), before + 2), expected);
        EXPECT_EQ(r.requests(op::RecordNumbers), 0u);
        r.s.ts.drops().stop();
    }
}

TEST(Reminder, AReloadEventScansTheFolderAgain)
{
    ReminderServer r;
    const QString in = r.s.makeFolder(QStringLiteral("in"));
    const int32_t read = r.addItem(in, SR_KIND_EMAIL, 0, true);
    r.addItem(in, SR_KIND_EMAIL);
    r.watch({record(in)});
    CReminderObject worker;
    worker.start(r.s.account);
    ASSERT_EQ(r.counts.waitFor(1), (std::vector<Count>{{in, 1}}));
    // An event before the worker's registration reached the server is not the worker's.
    ASSERT_TRUE(r.s.registrationsSent());
    r.markUnreadQuietly(in, read);
    // The count the event carries is taken after the scan.
    r.pushEvent(1, in, 2);
    EXPECT_EQ(r.counts.waitFor(2, 1), (std::vector<Count>{{in, 2}}));
}

TEST(Reminder, WatchedFoldersComeFromTheConfigurationOnce)
{
    ReminderServer r;
    const QString a = r.s.makeFolder(QStringLiteral("a"));
    const QString b = r.s.makeFolder(QStringLiteral("b"));
    const QString c = r.s.makeFolder(QStringLiteral("c"));
    r.addItem(a, SR_KIND_EMAIL);
    r.addItem(b, SR_KIND_EMAIL);
    r.addItem(c, SR_KIND_EMAIL);
    r.addItem(c, SR_KIND_EMAIL);
    // b is listed but not watched; a is listed twice.
    r.watch({record(a), record(b, ReminderFolderRecord::StateNotWatched), record(a.toLower()), record(c)});
    r.s.ts.drops().watch();
    CReminderObject worker;
    worker.start(r.s.account);
    EXPECT_EQ(r.counts.waitFor(2), (std::vector<Count>{{a, 1}, {c, 2}}));
    worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
    EXPECT_EQ(r.counts.waitFor(4, 2), (std::vector<Count>{{a, 1}, {c, 2}}));
    ASSERT_TRUE(r.s.registrationsSent());
    EXPECT_EQ(r.requests(op::Files, op::files::AddNotify), 2u);
    // b is never counted, also not when asked for by name.
    worker.sendCommand(CReminderCommand(CReminderCommand::UpdateCount, b));
    worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
    EXPECT_EQ(r.counts.waitFor(6, 4), (std::vector<Count>{{a, 1}, {c, 2}}));

    worker.stop();
    ASSERT_TRUE(r.s.registrationsSent());
    EXPECT_EQ(r.requests(op::Files, op::files::RemoveNotify), 2u);
}

TEST(Reminder, WithoutConfiguredFoldersTheInBoxAndTheCommonFolderAreWatched)
{
    for (const bool common : {false, true}) {
        SCOPED_TRACE(common);
        ReminderServer r;
        const QString in = r.s.account.specialArchive(SpecialArchive::InBox);
        r.s.makeFolder(QStringLiteral("in"));
        r.s.makeFolder(QStringLiteral("out"));
        if (common) {
            ASSERT_TRUE(r.s.store().makeFolder(r.s.account.specialArchive(SpecialArchive::Common)));
        }
        r.addItem(in, SR_KIND_EMAIL);
        r.addItem(r.s.account.specialArchive(SpecialArchive::OutBox), SR_KIND_EMAIL);
        r.s.ts.drops().watch();
        CReminderObject worker;
        worker.start(r.s.account);
        // The out-box is listed but not watched.
        EXPECT_EQ(r.counts.waitFor(1), (std::vector<Count>{{in, 1}}));
        worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
        std::vector<Count> expected{{in, 1}};
        if (common)
            expected.push_back({r.s.account.specialArchive(SpecialArchive::Common), 0});
        EXPECT_EQ(r.counts.waitFor(1 + expected.size(), 1), expected);
        ASSERT_TRUE(r.s.registrationsSent());
        EXPECT_EQ(r.requests(op::Files, op::files::AddNotify), common ? 2u : 1u);
    }
}

TEST(Reminder, TheSoundFollowsTheKindOfTheNewItem)
{
    ReminderServer r;
    const struct
    {
        const char* name;
        unsigned kind;
        uint32_t flags;
        int playSound;  // "PlaySndOnNMsg"
        const char* sound;  // null: none
    } rows[] = {
        {"fax", SR_KIND_FAX, 0, 1, "Qorvel_New_Fax.wav"},
        {"voice", SR_KIND_SOUND, 0, 1, "Qorvel_New_Voice.wav"},
        {"e-mail", SR_KIND_EMAIL, 0, 1, "Qorvel_New_eMail.wav"},
        {"SMS", SR_KIND_SMS, 0, 1, "Qorvel_New_eMail.wav"},
        {"appointment", SR_KIND_FAX, SR_FLAG_CALENDAR, 1, "Qorvel_New_eMail.wav"},
        {"voice, sounds off", SR_KIND_SOUND, 0, 0, nullptr},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = r.s.makeFolder(QStringLiteral("f%1").arg(++n));
        r.addItem(folder, row.kind, row.flags);
        r.watch({record(folder)});
        WriteProfileInt32("Settings", "PlaySndOnNMsg", row.playSound);
        const int loaded = int(r.sounds->loaded().size());
        const size_t before = r.counts.seen.size();
        CReminderObject worker;
        worker.start(r.s.account);
        // A count posted after the first look for new items: every sound asked for before it has come.
        worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
        r.counts.waitFor(before + 2);
        const QStringList sounds = r.sounds->loaded().mid(loaded);
        EXPECT_EQ(sounds, row.sound ? QStringList{QString::fromLatin1(row.sound)} : QStringList{});
    }
    EXPECT_FALSE(r.sounds->offMainThread());
}

TEST(Reminder, ANewItemIsAnnouncedOnceAndAnEmptyFolderIsSilent)
{
    ReminderServer r;
    const QString in = r.s.makeFolder(QStringLiteral("in"));
    r.watch({record(in)});
    CReminderObject worker;
    worker.start(r.s.account);
    worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
    ASSERT_EQ(r.counts.waitFor(1), (std::vector<Count>{{in, 0}}));
    EXPECT_TRUE(r.sounds->loaded().isEmpty());
    // The folder's registration reaches the server before the item does, or no event comes.
    ASSERT_TRUE(r.s.registrationsSent());

    // An added item (event 5 with the folder's new count) is announced with its sound.
    r.addItem(in, SR_KIND_SOUND);
    EXPECT_EQ(r.counts.waitFor(2, 1), (std::vector<Count>{{in, 1}}));
    worker.sendCommand(CReminderCommand(CReminderCommand::SendCount));
    r.counts.waitFor(3);
    EXPECT_EQ(r.sounds->loaded(), QStringList{QStringLiteral("Qorvel_New_Voice.wav")});
}

TEST(Reminder, StopsWhileTheServerSendsEvents)
{
    ReminderServer r;
    const QString in = r.s.makeFolder(QStringLiteral("in"));
    r.addItem(in, SR_KIND_EMAIL);
    r.watch({record(in)});
    auto worker = std::make_unique<CReminderObject>();
    worker->start(r.s.account);
    ASSERT_EQ(r.counts.waitFor(1).size(), 1u);

    std::atomic<bool> done{false};
    std::atomic<int> added{0};
    std::thread producer([&] {
        while (!done) {
            r.addItem(in, SR_KIND_EMAIL);
            ++added;
            // Paced, so that the connection's event queue never fills.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(waitFor([&] { return r.counts.seen.size() > 5; }));
    r.s.ts.drops().watch();
    worker->stop();
    ASSERT_TRUE(r.s.registrationsSent());
    EXPECT_EQ(r.requests(op::Files, op::files::RemoveNotify), 1u);
    // Counts the worker posted before it ended are delivered; after that it neither counts nor takes
    // commands, while events go on arriving.
    spinFor(50);
    const size_t countsAtStop = r.counts.seen.size();
    const int addedAtStop = added;
    ASSERT_TRUE(waitFor([&] { return added > addedAtStop + 5; }));
    worker->sendCommand(CReminderCommand(CReminderCommand::SendCount));
    spinFor(100);
    done = true;
    producer.join();
    EXPECT_EQ(r.counts.seen.size(), countsAtStop);
    worker.reset();
    r.s.account.logoff();
}

TEST(Reminder, TheManagerReplacesItsWorkerAndStopsIt)
{
    ReminderServer r;
    const QString in = r.s.makeFolder(QStringLiteral("in"));
    r.addItem(in, SR_KIND_EMAIL);
    r.watch({record(in)});
    SetCurrentAccount(&r.s.account);
    ReminderInitialize();
    ReminderSendCount();  // no worker yet: nothing
    ReminderSetup();
    CReminderObject* first = ReminderGetActiveReminder();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(r.counts.waitFor(1).size(), 1u);
    r.s.ts.drops().watch();
    ReminderSwitchServer();
    EXPECT_NE(ReminderGetActiveReminder(), nullptr);
    // The old worker gave its folder back before the new one took it.
    ASSERT_TRUE(r.s.registrationsSent());
    EXPECT_EQ(r.requests(op::Files, op::files::RemoveNotify), 1u);
    ASSERT_EQ(r.counts.waitFor(2).size(), 2u);
    // The count changed with the worker's first scan (from 0), so command 4 sends it too.
    ReminderUpdateArchiveCount(in);
    ReminderSendCount();
    EXPECT_EQ(r.counts.waitFor(4, 2), (std::vector<Count>{{in, 1}, {in, 1}}));
    EXPECT_FALSE(ReminderIsRunning());
    ReminderShutdown();
    EXPECT_EQ(ReminderGetActiveReminder(), nullptr);
    ReminderSendCount();
    spinFor(50);
    EXPECT_EQ(r.counts.seen.size(), 4u);
    SetCurrentAccount(nullptr);
}
