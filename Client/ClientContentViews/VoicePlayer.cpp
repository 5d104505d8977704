#include "Client/ClientContentViews/VoicePlayer.h"

#include "Client/Account.h"
#include "Client/ClientContentViews/VoiceMp3.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiFileStream.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// How much of an MP3 file is read at most to find its first frame.
constexpr int64_t kMaxMp3Probe = 64 * 1024;

}  // namespace

CAudioPlayer::CAudioPlayer(std::unique_ptr<IVoiceOutput> output, QObject* parent)
    : QObject(parent)
    , m_output(std::move(output))
{
}

CAudioPlayer::~CAudioPlayer()
{
    closePlayer();
}

bool CAudioPlayer::initPlayerWithPath(const QString& path, int32_t duration)
{
    if (path.isEmpty())
        return false;
    CAccount* session = GetCurrentAccount();
    std::shared_ptr<CApiAccount> account = session ? session->getApiAccount() : nullptr;
    return initPlayerWithStream(
        [account, path]() -> std::unique_ptr<CApiFileStream> {
            if (account)
                return account->newFileStream(path, 0);
            auto local = std::make_unique<CApiFileStream>(nullptr, path);
            local->open(0, 64, 0);
            return local;
        },
        duration);
}

bool CAudioPlayer::initPlayerWithStream(StreamMaker makeStream, int32_t duration)
{
    closePlayer();
    m_Duration = duration;
    m_makeStream = std::move(makeStream);
    m_Connection = m_makeStream ? m_makeStream() : nullptr;
    if (!m_output || !m_Connection || !m_Connection->isOpen()) {
        m_Connection.reset();
        return false;
    }
    m_FileSize = m_Connection->getSize();
    if (!parseHeader()) {
        m_Connection.reset();
        m_FileFormat = FileFormat::None;
        return false;
    }
    m_output->setVolume(m_Volume);
    setPlayerState(Ready);
    return true;
}

bool CAudioPlayer::parseHeader()
{
    m_FileFormat = FileFormat::None;
    if (m_FileSize == 0 || m_Connection->seek(0, 0, nullptr) != 0)
        return false;
    QByteArray prefix;
    std::vector<uint8_t> chunk(kReadSize);
    const auto readMore = [&]() -> bool {
        uint32_t got = 0;
        m_Connection->read(chunk.data(), kReadSize, &got);
        prefix.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(got));
        return got > 0;
    };
    if (!readMore())
        return false;
    if (prefix.startsWith("RIFF")) {
        for (;;) {
            const VoiceWave::Result result = VoiceWave::parseHeader(prefix, int64_t(m_FileSize), &m_wave);
            if (result == VoiceWave::Result::Ok)
                break;
            if (result == VoiceWave::Result::Invalid || !readMore())
                return false;
        }
        m_FileFormat = FileFormat::Wave;
        m_rate = m_wave.sampleRate;
        m_channels = m_wave.channels;
        // The length comes from the data, not from the record.
        m_Duration = m_wave.seconds();
        return m_Duration > 0;
    }
    // Anything else is tried as MP3: its first frame gives the format.
    CVoiceMp3Decoder decoder;
    std::vector<uint8_t> pcm(kBufferSize);
    decoder.feed(reinterpret_cast<const uint8_t*>(prefix.constData()), size_t(prefix.size()));
    int64_t fed = prefix.size();
    for (;;) {
        size_t written = 0;
        const CVoiceMp3Decoder::Status status = decoder.decode(pcm.data(), pcm.size(), &written);
        if (status == CVoiceMp3Decoder::Status::Error)
            return false;
        if (decoder.sampleRate() > 0)
            break;
        if (status == CVoiceMp3Decoder::Status::NeedMore) {
            uint32_t got = 0;
            if (fed >= kMaxMp3Probe || (m_Connection->read(chunk.data(), kReadSize, &got), got == 0))
                return false;
            decoder.feed(chunk.data(), got);
            fed += got;
        }
    }
    m_FileFormat = FileFormat::Mp3;
    m_rate = decoder.sampleRate();
    m_channels = decoder.channels();
    return true;
}

void CAudioPlayer::closePlayer()
{
    stopReadThread();
    if (m_output)
        m_output->stop();
    m_Connection.reset();
    {
        std::lock_guard lock(m_QueueMutex);
        m_ringStart = m_ringFilled = 0;
    }
    if (m_PlayerState.load() != Closed)
        setPlayerState(Closed);
}

void CAudioPlayer::startPlayback()
{
    switch (state()) {
    case Ready:
    case Finished: startReadThread(); break;
    case Playing:
    case Paused: pausePlayback(); break;
    default: break;
    }
}

void CAudioPlayer::stopPlayback()
{
    const int s = state();
    if (s != Playing && s != Paused && s != Starting && s != Reading)
        return;
    stopReadThread();
    m_output->stop();
    setPlayerState(Finished);
}

void CAudioPlayer::pausePlayback()
{
    if (state() == Paused) {
        m_output->resume();
        setPlayerState(Playing);
    } else if (state() == Playing) {
        m_output->pause();
        setPlayerState(Paused);
    }
}

float CAudioPlayer::getPosition() const
{
    const int s = state();
    if (s != Playing && s != Paused)
        return 0;
    return float(double(m_output->processedUSecs()) / 1e6);
}

void CAudioPlayer::setVolume(float volume)
{
    m_Volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_output)
        m_output->setVolume(m_Volume);
}

void CAudioPlayer::startReadThread()
{
    stopReadThread();
    if (!m_Connection)
        return;
    {
        std::lock_guard lock(m_QueueMutex);
        m_ringStart = m_ringFilled = 0;
        m_cancel = m_eof = m_outputRequested = m_finishing = false;
    }
    setPlayerState(Starting);
    m_ReadThread = std::thread([this] { readThreadFunc(); });
}

