/*
 * Holds one tab's texts, picture and state, and works out how wide the tab must be. Each setter
 * that can affect the width ends in sizeToFitWidth(), which changes the frame's width and leaves
 * its placing in the row to the document view. textInset() serves both this measuring and the
 * drawing, so text lands where room was made for it.
 */
#include "Client/CustomControls/TabSegmentElement.h"

#include <QApplication>
#include <QFontMetricsF>

#include <cmath>

namespace {

constexpr qreal kMargin = 5;
// An icon-only element with a picture is 5 + 9 + 5 = 19 wide, which holds the picture's span from
// 2 to 18.
constexpr qreal kImageRoom = 9;
constexpr qreal kImageGap = 3;

QFont fontOf(const CTabSegmentElement::Attributes& attributes)
{
    return attributes ? attributes->font : QApplication::font();
}

}  // namespace

CTabSegmentElement::CTabSegmentElement(Attributes nameAttributes, Attributes countAttributes)
    : m_StrAtts1(std::move(nameAttributes)), m_StrAtts2(std::move(countAttributes))
{
}

qreal CTabSegmentElement::textWidth(const QString& text, const Attributes& attributes)
{
    return text.isEmpty() ? 0 : QFontMetricsF(fontOf(attributes)).horizontalAdvance(text);
}

qreal CTabSegmentElement::textHeight(const Attributes& attributes)
{
    return QFontMetricsF(fontOf(attributes)).height();
}

void CTabSegmentElement::setName(const QString& title)
{
    m_StrName.clear();
    m_StrCount.clear();
    const qsizetype open = title.indexOf(u'(');
    // Searches from the "(" onwards, so an earlier ")" does not count. Without a "(" the search is
    // skipped.
    const qsizetype close = open < 0 ? -1 : title.indexOf(u')', open);
    if (close < 0) {
        m_StrName = title;
    } else {
        // "Inbox(5)" is named "Inbox" as much as "Inbox (5)": the blanks before the count go,
        // never a letter of the name; a title that starts with the count has an empty name.
        QString name = title.left(open);
        while (!name.isEmpty() && name.back().isSpace())
            name.chop(1);
        m_StrName = name;
        // The first pair of brackets decides: "Mail (old) (5)" has open = 5 and close = 9, giving
        // "Mail" and "(old)". Text after that ")" is kept in neither part.
        m_StrCount = title.mid(open, close - open + 1);
    }
    sizeToFitWidth();
}

// Does not parse the name, so brackets in it stay. A count of 0 is shown as "(0)".
void CTabSegmentElement::setName(const QString& name, long count)
{
    m_StrName = name;
    m_StrCount = QStringLiteral("(%1)").arg(count);
    sizeToFitWidth();
}

void CTabSegmentElement::setParamObject(std::shared_ptr<CTabSegmentViewDrawObject> object)
{
    mParamObject = std::move(object);
    // The object is asked for a picture now; if its answer changes later, the width stays until
    // the next measuring.
    sizeToFitWidth();
}

void CTabSegmentElement::setFlags(int32_t flags)
{
    m_Flags = flags;
    sizeToFitWidth();
}

void CTabSegmentElement::setImageIndex(uint32_t index)
{
    m_ImageIndex = index;
    sizeToFitWidth();
}

bool CTabSegmentElement::hasImage() const
{
    return m_ImageIndex != kNoImage || (mParamObject && mParamObject->hasImage());
}

qreal CTabSegmentElement::textInset() const
{
    // Beside a picture the text starts at 2 + 16 + 3 = 21, otherwise at 5.
    return hasImage() && !isIconOnly() ? kImageInset + kImageSide + kImageGap : kMargin;
}

void CTabSegmentElement::sizeToFitWidth()
{
    qreal width;
    if (isIconOnly())
        width = kMargin + (hasImage() ? kImageRoom : 0) + kMargin;
    else
        width = textInset() + textWidth(m_StrName, m_StrAtts1) + kMargin;
    // A name 30 wide without a picture gives 5 + 30 + 5 = 40; a count 15 wide makes it 60. The
    // margin after the name becomes the gap before the count.
    if (!m_StrCount.isEmpty())
        width += textWidth(m_StrCount, m_StrAtts2) + kMargin;
    QRectF frame = m_MainFrame;
    frame.setWidth(width);
    // Rounded outwards to whole points.
    const qreal left = std::floor(frame.left()), bottom = std::floor(frame.top());
    const qreal right = std::ceil(frame.right()), top = std::ceil(frame.bottom());
    m_MainFrame = QRectF(left, bottom, right - left, top - bottom);
}
