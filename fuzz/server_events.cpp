// The server event record as the connection hands it to the session's event hub, at any length.
#include "Client/ServerEventRecord.h"
#include "FuzzSession.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    ServerEventRecord record;
    if (!ServerEventRecord::parse(data, size, record))
        return 0;
    // Never more numbers than the data area carries, nor a folder longer than its field.
    if (record.numbers.size() > size_t(ServerEventRecord::kMaxNumbers) || record.folder.size() > 260)
        std::abort();
    return 0;
}
