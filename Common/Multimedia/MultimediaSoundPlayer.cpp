/*
 * Plays sound files with QSoundEffect and tells the sound's handler how playback ended. A
 * MultimediaSound is the handle that callers hold; its play and stop are sent to the main thread,
 * where a shared Playback creates and drives the player. play, stop and the player's signals lead
 * to finish, which reports through the handler. Queued calls hold a reference to the Playback, so
 * it can outlive the handle.
 */
#include "Common/Multimedia/MultimediaSoundPlayer.h"

#include "Common/MainThread.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QAudioDevice>
#include <QPointer>
#include <QUrl>

#include <mutex>

namespace {

// The main-thread half of a sound. It outlives the sound by the calls still queued for it.
class Playback : public std::enable_shared_from_this<Playback>
{
public:
    explicit Playback(QString path) : m_Path(std::move(path)) {}
    ~Playback()
    {
        // The player may only be deleted on its own thread.
        if (m_Player)
            m_Player->deleteLater();
    }

    void setHandler(ISound* sound, ISound::FinishHandler handler)
    {
        std::lock_guard guard(m_Lock);
        m_Sound = sound;
        m_Handler = std::move(handler);
    }

    // The sound is gone: nothing reaches it any more.
    void detach()
    {
        std::lock_guard guard(m_Lock);
        m_Sound = nullptr;
        m_Handler = nullptr;
    }

    void play()
    {
        // Without an output device a sound never starts, and so never ends: it ends at once instead.
        if (QMediaDevices::defaultAudioOutput().isNull()) {
            // Reopens the gate in finish, so each attempt without a device gets its own report.
            m_Finished = false;
            finish(false);
            return;
        }
        if (!m_Player) {
            m_Player = new QSoundEffect;
            // A strong reference here would form a cycle: the player's connection would keep the
            // Playback alive, and its destructor, which deletes the player, would never run.
            const std::weak_ptr<Playback> self = weak_from_this();
            QObject::connect(m_Player, &QSoundEffect::playingChanged, m_Player, [self] {
                const auto p = self.lock();
                if (p && p->m_Player && !p->m_Player->isPlaying() && p->m_Started)
                    p->finish(true);
            });
            QObject::connect(m_Player, &QSoundEffect::statusChanged, m_Player, [self] {
                const auto p = self.lock();
                if (p && p->m_Player && p->m_Player->status() == QSoundEffect::Error)
                    p->finish(false);
            });
            m_Player->setSource(QUrl::fromLocalFile(m_Path));
        }
        m_Finished = false;
        m_Started = true;
        m_Player->play();
    }

    void stop()
    {
        // Cleared before the player stops: stopping can emit playingChanged, and with m_Started
        // still set that slot would report true, a sound played to its end.
        m_Started = false;
        if (m_Player)
            m_Player->stop();
        finish(false);
    }

private:
    void finish(bool finishedPlaying)
    {
        // Several ends can arrive for one play, such as an error followed by stop; only the first
        // is reported.
        if (m_Finished)
            return;
        m_Finished = true;
        ISound::FinishHandler handler;
        ISound* sound = nullptr;
        {
            // Copied under the lock but called after it: a handler that releases the sound comes
            // back through detach, which takes this same non-recursive mutex.
            std::lock_guard guard(m_Lock);
            handler = m_Handler;
            sound = m_Sound;
        }
        // The handler may release the sound; this object stays alive through the caller's reference.
        if (handler && sound)
            handler(sound, finishedPlaying);
    }

    const QString m_Path;
    QPointer<QSoundEffect> m_Player;
    bool m_Finished = false;
    bool m_Started = false;
    // Guards only m_Sound and m_Handler, which the handle sets on its caller's thread; the two
    // flags have no lock because they are used in calls on the main thread.
    std::mutex m_Lock;
    ISound* m_Sound = nullptr;
    ISound::FinishHandler m_Handler;
};

class MultimediaSound : public ISound
{
public:
    explicit MultimediaSound(const QString& path) : m_Path(path), m_Playback(std::make_shared<Playback>(path)) {}
    ~MultimediaSound() override
    {
        // Comes before stop, so destroying a playing sound does not call its handler.
        m_Playback->detach();
        runOnMainThread([p = m_Playback] { p->stop(); });
    }

    QString name() const override { return m_Path; }
    void setFinishHandler(FinishHandler handler) override { m_Playback->setHandler(this, std::move(handler)); }
    void play() override
    {
        runOnMainThread([p = m_Playback] { p->play(); });
    }
    void stop() override
    {
        runOnMainThread([p = m_Playback] { p->stop(); });
    }

private:
    const QString m_Path;
    const std::shared_ptr<Playback> m_Playback;
};

}  // namespace

std::shared_ptr<ISound> MultimediaSoundPlayer::loadSound(const QString& path)
{
    if (!SoundPlayer::isSoundFile(path))
        return nullptr;
    // Nothing is loaded yet: the player gets the path at the first play, so a file it cannot
    // decode shows up there as an end with false.
    return std::make_shared<MultimediaSound>(path);
}

void MultimediaSoundPlayer::install()
{
    SoundPlayer::setDefaultPlayer(std::make_shared<MultimediaSoundPlayer>());
}
