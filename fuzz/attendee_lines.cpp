// The attendee lines of an appointment's property file on the server, read by the client. What is
// read, written and read again stays the same when written and read once more. The same bytes typed
// into the attendee table's name cell give one attendee per name, and renaming keeps the flags.
#include "Client/Calendar/AttendeeList.h"
#include "DevServer/PropertyFiles.h"
#include "FuzzSession.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList describe(CApiAddresses& list)
{
    QStringList lines;
    for (const CApiAddressElement& e : list.arrAddresses()) {
        if (!e.address)
            continue;
        QString line = e.address->displayName() + u'|' + e.address->emailAddress() + u'|'
                       + QString::number(e.address->userID());
        if (const auto attendee = std::dynamic_pointer_cast<CApiAttendee>(e.address))
            line += u'|' + QString::number(attendee->flags());
        lines.append(line);
    }
    return lines;
}

void typedIntoTheTable(const QString& text)
{
    const QStringList names = AttendeeText::splitNames(text);
    for (const QString& name : names)
        if (name.isEmpty() || name != name.trimmed() || name.contains(u';') || name.contains(u','))
            std::abort();
    CAttendeeRows rows{std::weak_ptr<CApiAccount>()};
    if (rows.modify(rows.emptyRow(), text) != names.size() || rows.count() != names.size())
        std::abort();
    if (rows.count() == 0)
        return;
    rows.setFlagsAt(0, 0xF7F3u);
    rows.modify(0, text);
    if (rows.count() != names.size() || rows.flagsAt(0) != 0xF7F3u)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session;
    typedIntoTheTable(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString item = session.folder() + QStringLiteral("meeting");
    const QString second = session.folder() + QStringLiteral("second");
    const QString third = session.folder() + QStringLiteral("third");
    DevPropertyMap properties;
    properties[kAttendeesProperty] = DevProperty{PROPTYPE_STRING, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))};
    if (!DevPropertyFile::save(DevPropertyFile::forLocalPath(session.onServer(item)), properties))
        std::abort();
    // A list that writes nothing leaves the file as it was: no earlier input may show through.
    QFile::remove(DevPropertyFile::forLocalPath(session.onServer(second)));
    QFile::remove(DevPropertyFile::forLocalPath(session.onServer(third)));

    const std::shared_ptr<CApiAccount>& account = session.account();
    CApiAddresses read(account);
    db_ReadAttendees(account, item, read, kAttendeesProperty);
    if (read.getCount() == 0)
        return 0;
    db_WriteAttendees(account, second, read, kAttendeesProperty, 0);
    CApiAddresses once(account);
    db_ReadAttendees(account, second, once, kAttendeesProperty);
    db_WriteAttendees(account, third, once, kAttendeesProperty, 0);
    CApiAddresses twice(account);
    db_ReadAttendees(account, third, twice, kAttendeesProperty);
    if (describe(once) != describe(twice)) {
        if (std::getenv("QORVEL_FUZZ_VERBOSE"))
            std::fprintf(stderr, "read: %s\nonce: %s\ntwice: %s\n", qPrintable(describe(read).join(u'\n')),
                         qPrintable(describe(once).join(u'\n')), qPrintable(describe(twice).join(u'\n')));
        std::abort();
    }
    return 0;
}
