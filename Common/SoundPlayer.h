#pragma once
// What the sound controller needs of the platform's sounds: a player that loads a sound file, and the
// loaded sound, which plays, stops and tells when it ended. Programs that make sounds install the
// Qt Multimedia player (Common/Multimedia); tests install a fake one.
#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>

class ISound
{
public:
    // Called once when the sound ended: by itself (true) or because it was stopped or failed
    // (false). It may come on any thread, also from inside stop(); never after the sound is destroyed.
    using FinishHandler = std::function<void(ISound* sound, bool finishedPlaying)>;

    virtual ~ISound() = default;
    // Identifies the file the sound was loaded from.
    virtual QString name() const = 0;
    virtual void setFinishHandler(FinishHandler handler) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
};

class ISoundPlayer
{
public:
    virtual ~ISoundPlayer() = default;
    // The sound of the file at the path, named by the path; null when the file cannot be loaded.
    virtual std::shared_ptr<ISound> loadSound(const QString& path) = 0;
};

namespace SoundPlayer {

// The player of controllers made without one. Until a program installs a player, sounds load nothing.
std::shared_ptr<ISoundPlayer> defaultPlayer();
void setDefaultPlayer(std::shared_ptr<ISoundPlayer> player);

// What a player loads at all: a readable regular file.
inline bool isSoundFile(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isReadable();
}

}  // namespace SoundPlayer
