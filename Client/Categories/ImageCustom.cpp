/*
 * Filters, tints, encodes, saves, crops and rotates pictures. The colour filters share one pixel
 * loop that hands them unpremultiplied colour and clamps what they return; tints and glows are
 * chains of those filters, ended by a redraw into a new picture. Saving turns an extension into a
 * format number, which leads to Qt's writer or, for GIF, to giflib. Resizing first computes a
 * source and a target rectangle, then lets the painter scale between them. The shared state is the
 * picture folder and two glow caches, and changing the folder empties both because their pictures
 * came from the old one.
 */
#include "Client/Categories/ImageCustom.h"

#include "Client/Categories/ColorCustom.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/foundation/ToolkitHelpers.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ImageCustom {

namespace {

// QPainter composes quickest in this format. Its colour values are already multiplied by alpha, so
// a filter must undo that before it computes and redo it afterwards.
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
// Luminance weights of the colour filters (Rec. 709).
constexpr double kLumaR = 0.2125, kLumaG = 0.7154, kLumaB = 0.0721;

// Channels run from 0 to 1 on input; a filter may return values outside that range, which
// mapPixels clamps.
struct Rgb
{
    double r, g, b;
};

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Runs fn over the unpremultiplied colour of every pixel; alpha stays as it is.
template <class Fn>
QImage mapPixels(const QImage& source, Fn fn)
{
    // The conversion gives a null image for a null source. Writing through scanLine detaches the
    // copy, so the caller's picture keeps its pixels even when it already had this format.
    QImage image = source.convertToFormat(kFormat);
    if (image.isNull())
        return image;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = qUnpremultiply(line[x]);
            const int a = qAlpha(px);
            // A fully transparent pixel holds no colour once premultiplied, so there is nothing to
            // filter.
            if (a == 0)
                continue;
            const Rgb out = fn(Rgb{qRed(px) / 255.0, qGreen(px) / 255.0, qBlue(px) / 255.0});
            line[x] = qPremultiply(qRgba(int(std::lround(clamp01(out.r) * 255.0)),
                                         int(std::lround(clamp01(out.g) * 255.0)),
                                         int(std::lround(clamp01(out.b) * 255.0)), a));
        }
    }
    return image;
}

double luminance(const Rgb& c)
{
    return kLumaR * c.r + kLumaG * c.g + kLumaB * c.b;
}

// Hue, saturation and brightness of a colour; a grey has hue 0.
struct Hsb
{
    float h, s, b, a;
};

// Qt reports hue -1 for a colour without hue; it becomes 0 here so that hsbColor can pass it back
// to Qt as a valid hue.
Hsb hsbOf(const QColor& color)
{
    float h = 0, s = 0, v = 0, a = 0;
    color.toHsv().getHsvF(&h, &s, &v, &a);
    return Hsb{h < 0 ? 0.0f : h, s, v, a};
}

// Qt rejects components outside 0 to 1, and the tints scale saturation and brightness past 1, so
// these are clamped. The hue is passed on as it is and must already be in range.
QColor hsbColor(float h, float s, float b, float a)
{
    return QColor::fromHsvF(h, std::clamp(s, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f), std::clamp(a, 0.0f, 1.0f));
}

// Draws `filtered` into a new transparent picture of the same size; `copy` replaces, else source-over.
QImage redraw(const QImage& filtered, const QSize& size, bool copy)
{
    QImage out(size, kFormat);
    out.fill(Qt::transparent);
    if (filtered.isNull())
        return out;
    QPainter p(&out);
    p.setCompositionMode(copy ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver);
    p.drawImage(QPointF(0, 0), filtered, QRectF(QPointF(0, 0), QSizeF(size)));
    return out;
}

// One slot that holds the last glow made from its file. The colour describes the image only once
// loaded is true, so the two are set and reset together.
struct GlowCache
{
    const char* file;
    bool loaded = false;
    QColor color = Qt::white;
    std::shared_ptr<const QImage> image;
};

