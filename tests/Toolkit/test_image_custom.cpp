/*
 * Checks the picture helpers: fitting a picture into a rectangle, tinting, saving, encoding,
 * rotating, colour swatches, the cached glow and the program's own PNG reader. Most tests paint a
 * small picture with known pixels, pass it through one helper and look at chosen pixels of the
 * result. Saved files are read back with the format decided from their content, so a wrong format
 * under a right name is noticed. The glow test depends on the order of its calls, since each call
 * is compared with pictures returned earlier. The PNG tests take Qt's own reader and writer as the
 * measure.
 */
#include "Client/Categories/ImageCustom.h"
#include "PictureFixtures.h"
#include "Platform/ResourceTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ImageCustom;

namespace {

QString rectText(const QRectF& r)
{
    // Comparing texts gives readable failures, and since arg() writes six significant digits, tiny
    // rounding differences do not count.
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST(ImageResize, GeometryOfEachMethod)
{
    const struct
    {
        const char* name;
        QSizeF image;
        QRectF rect;
        int32_t method;
        // The part of the picture that is drawn, in picture coordinates with y running down.
        // Cropping takes the larger of the two scales: for 300 x 200 into 100 x 100 that is 0.5,
        // so 200 x 200 source pixels are needed, starting at x = (300 - 200) / 2 = 50.
        QRectF source;
        // Where that part lands. Scaling to fit takes the smaller scale and centres the rest: 200
        // x 100 at 0.5 is 100 x 50, leaving 25 above and below.
        QRectF target;
    } rows[] = {
        {"wide, cropped keeps the middle", {200, 100}, {0, 0, 100, 100}, ResizeCropCentre, {50, 0, 100, 100}, {0, 0, 100, 100}},
        {"wide, scaled is 100 x 50 at 25", {200, 100}, {0, 0, 100, 100}, ResizeScaleToFit, {0, 0, 200, 100}, {0, 25, 100, 50}},
        {"wide, start is the left", {200, 100}, {0, 0, 100, 100}, ResizeCropStart, {0, 0, 100, 100}, {0, 0, 100, 100}},
        {"wide, end is the right", {200, 100}, {0, 0, 100, 100}, ResizeCropEnd, {100, 0, 100, 100}, {0, 0, 100, 100}},
        {"tall, start is the top", {100, 200}, {0, 0, 100, 100}, ResizeCropStart, {0, 0, 100, 100}, {0, 0, 100, 100}},
        {"tall, end is the bottom", {100, 200}, {0, 0, 100, 100}, ResizeCropEnd, {0, 100, 100, 100}, {0, 0, 100, 100}},
        {"tall, centre", {100, 200}, {0, 0, 100, 100}, ResizeCropCentre, {0, 50, 100, 100}, {0, 0, 100, 100}},
        {"tall, scaled is 50 wide at 25", {100, 200}, {0, 0, 100, 100}, ResizeScaleToFit, {0, 0, 100, 200}, {25, 0, 50, 100}},
        // Any other method crops from the bottom left corner.
        {"tall, unknown method", {100, 200}, {0, 0, 100, 100}, 7, {0, 100, 100, 100}, {0, 0, 100, 100}},
        {"scale 0.5, moved rectangle", {300, 200}, {10, 20, 100, 100}, ResizeCropCentre, {50, 0, 200, 200}, {10, 20, 100, 100}},
        // 10 / 1.5 = 6.67 rounds to 7, centred at 1.5.
        {"scaled height rounds", {3, 2}, {0, 0, 10, 10}, ResizeScaleToFit, {0, 0, 3, 2}, {0, 1.5, 10, 7}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const DrawGeometry g = drawInRectGeometry(r.image, r.rect, r.method);
        EXPECT_EQ(rectText(g.source), rectText(r.source));
        EXPECT_EQ(rectText(g.target), rectText(r.target));
    }
}

TEST(ImageResize, CroppedAndScaledPictures)
{
    // Stripes: left quarter red, middle half green, right quarter blue.
    QImage image = solidImage(200, 100, Qt::green);
    // The painter is a temporary that ends with the statement, so the drawing is finished before
    // the picture is used again.
    QPainter(&image).fillRect(0, 0, 50, 100, Qt::red);
    QPainter(&image).fillRect(150, 0, 50, 100, Qt::blue);

    const QImage cropped = imageCroppedToFitSize(image, QSize(100, 100));
    ASSERT_EQ(cropped.size(), QSize(100, 100));
    // The crop keeps the source columns 50 to 149, exactly the green stripe, so both edges must be
    // green too. A shift by a few pixels would bring in red or blue.
    for (int x : {0, 50, 99})
        EXPECT_TRUE(colourNear(pixelAt(cropped, x, 50), Qt::green, 2)) << x;

    const QImage scaled = imageScaledToFitSize(image, QSize(100, 100));
    ASSERT_EQ(scaled.size(), QSize(100, 100));
    // The scaled picture fills the rows 25 to 74. Rows 10 and 90 lie outside it and stay
    // transparent, while 26 and 73 below lie just inside.
    EXPECT_EQ(pixelAt(scaled, 50, 10).alpha(), 0);
    EXPECT_EQ(pixelAt(scaled, 50, 90).alpha(), 0);
    EXPECT_TRUE(colourNear(pixelAt(scaled, 5, 50), Qt::red, 2));
    EXPECT_TRUE(colourNear(pixelAt(scaled, 50, 26), Qt::green, 2));
    EXPECT_TRUE(colourNear(pixelAt(scaled, 95, 73), Qt::blue, 2));
}

// Hue in degrees of a coloured pixel.
int hueOf(const QColor& c)
{
    // Qt gives -1 as the hue of a grey pixel, so a pixel that was left untinted fails the
    // comparison.
    return c.toHsv().hue();
}

TEST(ImageTint, GreyAndWhitePixelsTakeTheTintsHueAndTransparencyStays)
{
    QImage image = canvas(4, 1);
    image.setPixel(0, 0, qRgba(240, 240, 240, 255));
    image.setPixel(1, 0, qRgba(128, 128, 128, 255));
    // setPixel stores the value as it is, so the half transparent grey is premultiplied first: 200
    // at alpha 128 is stored as about 100.
    image.setPixel(2, 0, qPremultiply(qRgba(200, 200, 200, 128)));
    // pixel 3 stays transparent

    const QColor tint = QColor::fromRgb(30, 60, 180);  // hue 225
    const struct
    {
        const char* name;
        // Both tints have the same signature and must meet the same expectations, so they share
        // one loop.
        std::function<QImage(const QImage&, const QColor&)> fn;
    } rows[] = {{"tint", imageTintedWithColor}, {"folder tint", imageArchiveTintedWithColor}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QImage out = r.fn(image, tint);
        ASSERT_EQ(out.size(), image.size());
        for (int x : {0, 1, 2}) {
            const QColor c = pixelAt(out, x, 0);
            EXPECT_NEAR(hueOf(c), 225, 3) << x;
            // Grey has a saturation of 0, so this fails for a tint that barely colours the pixel.
            EXPECT_GT(c.toHsv().saturationF(), 0.5f) << x;
        }
        // The white pixel stays lighter than the grey one.
        EXPECT_GT(pixelAt(out, 0, 0).valueF(), pixelAt(out, 1, 0).valueF());
        EXPECT_NEAR(pixelAt(out, 2, 0).alpha(), 128, 1);
        EXPECT_EQ(pixelAt(out, 3, 0).alpha(), 0);
        // Without a colour the picture comes back unchanged.
        EXPECT_EQ(r.fn(image, QColor()), image);
    }
}

TEST(ImageSave, FormatFollowsTheExtensionInAnyCase)
{
    QTemporaryDir dir;
    const QImage image = solidImage(8, 6, QColor(10, 200, 30));
    const struct
    {
        const char* file;
        bool written;
        const char* format;  // as the reader finds it in the file
    } rows[] = {
        {"x.Jpeg", true, "jpeg"}, {"x.JPG", true, "jpeg"}, {"x.png", true, "png"},
        {"x.BMP", true, "bmp"},   {"x.tiff", true, "tiff"}, {"x.Gif", true, "gif"},
        {"x.png2", false, ""},
        {"noextension", false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        const QString path = dir.filePath(QString::fromLatin1(r.file));
        EXPECT_EQ(saveAsFile(image, path), r.written);
        // The return value and the file must agree: a refused save leaves nothing behind. "x.png2"
        // shows that the whole extension is compared and not just its beginning.
        EXPECT_EQ(QFile::exists(path), r.written);
        if (!r.written)
            continue;
        QImageReader reader(path);
        // Without this the reader would start from the file's extension. The format now comes from
        // the bytes that were really written.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(r.format));
        EXPECT_EQ(reader.read().size(), image.size());
    }
}

TEST(ImageSave, ByTypeAndFailures)
{
    QTemporaryDir dir;
    const QImage image = solidImage(8, 6, QColor(10, 200, 30));

    const QString jpeg = dir.filePath(QStringLiteral("by-type.png"));  // the type decides, not the name
    ASSERT_TRUE(saveAsFile(image, jpeg, FileTypeJPEG));
    QImageReader reader(jpeg);
    reader.setDecideFormatFromContent(true);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));

    // A type that is not known is refused before a file appears, as the next check shows.
    EXPECT_FALSE(saveAsFile(image, dir.filePath(QStringLiteral("unknown.bin")), 9));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("unknown.bin"))));

    // A folder that cannot exist: its parent is a plain file.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The name's extension, the type given and the GIF format are each tried with a path that
    // cannot be opened; the failure must come back as false.
    EXPECT_FALSE(saveAsFile(image, dir.filePath(QStringLiteral("plain/x.png"))));
    EXPECT_FALSE(saveAsFile(image, dir.filePath(QStringLiteral("plain/x.jpg")), FileTypeJPEG));
    EXPECT_FALSE(saveAsFile(image, dir.filePath(QStringLiteral("plain/x.gif"))));
}

