/*
 * Plays a voice recording by passing samples from a reading thread through a ring to the sound
 * output, which pulls them with readPcm. An init call has to succeed before startPlayback does
 * anything, and each start reads the samples from the beginning again. The reading thread asks for
 * the output by a queued call once enough is buffered, and the drained output queues the finish in
 * the same way. Stream, ring and flags sit in a shared ReadShare, so a thread stuck in a read can
 * outlive the player.
 */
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
    , m_reading(std::make_shared<ReadShare>())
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
    // The maker is kept in m_makeStream, so the captured account stays alive until another maker
    // replaces it or the player is destroyed.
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
    // After this no reading thread uses the current m_reading: it has ended, or it was left with
    // the old share. That is why the stream can be set below without the lock.
    closePlayer();
    m_Duration = duration;
    m_makeStream = std::move(makeStream);
    m_reading->stream = m_makeStream ? m_makeStream() : nullptr;
    if (!m_output || !m_reading->stream || !m_reading->stream->isOpen()) {
        m_reading->stream.reset();
        return false;
    }
    m_FileSize = m_reading->stream->getSize();
    if (!parseHeader()) {
        m_reading->stream.reset();
        m_FileFormat = FileFormat::None;
        return false;
    }
    m_output->setVolume(m_Volume);
    setPlayerState(Ready);
    return true;
}

bool CAudioPlayer::parseHeader()
{
    // No reading thread runs while the header is read.
    CApiFileStream* const stream = m_reading->stream.get();
    m_FileFormat = FileFormat::None;
    if (m_FileSize == 0 || stream->seek(0, 0, nullptr) != 0)
        return false;
    QByteArray prefix;
    std::vector<uint8_t> chunk(kReadSize);
    // Appends up to 4096 bytes to the prefix. The byte count alone decides: nothing read means no
    // more data.
    const auto readMore = [&]() -> bool {
        uint32_t got = 0;
        stream->read(chunk.data(), kReadSize, &got);
        prefix.append(reinterpret_cast<const char*>(chunk.data()), qsizetype(got));
        return got > 0;
    };
    if (!readMore())
        return false;
    if (prefix.startsWith("RIFF")) {
        // A result other than Ok or Invalid means the header is not complete yet, so one more
        // block is added and the longer prefix is parsed again from its start.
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
        // A WAVE file without samples has no length and is refused.
        return m_Duration > 0;
    }
    // Anything else is tried as MP3: its first frame gives the format.
    CVoiceMp3Decoder decoder;
    std::vector<uint8_t> pcm(kBufferSize);
    // This decoder serves only to learn the format. Playing seeks back to the start and uses a
    // decoder of its own.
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
            // The first block counts too: with full blocks of 4096 bytes the search gives up after
            // 16 of them, 65536 bytes, if no format is known by then.
            if (fed >= kMaxMp3Probe || (stream->read(chunk.data(), kReadSize, &got), got == 0))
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
    // The thread goes first, so that the stream reset below is not one it is still reading. If it
    // had to be abandoned, m_reading is already a new, empty share and the old stream stays with
    // the thread.
    stopReadThread();
    if (m_output)
        m_output->stop();
    {
        std::lock_guard lock(m_reading->lock);
        m_reading->stream.reset();
        m_reading->ringStart = m_reading->ringFilled = 0;
    }
    // Closing twice, as by closePlayer and then the destructor, tells the delegate once.
    if (m_PlayerState.load() != Closed)
        setPlayerState(Closed);
}

bool CAudioPlayer::hasStream() const
{
    std::lock_guard lock(m_reading->lock);
    return m_reading->stream != nullptr;
}

void CAudioPlayer::startPlayback()
{
    // In Starting and Reading a further start is ignored, so an impatient second click does not
    // restart the buffering.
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
    // A startOutput call still in the queue finds the state Finished and does nothing.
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
    // Microseconds to seconds: 1500000 gives 1.5.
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
    {
        std::lock_guard lock(m_reading->lock);
        // After an abandoned read the new share has no stream, so a start returns here and leaves
        // the state as it was.
        if (!m_reading->stream)
            return;
        m_reading->ringStart = m_reading->ringFilled = 0;
        m_reading->cancel = m_reading->eof = m_reading->outputRequested = m_reading->finishing = false;
    }
    // Set before the thread starts, because the thread itself sets Reading. The other way round
    // Starting could overwrite Reading, and startOutput would then return without starting the
    // output.
    setPlayerState(Starting);
    // The thread gets the format as a copy, since an abandoned thread must not read the player's
    // members.
    const Format format{m_FileFormat, m_wave, m_FileSize};
    m_ReadThread.start([this, reading = m_reading, format] { readThreadFunc(this, reading, format); });
}

