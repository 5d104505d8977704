/*
 * Reads fax pages from a TIFF held in memory or in a file, with libtiff working through the stream
 * callbacks below. Opening walks the directories once and records the size, polarity, resolution
 * and offset of each page that can be shown. Decoding later opens a reader of its own and goes
 * straight to the recorded offset, so it leaves the document unchanged, but a file behind the
 * document must stay in place. The display size evens out unequal resolutions, and the reducer
 * turns a one-bit page into a grey picture for a given box.
 */
#include "Client/ClientContentViews/FaxPageDocument.h"

#include "Platform/PrivateFolder.h"
#include "QVAPI/foundation/TiffLibrary.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace {

// libtiff refuses single allocations above this while reading.
constexpr tmsize_t kMaxTiffAlloc = 16 * 1024 * 1024;

// The file's bytes in memory, or an open file (one of its own for each reader).
struct MemoryStream
{
    const QByteArray* data = nullptr;
    // When set, it is read instead of the bytes. The stream owns neither, so both must outlive it.
    QFile* file = nullptr;
    qint64 pos = 0;

    qint64 size() const { return file ? file->size() : data->size(); }
};

MemoryStream* streamOf(thandle_t handle)
{
    return static_cast<MemoryStream*>(handle);
}

// Returns the number of bytes delivered and moves the position by just that many; 0 stands for the
// end, a failed seek or a failed read. A request across the end is cut: at position 90 of 100
// bytes, a read of 20 gives 10.
tmsize_t memRead(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryStream* s = streamOf(handle);
    if (size <= 0 || s->pos >= s->size())
        return 0;
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(s->size() - s->pos));
    if (s->file) {
        if (!s->file->seek(s->pos))
            return 0;
        const qint64 got = s->file->read(static_cast<char*>(buffer), n);
        if (got <= 0)
            return 0;
        s->pos += got;
        return tmsize_t(got);
    }
    std::memcpy(buffer, s->data->constData() + s->pos, size_t(n));
    s->pos += n;
    return n;
}

// Writing is refused, as the documents are opened for reading only.
tmsize_t memWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t memSeek(thandle_t handle, toff_t offset, int whence)
{
    MemoryStream* s = streamOf(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = s->size();
    // A position past the end is accepted, and the next read then gives 0. A negative one, or one
    // beyond 2^40 bytes, is refused and leaves the position as it was.
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > qint64(1) << 40)
        return toff_t(-1);
    s->pos = target;
    return toff_t(target);
}

// Nothing is closed here, because the stream and its file belong to the function that opened the
// reader.
int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t handle)
{
    return toff_t(streamOf(handle)->size());
}

// 0 tells libtiff that no mapping is available, so it uses the read callback.
int memMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void memUnmap(thandle_t, void*, toff_t) {}

// The non-zero result tells libtiff that the message is dealt with, which keeps its global
// handlers from being called as well.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser
{
    void operator()(TIFF* tiff) const { libtiff().TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// libtiff keeps the address of the stream, so the stream must outlive the returned pointer; the
// callers declare it first, which destroys it last. The result is null when the library is not
// loaded or the data cannot be opened as a TIFF.
TiffPtr openMemory(MemoryStream& stream)
{
    if (!libtiff().loaded)
        return nullptr;
    TIFFOpenOptions* options = libtiff().TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAlloc);
    libtiff().TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    libtiff().TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // "m": no memory mapping; "h": the header only, directories are read as they are asked for.
    TIFF* tiff = libtiff().TIFFClientOpenExt("fax", "rm", &stream, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                   memUnmap, options);
    // The options serve the open call only and are freed whether or not it succeeded.
    libtiff().TIFFOpenOptionsFree(options);
    return TiffPtr(tiff);
}

// The current directory as a page we can show, or nothing.
std::optional<CFaxPageDocument::PageInfo> pageOf(TIFF* tiff)
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISWHITE;
    if (libtiff().TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || libtiff().TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
        return std::nullopt;
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // A missing tag leaves the value set above, so such a page counts as one where 0 is white.
    libtiff().TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (bits != 1 || samples != 1 || planar != PLANARCONFIG_CONTIG || libtiff().TIFFIsTiled(tiff)
        || (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE) || width < 1
        || height < 1 || width > uint32_t(CFaxPageDocument::kMaxWidth)
        || height > uint32_t(CFaxPageDocument::kMaxHeight))
        return std::nullopt;
    // decodePage lets libtiff write each row straight into a line of a one-bit image, so a row
    // must take exactly its width in bits, rounded up to bytes: 1728 pixels give 216 bytes. A
    // longer row would run past the line.
    if (libtiff().TIFFScanlineSize(tiff) != tmsize_t((width + 7) / 8))
        return std::nullopt;
    CFaxPageDocument::PageInfo page;
    page.width = int(width);
    page.height = int(height);
    page.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    page.directoryOffset = libtiff().TIFFCurrentDirOffset(tiff);
    float xDpi = 0, yDpi = 0;
    uint16_t unit = RESUNIT_INCH;
    libtiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (libtiff().TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xDpi) == 1 && libtiff().TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yDpi) == 1) {
        // Resolutions are kept per inch: 80 dots per centimetre become 203.2.
        const float perInch = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
        xDpi *= perInch;
        yDpi *= perInch;
        // Both values are taken or neither, since displaySize divides one by the other.
        if (std::isfinite(xDpi) && std::isfinite(yDpi) && xDpi > 0 && yDpi > 0) {
            page.xDpi = xDpi;
            page.yDpi = yDpi;
        }
    }
    return page;
}

}  // namespace

