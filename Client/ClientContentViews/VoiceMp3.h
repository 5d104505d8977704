#pragma once
// MP3 voice recordings decoded through libmpg123, fed a block at a time, into signed 16-bit
// little-endian samples. The decoder holds only what it was fed and not yet decoded, so its memory
// does not grow with the recording.
#include <cstddef>
#include <cstdint>
#include <memory>

struct mpg123_handle_struct;

class CVoiceMp3Decoder
{
public:
    enum class Status { NeedMore, Output, Error };

    CVoiceMp3Decoder();
    ~CVoiceMp3Decoder();
    CVoiceMp3Decoder(const CVoiceMp3Decoder&) = delete;
    CVoiceMp3Decoder& operator=(const CVoiceMp3Decoder&) = delete;

    bool isValid() const { return m_handle != nullptr; }
    // The file's length, which lets the decoder drop the encoder's padding at the end.
    void setFileSize(int64_t size);
    // Hands the decoder the next bytes of the file (may be none).
    bool feed(const uint8_t* data, size_t size);
    // Decodes what was fed into `out` (at most `capacity` bytes); `written` is set to the bytes
    // written. NeedMore: feed more first; Output: bytes were written or the format became known, call
    // again; Error: the data is no MP3 stream.
    Status decode(uint8_t* out, size_t capacity, size_t* written);
    // Known once the first frame was decoded; 0 before.
    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }

private:
    mpg123_handle_struct* m_handle = nullptr;
    int m_rate = 0;
    int m_channels = 0;
};
