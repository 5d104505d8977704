// Fax page files: the 1-bit PCX pages the printer daemon leaves on disk, turned into Group 3 TIFF for
// the preview, and the TIFF files the preview joins. A page that decodes stays within the limits and
// its TIFF reads back with the same bits; any TIFF that reads is a bilevel page within the limits.
#include "FuzzSession.h"
#include "QVAPI/foundation/PcxTiff.h"

#include <QByteArray>

#include <cstdlib>

using namespace PCXTiff;

namespace {

// Writing a huge page takes long and finds nothing new: pages up to this area go through the writer.
constexpr qint64 kMaxWrittenArea = qint64(1) << 20;

bool withinLimits(const BwBitmap& page)
{
    return page.width >= 1 && page.height >= 1 && page.width <= kMaxWidth && page.height <= kMaxHeight
           && page.bits.size() == size_t(page.bytesPerRow()) * size_t(page.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const std::optional<BwBitmap> page = decodeBwPcx(bytes)) {
        if (!withinLimits(*page))
            std::abort();
        if (qint64(page->width) * page->height <= kMaxWrittenArea) {
            const QByteArray tiff = writeBwTiff(*page);
            const auto back = readBwTiff(tiff);
            if (tiff.isEmpty() || !back || back->size() != 1 || back->front().bits != page->bits)
                std::abort();
        }
    }

    if (const auto pages = readBwTiff(bytes))
        for (const BwBitmap& page : *pages)
            if (!withinLimits(page))
                std::abort();
    return 0;
}
