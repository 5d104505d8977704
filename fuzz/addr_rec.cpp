// The address record of an address entry as it comes from the server: read into an address, written
// back into records, and read again.
#include "FuzzSession.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/remote/SendRec.h"

#include <cstdlib>

namespace {

bool plain(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const std::optional<TAddrRec> rec = TAddrRec::fromBytes(data, size);
    if (!rec)
        return 0;
    CApiAddress address(nullptr, std::weak_ptr<CApiAccount>());
    address.initializeWithAddrRec(*rec, 1);
    TSendRec sendRec;
    TAddrRec written;
    const bool whole = address.addressToRecord(&sendRec, &written);
    CApiAddress again(nullptr, std::weak_ptr<CApiAccount>());
    again.initializeWithAddrRec(written, 1);
    // What was written whole reads back the same, channel for channel.
    const bool ascii = plain(address.displayName()) && plain(address.faxNumber()) && plain(address.smsNumber())
                       && plain(address.altFaxNumber());
    if (whole && ascii && address.preferedType() != PREFTYPE_SECOND_EMAIL
        && (again.displayName() != address.displayName() || again.faxNumber() != address.faxNumber()
            || again.smsNumber() != address.smsNumber() || again.altFaxNumber() != address.altFaxNumber()))
        std::abort();
    return 0;
}
