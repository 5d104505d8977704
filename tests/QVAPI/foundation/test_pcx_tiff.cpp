// Fax pages from 1-bit PCX to Group 3 TIFF: the run-length rules, pages that end early or claim
// impossible sizes, and what libtiff's own tools read back from the single and the joined files.
#include "QVAPI/foundation/PcxTiff.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace PCXTiff;

namespace {

// A PCX header for a page of the size (one plane) followed by the encoded bytes.
QByteArray pcx(int width, int height, int bytesPerLine, const QByteArray& data, int planes = 1, int xmin = 0)
{
    // Fields not set below stay zero, among them the top edge at offset 6.
    QByteArray header(kHeaderSize, '\0');
    // PCX stores its 16-bit numbers with the low byte first.
    const auto u16 = [&](int at, int value) {
        header[at] = char(value & 0xFF);
        header[at + 1] = char((value >> 8) & 0xFF);
    };
    // The PCX signature byte; below it, 1 at offset 2 selects run-length encoding and 1 at offset
    // 3 means one bit per pixel.
    header[0] = 0x0A;
    header[2] = 1;
    header[3] = 1;
    u16(4, xmin);
    // The edges are inclusive, so a width of 8 starting at 0 gives a right edge of 7.
    u16(8, xmin + width - 1);
    u16(10, height - 1);
    header[65] = char(planes);
    // Passed separately from the width so that tests can describe lines that are longer or shorter
    // than the pixels need.
    u16(66, bytesPerLine);
    return header + data;
}

// Takes int values because a braced list of char would reject constants such as 0xFF as narrowing
// where char is signed.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(uint8_t(v));
    return out;
}

// Writes a set pixel, which is white, as 1 and a black one as 0, leftmost first.
std::string rowOf(const BwBitmap& page, int y)
{
    std::string out;
    for (int x = 0; x < page.width; ++x)
        out += page.pixel(x, y) ? '1' : '0';
    return out;
}

}  // namespace

