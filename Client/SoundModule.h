#pragma once
// The client's sound output (Qt Multimedia and the sound server's libraries) lives in a module of its
// own, loaded once the first rows are on screen or when a voice message is first played: the program
// starts without mapping those libraries. A sound asked to play before the module is loaded waits for
// it, a second at most (the sound of new mail at the start comes with the first rows).
#include "Common/SoundPlayer.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LazySound;

// A player that hands its sounds to the real one once that is loaded.
class LazySoundPlayer : public ISoundPlayer, public std::enable_shared_from_this<LazySoundPlayer>
{
public:
    // `load` makes the real player on the main thread (null when it cannot be had).
    explicit LazySoundPlayer(std::function<std::shared_ptr<ISoundPlayer>()> load);

    // A readable regular file gives a sound; it waits for the real player when played before it.
    std::shared_ptr<ISound> loadSound(const QString& path) override;

    // Loads the real player now, if not yet tried, and plays the sounds that wait; main thread only.
    bool load();
    bool loadTried() const;

private:
    friend class LazySound;
    // Main thread: a sound played before the load waits here and the load is due within the second.
    void wait(const std::shared_ptr<LazySound>& sound);
    std::shared_ptr<ISoundPlayer> real() const;

    std::function<std::shared_ptr<ISoundPlayer>()> m_load;
    mutable std::mutex m_lock;
    bool m_tried = false;
    bool m_loadDue = false;
    std::shared_ptr<ISoundPlayer> m_real;
    std::vector<std::weak_ptr<LazySound>> m_waiting;
};

// The module's entry: installs the real player as the default and the voice output.
using SoundModuleEntry = void (*)();
inline constexpr char kSoundModuleEntry[] = "qorvelInstallSound";

// The module's file, beside the program.
QString SoundModulePath();

// Installs the lazy player as the default and a voice output that loads the module on its first use;
// false, with nothing installed, when the module's file is missing (the program is then silent).
bool InstallLazySound();

// Loads the module now, if not yet done; false when there is none or it cannot be loaded.
bool LoadSound();
