#pragma once
// Where voice messages are played: a small output interface that pulls signed 16-bit little-endian
// samples from the player. The program installs one over the sound device (Common/Multimedia, which
// only programs that make sounds link); tests install one that plays nothing and counts.
#include <cstdint>
#include <functional>
#include <memory>

// The player's side: the samples to play.
class IVoicePcmSource
{
public:
    virtual ~IVoicePcmSource() = default;
    // Up to `max` bytes of samples; 0 when none are ready yet or the recording ended. Any thread.
    virtual int64_t readPcm(char* data, int64_t max) = 0;
    // The recording's samples have all been handed out.
    virtual bool atEnd() const = 0;
    // The output has played everything it was given and found the source at its end. Any thread.
    virtual void outputDrained() = 0;
};

class IVoiceOutput
{
public:
    virtual ~IVoiceOutput() = default;
    // Starts pulling from `source` (which outlives the playing) on the calling (GUI) thread; false
    // when the device refuses the format.
    virtual bool start(int sampleRate, int channels, IVoicePcmSource* source) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Stops at once and forgets the source.
    virtual void stop() = 0;
    virtual void setVolume(float volume) = 0;
    // Microseconds of sound played since the last start.
    virtual int64_t processedUSecs() const = 0;
};

namespace VoiceOutput {
using Factory = std::function<std::unique_ptr<IVoiceOutput>()>;
// The outputs the voice players are made with; none until the program installs one.
inline Factory& installed()
{
    static Factory factory;
    return factory;
}
}  // namespace VoiceOutput