void CAudioPlayer::stopReadThread()
{
    if (!m_ReadThread.joinable())
        return;
    const std::shared_ptr<ReadShare> reading = m_reading;
    const bool ended = m_ReadThread.stopWithin(
        std::chrono::milliseconds(kStopReadingMs),
        [reading] {
            {
                // The thread touches the player only with this lock held and after finding cancel
                // unset. Once the flag is set and the lock released, it leaves the player alone.
                // The notify below wakes a push that waits for room.
                std::lock_guard lock(reading->lock);
                reading->cancel = true;
            }
            reading->room.notify_all();
        });
    if (ended)
        return;
    // The thread is still inside a read of the stream: it keeps the stream and the ring (its body
    // holds them) and lets them go when it ends; the player goes on without a stream.
    m_reading = std::make_shared<ReadShare>();
}

bool CAudioPlayer::push(CAudioPlayer* player, ReadShare& reading, const uint8_t* data, size_t size)
{
    // Copies in pieces, each limited by the free space and by the distance to the ring's end. With
    // ringStart 60000 and 4000 bytes filled, end is 64000: of 4096 bytes the first 1536 go to the
    // end of the 65536-byte ring and the other 2560 to its start.
    std::unique_lock lock(reading.lock);
    while (size > 0) {
        reading.room.wait(lock, [&] { return reading.cancel || reading.ringFilled < reading.ring.size(); });
        if (reading.cancel)
            return false;
        const size_t end = (reading.ringStart + reading.ringFilled) % reading.ring.size();
        const size_t n = std::min({size, reading.ring.size() - reading.ringFilled, reading.ring.size() - end});
        std::memcpy(reading.ring.data() + end, data, n);
        reading.ringFilled += n;
        data += n;
        size -= n;
        // The threshold is 6 * 4096 = 24576 bytes. The flag keeps the request to one for each run.
        if (!reading.outputRequested && reading.ringFilled >= size_t(kStartBuffers) * kBufferSize) {
            reading.outputRequested = true;
            // Under the lock: once cancelled the player may be gone.
            player->requestOutputStart();
        }
    }
    return true;
}

void CAudioPlayer::readThreadFunc(CAudioPlayer* player, const std::shared_ptr<ReadShare>& shared, Format format)
{
    ReadShare& reading = *shared;
    {
        // Check and state change share one lock, so a stop cannot slip in between and have its
        // state overwritten by Reading.
        std::lock_guard lock(reading.lock);
        if (reading.cancel)
            return;
        player->setPlayerState(Reading);
    }
    // The stream is read without the lock, so a slow read does not hold up readPcm. The caller's
    // shared pointer keeps it alive meanwhile.
    CApiFileStream* const stream = reading.stream.get();
    std::vector<uint8_t> raw(kReadSize);
    // Twice the read size, because a one-byte sample becomes two bytes.
    std::vector<uint8_t> pcm(size_t(kReadSize) * 2);
    bool ok = true;
    if (format.format == FileFormat::Wave) {
        // Whole frames a read, so that no sample is split between two.
        const uint32_t step = uint32_t(kReadSize - kReadSize % format.wave.blockAlign);
        int64_t remaining = format.wave.dataBytes;
        ok = stream->seek(format.wave.dataOffset, 0, nullptr) == 0;
        while (ok && remaining > 0) {
            uint32_t got = 0;
            stream->read(raw.data(), uint32_t(std::min<int64_t>(step, remaining)), &got);
            got -= got % uint32_t(format.wave.blockAlign);
            // Less than one whole frame counts as the end, as in a file shorter than its header
            // says.
            if (got == 0)
                break;
            remaining -= got;
            const size_t n = VoiceWave::toPcm16(format.wave.encoding, raw.data(), got, pcm.data());
            ok = push(player, reading, pcm.data(), n);
        }
    } else {
        CVoiceMp3Decoder decoder;
        decoder.setFileSize(int64_t(format.fileSize));
        ok = decoder.isValid() && stream->seek(0, 0, nullptr) == 0;
        bool atFileEnd = false;
        while (ok) {
            size_t written = 0;
            const CVoiceMp3Decoder::Status status = decoder.decode(pcm.data(), pcm.size(), &written);
            // Samples are pushed before the status is looked at, so those delivered with a final
            // status are still played.
            if (written > 0)
                ok = push(player, reading, pcm.data(), written);
            if (status == CVoiceMp3Decoder::Status::Error)
                break;  // what was decoded so far is played
            if (status == CVoiceMp3Decoder::Status::NeedMore) {
                // At the end of the file the decoder gets an empty feed and one more round to give
                // out what it still holds; the next NeedMore ends the loop.
                if (atFileEnd)
                    break;
                uint32_t got = 0;
                stream->read(raw.data(), kReadSize, &got);
                atFileEnd = got == 0;
                decoder.feed(raw.data(), got);
            }
        }
    }
    // Held to the end of the function, so that the cancel check, eof and the request to the player
    // are one step. A failed seek also arrives here, as eof with an empty ring.
    std::lock_guard lock(reading.lock);
    if (reading.cancel)
        return;
    reading.eof = true;
    // A recording shorter than the start threshold starts now.
    if (!reading.outputRequested) {
        reading.outputRequested = true;
        player->requestOutputStart();
    }
}

