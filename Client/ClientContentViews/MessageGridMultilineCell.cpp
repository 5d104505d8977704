/*
 * Paints one large grid row: icon, date, sender, attachment mark, status, subject and a third line
 * of preview text or job status. paint works from fixed offsets, and widths measured on the right
 * limit the text to their left: the date narrows the sender, the status narrows the subject and
 * the third line. Fonts and colours come from attributes, which fills a cache on first use, and
 * paint changes only its own copy of them. Text goes through drawText, which elides a single line
 * or hands wrapped text to WrappedLinesThatFit.
 */
#include "Client/ClientContentViews/MessageGridMultilineCell.h"

#include "Client/Account.h"
#include "Client/AccountPreview.h"
#include "Common/Appearance.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/StringCategories.h"

#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int kIcon = 16;
constexpr uint32_t kForwardedIcon = 169;
constexpr uint32_t kRepliedIcon = 170;
constexpr uint32_t kAttachmentIcon = 10;
const QString kDatePattern = QStringLiteral("eee dd.MM.yyyy HH:mm");

// The height is the font's, not the text's: an empty text measures zero wide but still a full line
// high.
QSize textSize(const TextAttributes& a, const QString& text)
{
    const QFontMetrics m(a.font);
    return QSize(m.horizontalAdvance(text), m.height());
}

// Draws nothing in an empty or negative box, which narrow rows do produce: a row 20 wide leaves
// the subject 20 - 28 = -8. The painter keeps the font and pen set here, so the caller must save
// and restore it.
void drawText(QPainter& painter, const QRect& rect, const QString& text, const TextAttributes& a)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.setFont(a.font);
    painter.setPen(a.color);
    const QFontMetrics m(a.font);
    if (a.lineBreak == LineBreakMode::WordWrap) {
        // The step from line to line must stay lineSpacing, the same step WrappedLinesThatFit
        // counts with; otherwise the last line could run out of the box.
        const QStringList lines = WrappedLinesThatFit(text, a.font, rect.width(), rect.height());
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(QRect(rect.x(), rect.y() + i * m.lineSpacing(), rect.width(), m.height()),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines[i]);
        return;
    }
    // Cut only what does not fit; the measured width of a text always fits its own rectangle.
    const QString shown = m.horizontalAdvance(text) <= rect.width() ? text : m.elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, shown);
}

}  // namespace