TEST(ImageSave, GifKeepsColoursAndTransparency)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        bool gradient;  // more colours than one palette holds
    } rows[] = {{"few colours", false}, {"gradient", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QImage image = solidImage(40, 20, QColor(200, 30, 30));
        if (r.gradient) {
            // The gradient leaves 30 x 20 = 600 different colours beside the blue block, more than
            // the 256 a GIF palette can hold, so colours have to be merged.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    image.setPixel(x, y, qRgb(x * 6, y * 12, 90));
        }
        QPainter(&image).fillRect(30, 0, 10, 20, QColor(20, 40, 220));
        image.setPixel(0, 0, 0);
        // A GIF pixel is either opaque or fully transparent. At alpha 40 of 255 this one is
        // expected to come back transparent.
        image.setPixel(1, 0, qPremultiply(qRgba(255, 255, 255, 40)));

        const QString path = dir.filePath(QStringLiteral("x.GIF"));
        ASSERT_TRUE(saveAsFile(image, path));
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray("gif"));
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), image.size());
        EXPECT_EQ(pixelAt(back, 0, 0).alpha(), 0);
        EXPECT_EQ(pixelAt(back, 1, 0).alpha(), 0);
        EXPECT_TRUE(colourNear(pixelAt(back, 35, 10), QColor(20, 40, 220), 12));
        // The last point is the corner of the gradient directly beside the blue block, where a
        // badly merged palette would show first.
        for (QPoint p : {QPoint(5, 5), QPoint(20, 15), QPoint(29, 19)})
            EXPECT_TRUE(colourNear(pixelAt(back, p.x(), p.y()), pixelAt(image, p.x(), p.y()), 12)) << p.x() << "," << p.y();
    }
}

