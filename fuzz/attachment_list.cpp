// The attachment list file ("$00") of an item on the server, read by the client's attachment list
// and entry by entry.
#include "FuzzSession.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/AttachmentList.h"

#include <cstdlib>

// Stores the input as an item's list file, loads it whole, then asks for single headers by number;
// a count out of range or a counted entry that comes back null aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and kept, so every run uses the same item path.
    static FuzzSession session;
    const QString item = session.folder() + QStringLiteral("mail");
    if (!FuzzSession::put(session.onServer(BinFileListPath(item)), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        std::abort();

    const std::shared_ptr<CApiAccount>& account = session.account();
    auto list = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), account);
    list->fromFile(item);
    const int32_t count = list->getCount();
    if (count < 0 || count > kMaxBinFileEntries)
        std::abort();
    for (int32_t i = 0; i < count; ++i)
        if (!list->copyItemAtIndex(i))
            std::abort();
    // Asks for numbers 0 to 2 whatever the count, even 0; a refused header is no failure, its name
    // and size are just not read.
    for (int32_t number = 0; number < 3; ++number) {
        TBinFileHdr entry;
        if (GetBinFileHeader(account, entry, number, item)) {
            QString name;
            GetBfxFileName(entry, name);
            GetBfxFileSize(entry);
        }
    }
    return 0;
}
