/*
 * Loads PNG strips of equal cells, keeps them as shared sheets, and paints or copies single cells
 * out of them. A request to a static drawing or picture function first picks a sheet by
 * saturation, surface and background, then goes through a registry getter that loads the sheet on
 * first use, and ends in a member that cuts the wanted cell from the strip. The sheet slots sit in
 * one process-wide structure and are filled and cleared under one lock. Archive icons add a
 * colouring step and a second cache of tinted folder pictures, which belongs to the main thread.
 */
#include "Common/ToolbarImage.h"

#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ImageCustom.h"

#include <array>
#include <cmath>
#include <mutex>
#include <vector>

// The position in this table is the colour number stored in an icon description, so reordering
// entries recolours existing icons. Entry 0 is not reached through drawArchiveImageInView, where
// colour 0 means uncoloured, but getFolderImage32 accepts it.
const uint32_t g_clrArchiveColors[kArchiveColorCount] = {
    0x0000FFFF, 0x008080FF, 0x808080FF, 0x00FF8080, 0x80FF8080, 0x0000FF00, 0x8080FF80,
    0x00FFFF80, 0x80FFFF80, 0x00FF80FF, 0x80FF80FF, 0x00C0C0C0, 0x80808080, 0x80FF0000,
    0x4000008B, 0x800000CD, 0x80FFA500, 0x80008CFF, 0x40008B8B, 0x40228B22, 0x408B0000,
};

