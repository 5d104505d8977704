/*
 * Turns 1-bit PCX pages into BwBitmap and moves such bitmaps in and out of bilevel TIFF data with
 * libtiff. PCX decoding expands the run-length data row by row into a page that starts white. TIFF
 * reading and writing run over a MemoryStream whose callbacks stand in for a file, and openMemory
 * is the one way to a handle, so a library that is not loaded shows up as empty data or no pages.
 * Bitmaps keep 1 as white throughout; readBwTiff inverts pages stored the other way.
 */
#include "QVAPI/foundation/PcxTiff.h"

#include "QVAPI/foundation/TiffLibrary.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

namespace PCXTiff {

namespace {

constexpr int kXmin = 4, kYmin = 6, kXmax = 8, kYmax = 10, kPlanes = 65, kBytesPerLine = 66;
constexpr uint8_t kRunMark = 0xC0;
// libtiff refuses single allocations above this while reading.
constexpr tmsize_t kMaxTiffAlloc = 64 * 1024 * 1024;
// A file with more pages is not one of ours.
constexpr int kMaxPages = 4096;

// Little-endian: the bytes 0x34 0x12 give 0x1234. The casts to uint8_t stop bytes from 0x80 up
// from turning negative where char is signed. The caller makes sure that offset + 1 lies within
// the data.
int u16At(const QByteArray& data, int offset)
{
    return uint8_t(data[offset]) | (uint8_t(data[offset + 1]) << 8);
}

// ---- TIFF in memory -------------------------------------------------------------------------------

struct MemoryStream
{
    QByteArray data;
    // May lie past the end after a seek; memRead then gives 0 bytes and memWrite fills the gap
    // with zeros.
    qint64 pos = 0;
};

MemoryStream* streamOf(thandle_t handle)
{
    return static_cast<MemoryStream*>(handle);
}

tmsize_t memRead(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryStream* s = streamOf(handle);
    if (size <= 0 || s->pos >= s->data.size())
        return 0;
    const tmsize_t n = std::min<tmsize_t>(size, tmsize_t(s->data.size() - s->pos));
    std::memcpy(buffer, s->data.constData() + s->pos, size_t(n));
    s->pos += n;
    return n;
}

tmsize_t memWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryStream* s = streamOf(handle);
    if (size < 0)
        return -1;
    // Writing inside the existing data overwrites it without shortening it, which libtiff needs
    // when it goes back to fill in directory offsets.
    const qint64 end = s->pos + size;
    if (end > s->data.size())
        s->data.resize(qsizetype(end), '\0');
    std::memcpy(s->data.data() + s->pos, buffer, size_t(size));
    s->pos = end;
    return size;
}

toff_t memSeek(thandle_t handle, toff_t offset, int whence)
{
    MemoryStream* s = streamOf(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = s->pos;
    else if (whence == SEEK_END)
        base = s->data.size();
    // A relative offset may be negative.
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > qint64(1) << 40)
        return toff_t(-1);
    s->pos = target;
    return toff_t(target);
}

int memClose(thandle_t)
{
    return 0;
}

toff_t memSize(thandle_t handle)
{
    return toff_t(streamOf(handle)->data.size());
}

int memMap(thandle_t, void**, toff_t*)
{
    // 0 tells libtiff that there is no mapping, so it uses memRead.
    return 0;
}

void memUnmap(thandle_t, void*, toff_t) {}

// Messages of the library are dropped: a page that cannot be read or written is answered as such.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The handle keeps the stream's address, so the stream must outlive it and stay where it is. Null
// when libtiff is not loaded or cannot open the data.
TIFF* openMemory(MemoryStream& stream, const char* mode)
{
    if (!libtiff().loaded)
        return nullptr;
    TIFFOpenOptions* options = libtiff().TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    libtiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAlloc);
    libtiff().TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    libtiff().TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFF* tiff = libtiff().TIFFClientOpenExt("memory", mode, &stream, memRead, memWrite, memSeek, memClose, memSize, memMap,
                                   memUnmap, options);
    libtiff().TIFFOpenOptionsFree(options);
    return tiff;
}

