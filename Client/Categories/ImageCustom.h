#pragma once
// Colouring, saving, encoding and resizing of pictures. Every function works on QImage in
// ARGB32 premultiplied form and leaves its argument untouched. Main thread only (the glow caches).
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

namespace ImageCustom {

// ---- colour filters (pure) -------------------------------------------------------------------

// Mixes every pixel with its luminance: 1.0 keeps it, 0.0 makes it grey, above 1.0 strengthens it.
QImage colorControlsSaturation(const QImage& image, double saturation);
// Saturation, then brightness added, then contrast about the middle grey; results clamped to 0..1.
QImage colorControls(const QImage& image, double saturation, double brightness, double contrast);
// Replaces each pixel by its luminance times the colour, blended with the original by the intensity
// (1.0 is the full effect). Alpha is kept.
QImage colorMonochrome(const QImage& image, const QColor& color, double intensity);
// Each pixel's colour multiplied by a constant colour; alpha is kept.
QImage multiplyConstantColor(const QImage& image, const QColor& color);

// ---- tints ---------------------------------------------------------------------------------

// The picture coloured with a brightened form of the colour (toolbar symbols in a chosen colour).
// An invalid colour gives an equal copy.
QImage imageTintedWithColor(const QImage& image, const QColor& color);
// The picture coloured for a folder icon. An invalid colour gives an equal copy.
QImage imageArchiveTintedWithColor(const QImage& image, const QColor& color);

// ---- encoding and saving -------------------------------------------------------------------

// Base64 of the picture as PNG, in one line.
QString base64EncodedString(const QImage& image);

enum FileType : uint32_t { FileTypeTIFF = 0, FileTypeBMP = 1, FileTypeGIF = 2, FileTypeJPEG = 3, FileTypePNG = 4 };
// Writes in the format named by the extension (PNG, BMP, JPG or JPEG, TIFF, GIF, any case). Any other
// extension writes nothing and answers false; so does a failed write.
bool saveAsFile(const QImage& image, const QString& path);
bool saveAsFile(const QImage& image, const QString& path, uint32_t fileType);

// ---- glow ----------------------------------------------------------------------------------

// The glow picture ("glow.png") in the colour. The cache keeps the last one made: the same colour
// (red, green and blue; alpha ignored) answers the same object. White at first is the plain file.
std::shared_ptr<const QImage> glowImage(const QColor& color);
// The same from "glow_small.png", with a cache of its own.
std::shared_ptr<const QImage> glowImageSmall(const QColor& color);

// The folder the program's pictures are read from ("images" under the resource folder). Tests may
// point it elsewhere; setting it (also to an empty string, which restores the default) empties the
// glow caches.
QString imagesDir();
void setImagesDir(const QString& dir);

// One of the program's own PNG pictures, as Format_ARGB32; a null image when the file is missing or
// is no PNG. Read with libpng: the first picture read through Qt makes it load every image format
// plugin it has, with their libraries, which the start need not wait for.
QImage readProgramPng(const QString& path);

// The picture of a file's type, found by its name's extension: from the icon theme, or, on a
// platform that names no theme, from the distribution's theme the picture sheets come from (its
// mime-type pictures of the given size, 16 or 32). A name without extension is any file.
QIcon fileTypeIcon(const QString& fileName, int sheetSize);

// ---- geometry and new images ---------------------------------------------------------------

// A new picture of the same size with the image drawn rotated by the angle (counter-clockwise as
// seen) about the top-left corner at (-width, -height); exact for 180 degrees. A null image gives a
// null image, an empty one the image itself.
QImage rotateImage(const QImage& image, float degrees);
// A picture of the size filled with the colour; with a border, black with the colour inset by it.
QImage imageWithSizeAndColor(const QSize& size, const QColor& color, uint16_t border = 0);

// Resizing methods of drawInRect.
enum ResizeMethod : int32_t { ResizeCropCentre = 0, ResizeCropStart = 1, ResizeCropEnd = 2, ResizeScaleToFit = 3 };

// Which part of the picture goes where: `source` in the picture's pixels, `target` in the painter's
// coordinates (both top-left origin).
struct DrawGeometry
{
    QRectF source;
    QRectF target;
};
// Crop methods fill the rectangle and keep the centre, the start (top or left) or the end (bottom or
// right); method 3 fits the whole picture in and centres it; any other method crops from the bottom
// left corner of the scaled picture.
DrawGeometry drawInRectGeometry(const QSizeF& imageSize, const QRectF& rect, int32_t method);
void drawInRect(const QImage& image, QPainter& painter, const QRectF& rect,
                QPainter::CompositionMode operation, float fraction, int32_t method);
// A new picture of the size with the image drawn into it by the method, smoothly.
QImage imageToFitSize(const QImage& image, const QSize& size, int32_t method);
QImage imageCroppedToFitSize(const QImage& image, const QSize& size);
QImage imageScaledToFitSize(const QImage& image, const QSize& size);

}  // namespace ImageCustom