namespace {

// Sheets and new pictures share this format, so cells are copied and blended without a conversion
// in between.
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
constexpr float kDisabledAlpha = 0.5f;
const QSizeF kSize16(16, 16);
// These cells are 26 wide but 25 high. The width decides where each cell starts and how many a
// strip holds, so a size here must match the picture file.
const QSizeF kSize26(26, 25);
const QSizeF kSize32(32, 32);
const QSizeF kSizeFlags(15, 14);
const QSizeF kSizeLogo(91, 19);

// Each slot stays null until its getter is first called. Assigning a fresh Caches drops everything
// at once, which is how setImageFolder resets the registry.
struct Caches
{
    CImageToolbar::Ptr symbol, symbolSW, tb16, tb16SW, tb16White, bitmap26, bitmap32, bitmap32SW, flags;
    // Indexed by surface variant: 0 is the common file, 1 to 4 are the files with a theme prefix.
    std::array<CImageToolbar::Ptr, 5> bitmap26SW, logo;
    // Coloured folder pictures of cells 126 and 127, one for each archive colour.
    std::array<std::vector<QImage>, 2> folders;
};

Caches& caches()
{
    // A function-local static is built on the first call, and the language makes that construction
    // thread-safe. Changes to its contents need sheetLock().
    static Caches c;
    return c;
}

// Guards the sheet slots: new pictures are also made on worker threads (the news sources).
std::recursive_mutex& sheetLock()
{
    // Recursive, so code that already holds the lock may call a getter that takes it again without
    // blocking itself.
    static std::recursive_mutex lock;
    return lock;
}

float alphaFor(bool disabled)
{
    // The result is multiplied with the opacity a painter already has, so a disabled cell under a
    // painter at 0.5 is drawn at 0.25.
    return disabled ? kDisabledAlpha : 1.0f;
}

bool grey()
{
    // Reads the setting on each call, so a change of saturation takes effect at the next drawing
    // without any notification.
    return IsGreySaturation(GetThemeAlphaValue());
}

// A sheet made once, at saturation 1.0.
CImageToolbar::Ptr fixedSheet(CImageToolbar::Ptr& slot, const char* file, const QSizeF& size)
{
    std::lock_guard lock(sheetLock());
    // A slot must be used with one file only: once it is filled, the file name and size passed in
    // are ignored. A missing file is cached too, as a sheet without cells, and is not tried again
    // until the slots are cleared.
    if (!slot)
        slot = std::make_shared<CImageToolbar>(QString::fromLatin1(file), size, 1.0f);
    // Returns a copy of the pointer made under the lock, so the caller's sheet stays alive even if
    // another thread empties the slot.
    return slot;
}

// A sheet made with the current saturation, made again whenever the setting differs from it.
CImageToolbar::Ptr currentSheet(CImageToolbar::Ptr& slot, const char* file, const QSizeF& size)
{
    const float saturation = GetThemeAlphaValue();
    std::lock_guard lock(sheetLock());
    // The exact float comparison works because the sheet stores the very value it was made with. A
    // replaced sheet is freed when its last holder lets go of it.
    if (!slot || slot->currentSaturation() != saturation)
        slot = std::make_shared<CImageToolbar>(QString::fromLatin1(file), size, saturation);
    return slot;
}

// The theme must be 0 to 4, since it indexes the array unchecked. Theme 0 takes the plain file
// name; theme 2 with "PZ_Button-91x19.png" gives "theme2-PZ_Button-91x19.png".
CImageToolbar::Ptr surfaceSheet(std::array<CImageToolbar::Ptr, 5>& variants, int theme, const char* file,
                                const QSizeF& size)
{
    const QString name = theme == 0 ? QString::fromLatin1(file)
                                    : QStringLiteral("theme%1-").arg(theme) + QString::fromLatin1(file);
    std::lock_guard lock(sheetLock());
    auto& slot = variants[size_t(theme)];
    if (!slot)
        slot = std::make_shared<CImageToolbar>(name, size, 1.0f);
    return slot;
}

// Surfaces 1 to 4 have variants of their own; every other surface uses the first.
int surfaceTheme()
{
    const uint16_t s = GetSurfaceIndex();
    return s >= 1 && s <= 4 ? int(s) : 0;
}

// The background matters only in grey mode and on surfaces 0 and 1. With a grey saturation and
// forBlackBG set, surface 1 gives the white sheet while surface 3 gives the ordinary grey one.
CImageToolbar::Ptr toolbarSheetFor(bool forBlackBG)
{
    if (!grey())
        return CImageToolbar::getTB16();
    if (forBlackBG && GetSurfaceIndex() <= 1)
        return CImageToolbar::getTB16White();
    return CImageToolbar::getTB16SW();
}

// The sheet of an id, following the family rules; null for an unknown id.
CImageToolbar::Ptr sheetForId(uint32_t toolbar)
{
    // The flag and button sheets have no id and are reached through their own getters. Callers
    // must test the result, because the default branch returns null.
    switch (toolbar) {
    case kSheetSymbols:
        return CImageToolbar::getCurrentTBSymbol();
    case kSheetToolbar:
        return toolbarSheetFor(false);
    case kSheetBitmap26:
        return CImageToolbar::getCurrentTBBitmap26();
    case kSheetBitmap32:
        return CImageToolbar::getCurrentTBBitmap32();
    case kSheetToolbarBlackBG:
        return toolbarSheetFor(true);
    default:
        return nullptr;
    }
}

// The picture has the full cell size even when the index is past the last cell; it is then
// entirely transparent, not null. A null picture comes back only if the image could not be
// created.
QImage newImage(const CImageToolbar::Ptr& sheet, uint32_t index, float alpha)
{
    QImage out(sheet->imageSize().toSize(), kFormat);
    if (out.isNull())
        return out;
    // A new QImage has undefined pixels, and the cell is blended over them, so they must be
    // cleared first.
    out.fill(Qt::transparent);
    sheet->drawToolbarImageInImage(out, index, alpha);
    return out;
}

// The index is not checked here; callers make sure it is below kArchiveColorCount. The mask strips
// the flag byte, so 0x4000008B becomes 0x0000008B.
QColor archiveColor(uint32_t colorIndex)
{
    return ColorCustom::colorFromRGB(g_clrArchiveColors[colorIndex] & 0x00FFFFFFu);
}

}  // namespace

// ---- one sheet ---------------------------------------------------------------------------------

CImageToolbar::CImageToolbar(const QString& fileName, const QSizeF& cellSize, float saturation)
    : m_ImageSize(cellSize), mCurrentSat(saturation)
{
    // If nothing can be read, m_MaxIndex keeps its 0, hasCell refuses every index, and all drawing
    // from this sheet quietly does nothing.
    const QImage file = ImageCustom::readProgramPng(ImageCustom::imagesDir() + QLatin1Char('/') + fileName);
    if (file.isNull())
        return;
    m_Image = file.convertToFormat(kFormat);
    // Filtering is done once here, not at each drawing, which is why a changed saturation needs a
    // new sheet. At 1.0 the step is skipped.
    if (!IsGreySaturation(saturation) && saturation != 1.0f)
        m_Image = ImageCustom::colorControlsSaturation(m_Image, double(saturation));
    // The test keeps a zero width out of the division. The count is rounded down, so a strip 330
    // wide with cells of 16 has 20 cells and the 10 columns left over are not used.
    if (cellSize.width() >= 1.0)
        m_MaxIndex = uint32_t(double(m_Image.width()) / cellSize.width());
}