std::shared_ptr<const CFaxPageDocument> CFaxPageDocument::open(const QByteArray& tiffBytes)
{
    if (tiffBytes.isEmpty())
        return nullptr;
    auto document = std::make_shared<CFaxPageDocument>();
    document->m_bytes = tiffBytes;
    return read(std::move(document));
}

std::shared_ptr<const CFaxPageDocument> CFaxPageDocument::openFile(const QString& path, std::shared_ptr<PrivateFolder> folder)
{
    auto document = std::make_shared<CFaxPageDocument>();
    document->m_path = path;
    // The document holds a share in the folder for its whole life, because decodePage opens the
    // path again on each call.
    document->m_folder = std::move(folder);
    return read(std::move(document));
}

std::shared_ptr<const CFaxPageDocument> CFaxPageDocument::read(std::shared_ptr<CFaxPageDocument> document)
{
    QFile file(document->m_path);
    MemoryStream stream{&document->m_bytes, nullptr, 0};
    // A non-empty path selects the file; otherwise the bytes in memory are read.
    if (!document->m_path.isEmpty()) {
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
            return nullptr;
        stream.file = &file;
    }
    TiffPtr tiff = openMemory(stream);
    if (!tiff)
        return nullptr;
    do {
        // A page we cannot show ends the document there; the pages before it stay.
        const std::optional<PageInfo> page = pageOf(tiff.get());
        if (!page)
            break;
        document->m_pages.push_back(*page);
    } while (document->m_pages.size() < size_t(kMaxPages) && libtiff().TIFFReadDirectory(tiff.get()) == 1);
    // When not even the first page can be shown, the caller gets null instead of an empty
    // document.
    if (document->m_pages.empty())
        return nullptr;
    return document;
}

QSizeF CFaxPageDocument::displaySize(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const PageInfo& page = m_pages[size_t(index)];
    double down = 1;
    // A normal-resolution page (about 204 by 98 dots per inch) has rows twice as tall as wide.
    if (page.xDpi > 0 && page.yDpi > 0)
        down = std::clamp(double(page.xDpi) / double(page.yDpi), 0.25, 4.0);
    // Only the height is adjusted: 1728 by 1145 pixels at 204 by 98 dots per inch are shown as
    // 1728 by 2383.
    return {double(page.width), std::round(double(page.height) * down)};
}