TEST(ImageEncode, Base64IsOneLineOfPng)
{
    QImage image = solidImage(5, 3, QColor(1, 2, 3));
    // One differing pixel in the bottom right corner makes a flipped or mirrored picture fail the
    // comparison.
    image.setPixel(4, 2, qRgba(250, 0, 0, 255));
    const QString text = base64EncodedString(image);
    // Base64 is often wrapped into lines, but the text must come as one piece.
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    // The decoder chooses its own pixel format, and QImage counts pictures of different formats as
    // unequal, hence the conversion.
    EXPECT_EQ(QImage::fromData(bytes, "png").convertToFormat(image.format()), image);
}

TEST(ImageRotate, HalfTurnMovesTheTopLeftToTheBottomRight)
{
    QImage image = solidImage(3, 2, Qt::blue);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    const QImage turned = rotateImage(image, 180.0f);
    ASSERT_EQ(turned.size(), image.size());
    // A half turn takes (x, y) to (width - 1 - x, height - 1 - y), so the red pixel at (0, 0) of
    // the 3 x 2 picture arrives at (2, 1).
    EXPECT_TRUE(colourNear(pixelAt(turned, 2, 1), Qt::red));
    EXPECT_TRUE(colourNear(pixelAt(turned, 0, 0), Qt::blue));
    // A null picture gives a null picture back, even for a quarter turn.
    EXPECT_TRUE(rotateImage(QImage(), 90.0f).isNull());
}

TEST(ImageSwatch, BorderFramesTheColour)
{
    const QColor colour(40, 160, 220);
    const QImage framed = imageWithSizeAndColor(QSize(60, 14), colour, 1);
    ASSERT_EQ(framed.size(), QSize(60, 14));
    // Corners and edge middles lie on the border. The points (1, 1) and (58, 12) in the next loop
    // are the first ones inside it, so a border of 2 would fail there.
    for (QPoint p : {QPoint(0, 0), QPoint(59, 13), QPoint(0, 7), QPoint(30, 0), QPoint(59, 7), QPoint(30, 13)})
        EXPECT_TRUE(colourNear(pixelAt(framed, p.x(), p.y()), Qt::black)) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(1, 1), QPoint(58, 12), QPoint(30, 7)})
        EXPECT_TRUE(colourNear(pixelAt(framed, p.x(), p.y()), colour)) << p.x() << "," << p.y();

    const QImage plain = imageWithSizeAndColor(QSize(60, 14), colour);
    EXPECT_TRUE(colourNear(pixelAt(plain, 0, 0), colour));
}

