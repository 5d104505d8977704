// An address-book entry as the server keeps it: its 512-byte address record (the input's first 512
// bytes) and its user fields (the rest, records of property 32868), read through the entry's named
// getters, the field texts and its recipient addresses.
#include "FuzzSession.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "QVAPI/remote/AddrRec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    const std::optional<TAddrRec> rec = TAddrRec::fromBytes(data, size);
    if (!rec)
        return 0;
    auto item = std::make_shared<CApiAddressItem>(nullptr, nullptr);
    item->initializeWithAddrRec(*rec, 3);
    // The field records as the property reader splits them: each by its length word, at least 74 bytes.
    FieldDefList fields;
    size_t at = TAddrRec::kSize;
    while (size - at >= kFieldDefSize) {
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        if (length < kFieldDefSize || length > size - at)
            break;
        auto field = std::make_shared<FieldDefObject>();
        field->setField(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length)));
        fields.push_back(field);
        at += length;
    }
    item->setFields(fields);
    QString out;
    for (const char* name : {"DisplayName", "eMail", "Notes", "DefaultAddress", "City", "Company"})
        item->getStringFromValue(QLatin1String(name), out);
    for (const auto& field : fields) {
        item->getStringFromValue(field->name(), out);
        const int32_t n = CApiAddressItem::getFieldText(field.get(), out);
        if (n != out.size())
            std::abort();
    }
    for (uint8_t tag = 1; tag < 60; ++tag)
        item->getAddressString(tag);
    const auto list = item->copyAddresses();
    if (list->getCount() > 8)
        std::abort();
    // Setting a string keeps the record within its 512 bytes and readable.
    item->setCompany(QString(500, QLatin1Char('c')));
    if (item->getAddressString(ADDR_TAG_COMPANY).size() > int(TAddrRec::kTextSize))
        std::abort();
    return 0;
}
