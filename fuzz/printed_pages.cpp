// A printed job's PDF as the printer daemon reads it: any bytes that open give pages whose text has a
// box for every character, and each page comes out at fax width as a 1-bit image of the height its
// size gives, or as none.
#include "FuzzSession.h"
#include "sendoraSpooler/FaxPages.h"
#include "sendoraSpooler/PdfPages.h"

#include <QByteArray>

#include <cmath>
#include <cstdlib>

namespace {

// Rendering every page of a long document takes long and finds nothing new.
constexpr int kPagesRendered = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const auto pages = sendora::PdfPages::load(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!pages)
        return 0;
    for (int i = 0; i < pages->count() && i < kPagesRendered; ++i) {
        const sendora::PageText text = pages->text(i);
        if (text.boxes.size() != text.text.size())
            std::abort();
        const float height = sendora::faxHeight(pages->size(i));
        if (!(height > 0) || height > float(sendora::kMaxFaxHeight))
            continue;  // refused before rendering
        const QImage image = sendora::renderFaxPage(*pages, i, {});
        if (!image.isNull()
            && (image.width() != sendora::kFaxWidth || image.height() != int(std::lround(height))
                || image.format() != QImage::Format_Mono))
            std::abort();
    }
    return 0;
}
