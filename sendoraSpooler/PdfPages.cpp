#include "sendoraSpooler/PdfPages.h"

#include <poppler-qt6.h>

namespace sendora {

std::unique_ptr<PdfPages> PdfPages::load(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked() || document->numPages() <= 0)
        return nullptr;
    return std::unique_ptr<PdfPages>(new PdfPages(std::move(document)));
}

PdfPages::PdfPages(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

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

QImage PdfPages::render(int index, double dpi) const
{
    const std::unique_ptr<Poppler::Page> page = m_document->page(index);
    return page ? page->renderToImage(dpi, dpi) : QImage();
}

}  // namespace sendora
