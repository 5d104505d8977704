/*
 * Checks which image sheet the toolbar drawing calls pick and which pixels they produce. The
 * fixture paints the sheet files so that a pixel's colour names its file and cell, and sets the
 * global saturation and surface index to known values. A test then changes those globals, draws
 * through a static call or fetches an image, and compares sampled pixels. The globals have to be
 * set before the call under test, because the choice of file and filter depends on them.
 */
#include "Common/Appearance.h"
#include "Common/ToolbarImage.h"
#include "PictureFixtures.h"
#include "ProfileHome.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Each fixture sheet has a tag in the red channel; cell i carries i in green: (tag, i, 128).
const std::map<QString, int> kTags = {
    {"SYM-32.png", 10},
    {"SYM-32-sw.png", 20},
    {"TOOLBAR-16x16-32.png", 30},
    {"TOOLBAR-16x16-32-sw.png", 40},
    {"TOOLBAR-16x16-32-white.png", 50},
    {"Bitmaps-26x25-32.png", 60},
    {"Bitmaps-26x25-32-sw.png", 70},
    {"theme1-Bitmaps-26x25-32-sw.png", 71},
    {"theme2-Bitmaps-26x25-32-sw.png", 72},
    {"theme3-Bitmaps-26x25-32-sw.png", 73},
    {"theme4-Bitmaps-26x25-32-sw.png", 74},
    {"Bitmaps-32x32-32.png", 80},
    {"Bitmaps-32x32-32-sw.png", 90},
    {"MARKBMPS-32.png", 100},
    {"PZ_Button-91x19.png", 110},
    {"theme1-PZ_Button-91x19.png", 111},
    {"theme2-PZ_Button-91x19.png", 112},
    {"theme3-PZ_Button-91x19.png", 113},
    {"theme4-PZ_Button-91x19.png", 114},
};

// Red identifies the file and green the cell, so one sampled pixel tells a wrong sheet from a
// wrong index: (71, 2, 128) is cell 2 of the theme1 26x25 sheet. Tags and indexes have to stay
// within 0 to 255; the largest index painted here is 129.
QColor cellColour(int tag, int index)
{
    return QColor(tag, index, 128);
}

// Opaque and neutral, so a hue found in a tinted folder comes from the archive colour and not from
// the cell.
constexpr QRgb kFolderGrey = 0xFFE0E0E0;
// The cell painted as three vertical bands instead of one flat colour, in the sheets whose name
// starts with TOOLBAR.
constexpr int kToolbarStretchCell = 3;

// The fixture sheets, the profile store and the look for one test.
class ImageSheets : public ::testing::Test
{
protected:
    // The members are constructed before this body runs, so the folder can already take files
    // here. The sheets are written before a test asks for one.
    ImageSheets()
    {
        for (const auto& [file, tag] : kTags) {
            // A lambda cannot capture a structured binding before C++20, so the tag is copied into
            // a plain variable.
            const int t = tag;
            QSize cell(16, 16);
            int count = 130;
            // The size is searched for anywhere in the name because the themed files carry a
            // prefix: theme1-Bitmaps-26x25-32-sw.png still gets 26 x 25 cells. Names that match no
            // branch, such as TOOLBAR-16x16-32.png, keep 130 cells of 16 x 16.
            if (file.contains(QLatin1String("26x25")))
                cell = QSize(26, 25), count = 10;
            else if (file.contains(QLatin1String("32x32")))
                cell = QSize(32, 32), count = 10;
            else if (file.startsWith(QLatin1String("MARK")))
                cell = QSize(15, 14), count = 50;
            else if (file.contains(QLatin1String("PZ_")))
                cell = QSize(91, 19), count = 2;
            const bool toolbar = file.startsWith(QLatin1String("TOOLBAR"));
            const bool symbols = file.startsWith(QLatin1String("SYM"));
            folder.writeSheet(file, cell.width(), cell.height(), count, [=](QImage& img, int i) {
                img.fill(cellColour(t, i));
                QPainter p(&img);
                // Source mode replaces pixels. With the default mode, filling with transparent
                // would leave the cell colour in place and the holes below would not appear.
                p.setCompositionMode(QPainter::CompositionMode_Source);
                if (toolbar && (i == int(kFolderCellClosed) || i == int(kFolderCellOpen))) {
                    img.fill(QColor::fromRgba(kFolderGrey));
                    // The transparent corner lets ArchiveIcons see whether tinting keeps the
                    // cell's alpha.
                    p.fillRect(0, 0, 2, 2, Qt::transparent);
                } else if (toolbar && i == kToolbarStretchCell) {
                    // The bands are 4, 8 and 4 pixels wide, matching the caps of 4 in the
                    // stretching test, so each part of the stretched cell has its own colour.
                    p.fillRect(0, 0, 4, 16, QColor(250, 0, 0));
                    p.fillRect(4, 0, 8, 16, QColor(0, 250, 0));
                    p.fillRect(12, 0, 4, 16, QColor(0, 0, 250));
                } else if (symbols && i == int(kOverlaySymbol)) {
                    p.fillRect(8, 0, 8, 16, Qt::transparent);  // the overlay covers the left half only
                }
            });
        }
        // Both values are global and tests leave them changed, so each test starts again from full
        // saturation and surface 0.
        SetThemeAlphaValue(1.0f);
        SetSurfaceIndex(0);
    }

