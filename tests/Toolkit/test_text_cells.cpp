/*
 * Drives three item delegates that paint a text cell, and checks both their arithmetic and their
 * pixels. The static rectangle functions are called directly with plain numbers, and the title
 * rectangle is derived from the picture rectangle computed just before it. The painting checks go
 * through drawRow, which renders one model row into a small white image, and then sample single
 * points or search for dark text. A point just outside an expected edge shows that a picture is no
 * larger than it should be.
 */
#include "Client/CustomControls/CustomCells.h"
#include "Common/ToolbarImage.h"
#include "PictureFixtures.h"
#include "ProfileHome.h"
#include "Common/Appearance.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

namespace {

// Pure blue has a channel at 255, so isInk never mistakes a picture for text.
const QColor kPicture(0, 0, 255);

// One row drawn by a delegate into a white 200 x 20 picture.
QImage drawRow(const QStyledItemDelegate& cell, const QString& text, const QImage& decoration = QImage(),
               bool selected = false)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text, Qt::DisplayRole);
    if (!decoration.isNull())
        model.setData(model.index(0, 0), decoration, Qt::DecorationRole);
    QImage image(200, 20, QImage::Format_ARGB32_Premultiplied);
    // White is the untouched state: a pixel that still reads white later was not painted on.
    image.fill(Qt::white);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    option.showDecorationSelected = true;
    option.palette = QApplication::palette();
    option.font = QApplication::font();
    {
        // The inner block destroys the painter, which ends painting on the image before the image
        // is returned.
        QPainter painter(&image);
        cell.paint(&painter, option, model.index(0, 0));
    }
    return image;
}

bool isInk(const QColor& c)
{
    // All three channels must be dark. A grey of 127 from a smoothed letter edge counts and 128
    // does not, while a strong colour such as (0, 0, 255) never does.
    return c.red() < 128 && c.green() < 128 && c.blue() < 128;
}

// The first and last column and row holding dark text pixels.
QRect inkBounds(const QImage& image)
{
    // A null rectangle united with a pixel gives just that pixel, so no special start is needed.
    // Without any ink the result stays null, and isEmpty() tells the caller.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(pixelAt(image, x, y)))
                r |= QRect(x, y, 1, 1);
    return r;
}

}  // namespace

TEST(TextFieldCells, PictureAndTitleRectangles)
{
    const QRectF bounds(0, 0, 200, 20);
    // Each side is limited to the row height by itself, so 32 x 8 becomes 20 x 8 and the
    // proportions are not kept. The plain cell's title begins where the picture ends, at 20. The
    // image cell adds a gap of 3 and begins at 23, leaving 177 of the 200. Without a picture there
    // is no gap either.
    const struct
    {
        QSizeF picture;
        QRectF image;
        qreal titleX;       // CTextFieldCell
        qreal imageTitleX;  // CTextFieldImageCell
    } rows[] = {
        {{}, {0, 0, 0, 0}, 0, 0},
        {{16, 16}, {0, 0, 16, 16}, 16, 19},
        // Larger than the row: squeezed to the row height on each side.
        {{32, 32}, {0, 0, 20, 20}, 20, 23},
        {{32, 8}, {0, 0, 20, 8}, 20, 23},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.picture.width());
        const QRectF image = CTextFieldCell::imageRectForBounds(bounds, row.picture);
        EXPECT_EQ(image, row.image);
        EXPECT_EQ(CTextFieldImageCell::imageRectForBounds(bounds, row.picture), row.image);
        const QRectF title = CTextFieldCell::titleRectForBounds(bounds, image);
        EXPECT_EQ(title, QRectF(row.titleX, 0, 200 - row.titleX, 20));
        const QRectF imageTitle = CTextFieldImageCell::titleRectForBounds(bounds, image);
        EXPECT_EQ(imageTitle, QRectF(row.imageTitleX, 0, 200 - row.imageTitleX, 20));
    }
    // The bounds' origin, wherever the row lies.
    EXPECT_EQ(CTextFieldCell::imageRectForBounds(QRectF(30, 60, 100, 18), QSizeF(16, 16)), QRectF(30, 60, 16, 16));
}

TEST(TextFieldCells, LargePictureIsSqueezedToTheRowHeight)
{
    CTextFieldCell cell;
    const QImage drawn = drawRow(cell, QString(), solidImage(32, 32, kPicture));
    // The 32 x 32 picture must fill columns and rows 0 to 19: both corners are blue, and column 21
    // is already background.
    EXPECT_TRUE(colourNear(pixelAt(drawn, 0, 0), kPicture));
    EXPECT_TRUE(colourNear(pixelAt(drawn, 19, 19), kPicture));
    EXPECT_TRUE(colourNear(pixelAt(drawn, 21, 10), Qt::white));
}

TEST(TextFieldCells, ImageCellShowsASixteenPointCopyOfItsPicture)
{
    const QImage shared = solidImage(32, 32, kPicture);
    CTextFieldImageCell cell;
    cell.setImage(shared);
    EXPECT_EQ(cell.image().size(), QSize(16, 16));
    EXPECT_EQ(shared.size(), QSize(32, 32));  // other users of the picture see it unchanged

    // The copy sits at the top left and is not centred: pixel 15, 15 is its last one, and row 17
    // below it is white although the row is 20 high.
    const QImage drawn = drawRow(cell, QString());
    EXPECT_TRUE(colourNear(pixelAt(drawn, 15, 15), kPicture));
    EXPECT_TRUE(colourNear(pixelAt(drawn, 17, 8), Qt::white));
    EXPECT_TRUE(colourNear(pixelAt(drawn, 8, 17), Qt::white));
}

