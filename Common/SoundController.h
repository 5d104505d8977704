#pragma once
// Plays short sound files of the program's resources or of any path, several at a time, and stops
// them one by path or all at once. Every sound that plays is kept until it ends or is stopped. The
// operations may be called from any thread.
#include "Common/SoundPlayer.h"

#include <QString>
#include <QStringList>

#include <memory>

class CSoundController
{
public:
    // With the process's default player.
    CSoundController();
    explicit CSoundController(std::shared_ptr<ISoundPlayer> player);
    // stopAll().
    ~CSoundController();
    CSoundController(const CSoundController&) = delete;
    CSoundController& operator=(const CSoundController&) = delete;

    // A sound already playing from the same path starts again from its beginning. An empty path or a
    // file that cannot be loaded does nothing.
    void playSoundFromPath(const QString& path);
    // The file of that name (or relative path) in the program's resource folder.
    void playSoundFromBundlePath(const QString& name);
    // Stops the first playing sound started from the path (letter case does not count).
    void stopSoundWithPath(const QString& path);
    void stopAll();

    // A sound ended, by itself or stopped: it leaves the list.
    void soundDidFinishPlaying(ISound* sound, bool finishedPlaying);

    // The names of the sounds playing, in the order they were started.
    QStringList playingSounds() const;

private:
    struct State;
    std::shared_ptr<ISoundPlayer> m_Player;
    std::shared_ptr<State> m_State;
};
