/*
 * Starts sounds through a player and keeps each one referenced in a shared, locked list until it
 * ends or is stopped. Starting first stops a sound of the same path, then loads, lists and plays
 * the new one; its finish handler takes it off the list. The calls to play(), stop() and name()
 * are made on copied pointers with the list's lock free, because the finish handler takes that
 * lock.
 */
#include "Common/SoundController.h"

#include "Platform/ResourceTable.h"

#include <QDir>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using SoundList = std::vector<std::shared_ptr<ISound>>;

// Tidies only the text of the path, so that "a//b/../ding.wav" and "a/ding.wav" count as the same
// sound for playing and stopping.
QString soundName(const QString& path)
{
    return QDir::cleanPath(path);
}

}  // namespace

// Shared with the finish handlers of the sounds, which may outlive the controller by a moment.
struct CSoundController::State
{
    mutable std::mutex lock;
    SoundList sounds;

    SoundList snapshot() const
    {
        std::lock_guard guard(lock);
        return sounds;
    }

    // Whether the sound was still in the list.
    bool remove(const ISound* sound)
    {
        std::lock_guard guard(lock);
        const auto it = std::find_if(sounds.begin(), sounds.end(), [sound](const auto& s) { return s.get() == sound; });
        if (it == sounds.end())
            return false;
        sounds.erase(it);
        return true;
    }
};

namespace SoundPlayer {

namespace {
std::mutex g_playerLock;
std::shared_ptr<ISoundPlayer> g_player;
}  // namespace

std::shared_ptr<ISoundPlayer> defaultPlayer()
{
    // The copy handed out keeps its player alive even if another one is installed later.
    std::lock_guard guard(g_playerLock);
    return g_player;
}

void setDefaultPlayer(std::shared_ptr<ISoundPlayer> player)
{
    std::lock_guard guard(g_playerLock);
    g_player = std::move(player);
}

}  // namespace SoundPlayer

CSoundController::CSoundController() : CSoundController(SoundPlayer::defaultPlayer()) {}

CSoundController::CSoundController(std::shared_ptr<ISoundPlayer> player)
    : m_Player(std::move(player)), m_State(std::make_shared<State>())
{
}

CSoundController::~CSoundController()
{
    stopAll();
}

void CSoundController::playSoundFromPath(const QString& path)
{
    if (path.isEmpty() || !m_Player)
        return;
    stopSoundWithPath(path);
    const std::shared_ptr<ISound> sound = m_Player->loadSound(soundName(path));
    if (!sound)
        return;
    {
        std::lock_guard guard(m_State->lock);
        // Listed before play(), so that a sound that ends inside play() is found and removed.
        m_State->sounds.push_back(sound);
        // Weak, because the state owns the listed sounds; a strong pointer kept in a sound's
        // handler would make a cycle.
        const std::weak_ptr<State> state = m_State;
        sound->setFinishHandler([state](ISound* s, bool) {
            if (const auto alive = state.lock())
                alive->remove(s);
        });
    }
    // Outside the lock: a player may report a failure to start from inside play().
    sound->play();
}

void CSoundController::playSoundFromBundlePath(const QString& name)
{
    if (name.isEmpty())
        return;
    playSoundFromPath(ResourceTable::resourceDir() + u'/' + name);
}

void CSoundController::stopSoundWithPath(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString name = soundName(path);
    const SoundList sounds = m_State->snapshot();
    const auto it = std::find_if(sounds.begin(), sounds.end(), [&name](const auto& s) {
        return s->name().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == sounds.end())
        return;
    // Stopped outside the lock, so that its finish notification can take the lock meanwhile.
    (*it)->stop();
    // Does nothing if the finish handler has already removed the sound.
    m_State->remove(it->get());
}

void CSoundController::stopAll()
{
    const SoundList sounds = m_State->snapshot();
    for (const auto& sound : sounds)
        sound->stop();
    // Only the copied sounds are removed, so one started on another thread meanwhile stays listed.
    for (const auto& sound : sounds)
        m_State->remove(sound.get());
}

void CSoundController::soundDidFinishPlaying(ISound* sound, bool)
{
    if (sound)
        m_State->remove(sound);
}

QStringList CSoundController::playingSounds() const
{
    QStringList names;
    for (const auto& sound : m_State->snapshot())
        names << sound->name();
    return names;
}
