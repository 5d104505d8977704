// A voice message's content file: the WAVE header reader on any bytes (as a whole file, and cut
// short as the player reads it, a block at a time), its sample conversion on what it finds, and the
// MP3 decoder fed the bytes in blocks. A header that reads lies inside the file and holds whole
// frames; the decoder never writes beyond its buffer.
#include "FuzzSession.h"
#include "Client/ClientContentViews/VoiceMp3.h"
#include "Client/ClientContentViews/VoiceWave.h"

#include <QByteArray>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    VoiceWave::Header header;
    for (qsizetype have = std::min<qsizetype>(bytes.size(), 4096);; have = std::min(bytes.size(), have + 4096)) {
        const VoiceWave::Result result = VoiceWave::parseHeader(bytes.left(have), bytes.size(), &header);
        if (result == VoiceWave::Result::Ok) {
            if (header.dataOffset < 12 || header.dataBytes <= 0 || header.dataOffset + header.dataBytes > bytes.size()
                || header.blockAlign <= 0 || header.dataBytes % header.blockAlign != 0 || header.seconds() <= 0)
                std::abort();
            const size_t n = size_t(std::min<int64_t>(header.dataBytes, 4096));
            std::vector<uint8_t> out(n * 2);
            VoiceWave::toPcm16(header.encoding, data + header.dataOffset, n, out.data());
            break;
        }
        if (result == VoiceWave::Result::Invalid || have == bytes.size())
            break;
    }

    CVoiceMp3Decoder decoder;
    std::vector<uint8_t> pcm(4096);
    for (size_t at = 0; decoder.isValid();) {
        size_t written = 0;
        const CVoiceMp3Decoder::Status status = decoder.decode(pcm.data(), pcm.size(), &written);
        if (written > pcm.size())
            std::abort();
        if (status == CVoiceMp3Decoder::Status::Error)
            break;
        if (status == CVoiceMp3Decoder::Status::NeedMore) {
            if (at >= size)
                break;
            const size_t n = std::min<size_t>(4096, size - at);
            decoder.feed(data + at, n);
            at += n;
        }
    }
    return 0;
}