TEST(TextFieldCells, ImageCellEditsAfterItsPicture)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("text"));
    QStyleOptionViewItem option;
    option.rect = QRect(10, 40, 200, 20);
    QLineEdit editor;

    CTextFieldImageCell cell;
    cell.updateEditorGeometry(&editor, option, model.index(0, 0));
    EXPECT_EQ(editor.geometry(), QRect(10, 40, 200, 20));  // without a picture: the whole cell
    cell.setImage(solidImage(32, 32, kPicture));
    cell.updateEditorGeometry(&editor, option, model.index(0, 0));
    // The picture was reduced to 16 when it was set, so the editor moves by 16 + 3 = 19: x goes
    // from 10 to 29 and the width from 200 to 181. The right edge stays where it was.
    EXPECT_EQ(editor.geometry(), QRect(29, 40, 181, 20));
}

TEST(TextFieldCells, SheetCellRectangles)
{
    ProfileHome home;
    // The picture keeps its size, starts 3 in and is centred with halves rounded down: in a row 21
    // high at y 40, (21 - 16) / 2 = 2.5 gives 42. The text follows after another 3 and leaves 3
    // free at the right: 3 + 16 + 3 = 22, and 200 - 22 - 3 = 175. A sheet without an index counts
    // as no picture.
    const struct
    {
        QRectF bounds;
        uint32_t sheet, index;
        QRectF image;
        QRectF title;  // for a text 14 high
    } rows[] = {
        // No sheet: the text starts 3 points in and is centred.
        {{0, 0, 200, 20}, kNoImage, kNoImage, {0, 0, 0, 20}, {3, 3, 194, 14}},
        {{0, 0, 200, 20}, kSheetToolbar, kNoImage, {0, 0, 0, 20}, {3, 3, 194, 14}},
        {{0, 0, 200, 20}, kSheetToolbar, 3, {3, 2, 16, 16}, {22, 3, 175, 14}},
        {{10, 40, 200, 21}, kSheetToolbar, 3, {13, 42, 16, 16}, {32, 43, 175, 14}},
        {{0, 0, 200, 40}, kSheetBitmap32, 6, {3, 4, 32, 32}, {38, 13, 159, 14}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sheet);
        const QRectF image = CToolbarImageWithTextFieldCell::imageRectForBounds(row.bounds, row.sheet, row.index);
        EXPECT_EQ(image, row.image);
        EXPECT_EQ(CToolbarImageWithTextFieldCell::titleRectForBounds(row.bounds, image, 14), row.title);
    }
}

TEST(TextFieldCells, SheetCellWithoutSheetDrawsOnlyItsTextFromThreePointsIn)
{
    ProfileHome home;
    CToolbarImageWithTextFieldCell cell;
    const QRect ink = inkBounds(drawRow(cell, QStringLiteral("HHHH")));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 3);
    // The first stem of an H may stand slightly right of where the text starts, so up to two
    // pixels are allowed.
    EXPECT_LE(ink.left(), 5);
    // Capitals sit a little above the middle of the text line; the line itself is centred.
    EXPECT_NEAR(ink.center().y(), 9.5, 3.0);
}

TEST(TextFieldCells, SheetCellDrawsItsSheetCell)
{
    ProfileHome home;
    SetThemeAlphaValue(1.0f);
    PictureFolder folder;
    // The green channel carries the cell number, so the colour proves which cell was drawn: index
    // 3 gives 3 * 20 = 60.
    folder.writeSheet(QStringLiteral("TOOLBAR-16x16-32.png"), 16, 16, 10,
                      [](QImage& img, int i) { img.fill(QColor(30, i * 20, 128)); });
    CToolbarImageWithTextFieldCell cell;
    cell.setImageToolbar(kSheetToolbar);
    cell.setImageIndex(3);
    const QImage drawn = drawRow(cell, QStringLiteral("x"));
    // Columns 3 to 18 and rows 2 to 17 are the rectangle the previous table gives for a 16 x 16
    // cell in this row. Column 1 is still in the margin.
    EXPECT_TRUE(colourNear(pixelAt(drawn, 3, 2), QColor(30, 60, 128)));
    EXPECT_TRUE(colourNear(pixelAt(drawn, 18, 17), QColor(30, 60, 128)));
    EXPECT_TRUE(colourNear(pixelAt(drawn, 1, 10), Qt::white));
}

// A selected row keeps the cells' own dark text on the selection colour.
TEST(TextFieldCells, SelectedRowKeepsTheTextColour)
{
    ProfileHome home;
    CTextFieldCell plain;
    CTextFieldImageCell withImage;
    CToolbarImageWithTextFieldCell withSheet;
    const QStyledItemDelegate* cells[] = {&plain, &withImage, &withSheet};
    for (const QStyledItemDelegate* cell : cells) {
        SCOPED_TRACE(cell->metaObject()->className());
        const QImage drawn = drawRow(*cell, QStringLiteral("HHHH"), QImage(), true);
        // Column 150 lies well past the four letters, so it shows the row's background and not
        // text.
        EXPECT_FALSE(colourNear(pixelAt(drawn, 150, 10), Qt::white));  // the selection is drawn
        // Light text on the selection would leave no dark pixel. This tells the two apart as long
        // as the selection colour has a channel of 128 or more.
        EXPECT_FALSE(inkBounds(drawn).isEmpty());
    }
}