QString g_imagesDir;
GlowCache g_glow{"glow.png", false, Qt::white, nullptr};
GlowCache g_glowSmall{"glow_small.png", false, Qt::white, nullptr};

// Gives a null image when the PNG can't be read; the filters and redraw accept that and pass an
// empty picture on.
QImage loadPicture(const char* file)
{
    const QImage image = readProgramPng(imagesDir() + QLatin1Char('/') + QLatin1String(file));
    return image.isNull() ? QImage() : image.convertToFormat(kFormat);
}

// The first call fills the slot with the plain file under white, then falls through to the
// comparison, so a first request for another colour goes on to make that one too. The answer is a
// valid pointer even if the file is missing; the image in it is then null.
std::shared_ptr<const QImage> glowFrom(GlowCache& cache, const QColor& color)
{
    if (!cache.loaded) {
        cache.loaded = true;
        cache.color = Qt::white;
        cache.image = std::make_shared<const QImage>(loadPicture(cache.file));
    }
    if (ColorCustom::isSameColor(color, cache.color))
        return cache.image;
    // Read again from the file, because the slot may hold a picture already coloured, and tinting
    // that would multiply two colours together.
    const QImage plain = loadPicture(cache.file);
    // The colour multiplied onto the grey form of the glow; the glow's own alpha stays.
    const QImage coloured = multiplyConstantColor(colorMonochrome(plain, QColor::fromRgbF(0.75f, 0.75f, 0.75f), 1.0), color);
    // A new object replaces the old one in the slot; a caller still holding the previous glow
    // keeps it unchanged.
    cache.image = std::make_shared<const QImage>(redraw(coloured, plain.size(), true));
    cache.color = color;
    return cache.image;
}

// Null marks a number outside the enum, which saveAsFile turns into a refusal. For GIF the name
// only shows that the type is known, since the file is written by writeGif.
const char* formatOf(uint32_t fileType)
{
    switch (fileType) {
    case FileTypeTIFF:
        return "tiff";
    case FileTypeBMP:
        return "bmp";
    case FileTypeGIF:
        return "gif";
    case FileTypeJPEG:
        return "jpeg";
    case FileTypePNG:
        return "png";
    default:
        return nullptr;
    }
}

// Qt reads GIF but cannot write it. Colours are reduced to one palette; pixels less than half opaque
// become the palette's transparent entry.
bool writeGif(const QImage& source, const QString& path)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    // GIF stores width and height in 16 bits, so a larger side can't be expressed; a null picture
    // has size 0 and stops here too.
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF)
        return false;
    const size_t n = size_t(w) * size_t(h);
    std::vector<GifByteType> red(n), green(n), blue(n), index(n);
    std::vector<bool> clear(n);
    bool anyClear = false;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            red[i] = GifByteType(qRed(line[x]));
            green[i] = GifByteType(qGreen(line[x]));
            blue[i] = GifByteType(qBlue(line[x]));
            clear[i] = qAlpha(line[x]) < 128;
            anyClear = anyClear || clear[i];
        }
    }
    constexpr int kTransparentIndex = 255;
    // With transparent pixels the quantizer may use only 255 colours, indices 0 to 254, which
    // leaves index 255 free to mean transparent. Given all 256, it could assign 255 to a visible
    // colour, which would then vanish.
    int colourCount = anyClear ? kTransparentIndex : 256;
    std::vector<GifColorType> palette(256, GifColorType{0, 0, 0});
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colourCount, red.data(), green.data(), blue.data(),
                          index.data(), palette.data()) == GIF_ERROR)
        return false;
    // Must follow the quantizing, which gives the clear pixels an ordinary colour index too.
    if (anyClear) {
        for (size_t i = 0; i < n; ++i) {
            if (clear[i])
                index[i] = kTransparentIndex;
        }
    }
    // giflib accepts only colour maps whose size is a power of two, so all 256 entries are passed
    // even if fewer are used; the rest stay black. The screen descriptor takes its own copy, so
    // this map is freed here on each path.
    ColorMapObject* map = GifMakeMapObject(256, palette.data());
    if (!map)
        return false;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    // Transparency is a GIF89 feature, so the newer version is chosen before the header is
    // written.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR;
    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    if (ok && anyClear) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, kTransparentIndex};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, index.data() + size_t(y) * size_t(w), w) != GIF_ERROR;
    // Closing also writes the trailer and releases the handle, so it runs after a failed line as
    // well, and its own failure counts as a failed save. The half-written file is then removed.
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        ok = false;
    GifFreeMapObject(map);
    if (!ok)
        QFile::remove(path);
    return ok;
}

}  // namespace

