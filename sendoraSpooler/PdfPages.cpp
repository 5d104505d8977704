#include "sendoraSpooler/PdfPages.h"

#include <poppler-qt6.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/GfxState.h>
#include <poppler/splash/Splash.h>
#include <poppler/splash/SplashBitmap.h>
#include <poppler/splash/SplashClip.h>
#include <poppler/splash/SplashFont.h>
#include <poppler/splash/SplashGlyphBitmap.h>
#include <poppler/splash/SplashMath.h>
#include <poppler/splash/SplashPattern.h>

#include <cmath>
#include <cstdint>

namespace sendora {

namespace {

// Larger images are no pages of a fax (and a page this size already takes 512 MiB).
constexpr int kMaxSide = 65536;

// The library's device, with plain black text drawn a glyph's byte at a time: its own way draws every
// pixel of every glyph through a function call and took most of a text page's time. Whatever else
// (colour, transparency, clipping across a glyph, outlines) is left to the library, and the pixels
// are the same either way.
class FaxOutputDev : public SplashOutputDev
{
public:
    FaxOutputDev(SplashColor paper) : SplashOutputDev(splashModeMono1, 4, false, paper) {}

    // The library looks its font up again before the next character after these; so do we.
    void updateFont(GfxState* state) override
    {
        SplashOutputDev::updateFont(state);
        m_fontStale = true;
    }
    void updateAll(GfxState* state) override
    {
        SplashOutputDev::updateAll(state);
        m_fontStale = true;
    }
    void restoreState(GfxState* state) override
    {
        SplashOutputDev::restoreState(state);
        m_fontStale = true;
    }
    void beginTransparencyGroup(GfxState* state, const double* box, GfxColorSpace* space, bool isolated, bool knockout,
                                bool forSoftMask) override
    {
        ++m_groups;
        SplashOutputDev::beginTransparencyGroup(state, box, space, isolated, knockout, forSoftMask);
    }
    void endTransparencyGroup(GfxState* state) override
    {
        SplashOutputDev::endTransparencyGroup(state);
        --m_groups;
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override
    {
        if (!drawBlackGlyph(state, x - originX, y - originY, code)) {
            SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
            m_fontStale = false;  // the library brought its font up to date
        }
    }

private:
    // False when the library has to draw the character.
    bool drawBlackGlyph(GfxState* state, SplashCoord x, SplashCoord y, CharCode code)
    {
        Splash* splash = getSplash();
        if (!splash || state->getRender() != 0 || m_groups > 0 || state->getBlendMode() != gfxBlendNormal
            || state->getFillColorSpace()->getMode() == csPattern || state->getFillColorSpace()->isNonMarking()
            || splash->getSoftMask() || splash->getBlendFunc() || splash->getInNonIsolatedGroup()
            || splashRound(splash->getFillAlpha() * 255) != 255)
            return false;
        for (int i = 0; i < 4; ++i) {
            if (state->getTransfer()[i])
                return false;
        }
        // Black: no halftone cell lets paper through it.
        SplashColor colour;
        SplashPattern* fill = splash->getFillPattern();
        if (!fill || !fill->isStatic() || !fill->getColor(0, 0, colour) || colour[0] != 0)
            return false;
        if (m_fontStale) {
            doUpdateFont(state);
            m_fontStale = false;
        }
        SplashFont* font = getCurrentFont();
        if (!font)
            return false;

        // Placed as the library places a glyph.
        const SplashCoord* m = splash->getMatrix();
        const SplashCoord xt = x * m[0] + y * m[2] + m[4];
        const SplashCoord yt = x * m[1] + y * m[3] + m[5];
        const int x0 = splashFloor(xt), y0 = splashFloor(yt);
        const int xFrac = splashFloor((xt - x0) * splashFontFraction);
        const int yFrac = splashFloor((yt - y0) * splashFontFraction);
        SplashGlyphBitmap glyph;
        SplashClipResult clip;
        if (!font->getGlyph(int(code), xFrac, yFrac, &glyph, x0, y0, splash->getClip(), &clip))
            return true;  // no glyph: nothing to draw, as with the library
        const long long left = (long long)x0 - glyph.x, top = (long long)y0 - glyph.y;
        SplashBitmap* bitmap = splash->getBitmap();
        const bool ours = clip == splashClipAllInside && !glyph.aa && bitmap && bitmap->getMode() == splashModeMono1
            && bitmap->getRowSize() > 0 && left >= 0 && top >= 0 && glyph.w > 0 && glyph.h > 0
            && glyph.w <= bitmap->getWidth() - left && glyph.h <= bitmap->getHeight() - top;
        if (ours) {
            // Bit 7 is a row's first pixel; a clear bit is black.
            const int rowBytes = (glyph.w + 7) / 8, shift = int(left % 8);
            const auto lastMask = uint8_t(0xFF << ((8 - glyph.w % 8) % 8));
            for (int row = 0; row < glyph.h; ++row) {
                const unsigned char* from = glyph.data + size_t(row) * size_t(rowBytes);
                unsigned char* to = bitmap->getDataPtr() + size_t(top + row) * size_t(bitmap->getRowSize()) + left / 8;
                for (int i = 0; i < rowBytes; ++i) {
                    const auto bits = uint8_t(i + 1 == rowBytes ? from[i] & lastMask : from[i]);
                    if (!bits)
                        continue;
                    to[i] &= uint8_t(~(bits >> shift));
                    if (const auto spill = uint8_t(bits << (8 - shift)); shift && spill)
                        to[i + 1] &= uint8_t(~spill);
                }
            }
        }
        if (glyph.freeData)
            gfree(glyph.data);
        return ours;  // cut by the clip or the page, or shaded: the library's way
    }

    bool m_fontStale = true;
    int m_groups = 0;
};

}  // namespace

std::unique_ptr<PdfPages> PdfPages::load(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked() || document->numPages() <= 0)
        return nullptr;
    std::unique_ptr<PdfPages> pages(new PdfPages(pdf, std::move(document)));
    PDFDoc& pixels = *pages->m_pixels;
    if (!pixels.isOk() || pixels.getNumPages() != pages->count())
        return nullptr;
    return pages;
}

PdfPages::PdfPages(const QByteArray& pdf, std::unique_ptr<Poppler::Document> document)
    : m_pdf(pdf), m_params(std::make_unique<GlobalParamsIniter>(nullptr)), m_document(std::move(document)),
      m_pixels(std::make_unique<PDFDoc>(new MemStream(m_pdf.constData(), 0, m_pdf.size(), Object(objNull))))
{
}

PdfPages::~PdfPages() = default;

int PdfPages::count() const
{
    return m_document->numPages();
}

QSizeF PdfPages::size(int index) const
{
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    return page ? page->pageSizeF() : QSizeF();
}

PageText PdfPages::text(int index) const
{
    PageText out;
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return out;
    out.size = page->pageSizeF();
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page->textList();
    for (const std::unique_ptr<Poppler::TextBox>& word : words) {
        // The boxes count characters; a character outside the basic plane takes two units of the text.
        const QString text = word->text();
        int character = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QRectF box = word->charBoundingBox(character);
            out.text += text[i];
            out.boxes += box;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out.text += text[++i];
                out.boxes += box;
            }
            ++character;
        }
        // The last word of a line has no next word.
        if (!word->nextWord()) {
            out.text += u'\n';
            out.boxes += QRectF();
        } else if (word->hasSpaceAfter()) {
            out.text += u' ';
            out.boxes += QRectF();
        }
    }
    return out;
}