// Cell 3 of a 26 by 25 sheet starts at x 78. There is no range check, so callers test hasCell
// first.
QRectF CImageToolbar::cellRect(uint32_t index) const
{
    return QRectF(double(index) * m_ImageSize.width(), 0, m_ImageSize.width(), m_ImageSize.height());
}

void CImageToolbar::drawImageInView(QPainter& painter, const QRectF& rect, uint32_t index, float alpha,
                                    bool colorize, const QColor& color) const
{
    if (!hasCell(index))
        return;
    // Only the origin is rounded down: x 10.7 becomes 10, while width and height stay as given and
    // may scale the cell.
    const QRectF target(std::floor(rect.x()), std::floor(rect.y()), rect.width(), rect.height());
    // Mode, hint and opacity are changed below, so the caller's painter state is saved and put
    // back at the end.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * alpha);
    if (colorize) {
        // Tinting works on a separate copy of the cell, so the shared sheet keeps its own colours.
        // The alpha goes into this copy and again into the painter's opacity, so 0.5 takes effect
        // as 0.25.
        QImage cell(m_ImageSize.toSize(), kFormat);
        cell.fill(Qt::transparent);
        drawToolbarImageInImage(cell, index, alpha);
        painter.drawImage(target, ImageCustom::imageTintedWithColor(cell, color));
    } else {
        painter.drawImage(target, m_Image, cellRect(index));
    }
    painter.restore();
}

void CImageToolbar::drawStretchImageInView(QPainter& painter, const QRectF& rect, uint32_t index, float alpha,
                                           uint32_t left, uint32_t right) const
{
    if (!hasCell(index))
        return;
    const double c = m_ImageSize.width(), h = m_ImageSize.height();
    const double L = left, R = right;
    // The middle takes what the caps leave, in whole points. For x 10, width 100.5 and caps of 5,
    // M is 90, the middle starts at 15, the right cap at 105, and the last half point stays
    // unpainted.
    const double M = std::floor(rect.width() - L - R);
    const double x = std::floor(rect.x());
    // Since the caps are whole numbers, rounding each start down keeps the three parts edge to
    // edge: x 10.6 with a cap of 5 gives 10 and 15.
    const double xMiddle = std::floor(rect.x() + L);
    const double xRight = std::floor(rect.x() + L + M);
    const double x0 = double(index) * c;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(painter.opacity() * alpha);
    auto part = [&](const QRectF& source, const QRectF& target) {
        // Skips parts without width. In a rectangle 8 wide with caps of 5, M is -2, so the middle
        // is left out and the right cap overlaps the left one by 2.
        if (source.width() > 0 && target.width() > 0)
            painter.drawImage(target, m_Image, source);
    };
    part(QRectF(x0, 0, L, h), QRectF(x, rect.y(), L, rect.height()));
    // This is the part that stretches horizontally: with a cell of 26 and caps of 5, 16 source
    // columns fill M points. All three parts are scaled to the height of the rectangle.
    part(QRectF(x0 + L, 0, c - L - R, h), QRectF(xMiddle, rect.y(), M, rect.height()));
    part(QRectF(x0 + c - R, 0, R, h), QRectF(xRight, rect.y(), R, rect.height()));
    painter.restore();
}

// Blends over whatever the picture already holds and does not clear it, so callers wanting just
// the cell fill it with transparency beforehand. A null picture is refused because a painter
// cannot work on it.
void CImageToolbar::drawToolbarImageInImage(QImage& image, uint32_t index, float alpha) const
{
    if (!hasCell(index) || image.isNull())
        return;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(alpha);
    p.drawImage(QRectF(QPointF(0, 0), m_ImageSize), m_Image, cellRect(index));
}