QImage colorControlsSaturation(const QImage& image, double saturation)
{
    return mapPixels(image, [saturation](Rgb c) {
        const double l = luminance(c);
        return Rgb{l + saturation * (c.r - l), l + saturation * (c.g - l), l + saturation * (c.b - l)};
    });
}

QImage colorControls(const QImage& image, double saturation, double brightness, double contrast)
{
    return mapPixels(image, [=](Rgb c) {
        const double l = luminance(c);
        // A grey of 0.5 with brightness -0.2 and contrast 0.8 gives (0.5 - 0.2 - 0.5) * 0.8 + 0.5
        // = 0.34. Intermediate values aren't clamped; only the final one is, in mapPixels.
        auto one = [&](double v) { return (l + saturation * (v - l) + brightness - 0.5) * contrast + 0.5; };
        return Rgb{one(c.r), one(c.g), one(c.b)};
    });
}

QImage colorMonochrome(const QImage& image, const QColor& color, double intensity)
{
    const QColor t = color.toRgb();
    const double tr = t.redF(), tg = t.greenF(), tb = t.blueF();
    return mapPixels(image, [=](Rgb c) {
        const double l = luminance(c);
        return Rgb{c.r + intensity * (l * tr - c.r), c.g + intensity * (l * tg - c.g), c.b + intensity * (l * tb - c.b)};
    });
}

QImage multiplyConstantColor(const QImage& image, const QColor& color)
{
    const QColor t = color.toRgb();
    const double tr = t.redF(), tg = t.greenF(), tb = t.blueF();
    return mapPixels(image, [=](Rgb c) { return Rgb{c.r * tr, c.g * tg, c.b * tb}; });
}

QImage imageTintedWithColor(const QImage& image, const QColor& color)
{
    if (!color.isValid())
        return image.copy();
    const Hsb c = hsbOf(color);
    // Saturation 0.8 becomes 1.12 and is held at 1, brightness 0.5 becomes 0.85. The boost offsets
    // the darkening by the 0.75 grey made next.
    const QColor tint = hsbColor(c.h, c.s * 1.4f, c.b * 1.7f, c.a);
    const QImage grey = colorMonochrome(image, QColor::fromRgbF(0.75f, 0.75f, 0.75f), 1.0);
    return redraw(colorMonochrome(grey, tint, 1.0), image.size(), true);
}

QImage imageArchiveTintedWithColor(const QImage& image, const QColor& color)
{
    if (!color.isValid())
        return image.copy();
    const Hsb c = hsbOf(color);
    const QColor tint = hsbColor(c.h, c.s * 1.5f, c.b * 1.2f, c.a);
    // Darkened and flattened first: the tint multiplies luminance, so without this step light
    // areas would come out in the full tint colour.
    const QImage tinted = colorMonochrome(colorControls(image, 1.0, -0.2, 0.8), tint, 1.0);
    return redraw(tinted, image.size(), false);
}

QString base64EncodedString(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "png"))
        return QString();
    return DataBase64::encodeBase64WithNewlines(png, false);
}

bool saveAsFile(const QImage& image, const QString& path)
{
    // Only the part after the last dot counts, so "scan.v2.Png" gives "PNG".
    const QString ext = QFileInfo(path).suffix().toUpper();
    uint32_t type;
    if (ext == QLatin1String("PNG"))
        type = FileTypePNG;
    else if (ext == QLatin1String("BMP"))
        type = FileTypeBMP;
    else if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        type = FileTypeJPEG;
    else if (ext == QLatin1String("TIFF"))
        type = FileTypeTIFF;
    else if (ext == QLatin1String("GIF"))
        type = FileTypeGIF;
    else
        return false;
    return saveAsFile(image, path, type);
}

