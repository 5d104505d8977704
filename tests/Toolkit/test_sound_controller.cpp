/*
 * Tests CSoundController against a fake player that logs each load, play and stop in order and
 * lets the test decide when a sound ends. The controller loads a sound through the player, starts
 * it and lists it as playing until it is stopped or its finish handler reports the end. That
 * report can come inside stop(), from another thread, after the stop, or after the controller is
 * gone, and the tests go through these cases. The last test leaves the controller aside and has
 * Python read the generated sound files.
 */
#include "Common/SoundController.h"

#include "Platform/ResourceTable.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Records what the controller does with its sounds; the test ends sounds by hand.
class FakePlayer : public ISoundPlayer
{
public:
    // The handler gets the sound itself and a flag: true when it ran to its end, false when it was
    // stopped or reports late. Passing the instance lets the receiver tell two sounds of the same
    // path apart.
    class Sound : public ISound
    {
    public:
        Sound(FakePlayer* player, QString name) : m_Player(player), m_Name(std::move(name)) {}
        QString name() const override { return m_Name; }
        void setFinishHandler(FinishHandler handler) override { m_Handler = std::move(handler); }
        void play() override
        {
            playing = true;
            m_Player->log(QStringLiteral("play ") + m_Name);
        }
        void stop() override
        {
            m_Player->log(QStringLiteral("stop ") + m_Name);
            // The stop is logged even for a silent sound, but only a playing one reports its end,
            // so a second stop() sends no second notification.
            if (!playing)
                return;
            // Cleared before the handler runs, so that a stop() called from inside the handler
            // returns early instead of reporting again.
            playing = false;
            if (m_Player->finishOnOtherThread) {
                // A player that reports on a thread of its own and waits for the report.
                std::thread([this] { m_Handler(this, false); }).join();
            } else {
                // Runs on the caller's thread, still inside its stop() call.
                m_Handler(this, false);
            }
        }
        // The sound ended by itself.
        void finish()
        {
            playing = false;
            m_Handler(this, true);
        }
        // A late notification, as a player may deliver after the sound was stopped.
        void notifyLate() { m_Handler(this, false); }

        bool playing = false;

    private:
        // A plain pointer, because the player's list already owns the sounds and a shared pointer
        // back would make a cycle. The player must outlive calls to play() and stop().
        FakePlayer* m_Player;
        QString m_Name;
        FinishHandler m_Handler;
    };

    // The attempt is logged before it can fail, so tests see a load line for a missing file too.
    // The full path becomes the sound's name.
    std::shared_ptr<ISound> loadSound(const QString& path) override
    {
        log(QStringLiteral("load ") + path);
        if (path.contains(QStringLiteral("missing")))
            return nullptr;
        auto sound = std::make_shared<Sound>(this, path);
        // log() takes the same mutex, which is not recursive; it must have returned before the
        // lock is taken here.
        std::lock_guard guard(m_Lock);
        loaded.push_back(sound);
        return sound;
    }

    void log(const QString& line)
    {
        std::lock_guard guard(m_Lock);
        calls << line;
    }

    QStringList calls;
    // In load order. Holding the sounds here keeps them alive after the controller has dropped
    // them, which the tests with late notifications rely on.
    std::vector<std::shared_ptr<Sound>> loaded;
    bool finishOnOtherThread = false;

private:
    std::mutex m_Lock;
};

class SoundControllerTest : public ::testing::Test
{
protected:
    // Declared before the controller, which is built from it; members are destroyed in reverse
    // order, so the controller goes first.
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    CSoundController controller{player};
};

// The log fixes the order: the old instance is stopped before the file is loaded again, and the
// second load makes a new object instead of restarting the first.
TEST_F(SoundControllerTest, SamePathTwiceLeavesOneInstanceStartedAnew)
{
    controller.playSoundFromPath(QStringLiteral("/s/ding.wav"));
    controller.playSoundFromPath(QStringLiteral("/s/ding.wav"));
    EXPECT_EQ(player->calls, QStringList({"load /s/ding.wav", "play /s/ding.wav", "stop /s/ding.wav",
                                          "load /s/ding.wav", "play /s/ding.wav"}));
    EXPECT_EQ(controller.playingSounds(), QStringList{"/s/ding.wav"});
    ASSERT_EQ(player->loaded.size(), 2u);
    EXPECT_FALSE(player->loaded[0]->playing);
    EXPECT_TRUE(player->loaded[1]->playing);
}

TEST_F(SoundControllerTest, TwoFilesPlayTogetherAndOneStopsByPathInOtherCase)
{
    controller.playSoundFromPath(QStringLiteral("/s/Fax.wav"));
    controller.playSoundFromPath(QStringLiteral("/s/Voice.wav"));
    EXPECT_EQ(controller.playingSounds(), QStringList({"/s/Fax.wav", "/s/Voice.wav"}));

    // The path is matched without regard to case, so the capitals still find Voice.wav. A path
    // that is not playing, as further down, changes nothing.
    controller.stopSoundWithPath(QStringLiteral("/S/VOICE.WAV"));
    EXPECT_EQ(controller.playingSounds(), QStringList{"/s/Fax.wav"});
    EXPECT_TRUE(player->loaded[0]->playing);
    EXPECT_FALSE(player->loaded[1]->playing);

    controller.stopSoundWithPath(QStringLiteral("/s/other.wav"));
    EXPECT_EQ(controller.playingSounds(), QStringList{"/s/Fax.wav"});
}

