/*
 * Turns the packed records into Qt values and back. Paths and titles pass ConfigText on their way
 * into a record, which lets through only bytes that decode to the same text; on the way out they
 * are cut at their zero and decoded. Watched folders are parsed and built as whole runs, while
 * TOTLSaveNew keeps the 617 bytes themselves, so a setter changes its own field and the others
 * keep what they held.
 */
#include "Client/ConfigRecords.h"

#include "Platform/CodePages.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <algorithm>

namespace {

// The text of a zero-ended field, or of the whole field when it has no zero.
QByteArray fieldText(const uint8_t* p, size_t offset, size_t width)
{
    // QByteArray copies the bytes and ends the copy with a zero of its own, so callers can pass
    // constData() on even when the text fills the field.
    return QByteArray(reinterpret_cast<const char*>(p + offset), qsizetype(wire::textLength(p, offset, width)));
}

// Writes the bytes with their zero into the field; false, leaving it untouched, when they do not fit.
bool putField(uint8_t* p, size_t offset, size_t width, QByteArrayView bytes)
{
    // One byte is kept for the zero: a field of 260 takes at most 259 bytes. A zero inside the
    // text would cut it short on reading.
    if (size_t(bytes.size()) >= width || bytes.contains('\0'))
        return false;
    wire::putText(p, offset, width, bytes.data(), size_t(bytes.size()));
    return true;
}

}  // namespace

// A leading U+0001 would read back as the UTF-8 marker and U+007F as the euro sign: such texts are
// refused rather than written as something else.
std::optional<QByteArray> ConfigText::dosLatin(const QString& text)
{
    std::optional<QByteArray> bytes = DosLatinPath(text);
    // An empty optional from the decoder is unequal to any text, so bytes that do not decode are
    // refused too.
    if (!bytes || CreateStringFromDOSLatin(bytes->constData()) != text)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> ConfigText::windowsLatin(const QString& text)
{
    std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::WindowsLatin1, text);
    if (!bytes || bytes->contains('\0') || CreateStringFromWindowsLatin(bytes->constData()) != text)
        return std::nullopt;
    return bytes;
}

// ---- Watched folders ----------------------------------------------------------------------------------

std::vector<ReminderFolderRecord> ReminderFolderRecord::parseRun(QByteArrayView bytes)
{
    std::vector<ReminderFolderRecord> out;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t whole = size_t(bytes.size()) / kSize;
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* r = p + i * kSize;
        // The next record is found from i alone, so a rejected one does not shift those behind it.
        if (wire::u32(r, kSizeOffset) != kSize)
            continue;
        const size_t length = wire::textLength(r, kPathOffset, kPathWidth);
        if (length == 0 || length == kPathWidth)
            continue;
        const QByteArray text(reinterpret_cast<const char*>(r + kPathOffset), qsizetype(length));
        const std::optional<QString> path = CreateStringFromDOSLatin(text.constData());
        if (!path || path->isEmpty())
            continue;
        out.push_back(ReminderFolderRecord{*path, wire::u32(r, kStateOffset)});
    }
    return out;
}

std::optional<QByteArray> ReminderFolderRecord::toBytes() const
{
    const std::optional<QByteArray> text = ConfigText::dosLatin(path);
    if (!text || text->isEmpty() || size_t(text->size()) >= kPathWidth)
        return std::nullopt;
    QByteArray out(qsizetype(kSize), '\0');
    auto* r = reinterpret_cast<uint8_t*>(out.data());
    wire::put32(r, kSizeOffset, uint32_t(kSize));
    wire::putText(r, kPathOffset, kPathWidth, text->constData(), size_t(text->size()));
    wire::put32(r, kStateOffset, state);
    return out;
}

// One unwritable record gives up the whole run, so no folder is dropped silently. An empty list
// gives an empty run, not nullopt; three records give 804 bytes.
std::optional<QByteArray> ReminderFolderRecord::makeRun(const std::vector<ReminderFolderRecord>& records)
{
    QByteArray out;
    for (const ReminderFolderRecord& record : records) {
        const std::optional<QByteArray> bytes = record.toBytes();
        if (!bytes)
            return std::nullopt;
        out += *bytes;
    }
    return out;
}

