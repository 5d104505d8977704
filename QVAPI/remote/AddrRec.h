#pragma once
// The address record an address archive keeps for each address entry (system record 43, at the
// record number of the entry's send record). Packed, 512 bytes, little-endian; its text area holds
// tagged strings in the send record's format.
#include "Platform/WireBytes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Tags of the address record's text area.
enum : uint8_t {
    ADDR_TAG_DISPLAY_NAME = 4,
    ADDR_TAG_FAX = 10,
    ADDR_TAG_SECOND_NAME = 18,
    ADDR_TAG_MOBILE = 39,
    ADDR_TAG_SECOND_FAX = 40,
    ADDR_TAG_EMAIL = 41,
    ADDR_TAG_VOICE_BOX = 42,
    ADDR_TAG_SMS = 43,
    ADDR_TAG_SECOND_EMAIL = 48,
};

class TAddrRec
{
public:
    static constexpr size_t kSize = 512;
    static constexpr size_t kReserveOffset = 17, kReserveSize = 59;
    static constexpr size_t kTextOffset = 76, kTextSize = 436;
    static constexpr uint32_t kSysRecType = 43;

    std::array<uint8_t, kSize> b{};

    // A record from bytes read off the server or a file: nothing unless the whole record is there.
    static std::optional<TAddrRec> fromBytes(const uint8_t* data, size_t length)
    {
        if (!data || length < kSize)
            return std::nullopt;
        TAddrRec rec;
        std::copy(data, data + kSize, rec.b.begin());
        return rec;
    }

    uint8_t* bytes() { return b.data(); }
    const uint8_t* bytes() const { return b.data(); }
    void clear() { b.fill(0); }

    uint32_t Status() const { return wire::u32(b.data(), 0); }
    void setStatus(uint32_t v) { wire::put32(b.data(), 0, v); }
    uint32_t Options() const { return wire::u32(b.data(), 4); }
    void setOptions(uint32_t v) { wire::put32(b.data(), 4, v); }
    int32_t Category() const { return wire::i32(b.data(), 8); }
    void setCategory(int32_t v) { wire::put32(b.data(), 8, uint32_t(v)); }
    uint8_t DefaultAddress() const { return b[12]; }
    void setDefaultAddress(uint8_t v) { b[12] = v; }
    uint32_t NotesPtr() const { return wire::u32(b.data(), 13); }
    void setNotesPtr(uint32_t v) { wire::put32(b.data(), 13, v); }
    uint8_t* Text() { return b.data() + kTextOffset; }
    const uint8_t* Text() const { return b.data() + kTextOffset; }
};

static_assert(sizeof(TAddrRec) == TAddrRec::kSize);
