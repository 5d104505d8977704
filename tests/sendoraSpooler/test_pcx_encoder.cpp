// The 1-bit PCX pages: header, rows and trailer byte for byte, the threshold, and the pages read
// back by our strict reader and by an independent one.
#include "PcxReader.h"
#include "sendoraSpooler/PcxEncoder.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using monochrome::monochromeImageDataPcxNew;

// Pins down the PCX encoder from several sides. Small helpers spell out expected bytes, turn row
// bytes into an image and cut the coded rows out of a file, so that header, runs and trailer can
// be compared exactly. Larger pictures are instead encoded and read back pixel by pixel, through
// readPcx and through a Python script that shares no code with it. One-bit images are checked
// against the file made from the same picture in full colour. Each test builds its own images, so
// they can run in any order.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    // The values come as int so that sums such as 0xC0 + 63 = 255 can be written without a
    // narrowing error; the cast keeps the low 8 bits.
    for (int v : values)
        out += char(v);
    return out;
}

QByteArray repeat(const QByteArray& part, int times)
{
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// A one-row image whose pixels spell the given row bytes (bit 1 white).
QImage rowOf(const QByteArray& rowBytes, int width = -1)
{
    // Without a width every bit becomes a pixel. A given width may leave bits of the last byte
    // unused, but needs (width + 7) / 8 bytes in the array: 13 pixels need 2.
    if (width < 0)
        width = int(rowBytes.size()) * 8;
    QImage image(width, 1, QImage::Format_RGB32);
    // The highest bit is the leftmost pixel: x = 10 reads byte 1 with the mask 0x80 >> 2 = 0x20.
    for (int x = 0; x < width; ++x)
        image.setPixel(x, 0, (uint8_t(rowBytes[x / 8]) & (0x80 >> (x % 8))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

QByteArray encodedRows(const QByteArray& pcx)
{
    return pcx.mid(monochrome::kHeaderSize, pcx.size() - monochrome::kHeaderSize - monochrome::kTrailerSize);
}

}  // namespace

TEST(PcxEncoder, FaxPageHeaderRowsAndTrailer)
{
    // A white row above a black one, 1728 pixels wide.
    QImage image(1728, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < 1728; ++x)
        image.setPixel(x, 1, qRgb(0, 0, 0));
    const QByteArray pcx = monochromeImageDataPcxNew(image);

    QByteArray header(128, '\0');
    header[0] = 0x0A;
    header[2] = 1;
    header[3] = 1;
    // The right edge is width - 1, low byte first: 1727 = 0x06BF gives 0xBF, then 0x06.
    header[8] = char(1727 & 0xFF);
    header[9] = char(1727 >> 8);
    header[10] = 1;  // bottom: height - 1
    for (int i = 16; i < 58; ++i)
        header[i] = char(0xFF);
    header[65] = 1;
    // Bytes per line, 1728 / 8 = 216; the high byte at 67 stays 0.
    header[66] = char(216);
    header[68] = 1;
    EXPECT_EQ(pcx.left(128).toHex(' '), header.toHex(' '));

    // A run byte is 0xC0 plus the count and holds at most 63, so the 216 equal bytes of a row
    // split into 63 + 63 + 63 + 27. The black row writes the same run bytes as plain numbers: 0xFF
    // and 0xDB.
    const QByteArray white = repeat(bytes({0xC0 + 63, 0xFF}), 3) + bytes({0xC0 + 27, 0xFF});
    const QByteArray black = repeat(bytes({0xFF, 0x00}), 3) + bytes({0xDB, 0x00});
    EXPECT_EQ(encodedRows(pcx).toHex(' '), (white + black).toHex(' '));

    const QByteArray trailer = bytes({0xC0, 0, 0, 0, 255, 255, 255}) + QByteArray(762, '\0');
    EXPECT_EQ(pcx.right(769), trailer);
}

TEST(PcxEncoder, RunLengthsOfOneRow)
{
    // A data byte of 0xC0 or more would be read as a run byte, so even a single one is written as
    // a run of one: 0xC5 becomes C1 C5. After a full run of 63, a leftover 0x00 can stand alone,
    // but a leftover 0xFF needs C1 again.
    const struct
    {
        const char* what;
        QByteArray row;
        int width;
        QByteArray encoded;
    } rows[] = {
        {"single byte with both high bits set", bytes({0xC5}), -1, bytes({0xC1, 0xC5})},
        {"single byte below 0xC0", bytes({0x3F}), -1, bytes({0x3F})},
        {"single byte 0xC0", bytes({0xC0}), -1, bytes({0xC1, 0xC0})},
        {"two equal bytes", bytes({0x12, 0x12, 0x34}), -1, bytes({0xC2, 0x12, 0x34})},
        {"64 bytes of 0x00", QByteArray(64, '\0'), -1, bytes({0xFF, 0x00, 0x00})},
        {"64 bytes of 0xFF", QByteArray(64, char(0xFF)), -1, bytes({0xFF, 0xFF, 0xC1, 0xFF})},
        {"63 bytes then another", QByteArray(63, char(0x55)) + bytes({0x56}), -1, bytes({0xFF, 0x55, 0x56})},
        // 13 white pixels: the second byte is filled up with three 0 bits.
        {"odd width", bytes({0xFF, 0xFF}), 13, bytes({0xC1, 0xFF, 0xC1, 0xF8})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray pcx = monochromeImageDataPcxNew(rowOf(row.row, row.width));
        EXPECT_EQ(encodedRows(pcx).toHex(' '), row.encoded.toHex(' '));
    }
    // A row never runs on into the next one.
    QImage twoRows(8, 2, QImage::Format_RGB32);
    twoRows.fill(Qt::white);
    // A run carried over the row's end would give C2 FF instead.
    EXPECT_EQ(encodedRows(monochromeImageDataPcxNew(twoRows)), bytes({0xC1, 0xFF, 0xC1, 0xFF}));
    // The header gives the bytes per line rounded down.
    EXPECT_EQ(readPcx(monochromeImageDataPcxNew(rowOf(bytes({0xFF, 0xFF}), 13))).bytesPerLineInHeader, 1);
}

TEST(PcxEncoder, ThresholdOnLightness)
{
    // The rows fix the rule that a pixel is white when its smallest and largest channel add up to
    // 384 or more: 191 + 192 = 383 is still black. Full transparency counts as white whatever the
    // colour, while half transparency leaves the decision to the colour.
    const struct
    {
        const char* what;
        QImage::Format format;
        QColor colour;
        bool white;
    } rows[] = {
        {"transparent black", QImage::Format_ARGB32, QColor(0, 0, 0, 0), true},
        {"transparent black, premultiplied", QImage::Format_ARGB32_Premultiplied, QColor(0, 0, 0, 0), true},
        {"200, 200, 100: 100 + 200 = 300", QImage::Format_RGB32, QColor(200, 200, 100), false},
        {"255, 255, 130: 130 + 255 = 385", QImage::Format_RGB32, QColor(255, 255, 130), true},
        {"192, 192, 192: exactly 384", QImage::Format_RGB32, QColor(192, 192, 192), true},
        {"191, 192, 192: 383", QImage::Format_RGB32, QColor(191, 192, 192), false},
        {"half-transparent white keeps its colour", QImage::Format_ARGB32_Premultiplied, QColor(255, 255, 255, 128), true},
        {"half-transparent black keeps its colour", QImage::Format_ARGB32, QColor(0, 0, 0, 128), false},
        {"grey scale image", QImage::Format_Grayscale8, QColor(200, 200, 200), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QImage image(8, 1, row.format);
        image.fill(Qt::black);
        image.setPixelColor(0, 0, row.colour);
        const QByteArray rowBytes = encodedRows(monochromeImageDataPcxNew(image));
        ASSERT_FALSE(rowBytes.isEmpty());
        // Eight pixels make one data byte, 0x80 or 0x00 here, and the tested pixel is its highest
        // bit. Taking the last byte skips a run byte, should one precede it.
        EXPECT_EQ((uint8_t(rowBytes.back()) & 0x80) != 0, row.white);
    }
}

TEST(PcxEncoder, NoPageForImagesTheFormatCannotHold)
{
    EXPECT_TRUE(monochromeImageDataPcxNew(QImage()).isEmpty());
    EXPECT_TRUE(monochromeImageDataPcxNew(QImage(65537, 1, QImage::Format_RGB32)).isEmpty());
    // The header stores width - 1 in 16 bits, so 65536 pixels give 65535 and just fit, while 65537
    // would need a 17th bit.
    EXPECT_FALSE(monochromeImageDataPcxNew(QImage(65536, 1, QImage::Format_RGB32)).isEmpty());
}

TEST(PcxEncoder, PagesReadBackAsDrawn)
{
    // A busy page: stripes, runs longer than 63 bytes, single dark pixels and an odd width.
    for (const int width : {1728, 1000, 77}) {
        // 77 pixels fill 9 bytes and 5 bits of a tenth, which tests the padded last byte; 1728 and
        // 1000 end on whole bytes.
        SCOPED_TRACE(width);
        QImage image(width, 40, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x) {
                // Four bands of ten rows: all white, stripes 3 pixels wide that shift with the
                // row, one dark pixel at x = y * 7, and white only right of x = 600. At width 77
                // the third band is all white, as its dark pixels start at x = 140, and the fourth
                // all black.
                const bool white = y < 10 ? true : y < 20 ? (x / 3 + y) % 2 == 0 : y < 30 ? x != y * 7 : x > 600;
                image.setPixel(x, y, white ? qRgb(250, 250, 250) : qRgb(20, 30, 40));
            }
        const PcxPage page = readPcx(monochromeImageDataPcxNew(image));
        ASSERT_TRUE(page.error.isEmpty()) << page.error.toStdString();
        ASSERT_EQ(page.image.size(), image.size());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(page.image.pixelColor(x, y).value() == 255, qRed(image.pixel(x, y)) > 128) << x << "," << y;
    }
}

TEST(PcxEncoder, AnIndependentReaderSeesTheSamePage)
{
    QImage image(1728, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 8; y < 56; ++y)
        for (int x = (y * 13) % 200; x < 1728; x += 5 + y % 7)
            image.setPixel(x, y, qRgb(0, 0, 0));
    QTemporaryDir dir;
    QFile pcx(dir.filePath(QStringLiteral("page.pcx")));
    ASSERT_TRUE(pcx.open(QIODevice::WriteOnly));
    pcx.write(monochromeImageDataPcxNew(image));
    // Closing writes out buffered data before the other process opens the file.
    pcx.close();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {qorvelSourceDir() + QStringLiteral("/tests/sendoraSpooler/pcx_to_png.py"), pcx.fileName(),
                  dir.filePath(QStringLiteral("page.png"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().constData()
                                    << python.readAllStandardError().constData();
    const QImage back(dir.filePath(QStringLiteral("page.png")));
    // A picture that failed to load is a null image of size 0 × 0, so this stops the test before
    // its pixels are read.
    ASSERT_EQ(back.size(), image.size());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(qGray(back.pixel(x, y)), qGray(image.pixel(x, y))) << x << "," << y;
}

TEST(PcxEncoder, OneBitImagesGiveTheFileOfTheirColours)
{
    for (const int width : {1728, 77}) {
        SCOPED_TRACE(width);
        QImage colour(width, 24, QImage::Format_RGB32);
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < width; ++x)
                colour.setPixel(x, y, (x * 7 + y * 3) % 11 < 4 || x == y ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        const QByteArray expected = monochromeImageDataPcxNew(colour);

        // Bit 1 white, and the same picture with bit 1 black.
        QImage mono(width, colour.height(), QImage::Format_Mono);
        // setPixel on a one-bit image takes an index into this table, not a colour.
        mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < colour.height(); ++y)
            for (int x = 0; x < width; ++x)
                mono.setPixel(x, y, qRed(colour.pixel(x, y)) ? 1 : 0);
        EXPECT_EQ(monochromeImageDataPcxNew(mono), expected);
        // Flipping the bits and swapping the table cancel out, so the picture stays the same and
        // so must the file. An encoder that copied bits without consulting the table would fail
        // here.
        mono.invertPixels();
        mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        EXPECT_EQ(monochromeImageDataPcxNew(mono), expected);

        // Each colour by the threshold: (200, 200, 100) is black, a transparent one white.
        mono.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 200, 100)});
        QImage white(width, colour.height(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QImage black = white;
        black.fill(Qt::black);
        EXPECT_EQ(monochromeImageDataPcxNew(mono), expected);
        // Both entries are white by the threshold, the second with exactly 192 + 192 = 384, so the
        // pattern in the bits must vanish.
        mono.setColorTable({qRgb(255, 255, 255), qRgb(192, 192, 192)});
        EXPECT_EQ(monochromeImageDataPcxNew(mono), monochromeImageDataPcxNew(white));
        // Both entries are black now, with sums of 20 and 300.
        mono.setColorTable({qRgb(10, 10, 10), qRgb(200, 200, 100)});
        EXPECT_EQ(monochromeImageDataPcxNew(mono), monochromeImageDataPcxNew(black));
    }
}
