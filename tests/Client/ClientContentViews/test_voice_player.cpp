// The voice player: WAVE headers and G.711 samples, WAVE recordings made here and MP3 recordings
// kept as small fixtures (written once by the LAME encoder from a sine wave of known length) played
// through a fake output that pulls samples as a sound device would, with start, pause, resume, end,
// stop while paused and playing again; how far the reading runs ahead of the playing; files that
// cannot be played; the voice view's buttons, time and volume.
#include "Client/ClientContentViews/VoicePlayer.h"
#include "Client/ClientContentViews/VoiceView.h"
#include "Client/ClientContentViews/VoiceWave.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/foundation/StringCategories.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Expected labels are looked up by resource key, so the assertions hold no wording of their own.
QString text(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// ---- WAVE files ------------------------------------------------------------------------------------

void putU16(QByteArray& b, uint16_t v)
{
    // RIFF numbers are little-endian, so the low byte goes first: 0x1234 is appended as 34 12.
    b.append(char(v & 0xFF)).append(char(v >> 8));
}

void putU32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Builds the plain form of the format chunk, 24 bytes in all: id, length and a 16-byte body. The
// tags used below are 1 for PCM, 6 for A-law and 7 for mu-law.
QByteArray fmtChunk(uint16_t tag, int channels, int rate, int bits)
{
    QByteArray c("fmt ");
    putU32(c, 16);
    putU16(c, tag);
    putU16(c, uint16_t(channels));
    putU32(c, uint32_t(rate));
    // Bytes per second: 16-bit mono at 8000 Hz gives 8000 * 1 * 16 / 8 = 16000. The GSM case
    // passes 0 bits, which makes this field and the next one zero.
    putU32(c, uint32_t(rate * channels * bits / 8));
    // Bytes of one sample across all channels: 16-bit stereo gives 4.
    putU16(c, uint16_t(channels * bits / 8));
    putU16(c, uint16_t(bits));
    return c;
}

// `declared` lets a test write a length that does not match the body, such as 100000 over 800
// bytes or 0xFFFFFFFF. It is 64 bits wide so that 0xFFFFFFFF stays positive and -1 can mean "use
// the body's size".
QByteArray chunk(const char* id, const QByteArray& body, int64_t declared = -1)
{
    QByteArray c(id, 4);
    putU32(c, uint32_t(declared < 0 ? body.size() : declared));
    c += body;
    // RIFF chunks start at even offsets, so an odd body gets a pad byte that the length leaves
    // out: "INFOabc" is declared as 7 bytes but takes 8. A reader that skips just 7 misses the
    // next chunk. With a false length nothing is padded, so the file ends exactly at its body.
    if (body.size() % 2 && declared < 0)
        c.append('\0');
    return c;
}

QByteArray riff(const QByteArray& chunks)
{
    QByteArray b("RIFF");
    // The RIFF length counts the word "WAVE" and the chunks, but not the 8 bytes of the id and the
    // length itself.
    putU32(b, uint32_t(chunks.size() + 4));
    return b + "WAVE" + chunks;
}

// Data bytes whose samples count up, so that a lost or doubled block shows.
QByteArray rampData(int bytes)
{
    QByteArray d(bytes, '\0');
    // i * 7 alone would repeat every 256 bytes, and a lost block of 1024 bytes would go unseen.
    // The i / 251 term shifts the pattern: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1.
    for (int i = 0; i < bytes; ++i)
        d[i] = char((i * 7 + i / 251) & 0xFF);
    return d;
}

// The samples start at offset 44 in such a file: 12 bytes of RIFF header, 24 of format chunk and 8
// of data chunk header.
QByteArray wave(uint16_t tag, int channels, int rate, int bits, const QByteArray& data)
{
    return riff(fmtChunk(tag, channels, rate, bits) + chunk("data", data));
}

// ---- a file that counts how far it was read ---------------------------------------------------------

// A server read that takes long: each read sleeps `delayMs` once it is set; the file tells when it is
// inside such a read and when it has gone.
struct SlowReads
{
    // These fields are atomic because the test thread sets and polls them while the player's
    // reading thread is inside take().
    std::atomic<int> delayMs{0};
    std::atomic<int> slowReadsEntered{0};
    std::atomic<bool> released{false};
};

// Serves a byte array as a file. The counters are shared pointers because the file belongs to a
// stream that the player, or an abandoned thread, destroys at its own time, while the test still
// reads them.
class MemoryFile final : public IStreamFile
{
public:
    MemoryFile(QByteArray bytes, std::shared_ptr<std::atomic<int64_t>> furthest, std::shared_ptr<SlowReads> slow = nullptr)
        : m_Bytes(std::move(bytes)), m_Furthest(std::move(furthest)), m_Slow(std::move(slow))
    {
    }
    // The file dies with the stream that owns it, so this flag tells the test when the stream has
    // been let go.
    ~MemoryFile() override
    {
        if (m_Slow)
            m_Slow->released = true;
    }
    // All arguments are ignored, so the path and flags given in streamOf() do not affect what is
    // read.
    bool open(CApiHandle*, const QString&, int32_t, int32_t, int32_t) override { return m_Open = true; }
    bool isOpen() const override { return m_Open; }
    bool close() override
    {
        m_Open = false;
        return true;
    }
    int32_t read(void* buffer, int32_t size) override { return take(buffer, size); }
    int32_t readStream(void* buffer, int32_t size) override { return take(buffer, size); }
    int32_t write(const void*, int32_t) override { return -1; }
    int64_t seek(int64_t offset, int32_t method) override
    {
        // The method follows the C convention: 0 from the start, 1 from the current position, 2
        // from the end. A target below zero fails and leaves the position alone; one beyond the
        // end is accepted, and take() then delivers 0 bytes.
        const int64_t target = offset + (method == 1 ? m_Pos : method == 2 ? m_Bytes.size() : 0);
        if (target < 0)
            return -1;
        return m_Pos = target;
    }
    int64_t length() override { return m_Bytes.size(); }
    int32_t changeSize(int64_t) override { return -1; }
    int32_t fstat(tag_WINSTAT32*) override { return -1; }
    int32_t setTime(const _utimbuf*) override { return 0; }

private:
    int32_t take(void* buffer, int32_t size)
    {
        if (m_Slow && m_Slow->delayMs.load() > 0) {
            // Counted before the sleep, so a test that sees a count above zero knows that the
            // thread is held up in this read and not already past it.
            ++m_Slow->slowReadsEntered;
            QThread::msleep(ulong(m_Slow->delayMs.load()));
        }
        // With 800 bytes, position 700 and a request for 256, this gives 100. A position past the
        // end makes the difference negative, which is raised to 0, the end of file.
        const int64_t n = std::clamp<int64_t>(m_Bytes.size() - m_Pos, 0, size);
        std::memcpy(buffer, m_Bytes.constData() + m_Pos, size_t(n));
        m_Pos += n;
        // Keeps a high-water mark, so seeking back, as a header parser may do, does not lower it.
        if (m_Pos > m_Furthest->load())
            m_Furthest->store(m_Pos);
        return int32_t(n);
    }

    QByteArray m_Bytes;
    std::shared_ptr<std::atomic<int64_t>> m_Furthest;
    std::shared_ptr<SlowReads> m_Slow;
    bool m_Open = false;
    int64_t m_Pos = 0;
};

// Returns a maker and not a stream: every call of it builds a fresh file at position 0 over the
// same bytes, while the counters stay common to all files it makes. The default counter is created
// anew for each call of streamOf().
CAudioPlayer::StreamMaker streamOf(const QByteArray& bytes,
                                   std::shared_ptr<std::atomic<int64_t>> furthest = std::make_shared<std::atomic<int64_t>>(0),
                                   std::shared_ptr<SlowReads> slow = nullptr)
{
    return [bytes, furthest, slow] {
        auto stream = std::make_unique<CApiFileStream>(std::make_unique<MemoryFile>(bytes, furthest, slow), QStringLiteral("/voice.001"));
        stream->open(0, 64, 0);
        return stream;
    };
}

// A missing fixture comes back as an empty array, which the playback test rejects with its first
// assertion.
QByteArray fixture(const char* name)
{
    QFile f(qorvelSourceDir() + QStringLiteral("/tests/Client/ClientContentViews/fixtures/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- the fake output --------------------------------------------------------------------------------

struct OutputLog
{
    // The player may call the output from a thread other than the test's, so the fields below are
    // guarded by this lock. The log is shared and outlives the player, so it can be examined after
    // the output is gone.
    std::mutex lock;
    std::vector<std::string> calls;
    QByteArray played;
    int rate = 0, channels = 0;
    // Starts below the valid range, so a volume that was not passed on differs from one set to
    // silence.
    float volume = -1;
    IVoicePcmSource* source = nullptr;
    // The output takes no recording, as on a computer without sound output.
    bool refuses = false;
};

// Plays nothing by itself: it keeps the source given to start(), and the test pulls samples from
// it through play(). Playback therefore advances exactly as far as a test asks.
class FakeOutput final : public IVoiceOutput
{
public:
    explicit FakeOutput(std::shared_ptr<OutputLog> log) : m_log(std::move(log)) {}
    bool start(int rate, int channels, IVoicePcmSource* source) override
    {
        std::lock_guard g(m_log->lock);
        // Logged before the refusal, so a refused start also appears in the calls. Rate, channels
        // and source are then left untouched.
        m_log->calls.push_back("start");
        if (m_log->refuses)
            return false;
        m_log->rate = rate;
        m_log->channels = channels;
        m_log->source = source;
        // Cleared at each accepted start, so a second round is compared with its own samples
        // alone.
        m_log->played.clear();
        return true;
    }
    void pause() override { call("pause"); }
    void resume() override { call("resume"); }
    void stop() override
    {
        // call() takes and releases the lock itself. It has to come before the guard below,
        // because std::mutex is not recursive and locking it twice in one thread would hang.
        call("stop");
        std::lock_guard g(m_log->lock);
        // play() reads the missing source as the end of playback and leaves its loop.
        m_log->source = nullptr;
    }
    void setVolume(float v) override
    {
        std::lock_guard g(m_log->lock);
        m_log->volume = v;
    }
    int64_t processedUSecs() const override
    {
        std::lock_guard g(m_log->lock);
        // Two bytes a sample: 16000 Hz mono gives 32000 bytes a second, so 36000 bytes played
        // answer 1125000 microseconds. Before the first start the rate is 0, and the check below
        // avoids dividing by it.
        const int64_t perSecond = int64_t(m_log->rate) * m_log->channels * 2;
        return perSecond > 0 ? int64_t(m_log->played.size()) * 1000000 / perSecond : 0;
    }

private:
    void call(const char* name)
    {
        std::lock_guard g(m_log->lock);
        m_log->calls.push_back(name);
    }
    std::shared_ptr<OutputLog> m_log;
};

// Pulls up to `bytes` as a device would; at the end of the recording tells the source it drained.
// Answers the bytes pulled.
int64_t play(OutputLog& log, int64_t bytes)
{
    int64_t pulled = 0;
    char block[1000];
    // Bounds the loop to ten seconds, so a source that neither delivers nor ends makes the test
    // fail on the count and not hang.
    const QDeadlineTimer deadline(10000);
    while (pulled < bytes && !deadline.hasExpired()) {
        IVoicePcmSource* source = nullptr;
        {
            // The pointer is copied under the lock but used outside it. A source that called back
            // into the output from readPcm() or outputDrained() would otherwise wait for a lock
            // this thread already holds.
            std::lock_guard g(log.lock);
            source = log.source;
        }
        if (!source)
            break;
        // The last block is cut to what was asked for: 1024 bytes are pulled as 1000 and then 24.
        const int64_t n = source->readPcm(block, std::min<int64_t>(sizeof block, bytes - pulled));
        if (n > 0) {
            std::lock_guard g(log.lock);
            log.played.append(block, qsizetype(n));
            pulled += n;
        } else if (source->atEnd()) {
            // Reached only when a read gives nothing and the source is at its end. A caller asking
            // for exactly the remaining bytes leaves the loop before this, so finishing a
            // recording takes a request larger than what is left.
            source->outputDrained();
            break;
        } else {
            // Nothing ready but not at the end: the reading has fallen behind, so wait briefly and
            // try again.
            QThread::usleep(200);
        }
    }
    return pulled;
}

// Records the player's states in order through its delegate call. The lock covers calls that
// arrive from another thread.
struct StateLog final : CAudioPlayerDelegate
{
    std::mutex lock;
    std::vector<int> states;
    void onPlayerStateChanged(CAudioPlayer* p) override
    {
        std::lock_guard g(lock);
        // Repeated reports of the same state are kept once, so tests can compare whole sequences.
        if (states.empty() || states.back() != p->state())
            states.push_back(p->state());
    }
    std::vector<int> take()
    {
        std::lock_guard g(lock);
        // Hands over the sequence and empties it, so the next comparison covers only what happened
        // since.
        return std::exchange(states, {});
    }
};

struct Harness
{
    std::shared_ptr<OutputLog> log = std::make_shared<OutputLog>();
    StateLog states;
    // Declared last and so destroyed first: the delegate and the log are still alive while the
    // player shuts down.
    CAudioPlayer player{std::make_unique<FakeOutput>(log)};
    Harness() { player.setDelegate(&states); }
    bool waitState(int s) { return waitFor([&] { return player.state() == s; }); }
    int64_t playToEnd()
    {
        // A practically unlimited request, so that play() runs into the end of the recording and
        // reports it drained. An answer of -1 means that the Finished state did not follow.
        const int64_t n = play(*log, std::numeric_limits<int64_t>::max() / 2);
        return waitState(CAudioPlayer::Finished) ? n : -1;
    }
};

struct Recording
{
    const char* name;
    QByteArray file;
    // The length the message record claims. The WAVE entries give 99 and expect the header's
    // length instead; the MP3 entries expect this value as it stands.
    int32_t recordSeconds;
    double duration;         // what the player reports
    int rate, channels;
    int64_t pcmBytes;        // what is played
    int64_t tolerance;       // bytes the decoder may add: an MP3 encoder's delay and padding
    QByteArray pcm;          // the exact samples, when known
};

std::vector<Recording> recordings()
{
    std::vector<Recording> r;
    // 1.5 s of µ-law at 8 kHz: 12000 bytes of data, 24000 of samples.
    QByteArray mulaw = rampData(12000);
    QByteArray mulawPcm(24000, '\0');
    // Expected samples come from the same converter the header declares, so the playback test
    // checks that no block is lost or doubled; the G.711 values themselves are checked in
    // G711Samples.
    VoiceWave::toPcm16(VoiceWave::Encoding::MuLaw, reinterpret_cast<const uint8_t*>(mulaw.constData()), 12000,
                       reinterpret_cast<uint8_t*>(mulawPcm.data()));
    r.push_back({"WAVE mu-law 1.5 s", wave(7, 1, 8000, 8, mulaw), 99, 1.5, 8000, 1, 24000, 0, mulawPcm});
    // 0.5 s of 16-bit stereo at 8 kHz: fewer bytes than the start threshold.
    QByteArray stereo = rampData(8000 * 4 / 2);
    // 8000 frames a second of 4 bytes, for half a second, make 16000 bytes.
    r.push_back({"WAVE PCM 0.5 s (short)", wave(1, 2, 8000, 16, stereo), 99, 0.5, 8000, 2, stereo.size(), 0, stereo});
    // 1.2 s of A-law at 8 kHz behind a LIST chunk of odd length.
    QByteArray alaw = rampData(9600);
    QByteArray alawPcm(19200, '\0');
    VoiceWave::toPcm16(VoiceWave::Encoding::ALaw, reinterpret_cast<const uint8_t*>(alaw.constData()), 9600,
                       reinterpret_cast<uint8_t*>(alawPcm.data()));
    r.push_back({"WAVE A-law 1.2 s", riff(fmtChunk(6, 1, 8000, 8) + chunk("LIST", "INFOabc") + chunk("data", alaw)), 99,
                 1.2, 8000, 1, 19200, 0, alawPcm});
    // MP3 sine waves of 2.5 s at 16 kHz and 0.6 s at 8 kHz; the length is the record's.
    // The decoder plays the encoder's delay (576 samples and the decoder's 529) and up to two frames
    // of padding as well, since these files carry no gapless information that libmpg123 applies.
    const int64_t mp3Extra = 2 * (1105 + 2 * 576);
    // 2.5 s at 16000 Hz are 40000 samples, 80000 bytes; with the allowance of 2 * (1105 + 1152) =
    // 4514 bytes up to 84514 are accepted. No exact samples are given because MP3 does not restore
    // its input.
    r.push_back({"MP3 2.5 s", fixture("voice.mp3"), 7, 7.0, 16000, 1, 2 * 40000, mp3Extra, {}});
    r.push_back({"MP3 0.6 s (short)", fixture("voice-short.mp3"), 1, 1.0, 8000, 1, 2 * 4800, mp3Extra, {}});
    return r;
}

}  // namespace

TEST(VoiceWave, HeadersOfTheForms)
{
    const QByteArray data = rampData(800);
    // Tag 0xFFFE marks the extensible format, whose real encoding stands in the sub-format at the
    // end of the chunk.
    QByteArray extensible = fmtChunk(0xFFFE, 1, 8000, 16);
    // Overwrites the low byte of the little-endian length after the four id bytes. 16 becomes 40
    // because the extension adds 24 bytes: 2 + 2 + 4 + 2 + 14.
    extensible[4] = 40;  // the chunk's length: 40 with the extension
    QByteArray ext;
    // The size of what follows this field: 2 bytes of valid bits, 4 of channel mask and 16 of
    // sub-format.
    putU16(ext, 22);
    putU16(ext, 16);
    putU32(ext, 4);
    putU16(ext, 1);  // the sub-format: PCM
    ext += QByteArray(14, '\0');
    extensible += ext;
    const struct
    {
        const char* name;
        QByteArray file;
        // Lets a case present fewer bytes than the file has. The same 30 bytes mean NeedMore when
        // the file is said to hold 900, but Invalid when they are the whole file.
        int64_t fileSize;  // -1: the bytes' size
        VoiceWave::Result result;
        VoiceWave::Encoding encoding;
        int channels;
        // The usable length and not the declared one: both the 100000 and the 0xFFFFFFFF case come
        // out as the 800 bytes the file really holds.
        int64_t dataBytes;
        // Data bytes over the byte rate: 800 / 16000 = 0.05 for 16-bit mono or 8-bit stereo, 800 /
        // 8000 = 0.1 for the one-byte G.711 codes.
        double seconds;
    } cases[] = {
        {"PCM 16-bit", wave(1, 1, 8000, 16, data), -1, VoiceWave::Result::Ok, VoiceWave::Encoding::Pcm16, 1, 800, 0.05},
        {"PCM 8-bit stereo", wave(1, 2, 8000, 8, data), -1, VoiceWave::Result::Ok, VoiceWave::Encoding::Pcm8, 2, 800, 0.05},
        {"mu-law", wave(7, 1, 8000, 8, data), -1, VoiceWave::Result::Ok, VoiceWave::Encoding::MuLaw, 1, 800, 0.1},
        {"A-law", wave(6, 1, 8000, 8, data), -1, VoiceWave::Result::Ok, VoiceWave::Encoding::ALaw, 1, 800, 0.1},
        {"extensible PCM", riff(extensible + chunk("data", data)), -1, VoiceWave::Result::Ok, VoiceWave::Encoding::Pcm16, 1, 800, 0.05},
        {"odd chunk before the data", riff(fmtChunk(1, 1, 8000, 16) + chunk("note", "abc") + chunk("data", data)), -1,
         VoiceWave::Result::Ok, VoiceWave::Encoding::Pcm16, 1, 800, 0.05},
        {"data longer than the file", riff(fmtChunk(1, 1, 8000, 16) + chunk("data", data, 100000)), -1,
         VoiceWave::Result::Ok, VoiceWave::Encoding::Pcm16, 1, 800, 0.05},
        {"unknown data length", riff(fmtChunk(1, 1, 8000, 16) + chunk("data", data.left(801), 0xFFFFFFFF)), -1,
         VoiceWave::Result::Ok, VoiceWave::Encoding::Pcm16, 1, 800, 0.05},
        {"header beyond the bytes read", wave(1, 1, 8000, 16, data).left(30), 900, VoiceWave::Result::NeedMore, {}, 0, 0, 0},
        {"file ends in the header", wave(1, 1, 8000, 16, data).left(30), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
        {"no RIFF", QByteArray("ID3\x03").repeated(20), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
        {"24-bit", wave(1, 1, 8000, 24, data), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
        {"GSM", wave(0x31, 1, 8000, 0, data), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
        {"data before the format", riff(chunk("data", data) + fmtChunk(1, 1, 8000, 16)), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
        {"no samples", wave(1, 1, 8000, 16, QByteArray(1, '\0')), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
        {"no channels", wave(1, 0, 8000, 16, data), -1, VoiceWave::Result::Invalid, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceWave::Header h;
        const VoiceWave::Result result = VoiceWave::parseHeader(c.file, c.fileSize < 0 ? c.file.size() : c.fileSize, &h);
        EXPECT_EQ(result, c.result);
        // A failed parse has no header to compare; the zeros in those rows are fillers.
        if (result != VoiceWave::Result::Ok)
            continue;
        EXPECT_EQ(h.encoding, c.encoding);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.sampleRate, 8000);
        EXPECT_EQ(h.dataBytes, c.dataBytes);
        // The offset is found by searching for the ramp's first 16 bytes, so it needs no figure
        // per case: 44 for the plain form, 56 behind the padded "note" chunk, 68 for the
        // extensible one.
        EXPECT_EQ(h.dataOffset, c.file.indexOf(data.left(16)));
        EXPECT_DOUBLE_EQ(h.seconds(), c.seconds);
    }
}

// The tables hold both signs of the extremes and of the smallest values. Mu-law has two codes for
// zero, 0xFF and 0x7F; A-law has none, so its smallest samples are 8 and -8.
TEST(VoiceWave, G711Samples)
{
    const struct
    {
        uint8_t code;
        int16_t sample;
    } muLaw[] = {{0xFF, 0}, {0x7F, 0}, {0x00, -32124}, {0x80, 32124}, {0xEF, 132}},
      aLaw[] = {{0xD5, 8}, {0x55, -8}, {0xAA, 32256}, {0x2A, -32256}};
    for (const auto& r : muLaw) {
        SCOPED_TRACE(int(r.code));
        EXPECT_EQ(VoiceWave::muLawSample(r.code), r.sample);
    }
    for (const auto& r : aLaw) {
        SCOPED_TRACE(int(r.code));
        EXPECT_EQ(VoiceWave::aLawSample(r.code), r.sample);
    }
    // 8-bit PCM is unsigned around 128; 16-bit passes unchanged.
    const uint8_t in[] = {0x80, 0xFF, 0x00};
    uint8_t out[6];
    // The answer is the number of bytes written, two for each of the three input bytes.
    EXPECT_EQ(VoiceWave::toPcm16(VoiceWave::Encoding::Pcm8, in, 3, out), 6u);
    EXPECT_EQ(int16_t(out[0] | out[1] << 8), 0);
    // 0xFF lies 127 above the middle and is scaled by 256 to 32512. The samples are put together
    // low byte first.
    EXPECT_EQ(int16_t(out[2] | out[3] << 8), 127 << 8);
    EXPECT_EQ(int16_t(out[4] | out[5] << 8), -32768);
}

// Plays every recording twice on one player, with a pause and a resume on the way, to show that a
// finished player starts over with the full recording.
TEST(VoicePlayer, StartPauseResumeEndAndAgain)
{
    for (const Recording& r : recordings()) {
        SCOPED_TRACE(r.name);
        ASSERT_FALSE(r.file.isEmpty());
        Harness h;
        h.player.setVolume(0.5f);
        ASSERT_TRUE(h.player.initPlayerWithStream(streamOf(r.file), r.recordSeconds));
        EXPECT_EQ(h.player.state(), CAudioPlayer::Ready);
        EXPECT_NEAR(h.player.getDuration(), r.duration, 1e-9);
        EXPECT_EQ(h.player.getPosition(), 0.0f);

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Drops the states left from opening, so the sequence below begins with this Start.
            h.states.take();
            h.player.startPlayback();
            ASSERT_TRUE(h.waitState(CAudioPlayer::Playing));
            EXPECT_EQ(h.log->rate, r.rate);
            EXPECT_EQ(h.log->channels, r.channels);
            EXPECT_EQ(h.log->volume, 0.5f);
            EXPECT_EQ(h.states.take(), (std::vector<int>{CAudioPlayer::Starting, CAudioPlayer::Reading, CAudioPlayer::Playing}));

            // A third of the recording, rounded down to a multiple of 4 so that a stereo frame is
            // not split: 16000 / 3 = 5333 becomes 5332.
            const int64_t first = play(*h.log, (r.pcmBytes / 3) & ~int64_t(3));
            h.player.startPlayback();  // Start while playing pauses
            EXPECT_EQ(h.player.state(), CAudioPlayer::Paused);
            EXPECT_GT(h.player.getPosition(), 0.0f);
            h.player.startPlayback();  // and again resumes
            EXPECT_EQ(h.player.state(), CAudioPlayer::Playing);

            const int64_t rest = h.playToEnd();
            ASSERT_GE(rest, 0) << "did not finish";
            EXPECT_EQ(h.states.take(), (std::vector<int>{CAudioPlayer::Paused, CAudioPlayer::Playing, CAudioPlayer::Finished}));
            // Both parts together must cover the whole recording, so bytes lost at the pause would
            // show here. For WAVE the tolerance is 0 and the sum must be exact.
            EXPECT_GE(first + rest, r.pcmBytes);
            EXPECT_LE(first + rest, r.pcmBytes + r.tolerance);
            if (!r.pcm.isEmpty()) {
                EXPECT_TRUE(h.log->played == r.pcm) << "the samples differ";
            }
            EXPECT_FALSE(h.player.hasReadThread());
            std::lock_guard g(h.log->lock);
            // The log's calls are not cleared between rounds, so round 0 expects one pause and
            // round 1 expects two.
            EXPECT_EQ(std::count(h.log->calls.begin(), h.log->calls.end(), "pause"), round + 1);
            EXPECT_EQ(std::count(h.log->calls.begin(), h.log->calls.end(), "resume"), round + 1);
        }
    }
}

// 96000 bytes at 32000 a second give the 3 s expected below, taken from the header since the
// record's length is passed as 0.
TEST(VoicePlayer, StopWhilePausedEndsTheReadingAndStartPlaysFromTheBeginning)
{
    // 3 s of 16-bit samples at 16 kHz: far more than the ring holds.
    const QByteArray data = rampData(96000);
    Harness h;
    ASSERT_TRUE(h.player.initPlayerWithStream(streamOf(wave(1, 1, 16000, 16, data)), 0));
    EXPECT_DOUBLE_EQ(h.player.getDuration(), 3.0);
    h.player.startPlayback();
    ASSERT_TRUE(h.waitState(CAudioPlayer::Playing));
    play(*h.log, 10000);
    h.player.pausePlayback();
    ASSERT_EQ(h.player.state(), CAudioPlayer::Paused);
    ASSERT_TRUE(h.player.hasReadThread());  // waiting for room in the ring

    // While paused nothing is pulled, so the room the thread waits for will not come. Stop has to
    // wake the thread itself, or it could not end.
    h.player.stopPlayback();
    EXPECT_EQ(h.player.state(), CAudioPlayer::Finished);
    EXPECT_FALSE(h.player.hasReadThread());
    {
        std::lock_guard g(h.log->lock);
        EXPECT_EQ(h.log->calls.back(), "stop");
    }
    h.player.startPlayback();
    ASSERT_TRUE(h.waitState(CAudioPlayer::Playing));
    // All 96000 bytes and not the 86000 left over from the first start: playing begins again at
    // the first sample.
    EXPECT_EQ(h.playToEnd(), 96000);
    EXPECT_TRUE(h.log->played == data);
}

TEST(VoicePlayer, ReadingRunsOnlyAsFarAheadAsTheRingHolds)
{
    // 60 s at 16 kHz, 16-bit: 1.9 MB.
    const QByteArray file = wave(1, 1, 16000, 16, rampData(1920000));
    auto furthest = std::make_shared<std::atomic<int64_t>>(0);
    Harness h;
    ASSERT_TRUE(h.player.initPlayerWithStream(streamOf(file, furthest), 0));
    h.player.startPlayback();
    ASSERT_TRUE(h.waitState(CAudioPlayer::Playing));
    // Gives the thread time to read as far ahead as it will; checked at once, the limit would hold
    // even for a reader that does not stop.
    spinFor(100);
    // The ring, one block being put in, and the read-ahead of the stream.
    const int64_t bound = 44 + CAudioPlayer::kBufferCount * CAudioPlayer::kBufferSize + 2 * CAudioPlayer::kReadSize
                          + int64_t(CApiFileStream::kReadAhead);
    EXPECT_LE(furthest->load(), bound);
    play(*h.log, 500000);
    spinFor(50);
    // 16-bit PCM passes through byte for byte, so pulling 500000 bytes allows the reading to
    // advance by just that much.
    EXPECT_LE(furthest->load(), bound + 500000);
    h.player.stopPlayback();
    EXPECT_FALSE(h.player.hasReadThread());
}

// A read that hangs cannot be interrupted, so the player must give up waiting and leave the stream
// to the thread. Both ways out are tried: Stop on a living player and destroying it.
TEST(VoicePlayer, StopAndCloseDuringASlowReadReturnWithinTheLimitAndTheStreamGoesWithTheThread)
{
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closing the player" : "Stop");
        auto slow = std::make_shared<SlowReads>();
        auto log = std::make_shared<OutputLog>();
        // Held by a pointer and not in a Harness, so that the test can destroy it at a chosen
        // moment.
        auto player = std::make_unique<CAudioPlayer>(std::make_unique<FakeOutput>(log));
        ASSERT_TRUE(player->initPlayerWithStream(
            streamOf(wave(1, 1, 16000, 16, rampData(960000)), std::make_shared<std::atomic<int64_t>>(0), slow), 0));
        player->startPlayback();
        ASSERT_TRUE(waitFor([&] { return player->state() == CAudioPlayer::Playing; }));
        // Every read from now on takes 3 s; pulling makes room, so the thread goes into one.
        slow->delayMs = 3000;
        // The check comes first and the pull second, so pulling ends as soon as a slow read has
        // been entered.
        ASSERT_TRUE(waitFor([&] {
            if (slow->slowReadsEntered.load() > 0)
                return true;
            play(*log, 1024);
            return false;
        }));

        QElapsedTimer timer;
        timer.start();
        if (byClosing) {
            player.reset();
        } else {
            player->stopPlayback();
            EXPECT_EQ(player->state(), CAudioPlayer::Finished);
            EXPECT_FALSE(player->hasReadThread());
            // The stream stayed with the thread: the player has none to start again from.
            EXPECT_FALSE(player->hasStream());
        }
        // Less than the 3 s of one read, which shows that the call did not wait for the read to
        // finish.
        EXPECT_LT(timer.elapsed(), 2000);
        // The thread is still inside the read and uses the file's buffer, so the file must not
        // have been destroyed yet.
        EXPECT_FALSE(slow->released.load());
        // The abandoned thread ends its read, sees the stop and lets the stream go.
        EXPECT_TRUE(waitFor([&] { return slow->released.load(); }, 15000));
        player.reset();
    }
}

// Opening must fail even though the record claims 5 s, and a Start on the closed player must leave
// it closed.
TEST(VoicePlayer, FilesThatCannotBePlayed)
{
    const struct
    {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("This is no recording, only a long line of text. ").repeated(200)},
        {"WAVE without samples", wave(1, 1, 8000, 16, QByteArray())},
        {"WAVE of 24-bit samples", wave(1, 1, 8000, 24, rampData(3000))},
        {"MP3 cut after its first bytes", fixture("voice.mp3").left(40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        EXPECT_FALSE(h.player.initPlayerWithStream(streamOf(c.file), 5));
        EXPECT_EQ(h.player.state(), CAudioPlayer::Closed);
        h.player.startPlayback();
        EXPECT_EQ(h.player.state(), CAudioPlayer::Closed);
    }
    Harness h;
    EXPECT_FALSE(h.player.initPlayerWithPath(QStringLiteral("/nonexistent/voice.001"), 5));
}

TEST(VoiceView, ButtonsTimeAndVolume)
{
    // Declared before both views and so outlives them: the second view must find the volume that
    // the first one stored.
    ProfileHome home;
    auto log = std::make_shared<OutputLog>();
    // A replaceable factory for the outputs. All outputs made by it write to the same log, which
    // is how the test reaches them. It is reset at the end so that later tests do not inherit it.
    VoiceOutput::installed() = [log] { return std::make_unique<FakeOutput>(log); };
    {
        CContentDisplayVoice view;
        view.resize(500, 100);
        view.show();
        EXPECT_FLOAT_EQ(view.volume(), 0.8f);
        EXPECT_FALSE(view.startButton()->isEnabled());

        // A recording that cannot be opened leaves the buttons off and the time at zero.
        QSignalSpy failed(&view, &CContentDisplayVoice::loaded);
        view.loadFile(QStringLiteral("/nonexistent/voice.001"), 12);
        ASSERT_TRUE(failed.wait(5000));
        EXPECT_FALSE(failed.front().front().toBool());
        EXPECT_FALSE(view.startButton()->isEnabled());
        // The 12 s passed in are not shown, since no recording was opened.
        EXPECT_EQ(view.timeLabel()->text(), QStringLiteral("0:00:00 (0:00:00)"));

        const QByteArray data = rampData(16000 * 2 * 2);  // 2 s
        // A second spy, so that front() is the result of this load and not of the failed one.
        QSignalSpy opened(&view, &CContentDisplayVoice::loaded);
        view.loadFromStream(streamOf(wave(1, 1, 16000, 16, data)), 0);
        ASSERT_TRUE(opened.wait(5000));
        ASSERT_TRUE(opened.front().front().toBool());
        EXPECT_EQ(view.timeLabel()->text(), QStringLiteral("0:00:00 (0:00:02)"));
        EXPECT_EQ(view.startButton()->text(), text("IDC_BUTTON_START"));

        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view.player()->isPlaying(); }));
        // Waited for separately, since the label may change later than the player's state.
        ASSERT_TRUE(waitFor([&] { return view.startButton()->text() == text("IDC_BUTTON_PAUSE"); }));
        EXPECT_TRUE(view.progressTimerRunning());
        // 36000 bytes at 32000 a second are 1.125 s. The played time depends on the bytes pulled,
        // so the label stays at one second however slow the test runs.
        play(*log, 16000 * 2 + 4000);  // a little over a second
        ASSERT_TRUE(waitFor([&] { return view.timeLabel()->text() == QStringLiteral("0:00:01 (0:00:02)"); }, 3000));
        QDir().mkpath(qorvelArtefactDir());
        // The platform's name is part of the file name, so runs on different platforms do not
        // overwrite each other's picture.
        view.grab().save(qorvelArtefactDir() + QStringLiteral("/voice_view_playing_") + QGuiApplication::platformName()
                         + QStringLiteral(".png"));

        // Far more than the 28000 bytes left, so that play() meets the end and reports the output
        // drained.
        play(*log, 1 << 30);
        ASSERT_TRUE(waitFor([&] { return view.player()->state() == CAudioPlayer::Finished; }));
        ASSERT_TRUE(waitFor([&] { return view.startButton()->text() == text("IDC_BUTTON_START"); }));
        EXPECT_FALSE(view.progressTimerRunning());

        // In a narrow reading pane the slider stays whole within the view.
        const int wide = view.width();
        view.resize(420, view.height());
        // QRect::right() is left + width - 1, so the last column inside the view is width - 1.
        EXPECT_LE(view.volumeSlider()->geometry().right(), view.width() - 1);
        EXPECT_GE(view.volumeSlider()->width(), 60);
        view.resize(800, view.height());
        EXPECT_EQ(view.volumeSlider()->width(), 160);
        view.resize(wide, view.height());

        view.volumeSlider()->setValue(view.volumeSlider()->maximum() / 2);
        EXPECT_FLOAT_EQ(view.volume(), 0.5f);
        // Stored as a whole percentage. The fallback of 80 differs from 50, so a missing entry
        // would fail here.
        EXPECT_EQ(GetProfileInt32("Settings", "Volume", 80), 50);
        // The recording has already finished, yet the change still has to reach the output.
        EXPECT_EQ(log->volume, 0.5f);

        // Taken out of the pane while playing: the sound stops and the player goes.
        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view.player()->isPlaying(); }));
        view.willLeaveContent();
        EXPECT_EQ(view.player(), nullptr);
        EXPECT_FALSE(view.startButton()->isEnabled());
    }
    // The next view opens with the stored volume.
    CContentDisplayVoice next;
    // 0.5 and not the initial 0.8 shows that the value came from the stored setting.
    EXPECT_FLOAT_EQ(next.volume(), 0.5f);
    VoiceOutput::installed() = nullptr;
}

TEST(VoiceView, StartWithoutASoundOutputSaysSo)
{
    ProfileHome home;
    auto log = std::make_shared<OutputLog>();
    log->refuses = true;
    VoiceOutput::installed() = [log] { return std::make_unique<FakeOutput>(log); };
    {
        CContentDisplayVoice view;
        view.resize(500, 100);
        // The view must be shown, because isVisible() on a child is false as long as its parent is
        // hidden, and the note could then not be seen to appear.
        view.show();
        QSignalSpy opened(&view, &CContentDisplayVoice::loaded);
        view.loadFromStream(streamOf(wave(1, 1, 16000, 16, rampData(16000 * 2))), 0);
        ASSERT_TRUE(opened.wait(5000));
        ASSERT_TRUE(opened.front().front().toBool());
        // Opening alone shows no note; the refusal comes with the Start below.
        EXPECT_FALSE(view.noOutputNote()->isVisible());

        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view.noOutputNote()->isVisible(); }, 5000));
        EXPECT_EQ(view.noOutputNote()->text(), text("IDS_VOICE_NO_OUTPUT"));
        // The button is back at Start and enabled, so the user can try again without loading the
        // recording anew.
        EXPECT_EQ(view.startButton()->text(), text("IDC_BUTTON_START"));
        EXPECT_TRUE(view.startButton()->isEnabled());
        QDir().mkpath(qorvelArtefactDir());
        view.grab().save(qorvelArtefactDir() + QStringLiteral("/voice_view_no_output.png"));

        // With an output the next Start plays and the note goes.
        log->refuses = false;
        QTest::mouseClick(view.startButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return view.player()->isPlaying(); }));
        EXPECT_TRUE(waitFor([&] { return !view.noOutputNote()->isVisible(); }));
        // Leaves while the recording is playing, so the player is shut down before the view is
        // destroyed.
        view.willLeaveContent();
    }
    VoiceOutput::installed() = nullptr;
}
