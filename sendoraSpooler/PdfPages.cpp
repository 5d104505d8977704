#include "sendoraSpooler/PdfPages.h"

#include <poppler-qt6.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <cmath>
#include <limits>

namespace sendora {

namespace {

// Larger images are no pages of a fax (and a page this size already takes 512 MiB).
constexpr int kMaxSide = 65536;

}  // namespace

std::unique_ptr<PdfPages> PdfPages::load(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked() || document->numPages() <= 0)
        return nullptr;
    if (pdf.size() > std::numeric_limits<int>::max())
        return nullptr;
    std::unique_ptr<poppler::document> pixels(poppler::document::load_from_raw_data(pdf.constData(), int(pdf.size())));
    if (!pixels || pixels->is_locked() || pixels->pages() != document->numPages())
        return nullptr;
    return std::unique_ptr<PdfPages>(new PdfPages(pdf, std::move(document), std::move(pixels)));
}

PdfPages::PdfPages(const QByteArray& pdf, std::unique_ptr<Poppler::Document> document,
                   std::unique_ptr<poppler::document> pixels)
    : m_pdf(pdf), m_document(std::move(document)), m_pixels(std::move(pixels)),
      m_renderer(std::make_unique<poppler::page_renderer>())
{
    m_renderer->set_image_format(poppler::image::format_mono);
    m_renderer->set_paper_color(0xFFFFFFFF);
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
    const std::unique_ptr<poppler::page> page(m_pixels->create_page(index));
    if (!page || !(dpi > 0))
        return QImage();
    if (!size.isValid()) {
        const QSizeF units = this->size(index);
        size = QSize(int(std::lround(units.width() * dpi / 72)), int(std::lround(units.height() * dpi / 72)));
    }
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return QImage();
    // The library lays its rows out in whole 32-bit words but hands them over as if they were packed
    // to the byte: drawn to a width of whole words, the two agree.
    const int drawnWidth = (size.width() + 31) / 32 * 32;
    // Held by the image that shows its bits, and freed with it.
    auto* drawn = new poppler::image(m_renderer->render_page(page.get(), dpi, dpi, 0, 0, drawnWidth, size.height()));
    if (!drawn->is_valid() || drawn->format() != poppler::image::format_mono || drawn->width() != drawnWidth
        || drawn->height() != size.height() || drawn->bytes_per_row() != drawnWidth / 8) {
        delete drawn;
        return QImage();
    }
    QImage image(reinterpret_cast<uchar*>(drawn->data()), size.width(), size.height(), drawn->bytes_per_row(),
                 QImage::Format_Mono, [](void* info) { delete static_cast<poppler::image*>(info); }, drawn);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    return image;
}

}  // namespace sendora
