/*
 * Finds the sound data of a WAVE file from its first bytes and turns that data into signed 16-bit
 * samples. parseHeader keeps nothing between calls: after NeedMore the caller comes back with a
 * longer prefix and the walk starts again at the first chunk. The encoding it stores in the Header
 * is what toPcm16 switches on. The small readers at the top check no bounds, so parseHeader
 * compares each offset with the bytes present before it reads there.
 */
#include "Client/ClientContentViews/VoiceWave.h"

#include <algorithm>
#include <cstring>

namespace VoiceWave {

namespace {

constexpr uint16_t kFormatPcm = 1, kFormatALaw = 6, kFormatMuLaw = 7, kFormatExtensible = 0xFFFE;

// Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
// fit a signed int.
uint32_t u32At(const QByteArray& b, int64_t at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t u16At(const QByteArray& b, int64_t at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData()) + at;
    return uint16_t(p[0] | p[1] << 8);
}

bool idAt(const QByteArray& b, int64_t at, const char* id)
{
    return std::memcmp(b.constData() + at, id, 4) == 0;
}

}  // namespace

Result parseHeader(const QByteArray& prefix, int64_t fileSize, Header* header)
{
    const int64_t have = std::min<int64_t>(prefix.size(), fileSize);
    if (have < 12)
        return fileSize < 12 ? Result::Invalid : Result::NeedMore;
    if (!idAt(prefix, 0, "RIFF") || !idAt(prefix, 8, "WAVE"))
        return Result::Invalid;
    bool haveFormat = false;
    Header h;
    int64_t at = 12;
    for (;;) {
        // Tested before NeedMore, so that a file ending without a data chunk is refused instead of
        // asking for more bytes again and again.
        if (at >= kMaxHeaderBytes || at + 8 > fileSize)
            return Result::Invalid;
        if (at + 8 > have)
            return Result::NeedMore;
        const uint32_t size = u32At(prefix, at + 4);
        const int64_t body = at + 8;
        if (idAt(prefix, at, "data")) {
            if (!haveFormat)
                return Result::Invalid;
            // A length beyond the file (or the "unknown" length of a recording cut short) ends with it.
            const int64_t bytes = std::min<int64_t>(size, fileSize - body);
            h.dataOffset = body;
            // A cut-off last frame is dropped: 1003 bytes at a blockAlign of 4 become 1000. The
            // divisor cannot be zero, because haveFormat is set only after the checks on the
            // format passed.
            h.dataBytes = bytes - bytes % h.blockAlign;
            if (h.dataBytes <= 0)
                return Result::Invalid;
            *header = h;
            return Result::Ok;
        }
        if (idAt(prefix, at, "fmt ")) {
            if (size < 16 || body + size > fileSize)
                return Result::Invalid;
            // No more than the first 40 bytes of this chunk are read, so a longer one need not lie
            // in the prefix as a whole.
            if (body + std::min<int64_t>(size, 40) > have)
                return Result::NeedMore;
            uint16_t tag = u16At(prefix, body);
            const int channels = u16At(prefix, body + 2);
            const uint32_t rate = u32At(prefix, body + 4);
            const int blockAlign = u16At(prefix, body + 12);
            const int bits = u16At(prefix, body + 14);
            // The extensible form names its format in the first two bytes of its sub-format.
            if (tag == kFormatExtensible) {
                if (size < 40)
                    return Result::Invalid;
                tag = u16At(prefix, body + 24);
            }
            if (channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
                return Result::Invalid;
            if (tag == kFormatPcm && (bits == 8 || bits == 16))
                h.encoding = bits == 8 ? Encoding::Pcm8 : Encoding::Pcm16;
            else if ((tag == kFormatMuLaw || tag == kFormatALaw) && bits == 8)
                h.encoding = tag == kFormatMuLaw ? Encoding::MuLaw : Encoding::ALaw;
            else
                return Result::Invalid;
            if (blockAlign != channels * bits / 8)
                return Result::Invalid;
            h.channels = channels;
            h.sampleRate = int(rate);
            h.blockAlign = blockAlign;
            haveFormat = true;
        }
        // Chunks are padded to an even length.
        at = body + int64_t(size) + (size & 1);
    }
}

int16_t muLawSample(uint8_t code)
{
    // Codes are stored inverted: 0xFF becomes 0 and gives 0x84 - 0x84 = 0, while 0x00 becomes 0xFF
    // and gives 0x84 - (252 << 7) = -32124.
    const uint8_t u = uint8_t(~code);
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return int16_t((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

int16_t aLawSample(uint8_t code)
{
    // 0xD5 becomes 0x80, segment 0, and gives 8; 0x55 gives -8, so no code yields exact silence.
    // The largest, 0xAA, gives (240 + 264) << 6 = 32256.
    const uint8_t a = uint8_t(code ^ 0x55);
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else if (segment == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((a & 0x80) ? t : -t);
}

size_t toPcm16(Encoding encoding, const uint8_t* in, size_t size, uint8_t* out)
{
    const auto put = [&out](size_t i, int16_t s) {
        out[2 * i] = uint8_t(uint16_t(s) & 0xFF);
        out[2 * i + 1] = uint8_t(uint16_t(s) >> 8);
    };
    switch (encoding) {
    case Encoding::Pcm16:
        std::memcpy(out, in, size & ~size_t(1));
        return size & ~size_t(1);
    case Encoding::Pcm8:
        // Eight-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        for (size_t i = 0; i < size; ++i)
            put(i, int16_t((int(in[i]) - 128) << 8));
        break;
    case Encoding::MuLaw:
        for (size_t i = 0; i < size; ++i)
            put(i, muLawSample(in[i]));
        break;
    case Encoding::ALaw:
        for (size_t i = 0; i < size; ++i)
            put(i, aLawSample(in[i]));
        break;
    }
    return size * 2;
}

}  // namespace VoiceWave