// ---- Favourite record ---------------------------------------------------------------------------------

size_t TOTLSaveNew::assign(QByteArrayView bytes)
{
    // A shorter input leaves the old tail in place: 300 bytes replace the path and the first 40
    // bytes of the title. Start from a new record when no old bytes may remain.
    const size_t n = std::min(size_t(bytes.size()), kSize);
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), n, b.begin());
    return n;
}

// A path that does not decode reads as empty, the same as an empty field.
QString TOTLSaveNew::szPath() const
{
    return CreateStringFromDOSLatin(fieldText(b.data(), kPathOffset, kPathWidth).constData()).value_or(QString());
}

bool TOTLSaveNew::setSzPath(const QString& path)
{
    const std::optional<QByteArray> bytes = ConfigText::dosLatin(path);
    return bytes && putField(b.data(), kPathOffset, kPathWidth, *bytes);
}

QString TOTLSaveNew::szText() const
{
    return CreateStringFromWindowsLatin(fieldText(b.data(), kTextOffset, kTextWidth).constData()).value_or(QString());
}

bool TOTLSaveNew::setSzText(const QString& text)
{
    const std::optional<QByteArray> bytes = ConfigText::windowsLatin(text);
    return bytes && putField(b.data(), kTextOffset, kTextWidth, *bytes);
}

// The single byte at 520 puts the numbers behind it at odd offsets, so they go through the wire
// helpers rather than through a cast pointer.
uint32_t TOTLSaveNew::dwAddFlags() const { return wire::u32(b.data(), kAddFlagsOffset); }
void TOTLSaveNew::setDwAddFlags(uint32_t v) { wire::put32(b.data(), kAddFlagsOffset, v); }
uint32_t TOTLSaveNew::dwFlags() const { return wire::u32(b.data(), kFlagsOffset); }
void TOTLSaveNew::setDwFlags(uint32_t v) { wire::put32(b.data(), kFlagsOffset, v); }
int32_t TOTLSaveNew::dwObjectImage() const { return wire::i32(b.data(), kObjectImageOffset); }
void TOTLSaveNew::setDwObjectImage(int32_t v) { wire::put32(b.data(), kObjectImageOffset, uint32_t(v)); }

TOTLSaveNew::Rect TOTLSaveNew::rcPosition() const
{
    return Rect{wire::i32(b.data(), kPositionOffset), wire::i32(b.data(), kPositionOffset + 4),
                wire::i32(b.data(), kPositionOffset + 8), wire::i32(b.data(), kPositionOffset + 12)};
}

void TOTLSaveNew::setRcPosition(const Rect& r)
{
    wire::put32(b.data(), kPositionOffset, uint32_t(r.left));
    wire::put32(b.data(), kPositionOffset + 4, uint32_t(r.top));
    wire::put32(b.data(), kPositionOffset + 8, uint32_t(r.right));
    wire::put32(b.data(), kPositionOffset + 12, uint32_t(r.bottom));
}

QByteArray TOTLSaveNew::szAddData() const { return fieldText(b.data(), kAddDataOffset, kAddDataWidth); }

// Raw bytes without a conversion, unlike path and title. The setter takes at most 7 bytes, as the
// zero needs one, while the getter can return 8.
bool TOTLSaveNew::setSzAddData(QByteArrayView text)
{
    return putField(b.data(), kAddDataOffset, kAddDataWidth, text);
}

uint32_t TOTLSaveNew::dwItemFlags() const { return wire::u32(b.data(), kItemFlagsOffset); }
void TOTLSaveNew::setDwItemFlags(uint32_t v) { wire::put32(b.data(), kItemFlagsOffset, v); }

// The last value, index 13, lies at 561 + 52 = 613 and ends the record; a higher index reads 0 and
// is ignored on writing.
uint32_t TOTLSaveNew::dwaReserve(size_t index) const
{
    return index < kReserveCount ? wire::u32(b.data(), kReserveOffset + 4 * index) : 0;
}

void TOTLSaveNew::setDwaReserve(size_t index, uint32_t v)
{
    if (index < kReserveCount)
        wire::put32(b.data(), kReserveOffset + 4 * index, v);
}
