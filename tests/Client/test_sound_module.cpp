// The client's sound output loaded late: sounds played before the real player is there wait for it (a
// second at most), a sound stopped meanwhile ends unplayed, and without a real player sounds end at once.
#include "Client/SoundModule.h"
#include "Common/SoundController.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The real player: it counts what it is asked and ends a sound when it is stopped.
class RecordingPlayer : public ISoundPlayer
{
public:
    class Sound : public ISound
    {
    public:
        Sound(RecordingPlayer* player, QString name) : m_player(player), m_name(std::move(name)) {}
        QString name() const override { return m_name; }
        void setFinishHandler(FinishHandler handler) override { m_handler = std::move(handler); }
        void play() override { m_player->log << QStringLiteral("play ") + m_name; }
        void stop() override
        {
            m_player->log << QStringLiteral("stop ") + m_name;
            if (m_handler)
                m_handler(this, false);
        }
        void end()
        {
            if (m_handler)
                m_handler(this, true);
        }

    private:
        RecordingPlayer* m_player;
        QString m_name;
        FinishHandler m_handler;
    };

    std::shared_ptr<ISound> loadSound(const QString& path) override
    {
        auto sound = std::make_shared<Sound>(this, QFileInfo(path).fileName());
        made.push_back(sound);
        return sound;
    }

    QStringList log;
    std::vector<std::shared_ptr<Sound>> made;
};

struct Fixture
{
    Fixture()
    {
        for (const char* name : {"new.wav", "fax.wav"}) {
            QFile f(dir.filePath(QLatin1String(name)));
            f.open(QIODevice::WriteOnly);
            f.write("RIFF");
        }
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    std::shared_ptr<RecordingPlayer> real = std::make_shared<RecordingPlayer>();
    int loads = 0;
    std::shared_ptr<LazySoundPlayer> lazy = std::make_shared<LazySoundPlayer>([this] {
        ++loads;
        return real;
    });
};

}  // namespace

TEST(SoundModule, ASoundPlayedBeforeTheLoadPlaysOnceLoadedAndItsEndReachesTheController)
{
    Fixture f;
    CSoundController controller(f.lazy);
    controller.playSoundFromPath(f.path("new.wav"));
    EXPECT_TRUE(f.real->log.isEmpty());
    EXPECT_EQ(controller.playingSounds().size(), 1);
    ASSERT_TRUE(f.lazy->load());
    EXPECT_EQ(f.real->log, QStringList{QStringLiteral("play new.wav")});
    // The end of the real sound ends the lazy one, which leaves the controller's list.
    ASSERT_EQ(f.real->made.size(), 1u);
    f.real->made.front()->end();
    EXPECT_TRUE(controller.playingSounds().isEmpty());
    // Once loaded, sounds go to the real player at once; the load is not made again.
    controller.playSoundFromPath(f.path("fax.wav"));
    EXPECT_EQ(f.real->log.last(), QStringLiteral("play fax.wav"));
    EXPECT_TRUE(f.lazy->load());
    EXPECT_EQ(f.loads, 1);
}

TEST(SoundModule, ASoundStoppedBeforeTheLoadEndsUnplayed)
{
    Fixture f;
    CSoundController controller(f.lazy);
    controller.playSoundFromPath(f.path("new.wav"));
    controller.stopSoundWithPath(f.path("new.wav"));
    EXPECT_TRUE(controller.playingSounds().isEmpty());
    f.lazy->load();
    EXPECT_TRUE(f.real->log.isEmpty());
}

TEST(SoundModule, AWaitingSoundLoadsThePlayerWithinASecondByItself)
{
    Fixture f;
    CSoundController controller(f.lazy);
    QElapsedTimer clock;
    clock.start();
    // Asked from another thread, as the reminder's worker does.
    std::thread([&] { controller.playSoundFromPath(f.path("new.wav")); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.real->log.isEmpty(); }, 5000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(f.real->log, QStringList{QStringLiteral("play new.wav")});
    EXPECT_EQ(f.loads, 1);
}

TEST(SoundModule, WithoutARealPlayerSoundsEndAtOnceAndMissingFilesGiveNone)
{
    QTemporaryDir dir;
    auto lazy = std::make_shared<LazySoundPlayer>([] { return std::shared_ptr<ISoundPlayer>(); });
    EXPECT_EQ(lazy->loadSound(dir.filePath(QStringLiteral("missing.wav"))), nullptr);
    EXPECT_EQ(lazy->loadSound(dir.path()), nullptr);
    QFile file(dir.filePath(QStringLiteral("new.wav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CSoundController controller(lazy);
    controller.playSoundFromPath(file.fileName());
    EXPECT_FALSE(lazy->load());
    EXPECT_TRUE(controller.playingSounds().isEmpty());
    // After the failed load, a sound ends as soon as it is played.
    controller.playSoundFromPath(file.fileName());
    EXPECT_TRUE(controller.playingSounds().isEmpty());
}