// Takes the cell from this very sheet at full opacity, whatever the current saturation or surface.
// An index past the end gives a transparent picture of the cell size.
QImage CImageToolbar::extractImage(uint32_t index) const
{
    QImage out(m_ImageSize.toSize(), kFormat);
    if (out.isNull())
        return out;
    out.fill(Qt::transparent);
    drawToolbarImageInImage(out, index, 1.0f);
    return out;
}

// ---- registry ----------------------------------------------------------------------------------

CImageToolbar::Ptr CImageToolbar::getTBSymbol() { return currentSheet(caches().symbol, "SYM-32.png", kSize16); }
CImageToolbar::Ptr CImageToolbar::getTBSymbolSW() { return fixedSheet(caches().symbolSW, "SYM-32-sw.png", kSize16); }
// The plain getters follow the saturation setting and may return a different object after it
// changes, so callers should ask again and not keep the pointer if they want the current look. The
// SW and white ones load fixed files.
CImageToolbar::Ptr CImageToolbar::getTB16() { return currentSheet(caches().tb16, "TOOLBAR-16x16-32.png", kSize16); }
CImageToolbar::Ptr CImageToolbar::getTB16SW() { return fixedSheet(caches().tb16SW, "TOOLBAR-16x16-32-sw.png", kSize16); }
CImageToolbar::Ptr CImageToolbar::getTB16White()
{
    return fixedSheet(caches().tb16White, "TOOLBAR-16x16-32-white.png", kSize16);
}
CImageToolbar::Ptr CImageToolbar::getTBBitmap26()
{
    return currentSheet(caches().bitmap26, "Bitmaps-26x25-32.png", kSize26);
}
CImageToolbar::Ptr CImageToolbar::getTBBitmap26SW()
{
    return surfaceSheet(caches().bitmap26SW, surfaceTheme(), "Bitmaps-26x25-32-sw.png", kSize26);
}
// The numbered getters ignore the current surface but share slots with getTBBitmap26SW, so on
// surface 3 that getter and the Theme3 one return the same object.
CImageToolbar::Ptr CImageToolbar::getTBBitmap26SWTheme0() { return surfaceSheet(caches().bitmap26SW, 0, "Bitmaps-26x25-32-sw.png", kSize26); }
CImageToolbar::Ptr CImageToolbar::getTBBitmap26SWTheme1() { return surfaceSheet(caches().bitmap26SW, 1, "Bitmaps-26x25-32-sw.png", kSize26); }
CImageToolbar::Ptr CImageToolbar::getTBBitmap26SWTheme2() { return surfaceSheet(caches().bitmap26SW, 2, "Bitmaps-26x25-32-sw.png", kSize26); }
CImageToolbar::Ptr CImageToolbar::getTBBitmap26SWTheme3() { return surfaceSheet(caches().bitmap26SW, 3, "Bitmaps-26x25-32-sw.png", kSize26); }
CImageToolbar::Ptr CImageToolbar::getTBBitmap26SWTheme4() { return surfaceSheet(caches().bitmap26SW, 4, "Bitmaps-26x25-32-sw.png", kSize26); }
CImageToolbar::Ptr CImageToolbar::getTBBitmap32()
{
    return currentSheet(caches().bitmap32, "Bitmaps-32x32-32.png", kSize32);
}
CImageToolbar::Ptr CImageToolbar::getTBBitmap32SW()
{
    return fixedSheet(caches().bitmap32SW, "Bitmaps-32x32-32-sw.png", kSize32);
}
CImageToolbar::Ptr CImageToolbar::getTBFlags() { return fixedSheet(caches().flags, "MARKBMPS-32.png", kSizeFlags); }
// Follows the surface but not the saturation: these sheets are made at 1.0 and have no separate
// grey choice.
CImageToolbar::Ptr CImageToolbar::getPelquinButton()
{
    return surfaceSheet(caches().logo, surfaceTheme(), "PZ_Button-91x19.png", kSizeLogo);
}
CImageToolbar::Ptr CImageToolbar::getPelquinButtonTheme0() { return surfaceSheet(caches().logo, 0, "PZ_Button-91x19.png", kSizeLogo); }
CImageToolbar::Ptr CImageToolbar::getPelquinButtonTheme1() { return surfaceSheet(caches().logo, 1, "PZ_Button-91x19.png", kSizeLogo); }
CImageToolbar::Ptr CImageToolbar::getPelquinButtonTheme2() { return surfaceSheet(caches().logo, 2, "PZ_Button-91x19.png", kSizeLogo); }
CImageToolbar::Ptr CImageToolbar::getPelquinButtonTheme3() { return surfaceSheet(caches().logo, 3, "PZ_Button-91x19.png", kSizeLogo); }
CImageToolbar::Ptr CImageToolbar::getPelquinButtonTheme4() { return surfaceSheet(caches().logo, 4, "PZ_Button-91x19.png", kSizeLogo); }

