#pragma once
// Little-endian field access for the packed records exchanged with the server. Records are always
// read and written byte by byte at their offsets, never by casting a struct over a buffer.
#include <cstdint>
#include <cstring>

namespace wire {

inline uint8_t u8(const uint8_t* p, size_t off) { return p[off]; }
inline uint16_t u16(const uint8_t* p, size_t off) { return uint16_t(p[off] | (p[off + 1] << 8)); }
inline uint32_t u32(const uint8_t* p, size_t off)
{
    return uint32_t(p[off]) | (uint32_t(p[off + 1]) << 8) | (uint32_t(p[off + 2]) << 16) | (uint32_t(p[off + 3]) << 24);
}
inline int16_t i16(const uint8_t* p, size_t off) { return int16_t(u16(p, off)); }
inline int32_t i32(const uint8_t* p, size_t off) { return int32_t(u32(p, off)); }

inline void put8(uint8_t* p, size_t off, uint8_t v) { p[off] = v; }
inline void put16(uint8_t* p, size_t off, uint16_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[off + i] = uint8_t(v >> (8 * i));
}

// A NUL-terminated text field of `width` bytes; a text that fills the field is not terminated.
inline size_t textLength(const uint8_t* p, size_t off, size_t width)
{
    const void* z = std::memchr(p + off, 0, width);
    return z ? size_t(static_cast<const uint8_t*>(z) - (p + off)) : width;
}
// Writes the bytes zero-padded into the field, cut to the field's width.
inline void putText(uint8_t* p, size_t off, size_t width, const char* bytes, size_t len)
{
    std::memset(p + off, 0, width);
    std::memcpy(p + off, bytes, len < width ? len : width);
}

}  // namespace wire
