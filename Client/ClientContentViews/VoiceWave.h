#pragma once
// Voice recordings as WAVE files: the RIFF chunks up to the sound data, the sample form of the "fmt "
// chunk (8- and 16-bit PCM, G.711 µ-law and A-law, also inside the extensible form), and the samples
// turned into the signed 16-bit little-endian samples that are played. The file comes from the
// server and is not trusted: every chunk is bounded by the bytes present, and a data chunk longer
// than the file ends with the file.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace VoiceWave {

enum class Encoding { Pcm8, Pcm16, MuLaw, ALaw };

struct Header
{
    Encoding encoding = Encoding::Pcm16;
    int channels = 0;
    int sampleRate = 0;
    int blockAlign = 0;  // bytes of one frame (one sample of every channel)
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;  // whole frames only

    int64_t frames() const { return blockAlign > 0 ? dataBytes / blockAlign : 0; }
    double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
    // Bytes of played (16-bit) samples per byte of data.
    int expansion() const { return encoding == Encoding::Pcm16 ? 1 : 2; }
};

enum class Result { NeedMore, Ok, Invalid };

// How far into a file the data chunk is looked for.
inline constexpr int64_t kMaxHeaderBytes = 1 << 20;

// Reads the chunks at the start of the file (`prefix`, the first bytes of a file of `fileSize`
// bytes). NeedMore when the data chunk lies beyond the prefix; Invalid when the bytes are no WAVE
// file we can play, or when the data chunk does not start within kMaxHeaderBytes.
Result parseHeader(const QByteArray& prefix, int64_t fileSize, Header* header);

// Turns `size` bytes of data (whole samples of the encoding) into 16-bit samples at `out`, which
// holds size * expansion bytes. Answers the bytes written.
size_t toPcm16(Encoding encoding, const uint8_t* in, size_t size, uint8_t* out);

int16_t muLawSample(uint8_t code);
int16_t aLawSample(uint8_t code);

}  // namespace VoiceWave