// The getCurrent functions pick between a grey file and a filtered coloured one. This one does not
// know the background, so it does not return the white sheet; toolbarSheetFor does that.
CImageToolbar::Ptr CImageToolbar::getCurrentTB16() { return grey() ? getTB16SW() : getTB16(); }
CImageToolbar::Ptr CImageToolbar::getCurrentTBSymbol() { return grey() ? getTBSymbolSW() : getTBSymbol(); }
CImageToolbar::Ptr CImageToolbar::getCurrentTBBitmap26() { return grey() ? getTBBitmap26SW() : getTBBitmap26(); }
CImageToolbar::Ptr CImageToolbar::getCurrentTBBitmap32() { return grey() ? getTBBitmap32SW() : getTBBitmap32(); }

void CImageToolbar::setImageFolder(const QString& dir)
{
    // The folder change and the clearing happen under one lock, so no getter can refill a slot
    // from the old folder in between. Sheets that callers still hold keep their old pictures. The
    // folder pictures are cleared as well, so call this on the main thread.
    std::lock_guard lock(sheetLock());
    ImageCustom::setImagesDir(dir);
    caches() = Caches();
}

// ---- drawing families --------------------------------------------------------------------------

void CImageToolbar::drawSymbolImageInView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled,
                                          bool colorize, const QColor& color)
{
    // The pointer needs no test, because the getters fill an empty slot before they return it,
    // even when the file is missing.
    getCurrentTBSymbol()->drawImageInView(painter, rect, index, alphaFor(disabled), colorize, color);
}

void CImageToolbar::drawToolbarImageInView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled,
                                           bool forBlackBG, bool colorize, const QColor& color)
{
    toolbarSheetFor(forBlackBG)->drawImageInView(painter, rect, index, alphaFor(disabled), colorize, color);
}

void CImageToolbar::drawBitmap26InView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled,
                                       bool colorize, const QColor& color)
{
    getCurrentTBBitmap26()->drawImageInView(painter, rect, index, alphaFor(disabled), colorize, color);
}

void CImageToolbar::drawBitmap32InView(QPainter& painter, const QRectF& rect, uint32_t index, bool disabled,
                                       bool colorize, const QColor& color)
{
    getCurrentTBBitmap32()->drawImageInView(painter, rect, index, alphaFor(disabled), colorize, color);
}

void CImageToolbar::drawBitmapInView(QPainter& painter, const QRectF& rect, uint32_t toolbar, uint32_t index,
                                     bool disabled, bool colorize, const QColor& color)
{
    // An unknown id gives a null sheet and draws nothing.
    if (const Ptr sheet = sheetForId(toolbar))
        sheet->drawImageInView(painter, rect, index, alphaFor(disabled), colorize, color);
}

// ---- new pictures ------------------------------------------------------------------------------

QImage CImageToolbar::newSymbolImageFromIndex(uint32_t index, bool disabled)
{
    return newImage(getCurrentTBSymbol(), index, alphaFor(disabled));
}

QImage CImageToolbar::newToolbarImageFromIndex(uint32_t index, bool disabled, bool forBlackBG)
{
    return newImage(toolbarSheetFor(forBlackBG), index, alphaFor(disabled));
}

QImage CImageToolbar::newBitmap26FromIndex(uint32_t index, bool disabled)
{
    return newImage(getCurrentTBBitmap26(), index, alphaFor(disabled));
}

QImage CImageToolbar::newBitmap32FromIndex(uint32_t index, bool disabled)
{
    return newImage(getCurrentTBBitmap32(), index, alphaFor(disabled));
}