void CAudioPlayer::requestOutputStart()
{
    // Called on the reading thread with the ring's lock held. The queued call runs later on the
    // player's own thread, where startOutput and what it calls can take that lock; Qt drops it if
    // the player is destroyed first.
    QMetaObject::invokeMethod(this, [this] { startOutput(); }, Qt::QueuedConnection);
}

void CAudioPlayer::startOutput()
{
    // A stop or close since the request has changed the state, and the output must then stay
    // silent.
    if (state() != Reading)
        return;
    m_outputFailed = false;
    if (!m_output->start(m_rate, m_channels, this)) {
        // A device that refuses the format leaves the message silent; the view says so.
        m_outputFailed = true;
        // Nothing will empty the ring now, so a longer recording would leave the thread waiting
        // for room. The failure flag is set before the state changes, so the delegate already sees
        // it.
        stopReadThread();
        setPlayerState(Finished);
        return;
    }
    m_output->setVolume(m_Volume);
    setPlayerState(Playing);
}

int64_t CAudioPlayer::readPcm(char* data, int64_t max)
{
    ReadShare& reading = *m_reading;
    size_t n = 0;
    {
        std::lock_guard lock(reading.lock);
        const size_t frame = size_t(std::max(1, m_channels)) * 2;
        // Hands out what is there without waiting, 0 for an empty ring, and whole frames only: in
        // stereo a frame is 4 bytes, so a request for 1023 gives at most 1020.
        n = std::min(size_t(std::max<int64_t>(0, max)), reading.ringFilled);
        n -= n % frame;
        for (size_t done = 0; done < n;) {
            // Data that runs past the end of the ring is copied in two parts.
            const size_t part = std::min(n - done, reading.ring.size() - reading.ringStart);
            std::memcpy(data + done, reading.ring.data() + reading.ringStart, part);
            reading.ringStart = (reading.ringStart + part) % reading.ring.size();
            done += part;
        }
        reading.ringFilled -= n;
    }
    if (n > 0)
        reading.room.notify_all();
    return int64_t(n);
}

bool CAudioPlayer::atEnd() const
{
    std::lock_guard lock(m_reading->lock);
    // Both are needed: an empty ring alone may only mean that reading is slow, and after eof the
    // ring can still hold samples to play.
    return m_reading->eof && m_reading->ringFilled == 0;
}

void CAudioPlayer::outputDrained()
{
    {
        std::lock_guard lock(m_reading->lock);
        if (!m_reading->eof || m_reading->ringFilled > 0 || m_reading->finishing)
            return;
        // Lets a repeated report queue only one finish; startReadThread clears it for the next
        // run.
        m_reading->finishing = true;
    }
    // Queued, so that the output is not stopped from inside its own call.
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
    // Stored first, so the delegate reads the new state. Reading is announced from the reading
    // thread with the ring's lock held, so a delegate must not call hasStream, atEnd or a stop
    // directly from there: the mutex is not recursive.
    m_PlayerState.store(newState);
    if (m_Delegate)
        m_Delegate->onPlayerStateChanged(this);
}
