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

// The encoded file, written in place; there is always room for a row's worst case (every byte a
// single byte that needs its run code) and the trailer.
class PcxWriter
{
public:
    PcxWriter(int width, int height)
        : m_rowBytes((width + 7) / 8),
          // A white page compresses to a few bytes a row; a busy one seldom beyond half its raw size.
          m_out(kHeaderSize + qsizetype(height) * m_rowBytes / 2 + worstRow() + kTrailerSize, Qt::Uninitialized)
    {
        std::fill(m_out.begin(), m_out.begin() + kHeaderSize, '\0');
        writeHeader(reinterpret_cast<uint8_t*>(m_out.data()), width, height);
        m_at = reinterpret_cast<uint8_t*>(m_out.data()) + kHeaderSize;
    }

    int rowBytes() const { return m_rowBytes; }

    void row(const uint8_t* row)
    {
        const qsizetype used = m_at - reinterpret_cast<uint8_t*>(m_out.data());
        if (m_out.size() - used < worstRow() + kTrailerSize) {
            m_out.resize(std::max(2 * m_out.size(), used + worstRow() + kTrailerSize));
            m_at = reinterpret_cast<uint8_t*>(m_out.data()) + used;
        }
        uint8_t* out = m_at;
        int i = 0;
        while (i < m_rowBytes) {
            const uint8_t value = row[i];
            int run = 1;
            while (i + run < m_rowBytes && run < kMaxRun && row[i + run] == value)
                ++run;
            if (run > 1 || value >= 0xC0)
                *out++ = uint8_t(0xC0 + run);
            *out++ = value;
            i += run;
        }
        m_at = out;
    }

    QByteArray finish()
    {
        uint8_t* t = m_at;
        std::fill(t, t + kTrailerSize, uint8_t(0));
        t[0] = 0xC0;
        t[4] = t[5] = t[6] = 0xFF;  // colour 1: white; colour 0 (black) stays 0, 0, 0
        m_out.truncate(qsizetype(t + kTrailerSize - reinterpret_cast<uint8_t*>(m_out.data())));
        return std::move(m_out);
    }

private:
    qsizetype worstRow() const { return 2 * qsizetype(m_rowBytes); }

    const int m_rowBytes;
    QByteArray m_out;
    uint8_t* m_at = nullptr;
};

// A 1-bit image a byte at a time: each of its two colours is black or white by the threshold, so its
// bytes are kept, turned over, or filled.
QByteArray encodeMono(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const bool oneWhite = whiteBit(image.color(1)), zeroWhite = whiteBit(image.color(0));
    // Byte = (source & keep) ^ flip.
    const uint8_t keep = oneWhite != zeroWhite ? 0xFF : 0x00;
    const uint8_t flip = zeroWhite ? 0xFF : 0x00;
    PcxWriter pcx(width, height);
    const int rowBytes = pcx.rowBytes();
    // The bits beyond the width are 0.
    const auto lastMask = uint8_t(0xFF << (rowBytes * 8 - width));
    const bool asStored = keep == 0xFF && flip == 0 && lastMask == 0xFF;
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int y = 0; y < height; ++y) {
        const uchar* bits = image.constScanLine(y);
        if (asStored) {
            pcx.row(bits);
            continue;
        }
        for (int i = 0; i < rowBytes; ++i)
            row[size_t(i)] = uint8_t((bits[i] & keep) ^ flip);
        row[size_t(rowBytes - 1)] &= lastMask;
        pcx.row(row.data());
    }
    return pcx.finish();
}

}  // namespace

QByteArray monochromeImageDataPcxNew(const QImage& source)
{
    if (source.isNull() || source.width() > kMaxSide || source.height() > kMaxSide)
        return QByteArray();
    if (source.format() == QImage::Format_Mono && source.colorCount() == 2)
        return encodeMono(source);
    // Straight (not premultiplied) colours: a pixel keeps its own red, green and blue.
    const QImage image = (source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32)
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    PcxWriter pcx(width, height);
    const int rowBytes = pcx.rowBytes();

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
        pcx.row(row.data());
    }
    return pcx.finish();
}

}  // namespace monochrome
