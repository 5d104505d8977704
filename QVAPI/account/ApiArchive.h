#pragma once
// One archive (folder) of the server's archive tree, addressed by its server path: its own 430-byte
// record, loaded once on first use and written back on change, the user's rights on it, its display
// name and its parent.
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/remote/SendRec.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

class CApiAccount;
class CApiAddressBook;
class CApiAddressItem;
class CApiArchives;
class CApiMailItems;
class FieldDefArchiveArray;
class CApiDocumentItem;
class CApiMessageItem;

// Archive rights (the server's effective rights on the path).
enum : uint32_t {
    ARCHIVE_RIGHT_CREATE = 0x08,        // may create entries
    ARCHIVE_RIGHT_WRITE_RECORD = 0x80,  // may write the archive's own record
    ARCHIVE_PACKED_RIGHTS_MASK = 0xFFFFFF6D,
    ARCHIVE_RIGHTS_PARAMETER = 0x2000000,
};

// Results of storeSendRec.
enum : int32_t {
    ARCHIVE_STORED = 0,
    ARCHIVE_NOT_STORED = 1,
    ARCHIVE_ACCESS_DENIED = 9,
};

// Items made by an archive have it as their parent only when the archive is shared (make_shared).
class CApiArchive : public CApiObject, public std::enable_shared_from_this<CApiArchive>
{
public:
    static constexpr uint32_t kNotLoaded = 0xFFFFFFFF;  // `recno` of a record not loaded yet

    explicit CApiArchive(const std::weak_ptr<CApiAccount>& account, const QString& path = QString());

    // The record as it stands (not loaded when its `recno` is kNotLoaded).
    TSendRec* getSendRec() { return &m_SendRec; }
    // Takes over the other archive's path and record.
    void setArchive(const CApiArchive& other);
    // Copies the record while this archive's own is not loaded yet.
    void setData(const TSendRec& record);
    // Loads the record from the server when it is not loaded yet; true when it is loaded.
    bool getData();

    const QString& archivePath() const { return m_strArchiveID; }
    std::shared_ptr<CApiAccount> account() const { return m_pAccount.lock(); }
    void setAccount(const std::weak_ptr<CApiAccount>& account) { m_pAccount = account; }

    uint16_t getStatus();
    bool isShortcut();
    bool isPacked();
    bool isHidden();
    // Sets or clears the hidden bit (0x0800) of the record's `Status` and stores the record.
    void setHidden(bool hidden);
    // The rights on the path; a packed archive loses the bits 0x92.
    uint32_t accessRights();
    // 65 for an address archive kept in the server's database; otherwise accessRights.
    uint32_t getAccessRights();
    // Whether the rights on the path share a bit with the mask (no packed rule, no record load).
    bool checkAccess(uint32_t mask);
    // As checkAccess; none when the server did not answer.
    std::optional<bool> answeredAccess(uint32_t mask);
    // Writes the record as the archive's own (with the last component of the path). ARCHIVE_STORED,
    // ARCHIVE_ACCESS_DENIED without right 0x80, ARCHIVE_NOT_STORED when the server did not take it.
    int32_t storeSendRec(const TSendRec& record);

    // The display name (tag 4 of the record); empty when absent.
    void getDisplayName(QString& name);
    QString copyDisplayName();
    // Sets tag 4 (code page 850, at most 95 bytes) and stores the record; the result of storeSendRec.
    int32_t setDisplayName(const QString& name);
    // The parent's display name, "/", and the own one; only the own without a parent.
    void getFullPath(QString& path);
    // Whether the path is the account's root archive (without regard to case).
    bool isRootArchive();
    // The server's working folder goes into `previous`, then this archive becomes the working folder.
    void setFolder(QString& previous);
    // Reads a record of this archive (path in Mac OS Roman) into the buffer. The server's result as
    // a signed 8-bit value: negative when no record came (or the path does not fit the buffer).
    int8_t getNewSysRecAbsolute(uint32_t type, int32_t pos, uint8_t* buffer, uint32_t size);
    // The archive above this one, with its record; the account's root archive when the server has
    // no entry for the parent but it is the root; null otherwise.
    std::shared_ptr<CApiArchive> copyParentArchive();

    // Item factory.
    // The item of an entry, read from the server: `id` a text (an item's server path; its record is
    // read as type 255) or a number (a record position in this archive, read as record `type`).
    // Null for another id, when the record cannot be read or no item class takes it.
    std::shared_ptr<CApiMessageItem> newItemFromID(const QVariant& id, uint32_t type);
    // The item of the class the record asks for, given the record and its number: a mail item for
    // e-mail, DIrov, SMS, links and documents and for records with `Flags` bit 18; the address item
    // of an address record (null when its address record cannot be read). Null for appointments,
    // faxes, voice messages and tasks, whose item classes are not part of this layer yet.
    std::shared_ptr<CApiMessageItem> newItemWithSendRec(const TSendRec& record, int32_t itemID);
    // A new empty item: 1 an address item, 2 a mail item, 8 a mail item with an all-zero record and
    // record number -1; null for every other type.
    std::shared_ptr<CApiMessageItem> newItemWithType(int32_t type);
    // A document item of this archive for the record; null for records of kind 5 whose
    // `_ExtDocType` high nibble is 1, 2 or 3, unless `Flags` has bit 18 or bit 28.
    std::shared_ptr<CApiDocumentItem> newDocumentItemWithSendRec(const TSendRec& record);
    // Creates a new entry of the item type (1 to 12) with the subject and the `Flags` bits, and
    // answers it as a document item (an address entry with its address record buffer). The mail
    // item (may be null) gives an appointment its private mark. Null without the right to create
    // entries, for another type, or when the server did not make the entry. `user` is not used.
    std::shared_ptr<CApiDocumentItem> newArchiveEntryWithMailItem(CApiMessageItem* mailItem, int32_t type,
                                                                  const QString& subject, uint32_t flags, int32_t user);
    // These make nothing: null, null and 1.
    std::shared_ptr<CApiMessageItem> createArchiveEntryWithType(int32_t type);
    std::shared_ptr<CApiMessageItem> createArchiveEntryWithType(int32_t type, const QString& subject, uint32_t flags,
                                                                int32_t user);
    int32_t createArchiveEntryWithSendRec(const TSendRec& record);

    // The sub-archives (their list has this archive as its parent).
    std::shared_ptr<CApiArchives> copyArchives();
    // The record numbers of the items.
    std::unique_ptr<CApiMailItems> copyMailItems();
    // The address book of the archive: one address per entry, with its record number, in the order
    // of the server's record numbers. Null without a session; the addresses read before a failed
    // or malformed reply otherwise.
    std::shared_ptr<CApiAddressBook> copyAddressBook();
    // The user-defined field definitions of the archive.
    std::unique_ptr<FieldDefArchiveArray> copyFieldDefinitions();

    // Address-book items (parent: this archive, when it is shared). The item of the address record
    // at that record number; null when the record cannot be read.
    std::shared_ptr<CApiAddressItem> copyAddressItemFromId(int64_t recordNo);
    // The item of the entry at that position of the item path, with its send record and the address
    // record its `recno` names; null when either cannot be read.
    std::shared_ptr<CApiAddressItem> copyAddressItemFromId(int64_t recordNo, const QString& itemPath);

private:
    // This archive when it is shared; otherwise a shared copy of it, for the lists that keep it.
    std::shared_ptr<CApiArchive> copySelf();

    std::weak_ptr<CApiAccount> m_pAccount;
    QString m_strArchiveID;
    TSendRec m_SendRec;
};
