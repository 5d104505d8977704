// Writes the program's sounds: short tones of our own, as 16-bit mono PCM WAVE files.
//   qorvel-soundmaker <output folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

struct Note
{
    double hz;  // 0: silence
    int ms;
};

struct Sound
{
    const char* file;
    std::vector<Note> notes;
};

// A soft bell: quick attack, exponential decay, a little of the octave above.
void appendNote(std::vector<int16_t>& samples, const Note& note)
{
    // Multiplying before dividing keeps the fraction: 120 ms gives 22050 * 120 / 1000 = 2646
    // samples. The product must fit an int, so a note can last at most 97391 ms.
    const int count = kRate * note.ms / 1000;
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        double value = 0;
        if (note.hz > 0) {
            // The level climbs from 0 over the first 5 ms, about 110 samples, so that a note
            // doesn't start with a click.
            const double attack = std::min(1.0, t / 0.005);
            // The decay is measured against the note's own length, so short and long notes alike
            // fall to about e^-4, or 2 percent, by their end.
            const double decay = std::exp(-4.0 * t / (note.ms / 1000.0));
            value = attack * decay
                * (0.8 * std::sin(2 * kPi * note.hz * t) + 0.2 * std::sin(2 * kPi * 2 * note.hz * t));
        }
        // The two sine weights add up to 1, so the peak stays within 0.6 * 32767, about 19660, and
        // the cast cannot overflow.
        samples.push_back(int16_t(std::lround(value * 0.6 * 32767)));
    }
}

// WAVE numbers are little-endian; shifting out the low byte first gives that on any host. 22050
// (0x5622) is written as 22 56.
void put16(std::FILE* f, uint16_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, uint32_t v)
{
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

bool writeWave(const std::string& path, const std::vector<int16_t>& samples)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36.
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);  // PCM
    put16(f, 1);  // mono
    put32(f, kRate);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three must change
    // together with the sample format.
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (int16_t s : samples)
        put16(f, uint16_t(s));
    // Closing writes out what is still buffered, so a disk that fills up at this point still
    // yields false.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::vector<Sound> sounds = {
        {"Qorvel_New_eMail.wav", {{784, 120}, {1047, 260}}},
        {"Qorvel_New_Fax.wav", {{523, 110}, {659, 110}, {784, 240}}},
        {"Qorvel_New_Voice.wav", {{659, 180}, {0, 40}, {659, 180}, {880, 300}}},
        {"Qorvel_Failed_Sent_Message.wav", {{440, 160}, {349, 160}, {262, 320}}},
        {"Chat_2_kurz.wav", {{1175, 90}}},
    };
    for (const Sound& sound : sounds) {
        std::vector<int16_t> samples;
        for (const Note& note : sound.notes)
            appendNote(samples, note);
        const std::string path = std::string(argv[1]) + "/" + sound.file;
        if (!writeWave(path, samples)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
