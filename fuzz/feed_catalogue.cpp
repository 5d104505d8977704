// The feed catalogue as it comes from the network: any bytes give either nothing or feeds that all
// have a name; a document with a DTD never gives feeds.
#include "Client/News/RSSCatalogue.h"
#include "FuzzSession.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto feeds = RSSCatalogue::parse(document);
    if (!feeds)
        return 0;
    for (const CatalogueFeed& feed : *feeds)
        if (feed.name.isEmpty())
            std::abort();  // a feed without a name is never listed
    if (document.contains("<!DOCTYPE") && !feeds->isEmpty())
        std::abort();  // a DTD refuses the whole document
    return 0;
}
