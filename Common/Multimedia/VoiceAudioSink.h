#pragma once
// Voice messages through the sound device: a QAudioSink that pulls the player's 16-bit samples.
#include "Common/VoiceOutput.h"

#include <memory>

class QAudioSink;
class VoicePullDevice;

class VoiceAudioSink : public IVoiceOutput
{
public:
    VoiceAudioSink();
    ~VoiceAudioSink() override;

    bool start(int sampleRate, int channels, IVoicePcmSource* source) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void setVolume(float volume) override;
    int64_t processedUSecs() const override;

    // Makes this the output of the process's voice players.
    static void install();

private:
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<VoicePullDevice> m_device;
    float m_volume = 1.0f;
};