// Flags come from a fixed sheet at full opacity, so neither the saturation nor a disabled state
// changes them.
QImage CImageToolbar::newFlagsImageFromIndex(uint32_t index)
{
    return newImage(getTBFlags(), index, 1.0f);
}

QImage CImageToolbar::newPelquinButtonFromIndex(uint32_t index)
{
    return newImage(getPelquinButton(), index, 1.0f);
}

// Two kinds of failure look different to the caller: an unknown sheet id gives a null picture,
// while a bad index such as -1 gives a transparent picture of the cell size.
QImage CImageToolbar::newToolbarImagewithToolbar(uint32_t toolbar, int16_t index, bool disabled)
{
    const Ptr sheet = sheetForId(toolbar);
    if (!sheet)
        return QImage();
    // A negative index turns into a huge one and so draws nothing.
    return newImage(sheet, uint32_t(int32_t(index)), alphaFor(disabled));
}

// ---- stretched drawing -------------------------------------------------------------------------

void CImageToolbar::drawStretchSymbolImageInView(QPainter& painter, const QRectF& rect, uint32_t index,
                                                 uint32_t left, uint32_t right)
{
    getCurrentTBSymbol()->drawStretchImageInView(painter, rect, index, 1.0f, left, right);
}

void CImageToolbar::drawStretchToolbarImageInView(QPainter& painter, const QRectF& rect, uint32_t index,
                                                  uint32_t left, uint32_t right)
{
    // Uses the sheet that does not depend on the background, so both toolbar ids in
    // drawStretchBitmapInView draw the same cells.
    getCurrentTB16()->drawStretchImageInView(painter, rect, index, 1.0f, left, right);
}

void CImageToolbar::drawStretchBitmap26InView(QPainter& painter, const QRectF& rect, uint32_t index,
                                              uint32_t left, uint32_t right)
{
    getCurrentTBBitmap26()->drawStretchImageInView(painter, rect, index, 1.0f, left, right);
}

void CImageToolbar::drawStretchBitmap32InView(QPainter& painter, const QRectF& rect, uint32_t index,
                                              uint32_t left, uint32_t right)
{
    getCurrentTBBitmap32()->drawStretchImageInView(painter, rect, index, 1.0f, left, right);
}

void CImageToolbar::drawStretchBitmapInView(QPainter& painter, const QRectF& rect, uint32_t toolbar,
                                            uint32_t index, uint32_t left, uint32_t right)
{
    switch (toolbar) {
    case kSheetSymbols:
        return drawStretchSymbolImageInView(painter, rect, index, left, right);
    case kSheetToolbar:
    case kSheetToolbarBlackBG:
        return drawStretchToolbarImageInView(painter, rect, index, left, right);
    case kSheetBitmap26:
        return drawStretchBitmap26InView(painter, rect, index, left, right);
    case kSheetBitmap32:
        return drawStretchBitmap32InView(painter, rect, index, left, right);
    default:
        return;
    }
}

// ---- sizes -------------------------------------------------------------------------------------

QSizeF CImageToolbar::getSymbolSize() { return kSize16; }
QSizeF CImageToolbar::getToolbarSize() { return kSize16; }
QSizeF CImageToolbar::getBitmap26Size() { return kSize26; }
QSizeF CImageToolbar::getBitmap32Size() { return kSize32; }

// Answers from the constants without loading a sheet, so a layout can be computed before any
// picture is read. The values must agree with the sizes the getters pass.
QSizeF CImageToolbar::getBitmapSize(uint32_t toolbar)
{
    switch (toolbar) {
    case kSheetBitmap26:
        return kSize26;
    case kSheetBitmap32:
        return kSize32;
    case kSheetSymbols:
    case kSheetToolbar:
    case kSheetToolbarBlackBG:
        return kSize16;
    default:
        return QSizeF(0, 0);
    }
}

// ---- archive icons -----------------------------------------------------------------------------