QImage CFaxPageDocument::decodePage(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const PageInfo& page = m_pages[size_t(index)];
    // Each call has its own file object and read position, so calls on the same document do not
    // disturb each other.
    QFile file(m_path);
    MemoryStream stream{&m_bytes, nullptr, 0};
    if (!m_path.isEmpty()) {
        if (!file.open(QIODevice::ReadOnly))
            return {};
        stream.file = &file;
    }
    TiffPtr tiff = openMemory(stream);
    if (!tiff || libtiff().TIFFSetSubDirectory(tiff.get(), page.directoryOffset) != 1)
        return {};
    // The directory is read again: it must still be the page that was checked.
    const std::optional<PageInfo> again = pageOf(tiff.get());
    if (!again || again->width != page.width || again->height != page.height)
        return {};
    QImage image(page.width, page.height, QImage::Format_Mono);
    if (image.isNull())
        return {};
    // Bit 1 is black where the file says 0 is white, and white otherwise.
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    image.setColorTable(page.minIsWhite ? QList<QRgb>{white, black} : QList<QRgb>{black, white});
    // One unreadable row discards the page, so the caller gets an empty image rather than a partly
    // filled one.
    for (int y = 0; y < page.height; ++y)
        if (libtiff().TIFFReadScanline(tiff.get(), image.scanLine(y), uint32_t(y), 0) != 1)
            return {};
    if (page.xDpi > 0 && page.yDpi > 0) {
        // QImage counts dots per metre: 204 per inch become 8031.
        image.setDotsPerMeterX(int(std::lround(page.xDpi / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(page.yDpi / 0.0254)));
    }
    return image;
}

namespace FaxImages {

// Counts the black pixels that fall into each output pixel and turns their share into a grey
// level, so thin strokes fade instead of vanishing as they could if single pixels were picked.
// Gives a null image for another format or an empty size.
QImage reduced(const QImage& mono, const QSizeF& displaySize, const QSize& box)
{
    if (mono.isNull() || mono.format() != QImage::Format_Mono || displaySize.isEmpty() || box.isEmpty())
        return {};
    // The tighter side decides, and 1.0 keeps a small page from being enlarged. A display size of
    // 1728 by 2383 in a box of 600 by 800 is scaled by 800/2383 and gives 580 by 800.
    const double scale = std::min({box.width() / displaySize.width(), box.height() / displaySize.height(), 1.0});
    const int outW = std::max(1, int(std::lround(displaySize.width() * scale)));
    const int outH = std::max(1, int(std::lround(displaySize.height() * scale)));
    const int srcW = mono.width(), srcH = mono.height();
    // Which output column each source column falls into, and how many fall into each.
    std::vector<int> column(static_cast<size_t>(srcW));
    std::vector<int> columnWeight(size_t(outW), 0);
    for (int x = 0; x < srcW; ++x) {
        // The groups need not be equally wide, hence the weights: 10 source columns on 4 output
        // columns fall into groups of 3, 2, 3 and 2. The product is formed in 64 bits so that it
        // cannot overflow.
        column[size_t(x)] = std::min(outW - 1, int(int64_t(x) * outW / srcW));
        ++columnWeight[size_t(column[size_t(x)])];
    }
    // The colour table decides which bit value is black, as decodePage sets it up either way
    // round.
    const bool oneIsBlack = mono.colorCount() == 2 && qGray(mono.color(1)) < qGray(mono.color(0));
    QImage out(outW, outH, QImage::Format_Grayscale8);
    std::vector<uint32_t> blacks(static_cast<size_t>(outW));
    int srcY = 0;
    for (int oy = 0; oy < outH; ++oy) {
        std::fill(blacks.begin(), blacks.end(), 0u);
        const int endY = std::max(srcY + 1, int(int64_t(oy + 1) * srcH / outH));
        const int rows = std::min(endY, srcH) - srcY;
        for (; srcY < endY && srcY < srcH; ++srcY) {
            const uchar* line = mono.constScanLine(srcY);
            for (int x = 0; x < srcW; ++x) {
                // The leftmost pixel is the top bit of its byte: x = 10 is found in byte 1 under
                // the mask 0x20.
                const bool bit = line[x >> 3] & (0x80 >> (x & 7));
                if (bit == oneIsBlack)
                    ++blacks[size_t(column[size_t(x)])];
            }
        }
        uchar* outLine = out.scanLine(oy);
        for (int ox = 0; ox < outW; ++ox) {
            const uint32_t total = uint32_t(std::max(1, columnWeight[size_t(ox)] * std::max(1, rows)));
            // Adding half the total rounds to the nearest level: 3 black pixels out of 9 give (765
            // + 4) / 9 = 85, so the grey value is 170.
            outLine[ox] = uchar(255 - (blacks[size_t(ox)] * 255 + total / 2) / total);
        }
    }
    return out;
}

}  // namespace FaxImages
