#include "sendoraSpooler/PcxEncoder.h"

#include "Platform/WireBytes.h"

#include <QColor>

#include <algorithm>
#include <vector>

namespace monochrome {

namespace {

constexpr int kMaxRun = 63;
constexpr int kMaxSide = 65536;

// Branch-free, so that a row's pixels are tested side by side.
inline uint8_t whiteBit(QRgb pixel)
{
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    const uint32_t low = std::min(std::min(r, g), b);
    const uint32_t high = std::max(std::max(r, g), b);
    return uint8_t((pixel >> 24) == 0) | uint8_t(low + high >= 384);
}

void writeHeader(uint8_t* h, int width, int height)
{
    h[0] = 0x0A;
    h[1] = 0;  // version
    h[2] = 1;  // run-length encoding
    h[3] = 1;  // bits per pixel
    wire::put16(h, 8, uint16_t(width - 1));
    wire::put16(h, 10, uint16_t(height - 1));
    std::fill(h + 16, h + 58, uint8_t(0xFF));
    h[65] = 1;  // colour planes
    wire::put16(h, 66, uint16_t(width / 8));
    wire::put16(h, 68, 1);  // palette information
}

void encodeRow(const uint8_t* row, int length, QByteArray& out)
{
    int i = 0;
    while (i < length) {
        const uint8_t value = row[i];
        int run = 1;
        while (i + run < length && run < kMaxRun && row[i + run] == value)
            ++run;
        if (run > 1 || value >= 0xC0)
            out += char(0xC0 + run);
        out += char(value);
        i += run;
    }
}

}  // namespace

QByteArray monochromeImageDataPcxNew(const QImage& source)
{
    if (source.isNull() || source.width() > kMaxSide || source.height() > kMaxSide)
        return QByteArray();
    // Straight (not premultiplied) colours: a pixel keeps its own red, green and blue.
    const QImage image = (source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32)
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = (width + 7) / 8;

    QByteArray out(kHeaderSize, '\0');
    writeHeader(reinterpret_cast<uint8_t*>(out.data()), width, height);
    // A white page compresses to a few bytes a row; a busy one seldom beyond its raw size.
    out.reserve(kHeaderSize + qsizetype(height) * rowBytes / 2 + kTrailerSize);

    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const int whole = width / 8;
        for (int i = 0; i < whole; ++i) {
            const QRgb* p = pixels + 8 * i;
            // Most of a page is paper.
            if ((p[0] & p[1] & p[2] & p[3] & p[4] & p[5] & p[6] & p[7]) == 0xFFFFFFFFu) {
                row[size_t(i)] = 0xFF;
                continue;
            }
            row[size_t(i)] = uint8_t(whiteBit(p[0]) << 7 | whiteBit(p[1]) << 6 | whiteBit(p[2]) << 5 | whiteBit(p[3]) << 4
                                     | whiteBit(p[4]) << 3 | whiteBit(p[5]) << 2 | whiteBit(p[6]) << 1 | whiteBit(p[7]));
        }
        if (whole < rowBytes) {
            uint8_t last = 0;  // the pixels beyond the width stay 0 bits
            for (int x = 8 * whole; x < width; ++x)
                last |= uint8_t(whiteBit(pixels[x]) << (7 - (x & 7)));
            row[size_t(whole)] = last;
        }
        encodeRow(row.data(), rowBytes, out);
    }

    const qsizetype trailer = out.size();
    out.resize(trailer + kTrailerSize, '\0');
    auto* t = reinterpret_cast<uint8_t*>(out.data()) + trailer;
    t[0] = 0xC0;
    t[4] = t[5] = t[6] = 0xFF;  // colour 1: white; colour 0 (black) stays 0, 0, 0
    return out;
}

}  // namespace monochrome
