// Answers to the search for servers on the local network, as datagrams arrive: each input is a run of
// datagrams, each one a length byte and that many bytes (cut at the input's end).
#include "Client/ServerBroadcastItem.h"
#include "FuzzSession.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    CServerBroadcastEntries entries;
    size_t datagrams = 0;
    for (size_t at = 0; at < size; ++datagrams) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        ++at;
        // A copy of its own, so that the sanitizer sees any read beyond the datagram.
        std::vector<uint8_t> datagram(data + at, data + at + length);
        entries.addAnswer(datagram.data(), datagram.size());
        at += length;
    }
    const QList<CServerBroadcastItem>& all = entries.all();
    if (size_t(all.size()) > datagrams)
        std::abort();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // New enough, a name no longer than its field, sorted, and each server once.
        if (!all[i].isRecentEnough() || all[i].serverName().size() > qsizetype(tag_UdpServerResponse::kServerNameWidth))
            std::abort();
        if (i > 0 && all[i - 1].serverName().compare(all[i].serverName(), Qt::CaseInsensitive) >= 0)
            std::abort();
    }
    return 0;
}
