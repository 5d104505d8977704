// The lines of an archive listing and of the server's user list, as a reply page carries them:
// byte 0 chooses the listing, byte 1 the number of lines, the rest is the page.
#include "FuzzSession.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/items/ApiAddress.h"

#include <array>
#include <cstdlib>

// Cuts the input into a choice, a line count and the page, then has the client's readers walk the
// page. The address book takes its lines in one call; an archive listing goes line by line, each
// starting where the one before ended. A null result ends the reading without an abort, while a
// pointer outside the page aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 2)
        return 0;
    const bool users = data[0] & 1;
    // One byte, so up to 255 lines can be announced, even for an empty page (size 2).
    const uint32_t lines = data[1];
    const uint8_t* begin = data + 2;
    const uint8_t* end = data + size;
    if (users) {
        static constexpr std::array<uint32_t, 6> kColumns = {USERLINE_NAME,      USERLINE_EXTENSION, USERLINE_DISPLAY_USER,
                                                             USERLINE_ADDRESSES, USERLINE_ACCOUNT,   USERLINE_END};
        CApiLocalAddressBook book(nullptr, std::weak_ptr<CApiAccount>());
        const uint8_t* p = book.initialize(lines, kColumns.data(), uint32_t(kColumns.size()), begin, end);
        if (p && (p < begin || p > end))
            std::abort();
        return 0;
    }
    static constexpr std::array<uint32_t, 10> kColumns = {
        ADDRLINE_DISPLAY_NAME, ADDRLINE_CATEGORY,     ADDRLINE_PREFERRED_TYPE, ADDRLINE_FAX, ADDRLINE_SECOND_FAX,
        ADDRLINE_EMAIL,        ADDRLINE_SECOND_EMAIL, ADDRLINE_SMS,            ADDRLINE_PHONE, ADDRLINE_END};
    const uint8_t* p = begin;
    for (uint32_t i = 0; i < lines; ++i) {
        CApiAddress address(nullptr, std::weak_ptr<CApiAccount>());
        const uint8_t* next = address.initializeWithLineInfo(kColumns.data(), uint32_t(kColumns.size()), p, end);
        if (!next)
            break;
        // A line may take no bytes (next equals p) or end exactly at the page's end; the line
        // count still bounds the loop.
        if (next < p || next > end)
            std::abort();
        p = next;
    }
    return 0;
}