    // Declaration order matters to lifetime: home is constructed before folder and destroyed after
    // it.
    ProfileHome home;
    PictureFolder folder;
};

// The colour at the centre of a 16 x 16 drawing of a family call.
QColor drawn(const std::function<void(QPainter&, const QRectF&)>& draw, QPoint at = QPoint(8, 8))
{
    // The canvas starts transparent, so a call that draws nothing gives alpha 0 at the sampled
    // point.
    QImage image = canvas(32, 32);
    {
        // The inner block ends the painter before the image is read.
        QPainter p(&image);
        draw(p, QRectF(0, 0, 16, 16));
    }
    return pixelAt(image, at.x(), at.y());
}

// Up to 0.19 the cell comes unfiltered from the grey file, tag 20. Above 0.2 it comes from the
// colour file, tag 10, mixed with its luminance. For blue at 0.21 that is 0.21 * 128 + 0.79 *
// 14.93, about 38.7, hence 39. The symbol call and the call by sheet id have to agree.
TEST_F(ImageSheets, SaturationChoosesTheGreyOrTheFilteredColourFile)
{
    const struct
    {
        float saturation;
        QColor expected;
    } rows[] = {
        {0.19f, cellColour(20, 5)},
        {0.0f, cellColour(20, 5)},
        // (10, 5, 128) mixed with its luminance 14.93: the float 0.2 is above 0.2.
        {0.2f, QColor(14, 13, 38)},
        {0.21f, QColor(14, 13, 39)},
        {1.0f, cellColour(10, 5)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.saturation);
        SetThemeAlphaValue(r.saturation);
        EXPECT_TRUE(colourNear(drawn([](QPainter& p, const QRectF& rc) {
                                   CImageToolbar::drawSymbolImageInView(p, rc, 5);
                               }),
                               r.expected));
        EXPECT_TRUE(colourNear(drawn([](QPainter& p, const QRectF& rc) {
                                   CImageToolbar::drawBitmapInView(p, rc, kSheetSymbols, 5);
                               }),
                               r.expected));
    }
    // The last row left the saturation at 1.0, so it is set again to check that a filtered sheet
    // reports the value it was made with.
    SetThemeAlphaValue(0.21f);
    EXPECT_FLOAT_EQ(CImageToolbar::getTBSymbol()->currentSaturation(), 0.21f);
}

TEST_F(ImageSheets, NewSheetObjectOnlyAfterASaturationChange)
{
    SetThemeAlphaValue(0.5f);
    const CImageToolbar::Ptr at05 = CImageToolbar::getTB16();
    SetThemeAlphaValue(0.6f);
    const CImageToolbar::Ptr at06 = CImageToolbar::getTB16();
    EXPECT_NE(at05.get(), at06.get());
    // Asking again at an unchanged saturation has to return the same object, not an equal new one.
    EXPECT_EQ(CImageToolbar::getTB16().get(), at06.get());
    EXPECT_FLOAT_EQ(at06->currentSaturation(), 0.6f);
    // Sheets made at 1.0 stay.
    const CImageToolbar::Ptr grey = CImageToolbar::getTB16SW();
    SetThemeAlphaValue(0.7f);
    EXPECT_EQ(CImageToolbar::getTB16SW().get(), grey.get());
}