TEST(ImageGlow, SameColourAnswersTheCachedPicture)
{
    PictureFolder folder;
    QImage glow = solidImage(10, 10, Qt::white);
    // The transparent corner shows later that colouring keeps the shape of the glow.
    glow.setPixel(0, 0, qRgba(0, 0, 0, 0));
    folder.write(QStringLiteral("glow.png"), glow);
    folder.write(QStringLiteral("glow_small.png"), solidImage(4, 4, Qt::white));

    // White at first is the file itself.
    const auto first = glowImage(Qt::white);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(10, 10));
    EXPECT_TRUE(colourNear(pixelAt(*first, 5, 5), Qt::white));

    const auto red = glowImage(QColor(200, 0, 0));
    // Pointers are compared to tell a cached picture from a new one. The local variables keep the
    // earlier pictures alive, so a new one cannot take over an old address and look cached.
    EXPECT_NE(red.get(), first.get());
    // Alpha is not compared.
    EXPECT_EQ(glowImage(QColor(200, 0, 0, 100)).get(), red.get());
    EXPECT_EQ(pixelAt(*red, 5, 5).green(), 0);
    EXPECT_GT(pixelAt(*red, 5, 5).red(), 100);
    EXPECT_EQ(pixelAt(*red, 0, 0).alpha(), 0);

    const auto blue = glowImage(QColor(0, 0, 200));
    EXPECT_NE(blue.get(), red.get());
    EXPECT_GT(pixelAt(*blue, 5, 5).blue(), 100);

    // The small glow has its own cache, still at white.
    const auto small = glowImageSmall(Qt::white);
    EXPECT_EQ(small->size(), QSize(4, 4));
    EXPECT_EQ(glowImageSmall(Qt::white).get(), small.get());
    // The calls for the small glow in between must not have replaced the large one.
    EXPECT_EQ(glowImage(QColor(0, 0, 200)).get(), blue.get());
}

TEST(ImageGlow, MissingFileGivesAnEmptyGlow)
{
    PictureFolder folder;
    // A missing file gives a null picture inside a valid pointer, so callers may dereference the
    // result without a check.
    EXPECT_TRUE(glowImage(Qt::red)->isNull());
    EXPECT_TRUE(glowImageSmall(Qt::white)->isNull());
}

}  // namespace

// The program's own pictures read with libpng give the pixels Qt's reader gives.
TEST(ProgramPng, EveryShippedPictureReadsAsQtReadsIt)
{
    const QDir images(ResourceTable::resourceDir() + QStringLiteral("/images"));
    const QStringList files = images.entryList({QStringLiteral("*.png")}, QDir::Files);
    // Without a lower bound a wrong or empty folder would let the loop pass without comparing
    // anything.
    ASSERT_GE(files.size(), 10) << images.path().toStdString();
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QImage ours = readProgramPng(images.filePath(name));
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(ours.format(), QImage::Format_ARGB32);
        // Qt may load a picture with a palette or in grey, so its result is converted to the
        // reader's format before comparing.
        EXPECT_EQ(ours, QImage(images.filePath(name)).convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(ProgramPng, WhatIsNoWholePngGivesANullImage)
{
    QTemporaryDir dir;
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 200, 30, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // Returns the path after the local file object has been destroyed. That closes the file, so
    // the bytes are on disk when the reader opens it.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The uncut picture has to be read first; otherwise the null results below could come from
    // bytes that were bad from the start. Its alpha of 128 must survive unchanged.
    EXPECT_EQ(readProgramPng(write("whole.png", png)), picture);
    EXPECT_TRUE(readProgramPng(dir.filePath(QStringLiteral("missing.png"))).isNull());
    EXPECT_TRUE(readProgramPng(write("empty.png", QByteArray())).isNull());
    EXPECT_TRUE(readProgramPng(write("text.png", "not a picture")).isNull());
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the last 8 bytes of the
    // chunk before it. The start of the file is still a proper PNG, yet no partial picture may
    // come back.
    EXPECT_TRUE(readProgramPng(write("cut.png", png.left(png.size() - 20))).isNull());
}