struct TiffCloser
{
    void operator()(TIFF* tiff) const { libtiff().TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

bool writePage(TIFF* tiff, const BwBitmap& page)
{
    // The size must match exactly, because the rows below are copied from bits without another
    // check.
    if (page.width < 1 || page.height < 1 || page.bits.size() != size_t(page.bytesPerRow()) * size_t(page.height))
        return false;
    libtiff().TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(page.width));
    libtiff().TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(page.height));
    libtiff().TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    libtiff().TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    libtiff().TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    // Sample 1 is white.
    libtiff().TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
    libtiff().TIFFSetField(tiff, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    // Compression goes before GROUP3OPTIONS, since libtiff knows that tag only once the Group 3
    // codec is set. The value 0 asks for one-dimensional coding.
    libtiff().TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX3));
    libtiff().TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
    libtiff().TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(page.height));
    // Without it a viewer shows a normal-mode page twice as tall as the paper.
    if (page.xDpi > 0 && page.yDpi > 0) {
        libtiff().TIFFSetField(tiff, TIFFTAG_XRESOLUTION, page.xDpi);
        libtiff().TIFFSetField(tiff, TIFFTAG_YRESOLUTION, page.yDpi);
        libtiff().TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    }
    std::vector<uint8_t> row(size_t(page.bytesPerRow()));
    for (int y = 0; y < page.height; ++y) {
        // The library may change the row it is given.
        std::memcpy(row.data(), page.bits.data() + size_t(y) * row.size(), row.size());
        if (libtiff().TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            return false;
    }
    // Finishes this page and starts an empty directory, so the next page must set all its tags
    // again.
    return libtiff().TIFFWriteDirectory(tiff) == 1;
}

QByteArray writePages(const std::vector<BwBitmap>& pages)
{
    if (pages.empty())
        return {};
    MemoryStream stream;
    {
        // The block closes the TIFF before stream.data is returned, because TIFFClose may still
        // write. A page that fails discards the pages before it too.
        TiffPtr tiff(openMemory(stream, "w"));
        if (!tiff)
            return {};
        for (const BwBitmap& page : pages)
            if (!writePage(tiff.get(), page))
                return {};
    }
    return stream.data;
}

}  // namespace

std::optional<BwBitmap> decodeBwPcx(const QByteArray& pcx)
{
    if (pcx.size() < kHeaderSize)
        return std::nullopt;
    // Both ends belong to the page: Xmin 0 and Xmax 1727 give 1728 pixels. An Xmax below Xmin
    // gives less than 1 and is refused.
    const int width = u16At(pcx, kXmax) - u16At(pcx, kXmin) + 1;
    const int height = u16At(pcx, kYmax) - u16At(pcx, kYmin) + 1;
    if (width < 1 || height < 1 || width > kMaxWidth || height > kMaxHeight)
        return std::nullopt;
    const qint64 lineBytes = qint64(uint8_t(pcx[kPlanes])) * u16At(pcx, kBytesPerLine);

    BwBitmap page;
    page.width = width;
    page.height = height;
    const size_t rowBytes = size_t(page.bytesPerRow());
    page.bits.assign(rowBytes * size_t(height), 0xFF);
    // The width's bits of each row; the rest of a row's bytes are only counted.
    const uint8_t lastMask = uint8_t(0xFF << (rowBytes * 8 - size_t(width)));

    const auto* data = reinterpret_cast<const uint8_t*>(pcx.constData());
    const qsizetype size = pcx.size();
    qsizetype p = kHeaderSize;
    for (int y = 0; y < height && p < size; ++y) {
        uint8_t* row = page.bits.data() + size_t(y) * rowBytes;
        qint64 have = 0;
        // The count in have runs on past rowBytes, so surplus bytes of a row are consumed without
        // being stored. For width 1730, rowBytes is 217 and lastMask 0xC0: a black last byte 0x00
        // is stored as 0x3F, two black pixels and six white padding bits.
        const auto put = [&](uint8_t value, qint64 times) {
            for (qint64 i = 0; i < times && have + i < qint64(rowBytes); ++i) {
                const size_t at = size_t(have + i);
                // Bits past the width keep the padding's white.
                row[at] = at + 1 == rowBytes ? uint8_t((value & lastMask) | ~lastMask) : value;
            }
            have += times;
        };
        while (have < lineBytes && p < size) {
            const uint8_t b = data[p];
            // 0xC5 0x00 is a run of five black bytes, 40 pixels. A run code that ends the data has
            // no value byte after it, so it is taken as plain data instead of reading past the
            // end.
            if (b <= kRunMark || p + 1 >= size) {
                put(b, 1);
                p += 1;
            } else {
                put(data[p + 1], b - kRunMark);
                p += 2;
            }
        }
    }
    return page;
}

QByteArray writeBwTiff(const BwBitmap& bitmap)
{
    return writePages({bitmap});
}

QByteArray writeBwTiffPages(const std::vector<BwBitmap>& pages)
{
    // The same page limit as in readBwTiff, so a file written here is not refused there for its
    // page count.
    return pages.size() > size_t(kMaxPages) ? QByteArray() : writePages(pages);
}

QByteArray convertBwPcxDataToTiff(const QByteArray& pcx, FaxResolution resolution)
{
    std::optional<BwBitmap> page = decodeBwPcx(pcx);
    if (!page)
        return QByteArray();
    page->xDpi = kFaxDpiAcross;
    page->yDpi = faxDpiDown(resolution);
    return writeBwTiff(*page);
}

