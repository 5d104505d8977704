// Folder-symbol pictures: which sheet and cell a symbol number draws, the coloured folders, and the
// large pictures of the favourites bar with the store's cache.
#include "Client/MainWindow/FavoritesImages.h"
#include "Common/ToolbarImage.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The scan stops at the first pixel whose alpha is not zero. Colour plays no part, so a fully
// transparent picture counts as nothing drawn, and an image without rows or columns gives false.
bool anyPixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

}  // namespace

TEST(FolderSymbols, TranslationTable)
{
    using S = SymbolSource;
    // In the rows from 24 to 64 the cell is the symbol less 22 (24 gives 2, 63 gives 41), and from
    // 65 on it is the symbol less 65 (403 gives 338). The rows below 24 follow no sum: 19 and 21
    // go to one sheet, 20 between them to another.
    const struct
    {
        int32_t symbol;
        SymbolPicture expected;
    } rows[] = {
        {0, {S::Toolbar16, 4}},      {3, {S::Toolbar16, 1}},       {9, {S::Toolbar16, 122}},  {16, {S::Toolbar16, 170}},
        {17, {S::Symbols, 396}},     {18, {S::Symbols, 242}},      {19, {S::Symbols, 358}},   {20, {S::Toolbar16, 67}},
        {21, {S::Symbols, 397}},     {23, {S::Toolbar16, 127}},
        // Coloured folders: 24 + 2k colour k + 1 in the first shape, 25 + 2k in the second, 64 plain.
        {24, {S::ColouredFolders, 2}}, {25, {S::ColouredFolders, 3}}, {63, {S::ColouredFolders, 41}},
        {64, {S::ColouredFolders, 42}},
        {65, {S::Symbols, 0}},       {65 + 338, {S::Symbols, 338}},
        {-1, {S::None, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.symbol);
        EXPECT_EQ(TranslateArchiveSymbolImage(r.symbol), r.expected);
    }
}

TEST(FolderSymbols, ColouredFolderListHoldsBothShapesOfEveryColourAndThePlainFolder)
{
    const std::vector<QImage>& list = ColouredFolderList();
    // 21 colours in two shapes make 42 pictures, and the plain folder is the 43rd. A shorter list
    // must stop the test here, as index 42 is read below.
    ASSERT_EQ(list.size(), 43u);
    // Colour 1 differs from colour 0; the two shapes of one colour differ.
    EXPECT_NE(list[2], list[0]);
    EXPECT_NE(list[2], list[3]);
    EXPECT_EQ(list[42], CImageToolbar::getTB16()->extractImage(3));
}

TEST(FolderSymbols, TheOverlayGoesOverThePictureAndASymbolWithoutPictureDrawsNothing)
{
    const auto drawn = [](int32_t symbol, bool overlay) {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this fill anyPixel could find alpha
        // where nothing was drawn.
        image.fill(Qt::transparent);
        QPainter p(&image);
        DrawArchiveImage(p, QRectF(0, 0, 16, 16), symbol, overlay);
        p.end();
        return image;
    };
    EXPECT_TRUE(anyPixel(drawn(3, false)));
    EXPECT_NE(drawn(3, false), drawn(3, true));
    EXPECT_NE(drawn(30, false), drawn(30, true));
    EXPECT_FALSE(anyPixel(drawn(-5, true)));
}

TEST(FavoritesImages, LargePictureMapsBothWays)
{
    EXPECT_EQ(CFavoritesImages::symMap().size(), size_t(CFavoritesImages::kSymMapRows));
    const struct
    {
        int32_t symbol;
        int32_t large;
    } toLarge[] = {
        {0, 4}, {3, 1}, {12, 54}, {13, -1}, {15, -1}, {16, -1}, {22, 19}, {23, -1}, {64, -1},
        {65 + 338, 72},  // the news feeds
        {65 + 303, 18},  // the first row of the symbol counts
        {70, 19},        // symbol picture 5 has no row
    };
    for (const auto& r : toLarge) {
        SCOPED_TRACE(r.symbol);
        EXPECT_EQ(CFavoritesImages::mapImageToLarge(r.symbol), r.large);
    }
    // The way back gives the cell in the symbol sheet, without the 65: symbol 403 went to 72, and
    // 72 gives 338. It is no strict inverse, since 18 and 106 both give 303.
    EXPECT_EQ(CFavoritesImages::mapImageToSmall(72), 338);
    EXPECT_EQ(CFavoritesImages::mapImageToSmall(18), 303);
    EXPECT_EQ(CFavoritesImages::mapImageToSmall(106), 303);
    EXPECT_EQ(CFavoritesImages::mapImageToSmall(999), -1);
}

TEST(FavoritesImages, ObjectAndEntryPictures)
{
    CFavoritesImages store;
    EXPECT_EQ(store.cacheCount(), 1);  // the first entry is made with the store
    EXPECT_EQ(store.addObjectImage(CFavoritesImages::kItemLargeIndex, 77), 77);
    EXPECT_EQ(store.addObjectImage(0, 3), 1);
    // Symbol 13 maps to -1 in the test above, so the folder picture stands in for it, as it does
    // for symbol -1.
    EXPECT_EQ(store.addObjectImage(0, 13), CFavoritesImages::kFolderPicture);
    EXPECT_EQ(store.addObjectImage(0, -1), CFavoritesImages::kFolderPicture);
    // A coloured folder is made anew for every request.
    const int32_t first = store.addObjectImage(0, 30);
    const int32_t second = store.addObjectImage(0, 30);
    // Numbers of cached pictures follow those of the sheet, and the store's own first entry comes
    // before this one. The sum holds as long as none of the calls above adds to the cache.
    EXPECT_EQ(first, CFavoritesImages::sheetCount() + 1);
    EXPECT_EQ(second, first + 1);
    ASSERT_NE(store.cachedImage(second), nullptr);
    EXPECT_EQ(store.cachedImage(second)->size(), QSize(26, 25));

    // An icon number goes before the document type: type 2 gives 53 with icon 0, but 1 with icon
    // 4.
    const struct
    {
        int32_t docType, iconNo, large;
    } entries[] = {{0, 0, 8}, {1, 0, 19}, {2, 0, 53}, {9, 0, 7}, {15, 0, 39}, {2, 4, 1}};
    for (const auto& e : entries) {
        SCOPED_TRACE(e.docType * 100 + e.iconNo);
        EXPECT_EQ(store.addEntryImage(0, e.docType, e.iconNo), e.large);
    }
    EXPECT_EQ(store.createObjectImage(CImageToolbar::getTBSymbolSW(), 100000), 0);
    EXPECT_EQ(store.cachedImage(100000), nullptr);
}

TEST(FavoritesImages, TheCalendarPictureShowsTheDay)
{
    // For picture 7 the result is 105 plus the day of the month: 105 + 31 = 136 and 105 + 1 = 106.
    // Picture 8 stays as it is.
    EXPECT_EQ(CFavoritesImages::pictureForDay(7, QDate(2024, 1, 31)), 136);
    EXPECT_EQ(CFavoritesImages::pictureForDay(7, QDate(2024, 3, 1)), 106);
    EXPECT_EQ(CFavoritesImages::pictureForDay(8, QDate(2024, 3, 1)), 8);
    const QColor tinted = CFavoritesImages::drawingColor(QColor::fromHsvF(0.5f, 0.5f, 0.5f));
    EXPECT_NEAR(tinted.hsvSaturationF(), 0.6f, 0.01);
    EXPECT_NEAR(tinted.valueF(), 0.65f, 0.01);
}
