// The record lines the contact engine reads from the server: address-book entries (their values, the
// block of further addresses, the file path) and the server's users (addresses and initials). The
// first input byte chooses the kind; the rest is a page of lines, decoded line by line as the engine
// does.
#include "FuzzSession.h"
#include "Client/Contacts/ContactLines.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const bool users = data[0] & 1;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    for (int line = 0; line < 64 && cursor && cursor < end; ++line) {
        const uint8_t* next;
        if (users) {
            ContactUserLine user;
            next = DecodeContactUserLine(kContactUserLineInfo.data(), kContactUserLineInfo.size(), cursor, end, user);
            if (next && (user.mails.size() + user.initials.size()) > size)
                std::abort();
        } else {
            ContactEntryLine entry;
            next = DecodeContactEntryLine(kContactEntryLineInfo.data(), kContactEntryLineInfo.size(), cursor, end, entry);
            if (next && (entry.fax1.contains(QLatin1Char(' ')) || entry.fax3.contains(QLatin1Char(' '))
                         || entry.email3 != entry.email3.trimmed()))
                std::abort();
        }
        // A line never ends before it began or beyond the page.
        if (next && (next < cursor || next > end))
            std::abort();
        if (next == cursor)
            break;
        cursor = next;
    }
    return 0;
}
