#pragma once
// The small model of the contact engine: the configured folder list (read from and written back to
// its configuration text), the folder records read back from the store and the working entries of a
// folder synchronisation, the elements of a completion result and their collection, and the receivers
// of the engine's answers.
#include <QByteArray>
#include <QString>

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CApiAddress;
class CApiAddressItem;
class CApiArchive;

// NSString's boolean reading of a text: true for a leading Y, y, T or t, or a digit 1 to 9 after
// optional white space, a sign and zeros.
bool StringBoolValue(const QString& text);

// One configured folder of address input.
class CApiContactArchive
{
public:
    CApiContactArchive() = default;
    explicit CApiContactArchive(const QString& path) { setPath(path); }

    const QString& getPath() const { return m_strPath; }
    void setPath(const QString& path) { m_strPath = path.isNull() ? QStringLiteral("") : path; }
    bool getActive() const { return m_bActive; }
    void setActive(bool on) { m_bActive = on; }
    bool getIncludeSubFolders() const { return m_bIncludeSubfolder; }
    void setIncludeSubFolders(bool on) { m_bIncludeSubfolder = on; }
    bool getNotification() const { return m_bNotification; }
    void setNotification(bool on) { m_bNotification = on; }

private:
    QString m_strPath = QStringLiteral("");
    bool m_bActive = true;
    bool m_bIncludeSubfolder = true;
    bool m_bNotification = false;
};

// The folders of address input, read from a configuration text: entries separated by ",", each made
// of the fields path, active, include sub-folders and notification separated by "|".
class CApiContactArchiveCollection
{
public:
    // Replaces the list by the text's entries. Entries without a path are skipped.
    void initialize(const QString& text);
    // Appends the entry of one text; nothing for an entry without a path.
    void addSingle(const QString& text);
    int32_t getCount() const;
    // The entry at the index, or null out of range.
    std::shared_ptr<CApiContactArchive> copyItemAtIndex(int32_t index) const;
    // The entry of that path (no regard to case), or null.
    std::shared_ptr<CApiContactArchive> copyFindItemByArchive(const QString& path) const;
    // Appends a new entry for the path with the default flags and returns it; null for a path that the
    // configuration text cannot carry (empty, or with "," or "|").
    std::shared_ptr<CApiContactArchive> addItemByArchiveRetained(const QString& path);
    // The list as configuration text, which `initialize` reads back as the same list.
    QString getData() const;

private:
    mutable std::recursive_mutex m_lock;
    std::vector<std::shared_ptr<CApiContactArchive>> m_arrArchives;
};

// One row of the store's folder table.
struct CApiContactManagerArchive
{
    int32_t m_ID = 0;
    int32_t m_ParentID = 0;
    int32_t m_LastChanged = 0;
    int32_t m_Priority = 0;
    bool m_IsActive = true;
    bool m_IsSQL = false;
    QString m_strFolder;

    int32_t archiveID() const { return m_ID; }
    const QString& archivePath() const { return m_strFolder; }
    bool isActive() const { return m_IsActive; }
    bool isSQL() const { return m_IsSQL; }
};

// A configured folder while the folder list is synchronised with the store.
struct CApiContactInitArchive
{
    std::shared_ptr<CApiArchive> m_pArchive;  // null when it could not be opened
    std::shared_ptr<CApiContactArchive> m_pContactArchive;
    std::optional<CApiContactManagerArchive> m_pContactManagerArchive;  // none for a new folder
    const CApiContactInitArchive* m_pParent = nullptr;  // only sub-folder entries would have one
    int32_t m_Priority = 0;
    int32_t m_ParentID = 0;
    QString m_strPath;

    const QString& path() const { return m_strPath; }
};

// Message types of completion (a filter's and an element's).
enum : int32_t {
    CONTACTMSG_MAIL_DEFAULT = 0,  // e-mail, with the contact's default address as a further element
    CONTACTMSG_MAIL = 1,
    CONTACTMSG_FAX = 2,
    CONTACTMSG_PHONE = 3,
    CONTACTMSG_SMS = 4,
};

// The names of one contact, shared by the elements of its addresses.
// A character of a contact's name or address as the completion list orders them: ASCII letters in
// small letters, any other character case-folded.
inline char16_t ContactOrderFold(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    return c.toCaseFolded().unicode();
}

struct ContactNames
{
    QString display = QStringLiteral("");
    QString first = QStringLiteral("");
    QString last = QStringLiteral("");
    QString company = QStringLiteral("");
};

// One address of one contact in a completion result.
class CApiContactElement
{
public:
    // The priority of the server's users.
    static constexpr int32_t kLocalUserPriority = 10000;

    CApiContactElement();