// The count is the number of whole cells across the width: 400 / 16 is 25, and 410 / 16 is 25.6,
// which also gives 25. Index 24 is therefore the last that draws.
TEST_F(ImageSheets, CellCountAndIndexesPastTheLastCell)
{
    folder.writeSheet(QStringLiteral("wide.png"), 16, 16, 25, [](QImage& img, int i) { img.fill(cellColour(1, i)); });
    // 400 wide plus a 10-point remainder that makes no cell.
    QImage wider = canvas(410, 16);
    // The temporary painter ends with this statement, so the image is free to be written on the
    // next line.
    QPainter(&wider).drawImage(0, 0, QImage(folder.path(QStringLiteral("wide.png"))));
    folder.write(QStringLiteral("wider.png"), wider);

    for (const char* file : {"wide.png", "wider.png"}) {
        SCOPED_TRACE(file);
        const CImageToolbar sheet(QString::fromLatin1(file), QSizeF(16, 16), 1.0f);
        EXPECT_EQ(sheet.imageCount(), 25u);
        const struct
        {
            uint32_t index;
            bool draws;
        } rows[] = {{24, true}, {25, false}, {kNoImage, false}, {0xFFFFFFFFu, false}};
        for (const auto& r : rows) {
            SCOPED_TRACE(r.index);
            const QColor c = drawn([&](QPainter& p, const QRectF& rc) { sheet.drawImageInView(p, rc, r.index); });
            EXPECT_EQ(c.alpha(), r.draws ? 255 : 0);
            // Pixel (8, 8) has to exist for this to work, so an index past the end is expected to
            // give a blank image of usable size, not a null one.
            EXPECT_EQ(sheet.extractImage(r.index).pixel(8, 8) != 0, r.draws);
        }
    }

    // A file that cannot be found acts as a sheet of zero cells: even index 0 draws nothing and
    // extracts as blank.
    const CImageToolbar missing(QStringLiteral("absent.png"), QSizeF(16, 16), 1.0f);
    EXPECT_EQ(missing.imageCount(), 0u);
    EXPECT_EQ(drawn([&](QPainter& p, const QRectF& rc) { missing.drawImageInView(p, rc, 0); }).alpha(), 0);
    EXPECT_EQ(missing.extractImage(0).pixel(8, 8), 0u);
}

// The white sheet, tag 50, needs low saturation, a black background and surface 0 or 1 together.
// Surface 2, or no black background, falls back to the grey sheet, tag 40. At saturation 1.0 the
// colour sheet, tag 30, is used whatever the other two are.
TEST_F(ImageSheets, ToolbarSheetForSaturationSurfaceAndBackground)
{
    const struct
    {
        float saturation;
        uint16_t surface;
        bool blackBG;
        int tag;
    } rows[] = {
        {0.1f, 1, true, 50}, {0.1f, 0, true, 50}, {0.1f, 2, true, 40},
        {0.1f, 1, false, 40}, {1.0f, 1, true, 30}, {1.0f, 2, false, 30},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.saturation << " surface " << r.surface << " black " << r.blackBG);
        SetThemeAlphaValue(r.saturation);
        SetSurfaceIndex(r.surface);
        const QColor expected = cellColour(r.tag, 7);
        EXPECT_TRUE(colourNear(drawn([&](QPainter& p, const QRectF& rc) {
                                   CImageToolbar::drawToolbarImageInView(p, rc, 7, false, r.blackBG);
                               }),
                               expected));
        EXPECT_TRUE(colourNear(drawn([&](QPainter& p, const QRectF& rc) {
                                   // Here the sheet id carries the black background choice that
                                   // the other two calls take as a flag.
                                   CImageToolbar::drawBitmapInView(p, rc, r.blackBG ? kSheetToolbarBlackBG : kSheetToolbar, 7);
                               }),
                               expected));
        EXPECT_TRUE(colourNear(pixelAt(CImageToolbar::newToolbarImageFromIndex(7, false, r.blackBG), 8, 8), expected));
    }
}

// Surfaces 1, 3 and 4 select their own themed files, while 0, 5 and 7 use the files without a
// prefix. The sampled points (13, 12) and (45, 9) are the centres of 26 x 25 and 91 x 19 cells.
TEST_F(ImageSheets, SurfaceVariants)
{
    const struct
    {
        uint16_t surface;
        int bitmapTag;
        int logoTag;
    } rows[] = {{0, 70, 110}, {1, 71, 111}, {3, 73, 113}, {4, 74, 114}, {5, 70, 110}, {7, 70, 110}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.surface);
        SetSurfaceIndex(r.surface);
        EXPECT_TRUE(colourNear(pixelAt(CImageToolbar::getTBBitmap26SW()->extractImage(2), 13, 12), cellColour(r.bitmapTag, 2)));
        EXPECT_TRUE(colourNear(pixelAt(CImageToolbar::newPelquinButtonFromIndex(1), 45, 9), cellColour(r.logoTag, 1)));
        // The 26x25 image call is given a low saturation so that it picks the grey sheet, the one
        // with themed variants.
        SetThemeAlphaValue(0.1f);
        EXPECT_TRUE(colourNear(pixelAt(CImageToolbar::newBitmap26FromIndex(2), 13, 12), cellColour(r.bitmapTag, 2)));
        // Restored so that the first two checks of the next row run at the same saturation as in
        // this one.
        SetThemeAlphaValue(1.0f);
    }
    EXPECT_EQ(CImageToolbar::getPelquinButton()->imageSize(), QSizeF(91, 19));
    EXPECT_EQ(CImageToolbar::getTBFlags()->imageCount(), 50u);
}