QImage PdfPages::render(int index, double dpi, QSize size) const
{
    if (index < 0 || index >= count() || !(dpi > 0))
        return QImage();
    if (!size.isValid()) {
        const QSizeF units = this->size(index);
        size = QSize(int(std::lround(units.width() * dpi / 72)), int(std::lround(units.height() * dpi / 72)));
    }
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return QImage();
    // One drawing device for the whole document keeps its fonts: loading them again for every page
    // took about a quarter of the rendering.
    if (!m_output) {
        SplashColor paper = {0xFF, 0xFF, 0xFF, 0xFF};
        m_output = std::make_unique<FaxOutputDev>(paper);
        m_output->setFontAntialias(false);
        m_output->setFreeTypeHinting(false, false);
        m_output->setVectorAntialias(false);
        m_output->startDoc(m_pixels.get());
    }
    m_pixels->displayPageSlice(m_output.get(), index + 1, dpi, dpi, 0, false, true, false, 0, 0, size.width(),
                               size.height());
    // Handed over to the image, which frees it; the device draws the next page on a bitmap of its own.
    SplashBitmap* drawn = m_output->takeBitmap();
    if (!drawn || drawn->getMode() != splashModeMono1 || drawn->getWidth() != size.width()
        || drawn->getHeight() != size.height() || drawn->getRowSize() % 4 != 0) {
        delete drawn;
        return QImage();
    }
    QImage image(drawn->getDataPtr(), size.width(), size.height(), drawn->getRowSize(), QImage::Format_Mono,
                 [](void* info) { delete static_cast<SplashBitmap*>(info); }, drawn);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

}  // namespace sendora
