#pragma once
// Stored mail items as the client reads them, written through the server's store: the entry's send
// record in the archive's record file, the property file "<item>.0tx" (address lists, names, charset,
// HTML body, picture table, send options), the plain body "<item>.001", the attachment list
// "<item>.$00" of 208-byte entries and the side files "<item>.$01", "<item>.$02", ... Used by the
// demo data and by tests.
#include "DevServer/PropertyFiles.h"
#include "QVAPI/remote/SendRec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

class DevStore;

struct DevMailAddress
{
    QString name;  // empty: the line holds the bare address
    QString address;
};

struct DevMailAttachment
{
    QString fileName;
    QString description;
    QByteArray bytes;
    uint16_t flags = 0;
    uint32_t fileTime = 0;
};

// One entry of the picture table: the content id and the attachment's file name.
struct DevMailPicture
{
    QString cid;
    QString fileName;
};

struct DevMail
{
    // The record as the caller prepared it (kind, status, times, flags); the texts below are added as
    // its tags when not empty, tag 3 is the item's new name, and `Options` bit 8 tells whether there
    // are attachments.
    TSendRec record;
    QString subject;      // tag 4
    QString fromAddress;  // tag 2
    QString fromName;     // tag 55
    QString toAddress;    // tag 1
    QString toMail;       // tag 9
    QString toName;       // tag 56

    QList<DevMailAddress> to, cc, bcc, replyTo;  // properties 25, 26, 27, 24
    QString fullNameFrom;                        // property 28
    QString charset;                             // property 231
    // The plain body "<item>.001", in UTF-8 when `utf8` (FlagsEx bit 12 is set), else as a server
    // text. The HTML body (property 1) follows the same choice: UTF-8, else Windows Latin 1.
    bool utf8 = true;
    QString plainBody;
    // The body's bytes exactly as they are (a body as a job carried it, fax pages), in place of
    // `plainBody` when not empty.
    QByteArray plainBodyBytes;
    QString html;
    QString htmlCharset;  // property 230
    QList<DevMailPicture> pictures;  // property 16
    QList<DevMailAttachment> attachments;
    std::optional<int32_t> sendService;   // property 242
    std::optional<int32_t> sensitivity;   // property 310
    std::optional<int32_t> sendTime;      // property 33
    std::optional<int32_t> optionFlags;   // property 3507
    QString optionSender;                 // property 3506
    // Written last, over the properties above (a property of no bytes is left out).
    DevPropertyMap extraProperties;
    // The item's own file name in the archive ("i0000002"); empty: a fresh name.
    QString itemName;
};

struct DevStoredMail
{
    int32_t recno = -1;
    QString item;  // the item's server path (tag 3), the stem of its files
};

namespace DevMailFixture {

inline constexpr int kListEntrySize = 208;
inline constexpr int kPictureEntrySize = 355;

// Adds the mail to the archive (a server path) with all its files; watchers are told once the
// files are in place. Nothing (with a message) when a text does not fit the record or the store fails.
std::optional<DevStoredMail> storeMail(DevStore& store, const QString& archive, const DevMail& mail,
                                       QString* error = nullptr);

// The address lines of a list: `"Name" <address>` or the bare address, each ended by CR LF, as a
// server text.
QByteArray addressLines(const QList<DevMailAddress>& list);
// One entry of the attachment list.
QByteArray listEntry(const DevMailAttachment& attachment);
// One entry of the picture table.
QByteArray pictureEntry(const DevMailPicture& picture);

}  // namespace DevMailFixture