bool saveAsFile(const QImage& image, const QString& path, uint32_t fileType)
{
    const char* format = formatOf(fileType);
    if (!format || image.isNull())
        return false;
    if (fileType == FileTypeGIF)
        return writeGif(image, path);
    QImageWriter writer(path, format);
    if (fileType == FileTypeJPEG || fileType == FileTypeTIFF)
        writer.setQuality(100);
    // JPEG and BMP are written without an alpha channel; the other formats get unpremultiplied
    // pixels, so that transparency survives.
    const QImage toWrite = fileType == FileTypeJPEG || fileType == FileTypeBMP
                               ? image.convertToFormat(QImage::Format_RGB32)
                               : image.convertToFormat(QImage::Format_ARGB32);
    return writer.write(toWrite);
}

std::shared_ptr<const QImage> glowImage(const QColor& color)
{
    return glowFrom(g_glow, color);
}

std::shared_ptr<const QImage> glowImageSmall(const QColor& color)
{
    return glowFrom(g_glowSmall, color);
}

QString imagesDir()
{
    return g_imagesDir.isEmpty() ? ResourceTable::resourceDir() + QStringLiteral("/images") : g_imagesDir;
}

QImage readProgramPng(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // libpng keeps a pointer into these bytes between the two read calls, so they must live until
    // the second has returned.
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size())))
        return {};
    // Format_ARGB32 is one 32-bit word per pixel, alpha in the top byte, not premultiplied.
    png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    if (image.isNull()
        || !png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        // When the QImage couldn't be allocated, the finishing call is skipped and libpng's state
        // from the first call would leak without this.
        png_image_free(&png);
        return {};
    }
    return image;
}

void setImagesDir(const QString& dir)
{
    g_imagesDir = dir;
    // Clearing loaded is what makes the next request read from the new folder.
    for (GlowCache* c : {&g_glow, &g_glowSmall}) {
        c->loaded = false;
        c->image.reset();
        c->color = Qt::white;
    }
}

QImage rotateImage(const QImage& image, float degrees)
{
    // A null picture has no size either, so it comes back as it is.
    if (image.width() == 0 || image.height() == 0)
        return image;
    QImage out(image.size(), kFormat);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Qt's y axis points down, so a visible counter-clockwise turn is a negative angle.
    p.rotate(-degrees);
    // Drawn up and to the left of the origin, so that a half turn brings it back into view: the
    // corner at (-w, -h) lands on (w, h), and the picture exactly covers the output.
    p.drawImage(QPointF(-image.width(), -image.height()), image);
    return out;
}

QImage imageWithSizeAndColor(const QSize& size, const QColor& color, uint16_t border)
{
    QImage out(size, kFormat);
    if (out.isNull())
        return out;
    if (border == 0) {
        out.fill(color);
        return out;
    }
    out.fill(Qt::black);
    QPainter p(&out);
    // Source mode makes a translucent colour replace the black instead of mixing with it. A 20 by
    // 10 picture with border 2 gets a 16 by 6 inner area.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(border, border, -border, -border), color);
    return out;
}