// Lets QTextLayout find the breaks for all lines but the last one allowed, and shortens that one
// by hand because it must take in all the text still left. Returns an empty list when not even one
// line fits.
QStringList WrappedLinesThatFit(const QString& text, const QFont& font, int width, int height)
{
    QStringList lines;
    const QFontMetrics m(font);
    if (text.isEmpty() || width <= 0 || height < m.height())
        return lines;
    // The first line needs only the font height, each further one a full line spacing. With height
    // 15 and spacing 17, a box of 52 gives 1 + 37 / 17 = 3 lines, the last ending at 34 + 15 = 49.
    // The early return above keeps this at 1 or more.
    const int most = 1 + (height - m.height()) / std::max(1, m.lineSpacing());
    // Line breaks of the mail become spaces: the box shows running text.
    QString flat = text;
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    flat = flat.simplified();
    QTextLayout layout(flat, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // The width has to be set on each line before its textLength means anything. Positions count
    // in flat, so the pieces must be cut from flat and not from text.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == most - 1) {
            // The last line there is room for: the rest, cut after the last word that fits.
            QString rest = flat.mid(line.textStart()).trimmed();
            // A remainder that fits whole is taken as it is, without an ellipsis.
            if (m.horizontalAdvance(rest) > width) {
                const QString ellipsis = QStringLiteral("\u2026");
                QString cut = rest;
                // Drops one word at a time, measuring with the ellipsis included: "Meeting moved
                // to Friday" is tried as "Meeting moved to…", then "Meeting moved…", until it
                // fits.
                while (!cut.isEmpty() && m.horizontalAdvance(cut + ellipsis) > width) {
                    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '));
                    if (space <= 0) {
                        // One word longer than the line: as much of it as fits.
                        cut = m.elidedText(rest, Qt::ElideRight, width);
                        break;
                    }
                    cut.truncate(space);
                    cut = cut.trimmed();
                }
                // elidedText has normally put its own ellipsis at the end already; the test
                // prevents a second one.
                rest = cut.endsWith(ellipsis) ? cut : cut + ellipsis;
            }
            lines << rest;
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

namespace {

// Priority 1 is greyed with the palette's disabled text colour and 2 is red; other values keep the
// fallback.
QColor priorityColor(unsigned priority, const QColor& fallback, const QPalette& palette)
{
    switch (priority) {
    case 1: return palette.color(QPalette::Disabled, QPalette::Text);
    case 2: return QColor(255, 0, 0);
    default: return fallback;
    }
}

}  // namespace

// Each kind of text has two neighbouring slots, unread then read: Preview is 3, so its read slot
// is 3 * 2 + 1 = 7, the last of the eight. A new kind of text needs a larger array. A filled slot
// is not looked up again, so a later change of fonts or colours does not reach an existing cell.
const TextAttributes& CMessageGridMultilineCell::attributes(Text text, bool read) const
{
    std::optional<TextAttributes>& slot = m_attributes[size_t(text) * 2 + (read ? 1 : 0)];
    if (!slot) {
        TextAttributes a;
        const unsigned long flags = read ? 1 : 0;
        switch (text) {
        case Text::Date: AMGM_Date(&a, flags); break;
        case Text::Sender: AMGM_Sender(&a, flags); break;
        case Text::Subject: AMGM_Subject(&a, flags); break;
        case Text::Preview: AMGM_Preview(&a, flags); break;
        }
        slot = a;
    }
    return *slot;
}

QString formatDateString(int32_t time, int32_t now, bool absoluteDate)
{
    QString s;
    // Widened to 64 bits first, because the difference of two 32-bit times can overflow. A
    // negative age means a time ahead of now.
    const int64_t age = int64_t(now) - time;
    if (age < 0 || absoluteDate) {
        FormatQorvelDateTimeStringWithFormat(time, kDatePattern, s, 0);
        return s;
    }
    // A mail that has just arrived shows that it is new rather than an empty date.
    if (age <= 59)
        return StringCustom::newWithResourceKey(QStringLiteral("IDS_RELATIVE_NOW"));
    const QString format = StringCustom::newWithResourceKey(QStringLiteral("IDS_RELATIVE_TIME"));
    // Whole units, rounded down: an age of 150 seconds gives "2 m", 7199 gives "1 h".
    if (age < 3600)
        return s + StringCustom::stringWithFormat(format, QStringLiteral("%1 m").arg(age / 60));
    // The bound is inclusive, so exactly 86400 seconds still reads "24 h"; the date starts one
    // second later.
    if (age <= 86400)
        return s + StringCustom::stringWithFormat(format, QStringLiteral("%1 h").arg(age / 3600));
    FormatQorvelDateTimeStringWithFormat(time, kDatePattern, s, 0x401);
    return s;
}

CMessageGridMultilineCell::CMessageGridMultilineCell(CMessageGrid* grid) : QStyledItemDelegate(grid), m_Delegate(grid) {}

// Every row gets the same fixed height, whatever its text; paint cuts the text to suit.
QSize CMessageGridMultilineCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), CMessageGrid::kMultiLineHeight);
}

void CMessageGridMultilineCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    CMessageGrid* grid = m_Delegate.data();
    const QRect r = option.rect;
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, grid && grid->hasFocus() && grid->isActiveWindow() ? ColorCustom::layoutSelectionLarge()
                                                                                 : ColorCustom::layoutSelectionLargeInactive());
    const auto row = index.data(CMessageGridModel::RowRole).value<MessageRowPtr>();
    // The grid pointer clears itself when the grid is destroyed, and an index may carry no row.
    // Both leave just the selection background, and the early return needs its own restore to
    // match the save.
    if (!grid || !row) {
        painter->restore();
        return;
    }
    // The preview text is asked for the first time a row is drawn.
    if (!(row->displayFlags() & CItem::kPreviewAsked) && row->isLoaded())
        if (CAccount* session = grid->session())
            session->preview().checkItemText(grid->viewport(), row, true);

    const auto d = row->data();
    const bool read = d->isViewed();
    const bool job = row->isJob();
    const uint32_t displayType = grid->displayType();
    TextAttributes a;

    // 1. The row's icon.
    if (job) {
        if (d->m_nStatusIcon != CMessageGridItemData::kNoStatusIcon)
            CImageToolbar::drawSymbolImageInView(*painter, QRect(x + 4, y + 4, kIcon, kIcon), d->m_nStatusIcon);
    } else {
        // The small marks are drawn after the document icon so that they lie over it. Forwarded
        // sits to the right and replied to the left, so a mail that is both shows both.
        CImageToolbar::drawSymbolImageInView(*painter, QRect(x + 4, y + 4, kIcon, kIcon), uint32_t(d->getDocTypeIcon()), read);
        if (d->isForwarded())
            CImageToolbar::drawSymbolImageInView(*painter, QRect(x + 12, y, kIcon, kIcon), kForwardedIcon);
        if (d->isReplyed())
            CImageToolbar::drawSymbolImageInView(*painter, QRect(x, y, kIcon, kIcon), kRepliedIcon);
    }
    // 2. The date.
    a = attributes(Text::Date, false);
    // Without a status time the date is empty and zero wide, which leaves its space to the sender.
    const QString date = d->m_tStatusTime > 0 ? formatDateString(d->m_tStatusTime, grid->now(), grid->gridModel()->settings().absoluteDate)
                                              : QString();
    const QSize ds = textSize(a, date);
    const int dateWidth = std::min(ds.width(), w - 32);
    drawText(*painter, QRect(x + w - 4 - ds.width(), y + 20 - ds.height(), dateWidth, ds.height()), date, a);
    // 3. The sender line.
    a = attributes(Text::Sender, displayType != GridDisplayType::InBox || read);
    // A priority other than 0 wins over the CC colour. With priority 0 and no CC, the colour from
    // the attributes stays.
    if (d->isCC() && d->getPriority() == 0)
        a.color = ColorCustom::MGM_SenderCC();
    else if (d->getPriority() != 0)
        a.color = priorityColor(d->getPriority(), ColorCustom::MGM_Sender(), option.palette);
    // The display type selects which text fills this line. Only the last branch replaces an empty
    // text with the "without sender" resource.
    QString sender;
    if (displayType == GridDisplayType::OutBox)
        sender = d->getText(RowText::kRecipient);
    else if (displayType == 7)
        sender = d->getText(RowText::kFileName);
    else if (displayType == GridDisplayType::JobList)
        sender = d->getText((d->m_SpamStatus.raw & 0x30) ? RowText::kSenderAsGiven : RowText::kRecipientAsGiven);
    else {
        sender = d->getText(RowText::kSender);
        if (sender.isEmpty())
            sender = StringCustom::newWithResourceKey(QStringLiteral("IDS_WITHOUT_FROMTO"));
    }
    // Comes after the fallback, so a chat without a sender still gets its star in front of the
    // replacement text.
    if (d->isChat())
        sender.prepend(QStringLiteral("* "));
    const int th = QFontMetrics(a.font).height();
    // Texts are placed by their bottom edge, y + 20 here and y + 40 on the second line, so
    // different font heights still line up. In a row 300 wide with a date of 100, the sender gets
    // 300 - 28 - 4 - 100 = 168 and ends 4 pixels before the date.
    drawText(*painter, QRect(x + 24, y + 20 - th, w - 28 - 4 - dateWidth, th), sender, a);
    // 4. Attachments.
    if (d->hasAttachments())
        CImageToolbar::drawSymbolImageInView(*painter, QRect(x + 4, y + 24, kIcon, kIcon), kAttachmentIcon);
    // 5. The status at the right of the second line.
    int statusWidth = 0;
    // Outside the outbox a status needs the option bit, or a shortcut that has both that icon
    // number and a nonzero error number.
    const bool showStatus = displayType == GridDisplayType::OutBox || (d->m_SROptions & 0x8000)
                            || (d->isShortcut() && d->m_IconNo == 204 && d->m_SRErrorNo != 0);
    if (showStatus) {
        if (d->m_nStatusIcon != CMessageGridItemData::kNoStatusIcon)
            CImageToolbar::drawSymbolImageInView(*painter, QRect(x + w - 20, y + 24, kIcon, kIcon), d->m_nStatusIcon);
        a = attributes(Text::Subject, read);
        const QString status = d->getText(RowText::kStatus);
        const QSize ss = textSize(a, status);
        drawText(*painter, QRect(x + w - 24 - ss.width(), y + 40 - ss.height(), ss.width(), ss.height()), status, a);
        statusWidth = ss.width();
    }
    // 6. The subject.
    const int subjectWidth = w - 28 - (statusWidth > 0 ? statusWidth + 24 : 0);
    a = attributes(Text::Subject, read);
    const int h1 = QFontMetrics(a.font).height();
    drawText(*painter, QRect(x + 24, y + 40 - h1, subjectWidth, h1), d->getText(RowText::kSubject), a);
    // 7. The third line: a job's status, or the preview text.
    const QRect third(x + 24, y + 44, subjectWidth, h - 48);
    if (job) {
        a = attributes(Text::Preview, read);
        // All bits set means the row brings no text colour of its own.
        a.color = d->m_clrText != 0xFFFFFFFFu ? ColorCustom::colorFromRGB(d->m_clrText) : ColorCustom::MGM_Sender();
        drawText(*painter, third, d->getText(RowText::kStatus), a);
    } else {
        a = attributes(Text::Preview, read);
        drawText(*painter, third, row->strContent(), a);
    }
    // 8. The separator.
    painter->fillRect(QRect(x, y + h - 1, w, 1), QColor::fromRgbF(0.75f, 0.75f, 0.75f));
    painter->restore();
}
