/*
 * Computes single column values for an address entry from its two records and, for the further
 * addresses, its property file. value decides by field id: a few ids match exactly, while others
 * carry a tag or byte offset inside the id and match through a mask. The records come in from the
 * caller; the store is used only by extraAddressBlock to find and load the property file. Missing
 * data gives an empty text or zero, whereas an unknown id gives no bytes.
 */
#include "DevServer/AddressLines.h"

#include "DevServer/Archives.h"
#include "DevServer/PropertyFiles.h"
#include "DevServer/Store.h"
#include "Platform/WireBytes.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/remote/SendRec.h"

#include <QFileInfo>

#include <array>
#include <cstring>

namespace {

constexpr size_t kAddrRecTextOffset = 76, kAddrRecTextSize = 436;
constexpr uint32_t kFieldProperty = 32868;
constexpr size_t kFieldHead = 74, kFieldNameOffset = 10, kFieldNameSize = 60, kFieldValueOffset = 70;

// A record too short to hold the whole text area, an empty one included, has no texts. The result
// owns its bytes, since the local copy ends with the call.
QByteArray addressTag(const QByteArray& addrRec, uint8_t tag)
{
    if (size_t(addrRec.size()) < kAddrRecTextOffset + kAddrRecTextSize)
        return {};
    std::array<uint8_t, kAddrRecTextSize> area;
    std::memcpy(area.data(), addrRec.constData() + kAddrRecTextOffset, area.size());
    return QByteArray(_getstrbyid(area.data(), area.size(), tag));
}

QByteArray u32Bytes(uint32_t v)
{
    QByteArray b(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(b.data()), 0, v);
    return b;
}

// The text of a text field (types 0 and 1) of that name among the records of property 32868.
QByteArray fieldText(const QByteArray& records, const char* name)
{
    const auto* b = reinterpret_cast<const uint8_t*>(records.constData());
    size_t at = 0;
    // A record is read only while a full head of 74 bytes remains, so the reads of length, type
    // and name stay inside the data.
    while (at + kFieldHead <= size_t(records.size())) {
        const size_t length = wire::u16(b, at);
        // A length below the head would stall the walk, zero forever, and one past the end would
        // read outside; either ends the search.
        if (length < kFieldHead || at + length > size_t(records.size()))
            break;
        const uint16_t type = wire::u16(b, at + 2);
        const QByteArray fieldName(reinterpret_cast<const char*>(b + at + kFieldNameOffset),
                                   qsizetype(wire::textLength(b, at + kFieldNameOffset, kFieldNameSize)));
        // The first text field of that name decides, even if its text is empty. Upper and lower
        // case do not matter.
        if ((type == 0 || type == 1) && fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return QByteArray(reinterpret_cast<const char*>(b + at + kFieldValueOffset),
                              qsizetype(wire::textLength(b, at + kFieldValueOffset, length - kFieldValueOffset)));
        at += length;
    }
    return {};
}

}  // namespace

namespace DevAddressLines {

QByteArray extraAddressBlock(DevStore& store, const QByteArray& sendRec)
{
    QByteArray entries;
    QString stem;
    ConvertDOSLatinUTF8(DevArchives::tagText(sendRec, SR_TAG_FILE_NAME).constData(), stem);
    // Most entries have no property file: looked up through the store, which keeps folder listings.
    const std::optional<QString> file = stem.isEmpty() ? std::nullopt : store.localPath(stem + QStringLiteral(".0tx"));
    const std::optional<DevPropertyMap> properties =
        file && QFileInfo::exists(*file) ? DevPropertyFile::load(*file) : std::nullopt;
    if (properties) {
        const auto fields = properties->find(kFieldProperty);
        if (fields != properties->end()) {
            const struct
            {
                const char* name;
                uint8_t kind;
            } extras[] = {{"eMail3", kExtraMail}, {"FaxOther", kExtraFax}};
            // The order of the table is the order in the block: mail before fax. A field without
            // text leaves no entry.
            for (const auto& e : extras) {
                const QByteArray text = fieldText(fields->second.bytes, e.name);
                if (!text.isEmpty())
                    entries += char(e.kind) + text + '\0';
            }
        }
    }
    QByteArray block(2, '\0');
    // The length counts its own two bytes: without extras it is 2, and with just "a@b" it is 2 + 1
    // + 3 + 1 = 7.
    wire::put16(reinterpret_cast<uint8_t*>(block.data()), 0, uint16_t(2 + entries.size()));
    return block + entries;
}

QByteArray value(DevStore& store, const QByteArray& sendRec, const QByteArray& addrRec, uint32_t field)
{
    const auto* a = reinterpret_cast<const uint8_t*>(addrRec.constData());
    if (field == kDisplayName) {
        QByteArray name = addressTag(addrRec, 4);
        // The list line's subject stands in when the address record is absent or has no name.
        if (name.isEmpty())
            name = DevArchives::tagText(sendRec, SR_TAG_SUBJECT);
        return name + '\0';
    }
    // An entry without address record has category 0; the check also keeps the read away from an
    // empty array.
    if (field == kCategory)
        return u32Bytes(addrRec.isEmpty() ? 0 : wire::u32(a, 8));
    if (field == kPreferredType)
        return QByteArray(1, addrRec.isEmpty() ? '\0' : char(a[12]));
    // The tag sits in bits 8 to 15, which the mask leaves out: 0x28100400 matches kAddressTag and
    // asks for tag 4.
    if ((field & kAddressTagMask) == kAddressTag)
        return addressTag(addrRec, uint8_t(field >> 8)) + '\0';
    if ((field & kAddressTagMask) == kEntryTag)
        return DevArchives::tagText(sendRec, uint8_t(field >> 8)) + '\0';
    if ((field & kEntryWordMask) == kEntryWord) {
        const size_t offset = field & 0xFFFF;
        // All four bytes must lie within the record; an offset too close to the end yields 0
        // instead of a partial number.
        const bool inside = offset + 4 <= size_t(sendRec.size());
        return u32Bytes(inside ? wire::u32(reinterpret_cast<const uint8_t*>(sendRec.constData()), offset) : 0);
    }
    if (field == kExtraAddresses)
        return extraAddressBlock(store, sendRec);
    // Without even a NUL, an unknown field can be told from a known text that is empty.
    return {};
}

}  // namespace DevAddressLines
