#pragma once
// Fax pages as 1-bit PCX files with run-length encoding: a 128-byte header, the rows top first (bit 1
// white, most significant bit first, the last byte of a row filled up with 0 bits, each row encoded
// on its own with runs of at most 63 bytes) and a 769-byte trailer (0xC0, black, white, zeros).
#include <QByteArray>
#include <QImage>

namespace monochrome {

constexpr int kHeaderSize = 128;
constexpr int kTrailerSize = 769;

// The PCX file of the image at one pixel per image pixel: a fully transparent pixel is white, any
// other is white when the smallest plus the largest of its red, green and blue reach 384, else black
// (no dithering). A 1-bit image (QImage::Format_Mono with two colours) is taken as it is, each of its
// colours by the same rule. Empty for a null image or one wider or taller than the format's 65536
// pixels.
QByteArray monochromeImageDataPcxNew(const QImage& image);

}  // namespace monochrome
