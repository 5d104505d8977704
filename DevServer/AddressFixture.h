#pragma once
// Stored address entries as the client reads them, written through the server's store: the entry's
// send record (kind 6) in the archive, its address record (system record 43, same number), its
// property file (user fields in property 32868, HTML notes), its notes side file "<item>.001" (the
// plain notes from byte 512 on) and its attachments (the contact's picture). Also the server-wide
// country records. Used by tests, the benchmark and the demo data.
#include "DevServer/MailFixture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class DevStore;

struct DevAddressField
{
    QString name;
    uint16_t type = 0;  // 0 and 1 text, 2 to 4 dates, 5 yes/no
    QString text;       // types 0 and 1
    QByteArray value;   // other types: the value's bytes as stored
};

struct DevAddress
{
    QString displayName;               // tag 4 of both records
    std::map<uint8_t, QString> texts;  // further texts of the address record by tag
    uint32_t category = 0;
    uint8_t defaultAddress = 2;
    QList<DevAddressField> fields;  // property 32868
    QString notes;                  // plain notes: "<item>.001" from byte 512, tag 17 the marker
    QString htmlNotes;              // property 1
    QList<DevMailAttachment> attachments;
    uint32_t lastChanged = 0;  // `LastChangedTime` of the send record
};

namespace DevAddressFixture {

// Adds the entry to the archive (a server path) with all its files; watchers are told once it is in
// place. Nothing (with a message) when the archive is missing, a text does not fit or the store fails.
std::optional<DevStoredMail> storeAddress(DevStore& store, const QString& archive, const DevAddress& address,
                                          QString* error = nullptr);
// Adds many entries at once to an archive that has no entries yet: records written one after the
// other without searching for free numbers or names; watchers get one event for the whole archive.
// False (with a message) on the first failure.
bool storeAddresses(DevStore& store, const QString& archive, const QList<DevAddress>& addresses,
                    QString* error = nullptr);
// One user field record (`wMode` 1): a text field holds its text in Windows Latin 1 and a NUL.
QByteArray fieldRecord(const DevAddressField& field);
// The country record of system record 25 at the position (from 0): the description at byte 2 and the
// dialling code at byte 33, each a server text.
bool storeCountry(DevStore& store, int32_t position, const QString& description, const QString& code);

}  // namespace DevAddressFixture
