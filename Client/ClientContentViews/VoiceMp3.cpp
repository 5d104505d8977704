/*
 * Turns the bytes of an MP3 file into signed 16-bit samples through an mpg123 handle in feed mode.
 * The constructor fixes the output formats and opens the feed; the caller then alternates feed and
 * decode, feeding again when decode answers NeedMore. A failed setup leaves a null handle, which
 * the other methods test before they use it.
 */
#include "Client/ClientContentViews/VoiceMp3.h"

#include <mpg123.h>

#include <cstdint>
#include <mutex>

CVoiceMp3Decoder::CVoiceMp3Decoder()
{
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = MPG123_OK;
    m_handle = mpg123_new(nullptr, &error);
    if (!m_handle)
        return;
    // Gapless: the encoder's delay and padding, which the LAME tag names, are not played.
    mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Every rate and channel count, always as signed 16-bit samples.
    mpg123_format_none(m_handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(m_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(m_handle) != MPG123_OK) {
        mpg123_delete(m_handle);
        m_handle = nullptr;
    }
}

CVoiceMp3Decoder::~CVoiceMp3Decoder()
{
    if (m_handle) {
        mpg123_close(m_handle);
        mpg123_delete(m_handle);
    }
}

void CVoiceMp3Decoder::setFileSize(int64_t size)
{
    // off_t can be 32 bits wide, so a longer file goes without the size rather than with a cut-off
    // one.
    if (m_handle && size > 0 && size <= INT32_MAX)
        mpg123_set_filesize(m_handle, off_t(size));
}

bool CVoiceMp3Decoder::feed(const uint8_t* data, size_t size)
{
    return m_handle && (size == 0 || mpg123_feed(m_handle, data, size) == MPG123_OK);
}

CVoiceMp3Decoder::Status CVoiceMp3Decoder::decode(uint8_t* out, size_t capacity, size_t* written)
{
    *written = 0;
    if (!m_handle)
        return Status::Error;
    const int result = mpg123_read(m_handle, out, capacity, written);
    switch (result) {
    // The library reports the format before its first samples, so Output may come with zero bytes
    // written; the caller just calls again.
    case MPG123_NEW_FORMAT: {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(m_handle, &rate, &channels, &encoding);
        if (encoding != MPG123_ENC_SIGNED_16 || rate <= 0 || channels < 1)
            return Status::Error;
        m_rate = int(rate);
        m_channels = channels;
        return Status::Output;
    }
    // OK without bytes counts as NeedMore, so a caller's loop feeds instead of spinning.
    case MPG123_OK: return *written > 0 ? Status::Output : Status::NeedMore;
    case MPG123_NEED_MORE:
    case MPG123_DONE: return *written > 0 ? Status::Output : Status::NeedMore;
    default: return Status::Error;
    }
}