TEST(PcxDecode, RunCodesDataBytesAndLineEnds)
{
    // A byte with both top bits set is a run code: its low six bits count how often the next byte
    // repeats. 0xC1 0xFF is thus one 0xFF. 0xC0 would count zero and 0xC3 at the very end has no
    // byte to repeat, so both stand for themselves. In the line-end case 0xC3 0x00 covers three
    // bytes while a line holds one; the two extra are dropped and 0xAA starts the second line.
    const struct
    {
        const char* what;
        int width;
        int height;
        int bytesPerLine;
        QByteArray data;
        std::vector<std::string> rows;
        int planes = 1;
    } rows[] = {
        {"a run of one 0xFF is eight white pixels", 8, 1, 1, bytes({0xC1, 0xFF}), {"11111111"}},
        {"0xC0 itself is a data byte", 8, 1, 1, bytes({0xC0}), {"11000000"}},
        {"a run code as the last byte is a data byte", 16, 1, 2, bytes({0x0F, 0xC3}), {"0000111111000011"}},
        {"a run crossing the line end does not shift the next line",
         8,
         2,
         1,
         bytes({0xC3, 0x00, 0xAA}),
         {"00000000", "10101010"}},
        {"two planes: the second plane's bytes are skipped",
         8,
         2,
         1,
         bytes({0x0F, 0x00, 0x70, 0x00}),
         {"00001111", "01110000"},
         2},
        // Padding bytes at the end of each line are read and dropped.
        {"a line longer than the width", 8, 2, 2, bytes({0x01, 0x00, 0x80, 0x00}), {"00000001", "10000000"}},
        // The data ends in the second line: what it does not reach stays white.
        {"data ending early", 8, 3, 1, bytes({0x00}), {"00000000", "11111111", "11111111"}},
        // Lines too short for the width: the rest of each row stays white.
        {"lines shorter than the width", 16, 2, 1, bytes({0x00, 0x0F}), {"0000000011111111", "0000111111111111"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<BwBitmap> page = decodeBwPcx(pcx(row.width, row.height, row.bytesPerLine, row.data, row.planes));
        ASSERT_TRUE(page);
        ASSERT_EQ(page->width, row.width);
        ASSERT_EQ(page->height, int(row.rows.size()));
        for (int y = 0; y < page->height; ++y)
            EXPECT_EQ(rowOf(*page, y), row.rows[y]) << "row " << y;
    }
}

TEST(PcxDecode, AWidthOf1725UsesOnlyTheTopFiveBitsOfTheLastByte)
{
    // 216 bytes per line: 215 black bytes, then 0xAF (1010 1111).
    const QByteArray line = bytes({0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xDA, 0x00, 0xAF});
    const std::optional<BwBitmap> page = decodeBwPcx(pcx(1725, 2, 216, line + line));
    ASSERT_TRUE(page);
    for (int y = 0; y < 2; ++y) {
        // Pixel 1719 is the last one of the black bytes, so a shift by a single pixel would show
        // here.
        EXPECT_FALSE(page->pixel(1719, y));
        EXPECT_EQ(rowOf(*page, y).substr(1720), "10101");
    }
}

TEST(PcxDecode, ImpossiblePagesAreRefused)
{
    // The reversed edges are made by putting 10 over the right edge of a page that starts at 100.
    // The last row leaves the left and top edges zero and sets the others to 65535, the largest
    // page that 16-bit fields can describe.
    const struct
    {
        const char* what;
        QByteArray data;
    } rows[] = {
        {"shorter than the header", pcx(8, 1, 1, {}).left(kHeaderSize - 1)},
        {"right edge before the left edge", pcx(8, 1, 1, bytes({0}), 1, 100).replace(8, 2, bytes({10, 0}))},
        {"wider than any fax line", pcx(kMaxWidth + 1, 1, (kMaxWidth + 8) / 8, bytes({0}))},
        {"taller than any page", pcx(8, kMaxHeight + 1, 1, bytes({0}))},
        {"the largest header values", QByteArray(kHeaderSize, '\xFF').replace(4, 4, QByteArray(4, '\0'))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Both entry points must refuse: the decoder returns no page and the converter returns
        // empty bytes.
        EXPECT_FALSE(decodeBwPcx(row.data));
        EXPECT_TRUE(convertBwPcxDataToTiff(row.data).isEmpty());
    }
    // The largest page there is decodes.
    EXPECT_TRUE(decodeBwPcx(pcx(kMaxWidth, 2, kMaxWidth / 8, bytes({0xC1, 0}))));
}

TEST(PcxTiff, TheTiffIsAGroup3PageThatLibtiffReadsBack)
{
    // A fax line of 1728 pixels: white, a black run in the middle, and a checkered last line.
    QByteArray data;
    // The runs of a line must add up to its 216 bytes: 63 + 57 + 5 + 91. White takes the 91 as 63
    // + 28, the checkered pattern as 1 + 1 + 63 + 26.
    for (int y = 0; y < 3; ++y) {
        data += bytes({0xFF, 0xFF, 0xF9, 0xFF, 0xC5, 0x00});  // 63 + 57 white bytes, 5 black
        // 91 more: white, or a checkered pattern on the last line.
        data += y == 2 ? bytes({0xC1, 0x55, 0xC1, 0xAA, 0xFF, 0x55, 0xDA, 0x55}) : bytes({0xFF, 0xFF, 0xDC, 0xFF});
    }
    const QByteArray page = pcx(1728, 3, 216, data);
    // Decoded on its own as the reference for the pixels read back from the TIFF. Group 3 coding
    // is lossless, so the bits must match exactly.
    const std::optional<BwBitmap> decoded = decodeBwPcx(page);
    ASSERT_TRUE(decoded);
    const QByteArray tiff = convertBwPcxDataToTiff(page);
    ASSERT_FALSE(tiff.isEmpty());
    ASSERT_TRUE(tiff.startsWith("II*\0") || tiff.startsWith("MM\0*"));
    const auto read = readBwTiff(tiff);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().width, 1728);
    EXPECT_EQ(read->front().height, 3);
    EXPECT_EQ(read->front().bits, decoded->bits);
    // The black run covers bytes 120 to 124, which are pixels 960 to 999. These two checks look at
    // its first pixel and at the first white one after it.
    EXPECT_FALSE(decoded->pixel(120 * 8, 0));
    EXPECT_TRUE(decoded->pixel(125 * 8, 0));

    // libtiff's own inspection tool agrees on what the file is.
    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    // The checks above do not need the tool and have already run, so a machine without it loses
    // just the rest.
    if (tiffinfo.isEmpty())
        GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("page.tiff")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tiff);
    // Closing writes out buffered data, so the tool sees the complete file.
    file.close();
    QProcess info;
    info.start(tiffinfo, {file.fileName()});
    ASSERT_TRUE(info.waitForFinished(10000));
    // Both streams are joined because the warnings searched for below may arrive on the error
    // stream.
    const QString out = QString::fromLatin1(info.readAllStandardOutput() + info.readAllStandardError());
    EXPECT_EQ(info.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("Image Width: 1728 Image Length: 3"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("CCITT Group 3"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("min-is-black"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QLatin1String("Error")) || out.contains(QLatin1String("Warning"))) << out.toStdString();
}

TEST(PcxTiff, JoiningKeepsEveryPageInOrderAndRefusesWhatIsNoBilevelTiff)
{
    QTemporaryDir dir;
    QStringList inputs;
    // The two run counts add up to the four bytes of a 32-pixel line: page 0 has 1 black and 3
    // white bytes, page 2 has 3 black and 1 white. The differing pages reveal a wrong order or a
    // repeated page.
    for (int n = 0; n < 3; ++n) {
        // Page n: n + 1 black bytes at the start of its single line.
        const QByteArray tiff = convertBwPcxDataToTiff(pcx(32, 1, 4, bytes({0xC0 + n + 1, 0x00, 0xC3 - n, 0xFF})));
        ASSERT_FALSE(tiff.isEmpty());
        inputs << dir.filePath(QStringLiteral("p%1.tiff").arg(n));
        // The file object ends with the loop round, which closes it, so the page is on disk before
        // the join reads it.
        QFile f(inputs.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tiff);
    }
    const QString joined = dir.filePath(QStringLiteral("all.tiff"));
    ASSERT_TRUE(joinTiffFiles(inputs, joined));
    QFile f(joined);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto pages = readBwTiff(f.readAll());
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(rowOf((*pages)[size_t(n)], 0), std::string(size_t(8 * (n + 1)), '0') + std::string(size_t(32 - 8 * (n + 1)), '1'));

    // A file that is no TIFF leaves an existing output as it was.
    const QString junk = dir.filePath(QStringLiteral("junk.tiff"));
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("II*\0 not really");
    j.close();
    // The first input is valid, so the refusal comes from the second. Pages read before the
    // failure must not reach the existing output.
    EXPECT_FALSE(joinTiffFiles({inputs[0], junk}, joined));
    EXPECT_FALSE(joinTiffFiles({inputs[0], dir.filePath(QStringLiteral("missing.tiff"))}, joined));
    EXPECT_FALSE(joinTiffFiles({}, joined));
    // The file is still open and stands at its end after the first read, so it has to be rewound
    // before its pages are counted again.
    f.seek(0);
    EXPECT_EQ(readBwTiff(f.readAll())->size(), 3u);
}

TEST(PcxTiff, EachPageCarriesItsFaxResolutionAlsoWhenJoined)
{
    const QString tiffinfo = QStandardPaths::findExecutable(QStringLiteral("tiffinfo"));
    QTemporaryDir dir;
    // The modes share 204 dots per inch across and differ down the page, 98 against 196. A reader
    // that ignored this would show one of them at the wrong height.
    const struct
    {
        FaxResolution mode;
        const char* file;
        float down;
        const char* told;
    } rows[] = {{FaxResolution::Normal, "normal.tiff", 98, "Resolution: 204, 98 pixels/inch"},
                {FaxResolution::Fine, "fine.tiff", 196, "Resolution: 204, 196 pixels/inch"}};
    QStringList inputs;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // The data covers 126 of the 216 bytes of the first line and then ends; the rest of the
        // page stays white. The content does not matter here, just the resolution.
        const QByteArray tiff = convertBwPcxDataToTiff(pcx(1728, 2, 216, bytes({0xFF, 0x00, 0xFF, 0x00})), row.mode);
        ASSERT_FALSE(tiff.isEmpty());
        const auto read = readBwTiff(tiff);
        ASSERT_TRUE(read && read->size() == 1u);
        EXPECT_EQ(read->front().xDpi, 204);
        EXPECT_EQ(read->front().yDpi, row.down);
        inputs << dir.filePath(QString::fromLatin1(row.file));
        QFile f(inputs.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tiff);
        f.close();
        // Without the tool the loop goes on, because the files written here are still needed for
        // the join.
        if (tiffinfo.isEmpty())
            continue;
        QProcess info;
        info.start(tiffinfo, {f.fileName()});
        ASSERT_TRUE(info.waitForFinished(10000));
        const QString out = QString::fromLatin1(info.readAllStandardOutput() + info.readAllStandardError());
        EXPECT_TRUE(out.contains(QLatin1String(row.told))) << out.toStdString();
    }
    // Joined, a normal page and a fine page keep their own resolutions.
    const QString joined = dir.filePath(QStringLiteral("both.tiff"));
    ASSERT_TRUE(joinTiffFiles(inputs, joined));
    QFile f(joined);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto pages = readBwTiff(f.readAll());
    ASSERT_TRUE(pages && pages->size() == 2u);
    EXPECT_EQ((*pages)[0].yDpi, 98);
    EXPECT_EQ((*pages)[1].yDpi, 196);
    EXPECT_EQ((*pages)[1].xDpi, 204);
    // The joined pages have been checked through readBwTiff by now, so just the tool's view of
    // them is skipped.
    if (tiffinfo.isEmpty())
        GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    QProcess info;
    info.start(tiffinfo, {joined});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString out = QString::fromLatin1(info.readAllStandardOutput());
    // A count of exactly one for both texts shows that neither page has taken over the other's
    // resolution.
    EXPECT_EQ(out.count(QLatin1String("Resolution: 204, 98 pixels/inch")), 1) << out.toStdString();
    EXPECT_EQ(out.count(QLatin1String("Resolution: 204, 196 pixels/inch")), 1) << out.toStdString();
}

// A small file can name many large pages: a reader given a budget refuses pages that would take more.
TEST(PcxTiff, ReadingStopsAtTheBudgetOfDecodedBytes)
{
    // 64 pixels are 8 bytes a row, so four rows take 32 bytes and the two pages together 64.
    BwBitmap page;
    page.width = 64;
    page.height = 4;
    page.bits = std::vector<uint8_t>(32, 0xFF);
    const QByteArray two = writeBwTiffPages({page, page});
    ASSERT_FALSE(two.isEmpty());
    ASSERT_EQ(readBwTiff(two)->size(), 2u);
    // The budget is inclusive: exactly 64 bytes are enough for both pages.
    EXPECT_EQ(readBwTiff(two, 64)->size(), 2u);
    // The first page would fit in 63 bytes, but the second exceeds what is left. The whole read
    // then fails and does not return the pages decoded so far. With 31 even the first page is too
    // large.
    EXPECT_FALSE(readBwTiff(two, 63).has_value());
    EXPECT_FALSE(readBwTiff(two, 31).has_value());
}