QImage CImageToolbar::getFolderImage32(const QImage& image, uint32_t colorIndex)
{
    // The copy keeps the rule that the caller gets a picture of its own, also when no colour
    // applies.
    if (colorIndex >= uint32_t(kArchiveColorCount))
        return image.copy();
    const uint32_t packed = g_clrArchiveColors[colorIndex];
    float h = 0, s = 0, b = 0, a = 0;
    // The tint is worked out in hue, saturation and value, so it can be darkened without shifting
    // the hue.
    archiveColor(colorIndex).toHsv().getHsvF(&h, &s, &b, &a);
    // Qt reports a hue of -1 for colours without one. The grey test below relies on its being 0.
    if (h < 0)
        h = 0;  // a grey
    QColor tint;
    if (packed & kArchiveColorKeep) {
        // Within the keep group, greys are still darkened to a third of their value, for example
        // 0.6 to 0.2. Testing the saturation too is what separates them from pure reds, whose hue
        // is also 0 and which pass unchanged.
        tint = h == 0 && s == 0 ? QColor::fromHsvF(h, s / 1.3f, b / 3.0f, a) : archiveColor(colorIndex);
    } else if (packed & kArchiveColorDeep) {
        // Value is divided by 1.6, then saturation by 0.4 with a cap at 1. A colour with
        // saturation 0.3 and value 0.8 ends at 0.75 and 0.5; any saturation from 0.4 up becomes
        // full.
        const QColor darker = QColor::fromHsvF(h, s, b / 1.6f, a);
        float h2 = 0, s2 = 0, b2 = 0, a2 = 0;
        darker.getHsvF(&h2, &s2, &b2, &a2);
        tint = QColor::fromHsvF(h2 < 0 ? 0 : h2, std::min(1.0f, s2 / 0.4f), b2, a2);
    } else {
        // Without a flag only the value drops, so 1.0 becomes 0.625 while hue and saturation stay.
        tint = QColor::fromHsvF(h, s, b / 1.6f, a);
    }
    return ImageCustom::imageArchiveTintedWithColor(image, tint);
}

// Picks the sheet by iconlist, 1 for toolbar cells and 0 for symbols, draws the base picture and
// then the overlay on top. Any other list returns before the overlay, so nothing at all is drawn.
void CImageToolbar::drawArchiveImageInView(QPainter& painter, const QRectF& rect, const t_archiveIconDesc& desc,
                                           bool /*disabled*/)
{
    // A colour past the table draws the cell uncoloured.
    const bool coloured = desc.color != 0 && desc.color < uint32_t(kArchiveColorCount);
    if (desc.iconlist == 1) {
        if (!coloured) {
            drawToolbarImageInView(painter, rect, desc.index);
        } else if (desc.index == kFolderCellClosed || desc.index == kFolderCellOpen) {
            // Cell 126 maps to list 0 and cell 127 to list 1; the condition above keeps the
            // subtraction in range. The lists are used without the lock, hence the main thread
            // rule.
            std::vector<QImage>& list = caches().folders[desc.index - kFolderCellClosed];
            if (list.empty()) {
                const QImage cell = getTB16()->extractImage(desc.index);
                // Fills the whole list on first use, including colour 0, so that the position in
                // the list equals the colour number.
                for (uint32_t i = 0; i < uint32_t(kArchiveColorCount); ++i)
                    list.push_back(getFolderImage32(cell, i));
            }
            const QImage& folder = list[desc.color];
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Drawn at its own size from the rounded origin; unlike the other branches, it is not
            // scaled to the rectangle.
            painter.drawImage(QPointF(std::floor(rect.x()), std::floor(rect.y())), folder);
            painter.restore();
        } else {
            // Other toolbar cells take the plain archive colour as tint, so the keep and deep
            // flags make no difference here.
            drawToolbarImageInView(painter, rect, desc.index, false, false, true, archiveColor(desc.color));
        }
    } else if (desc.iconlist == 0) {
        // Symbols use the same plain tint; without a colour, colorize is false and the empty
        // colour is not used.
        drawSymbolImageInView(painter, rect, desc.index, false, coloured,
                              coloured ? archiveColor(desc.color) : QColor());
    } else {
        return;
    }
    // Comes last so that it lies over the base picture. Any nonzero overlay draws the same symbol
    // cell, taken from getTBSymbol even when the base icon came from a grey sheet.
    if (desc.overlay != 0)
        getTBSymbol()->drawImageInView(painter, rect, kOverlaySymbol);
}