DrawGeometry drawInRectGeometry(const QSizeF& imageSize, const QRectF& rect, int32_t method)
{
    const double w = imageSize.width(), h = imageSize.height();
    const double W = rect.width(), H = rect.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {QRectF(), QRectF()};
    const double r = w / h;
    // True when the scaled picture takes the rectangle's full width. The test is reversed between
    // the methods: fitting picks the side that leaves margins, cropping the side that overflows. A
    // 200 by 100 picture in a 100 by 100 rectangle scales to 100 by 50 when fitted and to 200 by
    // 100 when cropped.
    const bool fitsWidth = method == ResizeScaleToFit ? W / H < r : W / H >= r;
    double sw, sh;
    if (fitsWidth) {
        sw = W;
        sh = std::round(W / r);
    } else {
        sw = std::round(r * H);
        sh = H;
    }
    if (method == ResizeScaleToFit)
        return {QRectF(0, 0, w, h), QRectF(rect.x() + (W - sw) / 2, rect.y() + (H - sh) / 2, sw, sh)};

    double cx = 0, cy = 0;  // from the bottom left of the scaled picture, y upwards
    // Since cy counts upwards, keeping the top needs the largest offset and keeping the bottom
    // needs 0. A 100 by 200 picture in a 100 by 100 rectangle with ResizeCropStart gets cy = 100,
    // hence source y = 200 - 100 - 100 = 0.
    switch (method) {
    case ResizeCropCentre:
        cx = (sw - W) / 2;
        cy = (sh - H) / 2;
        break;
    case ResizeCropStart:
        if (fitsWidth) {
            cx = (sw - W) / 2;
            cy = sh - H;
        } else {
            cy = (sh - H) / 2;
        }
        break;
    case ResizeCropEnd:
        if (!fitsWidth) {
            cx = sw - W;
            cy = (sh - H) / 2;
        }
        break;
    default:
        break;
    }
    cx = std::round(cx);
    cy = std::round(cy);
    const double s = sh / h;
    const double srcW = W / s, srcH = H / s;
    // The region measured from the bottom turned into top-left picture coordinates.
    return {QRectF(cx / s, h - cy / s - srcH, srcW, srcH), rect};
}

void drawInRect(const QImage& image, QPainter& painter, const QRectF& rect,
                QPainter::CompositionMode operation, float fraction, int32_t method)
{
    const DrawGeometry g = drawInRectGeometry(QSizeF(image.size()), rect, method);
    if (g.target.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(operation);
    // Multiplied into the painter's present opacity: a fraction of 0.5 on a painter at 0.5 draws
    // at 0.25. The restore below gives the caller its own mode and opacity back.
    painter.setOpacity(painter.opacity() * fraction);
    painter.drawImage(g.target, image, g.source);
    painter.restore();
}

QImage imageToFitSize(const QImage& image, const QSize& size, int32_t method)
{
    QImage out(size, kFormat);
    if (out.isNull())
        return out;
    // New image memory is uninitialised, and fitting leaves margins that nothing draws over.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    drawInRect(image, p, QRectF(QPointF(0, 0), QSizeF(size)), QPainter::CompositionMode_SourceOver, 1.0f, method);
    return out;
}

QImage imageCroppedToFitSize(const QImage& image, const QSize& size)
{
    return imageToFitSize(image, size, ResizeCropCentre);
}

QImage imageScaledToFitSize(const QImage& image, const QSize& size)
{
    return imageToFitSize(image, size, ResizeScaleToFit);
}

QIcon fileTypeIcon(const QString& fileName, int sheetSize)
{
    // The folder part goes first, with either kind of slash, so that a dot in a folder name isn't
    // taken for an extension: "mail.d/README" has none.
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const QString name = fileName.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QMimeDatabase db;
    const QMimeType type = dot < 0 ? db.mimeTypeForName(QStringLiteral("application/octet-stream"))
                                   : db.mimeTypeForFile(QStringLiteral("file") + name.mid(dot), QMimeDatabase::MatchExtension);
    const QString candidates[] = {type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic"),
                                  QStringLiteral("unknown")};
    // Ordered from the exact type to the vaguest. The theme is tried for all four names before the
    // files on disk are, so a themed generic icon wins over an exact picture from the folder. The
    // size matters only for the folder.
    for (const QString& icon : candidates) {
        const QIcon found = QIcon::fromTheme(icon);
        if (!found.isNull())
            return found;
    }
    for (const QString& icon : candidates) {
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    QStringLiteral("icons/breeze/mimetypes/%1/%2.svg").arg(sheetSize).arg(icon));
        if (!file.isEmpty())
            return QIcon(file);
    }
    return QIcon();
}

}  // namespace ImageCustom
