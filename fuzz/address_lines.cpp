// The address lines of an item's Reply-To, To, Cc and Bcc properties as they come from the server.
#include "FuzzSession.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/MailAddressLines.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));  // NUL-terminated copy
    CApiAddresses list{std::weak_ptr<CApiAccount>()};
    GetAddressesFromBuffer(text.constData(), list);
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const CApiAddressElement e = list.copyItemAtIndex(i);
        if (e.address && (e.address->displayName().size() > 199 || e.address->emailAddress().size() > 199))
            std::abort();
    }
    return 0;
}
