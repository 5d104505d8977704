// A news feed as the development server fetches it: the web server's whole answer and the feed
// document in its body. Any bytes give nothing or an answer with a real status and a body out of
// the bytes given, and a feed whose entries stay within the reader's bounds.
#include "DevServer/FeedReader.h"
#include "FuzzSession.h"

#include <QByteArray>

#include <cstdlib>

namespace {

void checkFeed(const QByteArray& document)
{
    const auto entries = DevFeedReader::parse(document);
    if (!entries)
        return;
    if (entries->size() > DevFeedReader::kMaxEntries)
        std::abort();
    if (document.contains("<!DOCTYPE") && !entries->isEmpty())
        std::abort();  // a DTD refuses the whole document
    for (const DevFeedEntry& e : *entries) {
        if (e.title.isEmpty() && e.link.isEmpty())
            std::abort();  // an entry without title and link is never filed
        if (e.title.size() > DevFeedReader::kMaxTitle || e.link.size() > DevFeedReader::kMaxLink ||
            e.content.size() > DevFeedReader::kMaxContent + 1)
            std::abort();
        if (e.id.isEmpty())
            std::abort();  // every filed entry can be told apart from the next fetch's
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto answer = DevFeedReader::parseAnswer(bytes)) {
        if (answer->status < 100 || answer->status > 599 || answer->body.size() > bytes.size())
            std::abort();
        checkFeed(answer->body);
    }
    checkFeed(bytes);
    return 0;
}
