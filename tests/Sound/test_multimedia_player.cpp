// The Qt Multimedia player of the programs, on the generated sounds. The test machines have no audio
// device: a sound then ends at once as failed, which is an end all the same.
#include "Common/Multimedia/MultimediaSoundPlayer.h"
#include "Common/SoundController.h"
#include "support/TestPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace {

const QString kEmail = qorvelBinDir() + QStringLiteral("/../share/qorvel/Qorvel_New_eMail.wav");

bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(MultimediaSoundPlayer, LoadsOnlyReadableFiles)
{
    MultimediaSoundPlayer player;
    EXPECT_FALSE(player.loadSound(QString()));
    EXPECT_FALSE(player.loadSound(QStringLiteral("/no/such/sound.wav")));
    EXPECT_FALSE(player.loadSound(qorvelBinDir()));
    const auto sound = player.loadSound(kEmail);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->name(), kEmail);
}

TEST(MultimediaSoundPlayer, PlayedSoundEndsAndLeavesTheController)
{
    CSoundController controller(std::make_shared<MultimediaSoundPlayer>());
    controller.playSoundFromPath(kEmail);
    EXPECT_TRUE(waitFor([&] { return controller.playingSounds().isEmpty(); }));
}

TEST(MultimediaSoundPlayer, SoundsStartedOnAnotherThreadAreStopped)
{
    CSoundController controller(std::make_shared<MultimediaSoundPlayer>());
    std::atomic<bool> done = false;
    QThread* worker = QThread::create([&] {
        controller.playSoundFromPath(kEmail);
        controller.stopAll();
        done = true;
    });
    worker->start();
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(controller.playingSounds().isEmpty());
    // What the worker queued for the main thread runs without harm.
    QCoreApplication::processEvents();
}

}  // namespace
