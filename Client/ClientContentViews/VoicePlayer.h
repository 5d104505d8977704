#pragma once
// The streaming player of voice messages (WAVE or MP3 in the item's content file): a reading thread
// reads the file through a file stream a block at a time, turns it into 16-bit samples and fills a
// ring of 16 buffers, from which the output pulls. Playing starts once 6 buffers are filled, or at
// the end of a shorter recording. Memory stays the same however long the message is.
//
// States: 0 closed, 1 ready (format known), 2 starting, 3 reading (output not started), 6 playing,
// 10 paused, 9 finished. Start in 1 or 9 plays from the beginning; Start in 6 or 10 pauses or
// resumes; Stop ends the reading and leaves 9.
//
// Stopping waits for the reading thread within a limit: a thread inside a slow server read is left to
// end by itself with the stream and the ring, which it shares, and touches the player no more.
#include "Common/BoundedThread.h"
#include "Common/VoiceOutput.h"
#include "Client/ClientContentViews/VoiceWave.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CApiFileStream;
class CAudioPlayer;

class CAudioPlayerDelegate
{
public:
    virtual ~CAudioPlayerDelegate() = default;
    // The state may have changed; sent from any thread.
    virtual void onPlayerStateChanged(CAudioPlayer* player) = 0;
};

class CAudioPlayer : public QObject, public IVoicePcmSource
{
    Q_OBJECT
public:
    enum State : int { Closed = 0, Ready = 1, Starting = 2, Reading = 3, Playing = 6, Finished = 9, Paused = 10 };
    enum class FileFormat { None, Wave, Mp3 };

    static constexpr int kBufferCount = 16;
    static constexpr int kBufferSize = 4096;
    static constexpr int kReadSize = 4096;
    static constexpr int kStartBuffers = 6;
    // How long stopping waits for the reading thread.
    static constexpr int kStopReadingMs = 300;

    // Without an output nothing can be played: opening fails.
    explicit CAudioPlayer(std::unique_ptr<IVoiceOutput> output, QObject* parent = nullptr);
    ~CAudioPlayer() override;

    using StreamMaker = std::function<std::unique_ptr<CApiFileStream>()>;
    // Opens the content file (a server path of the current session's account; a local file without
    // one) and learns its format: blocking. `duration` is the record's length in seconds, kept for
    // MP3; a WAVE file's length comes from its data. False (and state 0) when it cannot be played.
    bool initPlayerWithPath(const QString& path, int32_t duration);
    bool initPlayerWithStream(StreamMaker makeStream, int32_t duration);
    void closePlayer();

    // GUI thread.
    void startPlayback();
    void stopPlayback();
    void pausePlayback();

    int state() const { return m_PlayerState.load(); }
    bool isRunning() const { return state() == Playing || state() == Paused; }
    bool isPlaying() const { return state() == Playing; }
    // The last start found no sound output that takes the recording (none on this computer, or one
    // that refuses its format).
    bool outputFailed() const { return m_outputFailed.load(); }
    bool isPaused() const { return state() == Paused; }
    FileFormat fileFormat() const { return m_FileFormat; }
    double getDuration() const { return m_Duration; }
    // Seconds played since the start.
    float getPosition() const;
    void setVolume(float volume);
    float volume() const { return m_Volume; }
    void setDelegate(CAudioPlayerDelegate* delegate) { m_Delegate = delegate; }
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Whether the reading thread runs.
    bool hasReadThread() const { return m_ReadThread.joinable(); }
    // Whether a stream is open to play from.
    bool hasStream() const;

    // IVoicePcmSource
    int64_t readPcm(char* data, int64_t max) override;
    bool atEnd() const override;
    void outputDrained() override;

private:
    // What the reading thread uses: it outlives the player when the thread is abandoned.
    struct ReadShare
    {
        std::unique_ptr<CApiFileStream> stream;
        // Guards the ring and the flags below; the condition wakes the reading thread for room, and
        // is signalled when the reading is cancelled. Once `cancel` is set the thread no longer
        // touches the player.
        mutable std::mutex lock;
        std::condition_variable room;
        std::array<uint8_t, kBufferCount * kBufferSize> ring{};
        size_t ringStart = 0;
        size_t ringFilled = 0;
        bool cancel = false;
        bool eof = false;
        bool outputRequested = false;
        bool finishing = false;
    };
    struct Format
    {
        FileFormat format = FileFormat::None;
        VoiceWave::Header wave;
        uint64_t fileSize = 0;
    };

    bool parseHeader();
    void startReadThread();
    void stopReadThread();
    static void readThreadFunc(CAudioPlayer* player, const std::shared_ptr<ReadShare>& reading, Format format);
    // Puts the samples into the ring, waiting for room; false when the reading was stopped.
    static bool push(CAudioPlayer* player, ReadShare& reading, const uint8_t* data, size_t size);
    void requestOutputStart();
    void startOutput();
    void finish();
    void setPlayerState(int state);

    std::unique_ptr<IVoiceOutput> m_output;
    std::atomic<bool> m_outputFailed{false};
    StreamMaker m_makeStream;
    std::shared_ptr<ReadShare> m_reading;  // never null; made where the stream type is complete
    CAudioPlayerDelegate* m_Delegate = nullptr;
    std::atomic<int> m_PlayerState{Closed};
    FileFormat m_FileFormat = FileFormat::None;
    VoiceWave::Header m_wave;
    double m_Duration = 0;
    float m_Volume = 0;
    uint64_t m_FileSize = 0;
    int m_rate = 0;
    int m_channels = 0;

    CBoundedThread m_ReadThread;
};
