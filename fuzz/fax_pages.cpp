// A received fax's content file: any bytes that open as a document give pages within the limits,
// each of which decodes to an image of the size its directory declares (or to none), and reduces to
// a thumbnail inside its box.
#include "FuzzSession.h"
#include "Client/ClientContentViews/FaxPageDocument.h"

#include <QByteArray>

#include <cstdlib>

namespace {

// Decoding every page of a file with thousands takes long and finds nothing new.
constexpr int kPagesDecoded = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const auto document = CFaxPageDocument::open(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document)
        return 0;
    if (document->pageCount() < 1 || document->pageCount() > CFaxPageDocument::kMaxPages)
        std::abort();
    for (int i = 0; i < document->pageCount() && i < kPagesDecoded; ++i) {
        const CFaxPageDocument::PageInfo& info = document->info(i);
        if (info.width < 1 || info.height < 1 || info.width > CFaxPageDocument::kMaxWidth
            || info.height > CFaxPageDocument::kMaxHeight)
            std::abort();
        const QImage page = document->decodePage(i);
        if (page.isNull())
            continue;
        if (page.size() != QSize(info.width, info.height) || page.format() != QImage::Format_Mono)
            std::abort();
        const QImage thumb = FaxImages::reduced(page, document->displaySize(i), QSize(148, 148));
        if (thumb.isNull() || thumb.width() > 148 || thumb.height() > 148)
            std::abort();
    }
    (void)document->decodePage(document->pageCount());
    return 0;
}
