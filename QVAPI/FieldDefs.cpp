/*
 * Reads and writes a file's whole list of field records through an open property. Records vary in
 * length, and the u16 at the start of each gives its full size, so reading takes the fixed part
 * first and then the rest. The continuation value carries the position from one call to the next.
 * Both functions do nothing to the file without an account that has an API handle.
 */
#include "QVAPI/FieldDefs.h"

#include "Platform/WireBytes.h"
#include "QVAPI/ApiAccount.h"
#include "QVAPI/RemoteProperties.h"

int32_t QVGetFieldsFromProperty(CApiAccount* account, const QString& path, FieldDefList& fields)
{
    // Cleared before the checks, so a failed call leaves an empty list and not the caller's old
    // one.
    fields.clear();
    if (!account || !account->getApiHandle())
        return 0;
    PropertyDescriptor* property = SLOpenProperty(account->getApiHandle().get(), path, PROPOPEN_READ);
    if (!property)
        return 0;
    int32_t continuation = 0;
    for (;;) {
        QByteArray record(kFieldDefSize, '\0');
        if (SLReadProperty(property, kFieldDefProperty, record.data(), kFieldDefSize, &continuation, 0)
            != int32_t(kFieldDefSize))
            break;
        const uint16_t length = wire::u16(reinterpret_cast<const uint8_t*>(record.constData()), 0);
        if (length < kFieldDefSize)
            break;
        // The rest follows under the same continuation: a record of 80 bytes is read as 74 and
        // then 6. If the rest comes up short, the record is dropped and the list ends with the one
        // before it.
        if (length > kFieldDefSize) {
            record.resize(length);
            const uint32_t rest = length - uint32_t(kFieldDefSize);
            if (SLReadProperty(property, kFieldDefProperty, record.data() + kFieldDefSize, rest, &continuation, 0)
                != int32_t(rest))
                break;
        }
        auto object = std::make_shared<FieldDefObject>();
        object->setField(std::move(record));
        fields.push_back(std::move(object));
    }
    SLCloseProperty(property, 0);
    return int32_t(fields.size());
}

void QVWriteFieldsToProperty(CApiAccount* account, const QString& path, const FieldDefList& fields)
{
    if (!account || !account->getApiHandle())
        return;
    PropertyDescriptor* property = SLOpenProperty(account->getApiHandle().get(), path, PROPOPEN_WRITE);
    if (!property)
        return;
    // The old entries go first, so that none of them remains beside the new ones; an empty list
    // therefore just removes the property.
    SLDeleteProperty(property, kFieldDefProperty);
    int32_t continuation = 0;
    for (const auto& object : fields) {
        if (!object || !object->hasField())
            continue;
        const QByteArray& record = object->field();
        const uint16_t length = record.size() >= 2 ? wire::u16(reinterpret_cast<const uint8_t*>(record.constData()), 0) : 0;
        // A record whose length word claims more than it holds would send bytes from beyond it.
        if (length < kFieldDefSize || length > record.size())
            continue;
        SLWriteProperty(property, kFieldDefProperty, PROPTYPE_BINARY, record.constData(), length, &continuation, 0);
    }
    SLCloseProperty(property, 0);
}