std::optional<std::vector<BwBitmap>> readBwTiff(const QByteArray& tiffData, size_t maxBytes)
{
    MemoryStream stream;
    stream.data = tiffData;
    // The m in the mode turns memory mapping off. Opening with r has already loaded the first
    // page's directory, which is why the loop moves on at its end.
    TiffPtr tiff(openMemory(stream, "rm"));
    if (!tiff)
        return std::nullopt;
    std::vector<BwBitmap> pages;
    size_t decoded = 0;
    do {
        if (pages.size() >= size_t(kMaxPages))
            return std::nullopt;
        // Filled through variadic calls, so each variable's type must match what libtiff stores
        // for the tag. Width and height stay 0 when their tag is missing and are then refused.
        uint32_t width = 0, height = 0;
        uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
        libtiff().TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
        libtiff().TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
        libtiff().TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        libtiff().TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        libtiff().TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
        libtiff().TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
        if (bits != 1 || samples != 1 || planar != PLANARCONFIG_CONTIG || libtiff().TIFFIsTiled(tiff.get())
            || (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_MINISWHITE) || width < 1
            || height < 1 || width > uint32_t(kMaxWidth) || height > uint32_t(kMaxHeight))
            return std::nullopt;
        BwBitmap page;
        page.width = int(width);
        page.height = int(height);
        const size_t rowBytes = size_t(page.bytesPerRow());
        // TIFFReadScanline writes this many bytes into a row, so another size would overrun or
        // underfill it.
        if (libtiff().TIFFScanlineSize(tiff.get()) != tmsize_t(rowBytes))
            return std::nullopt;
        // Counted before the page is allocated. The largest page, 4864 by 32768, takes 608 x 32768
        // = 19,922,944 bytes.
        decoded += rowBytes * height;
        if (decoded > maxBytes)
            return std::nullopt;
        page.bits.resize(rowBytes * height);
        float xDpi = 0, yDpi = 0;
        uint16_t unit = RESUNIT_INCH;
        libtiff().TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
        if (libtiff().TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xDpi) == 1
            && libtiff().TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yDpi) == 1) {
            // 80 dots per centimetre become 203.2 per inch. A unit that is neither gives factor 0,
            // so the test below leaves the resolution unknown.
            const float perInch = unit == RESUNIT_CENTIMETER ? 2.54f : unit == RESUNIT_INCH ? 1.0f : 0.0f;
            xDpi *= perInch;
            yDpi *= perInch;
            // A resolution that is no number, or none, is left out of what is written again.
            if (std::isfinite(xDpi) && std::isfinite(yDpi) && xDpi > 0 && yDpi > 0) {
                page.xDpi = xDpi;
                page.yDpi = yDpi;
            }
        }
        // For width 1730, 217 bytes hold 6 spare bits, and 0xFF >> 2 gives 0x3F; a width that
        // fills its bytes gives 0.
        const uint8_t padding = uint8_t(0xFF >> (8 - (rowBytes * 8 - width)));
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = page.bits.data() + size_t(y) * rowBytes;
            if (libtiff().TIFFReadScanline(tiff.get(), row, y, 0) != 1)
                return std::nullopt;
            // Inverting comes before the padding is set, or the padding would turn black.
            if (photometric == PHOTOMETRIC_MINISWHITE)
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = uint8_t(~row[i]);
            // The bits past the width are white, as a decoded page has them.
            row[rowBytes - 1] |= padding;
        }
        pages.push_back(std::move(page));
    } while (libtiff().TIFFReadDirectory(tiff.get()) == 1);
    return pages;
}

bool joinTiffFiles(const QStringList& inputs, const QString& output)
{
    std::vector<BwBitmap> pages;
    for (const QString& input : inputs) {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        std::optional<std::vector<BwBitmap>> read = readBwTiff(file.readAll());
        // readAll returns what it got even when reading fails, so the file's error is checked as
        // well.
        if (!read || file.error() != QFileDevice::NoError || pages.size() + read->size() > size_t(kMaxPages))
            return false;
        for (BwBitmap& page : *read)
            pages.push_back(std::move(page));
    }
    // The output is not touched until all inputs are read and encoded, so it may be one of the
    // inputs. An empty input list gives no data and ends in false.
    const QByteArray joined = writePages(pages);
    if (joined.isEmpty())
        return false;
    // QSaveFile writes to a temporary file; without commit that is dropped and an existing output
    // stays.
    QSaveFile out(output);
    return out.open(QIODevice::WriteOnly) && out.write(joined) == joined.size() && out.commit();
}

}  // namespace PCXTiff
