// One field record of an address entry (property 32868), as the rows of the address editor's
// all-fields list read and write it. Every record a row writes holds exactly the bytes its length
// names and reads back into a row of the same type, source and flags; written again and again, the
// record never grows and never comes back to an earlier form: it settles. (A name or text that begins
// with the server's UTF-8 marker loses it at each reading, and a character without a form in the
// server's code page becomes "?", so settling may take some rounds.)
#include "Client/Dialogs/AddressAllFieldsItem.h"
#include "QVAPI/account/FieldDefs.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRounds = 64;

// How much a record holds: its bytes and those of its name.
qsizetype held(const FieldDefObject& record)
{
    const QByteArray name = record.field().mid(qsizetype(tag_TFieldDef::kNameOffset), qsizetype(tag_TFieldDef::kNameSize));
    const qsizetype nul = name.indexOf('\0');
    return record.field().size() + (nul < 0 ? name.size() : nul);
}

std::shared_ptr<FieldDefObject> cycle(const FieldDefObject& record)
{
    CAddressAllFieldsItem row;
    row.setFieldDefinition(record);
    row.displayText();
    row.hasValue();
    const std::shared_ptr<FieldDefObject> written = row.getFieldDefinition();
    if (written && written->wLength() != written->field().size())
        std::abort();
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FieldDefObject record;
    record.setField(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    std::shared_ptr<FieldDefObject> current = cycle(record);
    if (!current)
        return 0;
    std::vector<QByteArray> seen{current->field()};
    for (int round = 0; round < kRounds; ++round) {
        const std::shared_ptr<FieldDefObject> next = cycle(*current);
        if (!next)
            std::abort();  // what the program wrote it can always write again
        if (next->wType() != current->wType() || next->wMode() != current->wMode() ||
            next->dwFlags() != current->dwFlags())
            std::abort();
        if (next->field() == current->field())
            return 0;
        if (held(*next) > held(*current) || std::find(seen.begin(), seen.end(), next->field()) != seen.end())
            std::abort();  // a record that changes again only loses what it cannot keep
        seen.push_back(next->field());
        current = next;
    }
    return 0;
}
