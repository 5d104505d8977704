#include "Client/SoundModule.h"

#include "Client/ProgramModule.h"
#include "Common/MainThread.h"
#include "Common/VoiceOutput.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kLongestWaitMs = 1000;

}  // namespace

// A sound of the lazy player: the real player's sound once that is loaded.
class LazySound : public ISound, public std::enable_shared_from_this<LazySound>
{
public:
    LazySound(std::shared_ptr<LazySoundPlayer> player, QString path) : m_player(std::move(player)), m_path(std::move(path)) {}

    QString name() const override { return m_path; }

    void setFinishHandler(FinishHandler handler) override
    {
        std::lock_guard guard(m_lock);
        m_handler = std::move(handler);
    }

    void play() override
    {
        // The weak pointer keeps a pending call from holding the sound: once its last owner lets
        // go, the call does nothing.
        runOnMainThread([self = weak_from_this()] {
            if (const auto s = self.lock())
                s->playOnMain();
        });
    }

    void stop() override
    {
        runOnMainThread([self = weak_from_this()] {
            if (const auto s = self.lock())
                s->stopOnMain();
        });
    }

    // The load was tried: the sound plays if it still should.
    void loadEnded()
    {
        // stop() clears the flag, so a sound stopped while waiting stays silent. A sound played
        // twice while waiting is in the list twice, but only the first call here starts it.
        if (std::exchange(m_waiting, false))
            playOnMain();
    }

private:
    void playOnMain()
    {
        if (const std::shared_ptr<ISoundPlayer> real = m_player->real()) {
            if (!m_sound) {
                m_sound = real->loadSound(m_path);
                // The real sound goes with this one and reports nothing after it.
                if (m_sound)
                    m_sound->setFinishHandler([this](ISound*, bool finishedPlaying) { finish(finishedPlaying); });
            }
            if (m_sound)
                m_sound->play();
            else
                finish(false);
        } else if (!m_player->loadTried()) {
            m_waiting = true;
            m_player->wait(shared_from_this());
        } else {
            // No player to be had: the sound ends at once, as one that cannot be played.
            finish(false);
        }
    }

    void stopOnMain()
    {
        if (m_sound) {
            m_sound->stop();
            return;
        }
        // No real sound exists yet to report the end, so the wait is ended and reported here.
        // Stopping a sound that neither plays nor waits reports nothing.
        if (std::exchange(m_waiting, false))
            finish(false);
    }

    void finish(bool finishedPlaying)
    {
        FinishHandler handler;
        {
            std::lock_guard guard(m_lock);
            // Called from a copy, outside the lock, so that the handler may itself call
            // setFinishHandler(), which takes the same non-recursive mutex.
            handler = m_handler;
        }
        if (handler)
            handler(this, finishedPlaying);
    }

    // The sound owns the player while the player's list holds sounds weakly, so the two do not
    // keep each other alive.
    const std::shared_ptr<LazySoundPlayer> m_player;
    const QString m_path;
    std::mutex m_lock;
    FinishHandler m_handler;
    // Main thread.
    std::shared_ptr<ISound> m_sound;
    bool m_waiting = false;
};

LazySoundPlayer::LazySoundPlayer(std::function<std::shared_ptr<ISoundPlayer>()> load) : m_load(std::move(load)) {}

std::shared_ptr<ISound> LazySoundPlayer::loadSound(const QString& path)
{
    if (!SoundPlayer::isSoundFile(path))
        return nullptr;
    if (const std::shared_ptr<ISoundPlayer> player = real())
        return player->loadSound(path);
    return std::make_shared<LazySound>(shared_from_this(), path);
}

bool LazySoundPlayer::load()
{
    {
        std::lock_guard guard(m_lock);
        if (m_tried)
            return m_real != nullptr;
        // Set before the slow part, so that a call arriving during the load does not load a second
        // time; it returns false, as m_real is still null.
        m_tried = true;
    }
    std::shared_ptr<ISoundPlayer> player = m_load ? m_load() : nullptr;
    std::vector<std::weak_ptr<LazySound>> waiting;
    {
        std::lock_guard guard(m_lock);
        m_real = player;
        // The list is taken out and the lock released first, because loadEnded() comes back
        // through real(), which locks again. m_real is already set by then.
        waiting.swap(m_waiting);
    }
    for (const std::weak_ptr<LazySound>& w : waiting)
        if (const auto sound = w.lock())
            sound->loadEnded();
    return player != nullptr;
}

bool LazySoundPlayer::loadTried() const
{
    std::lock_guard guard(m_lock);
    return m_tried;
}

std::shared_ptr<ISoundPlayer> LazySoundPlayer::real() const
{
    std::lock_guard guard(m_lock);
    return m_real;
}

void LazySoundPlayer::wait(const std::shared_ptr<LazySound>& sound)
{
    bool due = false;
    {
        std::lock_guard guard(m_lock);
        m_waiting.push_back(sound);
        // Only the first waiting sound starts the timer. Sounds played at 0 and 400 ms thus both
        // start at about 1000 ms, or sooner if load() is called before.
        due = !std::exchange(m_loadDue, true);
    }
    if (!due)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        load();
        return;
    }
    QTimer::singleShot(kLongestWaitMs, app, [self = weak_from_this()] {
        if (const auto player = self.lock())
            player->load();
    });
}

// ---- The program's module ----------------------------------------------------------------------------

namespace {

struct Module
{
    std::shared_ptr<LazySoundPlayer> player;
    int file = -1;  // see ProgramModule
};

Module& module()
{
    static Module m;
    return m;
}

std::shared_ptr<ISoundPlayer> loadModule()
{
    // Never unloaded: sounds may play to the program's end.
    QByteArray error;
    // Needs the file opened by InstallLazySound().
    const auto entry = reinterpret_cast<SoundModuleEntry>(ProgramModule::entry(module().file, kSoundModuleEntry, &error));
    if (!entry) {
        std::fprintf(stderr, "qorvel-client: cannot load the sound output (%s): %s\n", qPrintable(SoundModulePath()),
                     error.constData());
        return nullptr;
    }
    // Has to run before defaultPlayer() is asked, which would otherwise still give the lazy
    // player.
    entry();
    return SoundPlayer::defaultPlayer();
}

// The voice players' output until the module is loaded; the module's entry puts its own in place.
std::unique_ptr<IVoiceOutput> voiceOutputStandIn()
{
    if (!LoadSound())
        return nullptr;
    const VoiceOutput::Factory& real = VoiceOutput::installed();
    const auto* standIn = real.target<std::unique_ptr<IVoiceOutput> (*)()>();
    if (!real || (standIn && *standIn == &voiceOutputStandIn))
        return nullptr;
    return real();
}

}  // namespace

QString SoundModulePath()
{
    return ProgramModule::path(QStringLiteral("qorvel-client-sound.so"));
}

bool InstallLazySound()
{
    Module& m = module();
    m.file = ProgramModule::open(SoundModulePath(), "sounds");
    if (m.file < 0)
        return false;
    m.player = std::make_shared<LazySoundPlayer>(&loadModule);
    SoundPlayer::setDefaultPlayer(m.player);
    VoiceOutput::installed() = &voiceOutputStandIn;
    return true;
}

bool LoadSound()
{
    const Module& m = module();
    return m.player && m.player->load();
}
