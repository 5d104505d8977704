/*
 * Plays 16-bit samples on the default audio output by letting the sink pull them: start() wraps
 * the source in a sequential device, and the sink reads from that device as it needs bytes. The
 * source is held as a plain pointer, so it has to stay valid until stop() or the destructor has
 * run. Calling start() again first ends the previous playback.
 */
#include "Common/Multimedia/VoiceAudioSink.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

// The device the sink pulls from: the player's samples, and silence while the reading thread has
// not caught up (a sink that found nothing would stop asking).
class VoicePullDevice : public QIODevice
{
public:
    explicit VoicePullDevice(IVoicePcmSource* source) : m_source(source) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = m_source->readPcm(data, max);
        if (n > 0 || m_source->atEnd())
            return n;
        // Whole groups of 4 bytes keep 16-bit mono and stereo frames aligned: a max of 510 gives
        // 508 zero bytes. At most 512 are handed out, so real samples follow soon after they
        // arrive.
        const qint64 gap = std::min<qint64>(max, 512) & ~qint64(3);
        std::memset(data, 0, size_t(gap));
        return gap;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    IVoicePcmSource* m_source;
};

VoiceAudioSink::VoiceAudioSink() = default;

VoiceAudioSink::~VoiceAudioSink()
{
    stop();
}

bool VoiceAudioSink::start(int sampleRate, int channels, IVoicePcmSource* source)
{
    stop();
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    m_device = std::make_unique<VoicePullDevice>(source);
    m_device->open(QIODevice::ReadOnly);
    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->setVolume(m_volume);
    // Idle alone may be a passing shortage, so the end is reported only once the source has
    // nothing left.
    QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(), [this, source](QAudio::State state) {
        if (state == QAudio::IdleState && source->atEnd())
            source->outputDrained();
    });
    m_sink->start(m_device.get());
    return m_sink->error() == QAudio::NoError;
}

void VoiceAudioSink::pause()
{
    if (m_sink)
        m_sink->suspend();
}

void VoiceAudioSink::resume()
{
    if (m_sink)
        m_sink->resume();
}

void VoiceAudioSink::stop()
{
    if (m_sink) {
        m_sink->disconnect();
        m_sink->stop();
    }
    // The sink goes first because it still holds a pointer to the device.
    m_sink.reset();
    m_device.reset();
}

void VoiceAudioSink::setVolume(float volume)
{
    // Kept so that the next start() can apply it to its new sink.
    m_volume = volume;
    if (m_sink)
        m_sink->setVolume(volume);
}

int64_t VoiceAudioSink::processedUSecs() const
{
    return m_sink ? m_sink->processedUSecs() : 0;
}

void VoiceAudioSink::install()
{
    VoiceOutput::installed() = [] { return std::make_unique<VoiceAudioSink>(); };
}