    int32_t elementID() const { return m_ID; }
    void setElementID(int32_t id) { m_ID = id; }
    const QString& getDisplayName() const { return m_names->display; }
    void setDisplayName(const QString& v) { names().display = orEmpty(v); }
    const QString& firstName() const { return m_names->first; }
    void setFirstName(const QString& v) { names().first = orEmpty(v); }
    const QString& lastName() const { return m_names->last; }
    void setLastName(const QString& v) { names().last = orEmpty(v); }
    const QString& company() const { return m_names->company; }
    void setCompany(const QString& v) { names().company = orEmpty(v); }
    // All names at once, shared with the other elements of the contact.
    void setNames(std::shared_ptr<const ContactNames> names);
    const QString& getAddress() const { return m_strAddress; }
    void setAddress(const QString& v) { m_strAddress = orEmpty(v); }
    int32_t messageType() const { return m_MsgType; }
    void setMessageType(int32_t v) { m_MsgType = v; }
    int32_t sort() const { return m_Sort; }
    void setSort(int32_t v) { m_Sort = v; }
    int32_t priority() const { return m_Priority; }
    void setPriority(int32_t v) { m_Priority = v; }
    bool hasImage() const { return m_HasImage; }
    void setHasImage(bool v) { m_HasImage = v; }
    bool containsImage() const { return m_fImageExists; }
    void setContainsImage(bool v) { m_fImageExists = v; }
    // The picture loaded for the element (its bytes).
    const QByteArray& getImage() const { return m_pImage; }
    void setImage(const QByteArray& bytes) { m_pImage = bytes; }
    bool isLocalUser() const { return m_Priority == kLocalUserPriority; }

    // Whether last name, first name, display name or company begins with the text (ASCII case
    // ignored), or the address does, or the address's part after its first dot does.
    bool match(const QString& text) const;
    // Whether last or first name begins with the text, or the address agrees with it as a number.
    bool matchNumber(const QString& text) const;

private:
    static QString orEmpty(const QString& v) { return v.isNull() ? QStringLiteral("") : v; }
    // The element's own names, copied first when they are shared.
    ContactNames& names();

    int32_t m_ID = 0;
    std::shared_ptr<const ContactNames> m_names;
    QString m_strAddress = QStringLiteral("");
    int32_t m_MsgType = CONTACTMSG_MAIL;
    int32_t m_Sort = 0;
    int32_t m_Priority = 0;
    bool m_HasImage = false;
    bool m_fImageExists = false;
    QByteArray m_pImage;
};

using CApiContactElementPtr = std::shared_ptr<CApiContactElement>;

// The elements of one completion result, for the text they were found for.
class CApiContactElementCollection : public std::enable_shared_from_this<CApiContactElementCollection>
{
public:
    static constexpr uint32_t kNotAdded = 0x7FFFFFFF;

    int32_t getCount() const;
    // The element at the index, or null out of range.
    CApiContactElementPtr copyElementAtIndex(int32_t index) const;
    // Appends; the new count, kNotAdded for null.
    uint32_t addElement(const CApiContactElementPtr& element);
    // Inserts before the index when it is below the count; nothing otherwise.
    void insertElement(const CApiContactElementPtr& element, int32_t index);
    // Appends many at once (the engine's filter results).
    void addElements(std::vector<CApiContactElementPtr>&& elements);
    // A completion's first rows only: the elements of the contacts the list shows first, of
    // `totalCount` elements in all (the whole answer is asked for again when the list needs it).
    void setFirstRowsOf(int32_t totalCount)
    {
        std::lock_guard lk(m_lock);
        m_total = totalCount;
    }
    bool isFirstRows() const
    {
        std::lock_guard lk(m_lock);
        return m_total >= 0;
    }
    // The elements of the whole answer: the count, or more for the first rows of a large answer.
    int32_t totalCount() const
    {
        std::lock_guard lk(m_lock);
        return m_total >= 0 ? m_total : int32_t(m_arrElements.size());
    }
    const QString& getFilter() const { return m_strFilter; }
    const QString& filterString() const { return m_strFilter; }
    void setFilterString(const QString& text) { m_strFilter = text.isNull() ? QStringLiteral("") : text; }
    // The collection itself for the same text (no regard to case); otherwise a new collection of the
    // elements that match the text: as numbers for the types 2 to 4, as names otherwise.
    std::shared_ptr<CApiContactElementCollection> newFilteredCollectionWithString(const QString& text, int32_t type);
    // An element for the address: its e-mail and display name; priority 10000 for a server user.
    void addAddress(const std::shared_ptr<CApiAddress>& address);
    QString description() const;

private:
    mutable std::recursive_mutex m_lock;
    std::vector<CApiContactElementPtr> m_arrElements;
    QString m_strFilter = QStringLiteral("");
    int32_t m_total = -1;  // -1: the whole answer
};

using CApiContactElementCollectionPtr = std::shared_ptr<CApiContactElementCollection>;

// The receivers of the engine's answers. Every call comes on the engine's worker thread; a receiver
// that touches widgets passes the answer on to the GUI thread itself.
class IContactManagerCallback
{
public:
    virtual ~IContactManagerCallback() = default;
    virtual void filterResult(const CApiContactElementCollectionPtr& collection) = 0;
    // The address found (null when none) and the request's parameter.
    virtual void addressResolved(const std::shared_ptr<CApiAddress>& address, const std::any& param) = 0;
};

class IContactManagerImageCallback
{
public:
    virtual ~IContactManagerImageCallback() = default;
    // The address-book entry and the path of its picture, or null and the empty text.
    virtual void imageAvailable(const std::shared_ptr<CApiAddressItem>& entry, const QString& file,
                                const QString& address, const std::any& param) = 0;
    // The stored picture's bytes, empty bytes when there is none, nothing when the store failed.
    virtual void imageDataAvailable(const std::optional<QByteArray>& data, const QString& address,
                                    const std::any& param) = 0;
};