TEST_F(SoundControllerTest, SoundThatEndsLeavesTheList)
{
    controller.playSoundFromPath(QStringLiteral("/s/a.wav"));
    controller.playSoundFromPath(QStringLiteral("/s/b.wav"));
    player->loaded[0]->finish();
    EXPECT_EQ(controller.playingSounds(), QStringList{"/s/b.wav"});
}

TEST_F(SoundControllerTest, StopAllEmptiesTheListAlsoWithLateNotifications)
{
    controller.playSoundFromPath(QStringLiteral("/s/a.wav"));
    controller.playSoundFromPath(QStringLiteral("/s/b.wav"));
    const auto first = player->loaded[0];
    controller.stopAll();
    EXPECT_TRUE(controller.playingSounds().isEmpty());
    EXPECT_FALSE(first->playing);

    // A late notification of the old sound must not remove a new sound of the same path.
    controller.playSoundFromPath(QStringLiteral("/s/a.wav"));
    // The report carries the old instance, while the list now holds a new one under the same path.
    // Removing by path would drop the wrong sound.
    first->notifyLate();
    EXPECT_EQ(controller.playingSounds(), QStringList{"/s/a.wav"});
}

TEST_F(SoundControllerTest, EmptyPathsAndUnloadableFilesDoNothing)
{
    controller.playSoundFromPath(QString());
    controller.playSoundFromBundlePath(QString());
    controller.stopSoundWithPath(QString());
    controller.playSoundFromPath(QStringLiteral("/s/missing.wav"));
    // One line in the log: the empty paths never reached the player, and the failed load was
    // followed by no play.
    EXPECT_EQ(player->calls, QStringList{"load /s/missing.wav"});
    EXPECT_TRUE(controller.playingSounds().isEmpty());
}

TEST_F(SoundControllerTest, BundleNameIsFoundInTheResourceFolder)
{
    controller.playSoundFromBundlePath(QStringLiteral("Qorvel_New_eMail.wav"));
    // The listed path is expected in cleaned form, so the resource folder is joined and cleaned
    // the same way here.
    EXPECT_EQ(controller.playingSounds(),
              QStringList{QDir::cleanPath(ResourceTable::resourceDir() + QStringLiteral("/Qorvel_New_eMail.wav"))});
}

// A player that reports the end on its own thread while stop() waits for it: the controller must not
// hold its lock while it stops sounds.
TEST_F(SoundControllerTest, StoppingDoesNotHoldTheLockAgainstTheFinishNotification)
{
    // From now on stop() joins a thread that runs the handler. If the controller held a lock the
    // handler needs, the handler would wait for the lock and stop() for the handler.
    player->finishOnOtherThread = true;
    controller.playSoundFromPath(QStringLiteral("/s/a.wav"));
    controller.playSoundFromPath(QStringLiteral("/s/b.wav"));
    // The stops run on a second thread so that the wait can be limited. launch::async is needed: a
    // deferred task would not start by itself, and wait_for() would never report it as ready.
    auto stopped = std::async(std::launch::async, [this] {
        controller.stopSoundWithPath(QStringLiteral("/s/a.wav"));
        controller.stopAll();
    });
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "deadlock while stopping";
    EXPECT_TRUE(controller.playingSounds().isEmpty());
}

TEST(SoundControllerLifetime, ANotificationAfterTheControllerIsGoneIsHarmless)
{
    auto player = std::make_shared<FakePlayer>();
    {
        CSoundController controller(player);
        controller.playSoundFromPath(QStringLiteral("/s/a.wav"));
    }
    ASSERT_EQ(player->loaded.size(), 1u);
    // Nobody called stop here, so it was the controller's destructor that ended the sound.
    EXPECT_FALSE(player->loaded[0]->playing);
    // The sound still holds its handler. The test passes if the call returns without reaching into
    // the destroyed controller.
    player->loaded[0]->notifyLate();
}

// The generated sounds are real WAVE files: short, 16-bit mono PCM, read by Python's wave module.
TEST(GeneratedSounds, AreReadableShortWaveFiles)
{
    const QString dir = qorvelBinDir() + QStringLiteral("/../share/qorvel");
    const QStringList names{QStringLiteral("Qorvel_New_eMail.wav"), QStringLiteral("Qorvel_New_Fax.wav"),
                            QStringLiteral("Qorvel_New_Voice.wav"), QStringLiteral("Qorvel_Failed_Sent_Message.wav"),
                            QStringLiteral("Chat_2_kurz.wav")};
    // One reader for all the files: a process start costs more than reading them.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys, wave\n"
                                         "for name in sys.argv[1:]:\n"
                                         "    w = wave.open(name)\n"
                                         "    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())\n")};
    for (const QString& name : names)
        arguments << dir + u'/' + name;
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    // This is also false when python3 could not be started. A file that wave cannot open raises an
    // exception in the script and shows up as a non-zero exit code below.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Trimming drops the final newline, which would otherwise add an empty line and break the
    // count.
    const QStringList lines = QString::fromLatin1(python.readAllStandardOutput()).trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        // The fields are channels, bytes per sample, frames per second and number of frames, so
        // the 2 checked below means 16 bits.
        const QStringList f = lines[i].split(u' ');
        ASSERT_EQ(f.size(), 4);
        EXPECT_EQ(f[0].toInt(), 1);
        EXPECT_EQ(f[1].toInt(), 2);
        // Length is frames divided by rate: 22050 frames at 44100 per second last 0.5 seconds.
        const double seconds = f[3].trimmed().toDouble() / f[2].toDouble();
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 2.0);
    }
}

}  // namespace
