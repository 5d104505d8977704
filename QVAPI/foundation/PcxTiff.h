#pragma once
// Fax pages between the printer's 1-bit PCX files and TIFF: a PCX page decoded into a black-and-white
// bitmap and written as a single-page TIFF with CCITT Group 3 compression, and single-page TIFF files
// joined into one multi-page file. The PCX data comes from files on disk and is not trusted: the
// decoder stops at the end of the data and refuses sizes no fax page has.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace PCXTiff {

// The header's size; the run-length data starts after it.
inline constexpr int kHeaderSize = 128;
// The largest page accepted: wider than any fax line (A3 at the finest resolution has 4864 pixels)
// or taller than a few metres of paper is no fax page.
inline constexpr int kMaxWidth = 4864;
inline constexpr int kMaxHeight = 32768;

// The two fax resolutions, in dots per inch: 204 across and 98 (normal) or 196 (fine) down.
enum class FaxResolution { Normal, Fine };
inline constexpr float kFaxDpiAcross = 204;
inline constexpr float faxDpiDown(FaxResolution r)
{
    return r == FaxResolution::Fine ? 196 : 98;
}

// One bit per pixel, rows top first, the most significant bit the leftmost pixel, 1 white, 0 black;
// each row padded to whole bytes.
struct BwBitmap
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
    // Dots per inch across and down; 0 when not known (then none is written).
    float xDpi = 0;
    float yDpi = 0;

    int bytesPerRow() const { return (width + 7) / 8; }
    bool pixel(int x, int y) const { return bits[size_t(y) * size_t(bytesPerRow()) + size_t(x / 8)] & (0x80 >> (x % 8)); }
};

// Decodes the page: width Xmax - Xmin + 1 and height Ymax - Ymin + 1 from the header, rows of
// BytesPerLine x NPlanes decoded bytes each (a run code is a byte above 192 that is not the data's
// last byte; a run's surplus beyond a row is dropped). Pixels the data does not reach, because it
// ends early or its rows are too short for the width, stay white. Nothing for data shorter than the
// header or a size below 1 or above the limits.
std::optional<BwBitmap> decodeBwPcx(const QByteArray& pcx);

// The page as a single-page TIFF (1 bit per sample, sample 1 white, CCITT Group 3) at the fax
// resolution, which a PCX page does not carry; empty when the page cannot be decoded or written.
QByteArray convertBwPcxDataToTiff(const QByteArray& pcx, FaxResolution resolution = FaxResolution::Fine);

// A bitmap as a single-page Group 3 TIFF, with its resolution when it has one; empty for an empty
// bitmap or when writing fails.
QByteArray writeBwTiff(const BwBitmap& bitmap);
// The bitmaps as the pages of one Group 3 TIFF, in order; empty for no page or when writing fails.
QByteArray writeBwTiffPages(const std::vector<BwBitmap>& pages);

// The pages of a TIFF file, in order, with their resolutions in dots per inch; nothing when it cannot
// be read as a bilevel TIFF, or when its pages would take more than `maxBytes` decoded (a small file
// can name many large pages).
std::optional<std::vector<BwBitmap>> readBwTiff(const QByteArray& tiff, size_t maxBytes = SIZE_MAX);

// Writes every page of the bilevel TIFF files, in order and with their resolutions, into one Group 3
// file at `output`, which replaces an existing file only once it is complete. False when an input
// cannot be read or the output cannot be written.
bool joinTiffFiles(const QStringList& inputs, const QString& output);

}  // namespace PCXTiff
