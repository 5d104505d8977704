// Field definitions and values (property 32868) as an item's property file on the server holds them,
// read by the client's own calls. What reads writes back whole and reads again the same.
#include "DevServer/PropertyFiles.h"
#include "FuzzSession.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QFile>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session;
    const QString item = session.folder() + QStringLiteral("fields");
    const QString copy = session.folder() + QStringLiteral("copy");
    DevPropertyMap properties;
    properties[kFieldDefProperty] = DevProperty{PROPTYPE_BINARY, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))};
    if (!DevPropertyFile::save(DevPropertyFile::forLocalPath(session.onServer(item)), properties))
        std::abort();
    QFile::remove(DevPropertyFile::forLocalPath(session.onServer(copy)));

    CApiAccount* account = session.account().get();
    FieldDefList fields;
    QVGetFieldsFromProperty(account, item, fields);
    for (const auto& field : fields) {
        field->name();
        field->value();
        if (field->wLength() != field->field().size())
            std::abort();  // a record holds exactly the bytes its length names
    }
    if (!QVWriteFieldsToProperty(account, copy, fields))
        std::abort();
    FieldDefList again;
    QVGetFieldsFromProperty(account, copy, again);
    if (again.size() != fields.size())
        std::abort();
    for (size_t i = 0; i < fields.size(); ++i)
        if (again[i]->field() != fields[i]->field())
            std::abort();
    return 0;
}
