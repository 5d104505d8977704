/*
 * Keeps a row's position, its published data and its preview text, and changes the data by
 * replacing it whole. A filling runs from initialize through newDataFrom, which builds fresh data
 * from the cursor, to setData, which swaps the pointer and sets the display flags. The smaller
 * edits (setText, setViewed, zeroInit) copy the current data, alter the copy and swap that in.
 * Readers call data() and go on with the snapshot they got, so published data must not be altered
 * in place.
 */
#include "Client/ClientContentViews/MessageGridItem.h"

#include "Client/ClientContentViews/QuickFinderSearch.h"

#include <array>

namespace {

// One empty object serves every row not yet filled; sharing it is possible because edits work on
// copies.
const std::shared_ptr<const CMessageGridItemData>& emptyData()
{
    static const auto empty = std::make_shared<const CMessageGridItemData>();
    return empty;
}

std::shared_ptr<const CMessageGridItemData> dataOfKind(CMessageGridItem::Kind kind)
{
    using K = CMessageGridItem::Kind;
    auto d = std::make_shared<CMessageGridItemData>();
    unsigned k = SR_KIND_ADDRESS;
    switch (kind) {
    case K::EMail: k = SR_KIND_EMAIL; break;
    case K::SMS: k = SR_KIND_SMS; break;
    case K::DIrov: k = SR_KIND_DIROV; break;
    case K::Fax: k = SR_KIND_FAX; break;
    case K::Voice: k = SR_KIND_SOUND; break;
    case K::Task:
        k = SR_KIND_EXTENDED;
        d->m_SRExtDocType = SR_EXT_TASK;
        break;
    case K::Other: break;
    }
    // The kind sits in the top four bits of the options word, so a kind of 2 would give 0x2000.
    d->m_SROptions = uint16_t(k << 12);
    return d;
}

}  // namespace

CMessageGridItem::CMessageGridItem(std::shared_ptr<const CArchiveDescriptor> descriptor, uint32_t position)
    : CItem(std::move(descriptor)), m_nPos(position), m_data(emptyData())
{
}

CMessageGridItem::CMessageGridItem(std::optional<CArchiveDescriptor> descriptor, uint32_t position, Kind kind)
    : CItem(descriptor ? std::make_shared<const CArchiveDescriptor>(std::move(*descriptor)) : nullptr),
      m_nPos(position),
      m_data(dataOfKind(kind))
{
}

std::shared_ptr<const CMessageGridItemData> CMessageGridItem::data() const
{
    // The lock covers just the copying of the pointer. The caller's shared pointer keeps its
    // snapshot alive after a later swap.
    std::lock_guard lock(m_dataLock);
    return m_data;
}

std::shared_ptr<CMessageGridItemData> CMessageGridItem::copyData() const
{
    return std::make_shared<CMessageGridItemData>(*data());
}

void CMessageGridItem::setData(std::shared_ptr<const CMessageGridItemData> data)
{
    if (!data)
        return;
    // Read before the move below, which leaves `data` empty.
    const uint32_t fillFlags = data->m_fillFlags & (kPrivateCalendar | kInvitationUpdate);
    {
        std::lock_guard lock(m_dataLock);
        m_data = std::move(data);
    }
    // Set after the swap, so that a thread that sees kLoaded finds the new data. The first
    // argument names both marks even when this filling lacks them, so that those of an earlier
    // filling can go.
    setDisplayFlags(kLoaded | kPrivateCalendar | kInvitationUpdate, kLoaded | fillFlags);
}

void CMessageGridItem::invalidate(bool preview) { clearDisplayFlags(kLoaded | (preview ? kPreviewAsked : 0)); }

void CMessageGridItem::zeroInit()
{
    auto d = copyData();
    d->zeroInit();
    {
        std::lock_guard lock(m_dataLock);
        m_data = std::move(d);
    }
    clearDisplayFlags(kLoaded);
}

RowFillContext CMessageGridItem::fillContext(RowFillContext settings) const
{
    settings.jobRow = false;
    settings.alternativeIcons = displayFlags() & kAlternativeIcons;
    return settings;
}

bool CMessageGridItem::processLineInfo(uint32_t, const RowInfo::Value&, CMessageGridItemData&) const { return false; }

std::shared_ptr<CMessageGridItemData> CMessageGridItem::newDataFrom(std::span<const uint32_t> fields,
                                                                    RowInfo::Cursor& cursor,
                                                                    const RowFillContext& settings) const
{
    auto d = std::make_shared<CMessageGridItemData>();
    // Hands unclaimed identifiers to the virtual processLineInfo, which writes to the data under
    // construction and not to the published one.
    const auto hook = [this](uint32_t id, const RowInfo::Value& value, CMessageGridItemData& data) {
        return processLineInfo(id, value, data);
    };
    if (!d->initialize(fields, cursor, true, fillContext(settings), hook))
        return nullptr;
    return d;
}

bool CMessageGridItem::initialize(std::span<const uint32_t> fields, RowInfo::Cursor& cursor, const RowFillContext& settings)
{
    auto d = newDataFrom(fields, cursor, settings);
    if (!d)
        return false;
    setData(std::move(d));
    return true;
}

QString CMessageGridItem::getText(uint32_t column) const
{
    if (column == RowText::kFolderName)
        return getFolderName();
    return data()->getText(column);
}

void CMessageGridItem::setText(uint32_t column, const QString& text)
{
    auto d = copyData();
    d->setText(column, text);
    // Swapped in directly, because setData would also mark an unloaded row as loaded.
    std::lock_guard lock(m_dataLock);
    m_data = std::move(d);
}

QString CMessageGridItem::getFolderName() const
{
    const auto& d = descriptor();
    if (!d)
        return {};
    if (!d->strShowName.isEmpty())
        return d->strShowName;
    // Both questions go to one snapshot, so a swap in between cannot mix two states of the row.
    const auto current = data();
    return current->isShortcut() ? current->getText(RowText::kFolderName) : QString();
}

bool CMessageGridItem::match(CQuickFinderSearch& search, std::span<const uint32_t> columns) const
{
    return data()->match(search, columns);
}

void CMessageGridItem::setViewed(bool on)
{
    auto d = copyData();
    d->m_SRStatus = uint16_t(on ? (d->m_SRStatus | SR_STATUS_VIEWED) : (d->m_SRStatus & ~SR_STATUS_VIEWED));
    std::lock_guard lock(m_dataLock);
    m_data = std::move(d);
}

void CMessageGridItem::setSendRec(const TSendRec& record) { m_knownRecord = std::make_unique<TSendRec>(record); }

QString CMessageGridItem::strContent() const
{
    std::lock_guard lock(m_contentLock);
    return m_strContent;
}

void CMessageGridItem::setContent(const QString& text)
{
    std::lock_guard lock(m_contentLock);
    m_strContent = text;
}