TEST_F(ImageSheets, SizesById)
{
    const struct
    {
        uint32_t id;
        QSizeF size;
    } rows[] = {{0, {0, 0}}, {1, {16, 16}}, {2, {16, 16}}, {3, {26, 25}}, {4, {32, 32}}, {5, {16, 16}}, {6, {0, 0}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(CImageToolbar::getBitmapSize(r.id), r.size);
    }
    // An unknown sheet id gives a null image, unlike a bad index in a known sheet, which gives a
    // blank one.
    EXPECT_TRUE(CImageToolbar::newToolbarImagewithToolbar(6, 1).isNull());
    EXPECT_EQ(CImageToolbar::newToolbarImagewithToolbar(3, 1).size(), QSize(26, 25));
    // A negative index is past every cell.
    EXPECT_EQ(CImageToolbar::newToolbarImagewithToolbar(2, -1).pixel(8, 8), 0u);
    EXPECT_EQ(drawn([](QPainter& p, const QRectF& rc) { CImageToolbar::drawBitmapInView(p, rc, 6, 1); }).alpha(), 0);
}

// In a 100 pixel target with caps of 4, columns 0 to 3 are the left cap, 96 to 99 the right cap,
// and the 8 middle pixels stretch over the 92 columns between. The sampled columns sit on both
// sides of each border.
TEST_F(ImageSheets, StretchedCellKeepsItsCaps)
{
    const struct
    {
        int x;
        QColor colour;
    } rows[] = {{0, QColor(250, 0, 0)},  {3, QColor(250, 0, 0)},  {4, QColor(0, 250, 0)}, {50, QColor(0, 250, 0)},
                {95, QColor(0, 250, 0)}, {96, QColor(0, 0, 250)}, {99, QColor(0, 0, 250)}};
    for (uint32_t id : {kSheetToolbar, kSheetToolbarBlackBG}) {
        SCOPED_TRACE(id);
        // The canvas is 10 pixels wider than the target, so column 100 shows whether drawing
        // spills over the edge.
        QImage image = canvas(110, 16);
        {
            QPainter p(&image);
            CImageToolbar::drawStretchBitmapInView(p, QRectF(0, 0, 100, 16), id, kToolbarStretchCell, 4, 4);
        }
        for (const auto& r : rows)
            EXPECT_TRUE(colourNear(pixelAt(image, r.x, 8), r.colour)) << r.x;
        EXPECT_EQ(pixelAt(image, 100, 8).alpha(), 0);
    }
    // Caps of 0 leave only the middle.
    QImage image = canvas(100, 16);
    {
        QPainter p(&image);
        // Without caps the whole cell is stretched, so both ends show the flat colour of cell 7.
        CImageToolbar::drawStretchToolbarImageInView(p, QRectF(0, 0, 100, 16), 7, 0, 0);
    }
    EXPECT_TRUE(colourNear(pixelAt(image, 0, 8), cellColour(30, 7)));
    EXPECT_TRUE(colourNear(pixelAt(image, 99, 8), cellColour(30, 7)));
}

// Disabling halves the alpha, 255 to about 128. When the cell is also coloured it is halved twice,
// 255 / 4, or about 64. Only alpha is compared, not the tint itself.
TEST_F(ImageSheets, DisabledAndColouredCellsAreFainter)
{
    const struct
    {
        const char* name;
        bool disabled;
        bool colorize;
        int alpha;
    } rows[] = {
        {"enabled", false, false, 255},
        {"disabled", true, false, 128},
        {"coloured", false, true, 255},
        // The alpha goes in twice on the colouring path.
        {"coloured and disabled", true, true, 64},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QColor c = drawn([&](QPainter& p, const QRectF& rc) {
            CImageToolbar::drawBitmap32InView(p, rc, 4, r.disabled, r.colorize, QColor(0, 0, 200));
        });
        EXPECT_NEAR(c.alpha(), r.alpha, 2);
    }
    EXPECT_NEAR(pixelAt(CImageToolbar::newSymbolImageFromIndex(3, true), 8, 8).alpha(), 128, 2);
}

TEST_F(ImageSheets, FolderColoursFollowTheArchiveColourFlags)
{
    const QImage folderCell = solidImage(16, 16, QColor(200, 200, 200));
    auto sample = [&](uint32_t colour) { return pixelAt(CImageToolbar::getFolderImage32(folderCell, colour), 8, 8); };

    // 11: grey without flag, brightness / 1.6; 12: grey kept, brightness / 3.
    const QColor c11 = sample(11), c12 = sample(12);
    for (const QColor& c : {c11, c12}) {
        EXPECT_LE(std::abs(c.red() - c.green()), 1);
        EXPECT_LE(std::abs(c.green() - c.blue()), 1);
    }
    // Comparing the two results with each other cancels the brightness of the cell. The ratio is
    // 42.67 / 120, about 0.356.
    const double expectedRatio = (128.0 / 3.0) / (192.0 / 1.6);
    EXPECT_NEAR(c12.valueF() / c11.valueF(), expectedRatio, 0.03);

    // 14 (deep): dark red, darker than 15, its kept counterpart of nearly the same red.
    const QColor c14 = sample(14), c15 = sample(15);
    // Hue alone would accept a pale or nearly black red, so green and blue have to be almost gone
    // and red still visible.
    EXPECT_EQ(c14.toHsv().hue(), 0);
    EXPECT_LE(c14.green(), 2);
    EXPECT_LE(c14.blue(), 2);
    EXPECT_GT(c14.red(), 20);
    EXPECT_LT(c14.valueF(), c15.valueF() * 0.6);

    // 13 kept blue stays blue.
    EXPECT_NEAR(sample(13).toHsv().hue(), 240, 2);
    // Past the table: an uncoloured copy.
    EXPECT_EQ(CImageToolbar::getFolderImage32(folderCell, 21), folderCell);
    EXPECT_EQ(CImageToolbar::getFolderImage32(folderCell, 0xFFFFFFFFu), folderCell);
}

TEST_F(ImageSheets, ArchiveIcons)
{
    // Tinting the same cell directly gives the expected colour, so the rows check that the archive
    // call applies the same tint as getFolderImage32.
    const QImage folder127 = CImageToolbar::getTB16()->extractImage(kFolderCellOpen);
    const QColor tinted14 = pixelAt(CImageToolbar::getFolderImage32(folder127, 14), 12, 8);
    // The overlay symbol is opaque in its left half only. With an overlay, the left sample shows
    // the overlay and the right one the icon beneath it.
    const QColor overlay = cellColour(10, int(kOverlaySymbol));
    const QColor plainFolder = QColor::fromRgba(kFolderGrey);
    const struct
    {
        const char* name;
        t_archiveIconDesc desc;
        QColor left, right;  // at (4, 8) and (12, 8)
    } rows[] = {
        {"coloured folder", {kFolderCellOpen, 14, 1, 0}, tinted14, tinted14},
        {"coloured folder with overlay", {kFolderCellOpen, 14, 1, 1}, overlay, tinted14},
        {"plain toolbar cell", {9, 0, 1, 0}, cellColour(30, 9), cellColour(30, 9)},
        {"folder, colour past the table", {kFolderCellOpen, 25, 1, 0}, plainFolder, plainFolder},
        {"symbol with overlay", {9, 0, 0, 1}, overlay, cellColour(10, 9)},
        {"unknown list draws nothing", {9, 3, 2, 1}, Qt::transparent, Qt::transparent},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QImage image = canvas(16, 16);
        {
            QPainter p(&image);
            CImageToolbar::drawArchiveImageInView(p, QRectF(0, 0, 16, 16), r.desc);
        }
        EXPECT_TRUE(colourNear(pixelAt(image, 4, 8), r.left, 2));
        EXPECT_TRUE(colourNear(pixelAt(image, 12, 8), r.right, 2));
        // Tinting has to leave transparent pixels transparent. The overlay row is left out because
        // the overlay covers this corner.
        if (r.desc.color == 14 && r.desc.overlay == 0) {
            EXPECT_EQ(pixelAt(image, 0, 0).alpha(), 0);  // the folder's transparent corner
        }
    }

    // Another cell with a colour is the cell tinted with the archive colour: red hue for 14.
    QImage image = canvas(16, 16);
    {
        QPainter p(&image);
        CImageToolbar::drawArchiveImageInView(p, QRectF(0, 0, 16, 16), {9, 14, 1, 0});
    }
    // Untinted, cell 9 is (30, 9, 128), a blue of hue about 251, so hue 0 can only come from the
    // tint.
    EXPECT_EQ(pixelAt(image, 8, 8).toHsv().hue(), 0);
}

}  // namespace