void CAudioPlayer::stopReadThread()
{
    if (!m_ReadThread.joinable())
        return;
    {
        std::lock_guard lock(m_QueueMutex);
        m_cancel = true;
    }
    m_QueueCondition.notify_all();
    m_ReadThread.join();
}

bool CAudioPlayer::push(const uint8_t* data, size_t size)
{
    std::unique_lock lock(m_QueueMutex);
    while (size > 0) {
        m_QueueCondition.wait(lock, [this] { return m_cancel || m_ringFilled < m_ring.size(); });
        if (m_cancel)
            return false;
        const size_t end = (m_ringStart + m_ringFilled) % m_ring.size();
        const size_t n = std::min({size, m_ring.size() - m_ringFilled, m_ring.size() - end});
        std::memcpy(m_ring.data() + end, data, n);
        m_ringFilled += n;
        data += n;
        size -= n;
        if (!m_outputRequested && m_ringFilled >= size_t(kStartBuffers) * kBufferSize) {
            m_outputRequested = true;
            lock.unlock();
            requestOutputStart();
            lock.lock();
        }
    }
    return true;
}

void CAudioPlayer::readThreadFunc()
{
    setPlayerState(Reading);
    std::vector<uint8_t> raw(kReadSize);
    std::vector<uint8_t> pcm(size_t(kReadSize) * 2);
    bool ok = true;
    if (m_FileFormat == FileFormat::Wave) {
        // Whole frames a read, so that no sample is split between two.
        const uint32_t step = uint32_t(kReadSize - kReadSize % m_wave.blockAlign);
        int64_t remaining = m_wave.dataBytes;
        ok = m_Connection->seek(m_wave.dataOffset, 0, nullptr) == 0;
        while (ok && remaining > 0) {
            uint32_t got = 0;
            m_Connection->read(raw.data(), uint32_t(std::min<int64_t>(step, remaining)), &got);
            got -= got % uint32_t(m_wave.blockAlign);
            if (got == 0)
                break;
            remaining -= got;
            const size_t n = VoiceWave::toPcm16(m_wave.encoding, raw.data(), got, pcm.data());
            ok = push(pcm.data(), n);
        }
    } else {
        CVoiceMp3Decoder decoder;
        decoder.setFileSize(int64_t(m_FileSize));
        ok = decoder.isValid() && m_Connection->seek(0, 0, nullptr) == 0;
        bool atFileEnd = false;
        while (ok) {
            size_t written = 0;
            const CVoiceMp3Decoder::Status status = decoder.decode(pcm.data(), pcm.size(), &written);
            if (written > 0)
                ok = push(pcm.data(), written);
            if (status == CVoiceMp3Decoder::Status::Error)
                break;  // what was decoded so far is played
            if (status == CVoiceMp3Decoder::Status::NeedMore) {
                if (atFileEnd)
                    break;
                uint32_t got = 0;
                m_Connection->read(raw.data(), kReadSize, &got);
                atFileEnd = got == 0;
                decoder.feed(raw.data(), got);
            }
        }
    }
    bool startNow = false;
    {
        std::lock_guard lock(m_QueueMutex);
        if (m_cancel)
            return;
        m_eof = true;
        // A recording shorter than the start threshold starts now.
        startNow = !m_outputRequested;
        m_outputRequested = true;
    }
    if (startNow)
        requestOutputStart();
}

void CAudioPlayer::requestOutputStart()
{
    QMetaObject::invokeMethod(this, [this] { startOutput(); }, Qt::QueuedConnection);
}

void CAudioPlayer::startOutput()
{
    if (state() != Reading)
        return;
    if (!m_output->start(m_rate, m_channels, this)) {
        // A device that refuses the format leaves the message silent.
        stopReadThread();
        setPlayerState(Finished);
        return;
    }
    m_output->setVolume(m_Volume);
    setPlayerState(Playing);
}

int64_t CAudioPlayer::readPcm(char* data, int64_t max)
{
    size_t n = 0;
    {
        std::lock_guard lock(m_QueueMutex);
        const size_t frame = size_t(std::max(1, m_channels)) * 2;
        n = std::min(size_t(std::max<int64_t>(0, max)), m_ringFilled);
        n -= n % frame;
        for (size_t done = 0; done < n;) {
            const size_t part = std::min(n - done, m_ring.size() - m_ringStart);
            std::memcpy(data + done, m_ring.data() + m_ringStart, part);
            m_ringStart = (m_ringStart + part) % m_ring.size();
            done += part;
        }
        m_ringFilled -= n;
    }
    if (n > 0)
        m_QueueCondition.notify_all();
    return int64_t(n);
}

bool CAudioPlayer::atEnd() const
{
    std::lock_guard lock(m_QueueMutex);
    return m_eof && m_ringFilled == 0;
}

void CAudioPlayer::outputDrained()
{
    {
        std::lock_guard lock(m_QueueMutex);
        if (!m_eof || m_ringFilled > 0 || m_finishing)
            return;
        m_finishing = true;
    }
    QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
}

void CAudioPlayer::finish()
{
    if (state() != Playing && state() != Paused)
        return;
    // The reading thread has ended with the data.
    if (m_ReadThread.joinable())
        m_ReadThread.join();
    m_output->stop();
    setPlayerState(Finished);
}

void CAudioPlayer::setPlayerState(int newState)
{
    m_PlayerState.store(newState);
    if (m_Delegate)
        m_Delegate->onPlayerStateChanged(this);
}
