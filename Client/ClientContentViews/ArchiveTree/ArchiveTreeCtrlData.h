#pragma once
// What a node of the archive tree stands for: its server archive (path, show and display name), the
// status and flags of its directory entry, the node's own flags, its display type, colours, symbol,
// unread count and position. Filled from the server's archive directory record or set up by the tree.
//
// The subclasses carry what is no archive of its own: a link listed inside a links archive, a user
// under the contacts root and an entry under the favourites root.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CAccount;
class QPainter;
class QRectF;
class CApiAddress;
class CMessageGridItem;

// Node flags (m_dwFlags): properties up to 0x200, the identity of a standard shortcut or root above.
namespace NodeFlag {
inline constexpr uint32_t Standard = 0x1;
inline constexpr uint32_t StandardShortcut = 0x2;
inline constexpr uint32_t PseudoArchive = 0x4;
inline constexpr uint32_t FromRecord = 0x8;
inline constexpr uint32_t StatusBit40 = 0x10;
inline constexpr uint32_t ReadOnly = 0x20;
inline constexpr uint32_t Shortcut = 0x40;
inline constexpr uint32_t SortUp = 0x80;
inline constexpr uint32_t NoDrop = 0x100;
inline constexpr uint32_t NoMenu = 0x200;
inline constexpr uint32_t PropertyBits = 0x7FF;
inline constexpr uint32_t Junk = 0x800;
inline constexpr uint32_t BackupVault = 0x1000;
inline constexpr uint32_t PersonalAddresses = 0x2000;
inline constexpr uint32_t TVToday = 0x10000;
inline constexpr uint32_t ClientItem = 0x20000;
inline constexpr uint32_t WebLinks = 0x80000;
inline constexpr uint32_t Trash = 0x100000;
inline constexpr uint32_t Drafts = 0x200000;
inline constexpr uint32_t Reminders = 0x400000;
inline constexpr uint32_t PersonalRoot = 0x800000;
inline constexpr uint32_t OutBox = 0x1000000;
inline constexpr uint32_t InBox = 0x2000000;
inline constexpr uint32_t JobList = 0x4000000;
inline constexpr uint32_t Tasks = 0x8000000;
inline constexpr uint32_t Calendar = 0x10000000;
inline constexpr uint32_t ArchiveRoot = 0x20000000;
inline constexpr uint32_t Shortcuts = 0x40000000;
inline constexpr uint32_t Undistributed = 0x80000000;
}  // namespace NodeFlag

// Additional flags (m_dwAddFlags).
namespace NodeAddFlag {
inline constexpr uint32_t Applications = 0x40;
inline constexpr uint32_t FlagsExBit1 = 0x200;
inline constexpr uint32_t Listed = 0x1000;
inline constexpr uint32_t BackupSessionRoot = 0x2000;
inline constexpr uint32_t ServerBackupSessionRoot = 0x4000;
inline constexpr uint32_t BackupEntry = 0x8000;
inline constexpr uint32_t NavigatorRoot = 0x40000;
inline constexpr uint32_t ContactsRoot = 0x80000;
inline constexpr uint32_t FavoritesRoot = 0x100000;
inline constexpr uint32_t AddressNode = 0x200000;
inline constexpr uint32_t FavoriteNode = 0x400000;
inline constexpr uint32_t SearchResults = 0x800000;
}  // namespace NodeAddFlag

// Display types (m_bErrorGroup) the program tests.
namespace DisplayType {
inline constexpr uint8_t Ordinary = 0;
inline constexpr uint8_t InBox = 1;
inline constexpr uint8_t OutBox = 2;
inline constexpr uint8_t JobList = 3;
inline constexpr uint8_t PersonalAddresses = 4;
inline constexpr uint8_t Calendar = 6;
inline constexpr uint8_t Links = 7;
inline constexpr uint8_t Tasks = 10;
inline constexpr uint8_t SQLAddresses = 14;
inline constexpr uint8_t SQLOther = 15;
}  // namespace DisplayType

class CArchiveTreeCtrlData
{
public:
    CArchiveTreeCtrlData() = default;
    virtual ~CArchiveTreeCtrlData() = default;

    // A plain node data with this one's path, names, status, flags, archive flags, additional flags,
    // display type and position (unread count 0, the rest initial), whatever the subclass.
    CArchiveTreeCtrlData copyBase() const;

    const QString& archivePath() const { return m_strArchivePath; }
    void setArchivePath(const QString& path) { setArchivePath(path, nullptr); }
    // Fills the data from the archive's directory record (the send record part). A path beginning
    // with "%" leaves the path as it was. A shortcut entry then takes its target's status, colour and
    // display type with ArchiveTreeCtrlDataServer::checkFlags.
    void setArchivePath(const QString& path, const TSendRec* record);

    const QString& showName() const { return m_strShowName; }
    void setShowName(const QString& name);
    // The show name without its order prefix ("#", digits, one separator).
    QString displayName() const;

    uint32_t status() const { return m_dwStatus; }
    void setStatus(uint32_t status) { m_dwStatus = status; }
    uint32_t flags() const { return m_dwFlags; }
    void setFlags(uint32_t bits) { setFlags(bits, 0); }
    void setFlags(uint32_t bits, uint32_t remove) { m_dwFlags = bits | (m_dwFlags & ~remove); }
    void setBit(uint32_t bits, bool set) { m_dwFlags = set ? (m_dwFlags | bits) : (m_dwFlags & ~bits); }
    uint32_t flagsEx() const { return m_dwFlagsEx; }
    void setFlagsEx(uint32_t flags) { m_dwFlagsEx = flags; }
    uint32_t SLArchiveFlags() const { return m_SLArchiveFlags; }
    void setSLArchiveFlags(uint32_t flags) { m_SLArchiveFlags = flags; }
    uint32_t addFlags() const { return m_dwAddFlags; }
    void setExtendedFlags(uint32_t bits) { m_dwAddFlags |= bits; }
    void setExtendedFlags(uint32_t bits, uint32_t remove) { m_dwAddFlags = (m_dwAddFlags | bits) & ~remove; }
    void setBitEx(uint32_t bits, bool set) { m_dwAddFlags = set ? (m_dwAddFlags | bits) : (m_dwAddFlags & ~bits); }
    uint8_t getDisplayType() const { return m_bErrorGroup; }
    void setDisplayType(uint8_t type) { m_bErrorGroup = type; }
    uint32_t errorGroup() const { return m_bErrorGroup; }
    int32_t position() const { return m_nPosition; }
    void setPosition(int32_t position) { m_nPosition = position; }
    int32_t getShortcutPosition() const { return m_nPosition; }
    uint32_t symNumber() const { return m_nSymNumber; }
    void setSymNumber(uint32_t n) { m_nSymNumber = n; }
    uint32_t symbolColor() const { return m_nSymbolColor; }
    void setSymbolColor(uint32_t c) { m_nSymbolColor = c; }
    int32_t unreadCount() const { return m_nUnread; }
    void setUnreadCount(int32_t n) { m_nUnread = n; }
    int32_t itemData() const { return m_lParam; }
    void setItemData(int32_t v) { m_lParam = v; }
    void setCalendarColor(uint32_t c) { m_bAktLine = uint8_t(c); }
    uint8_t calendarColor() const { return m_bAktLine; }

    bool isStandardShortcut() const { return m_dwFlags & NodeFlag::StandardShortcut; }
    bool isPseudoArchive() const { return m_dwFlags & NodeFlag::PseudoArchive; }
    bool isReadOnly() const { return m_dwFlags & NodeFlag::ReadOnly; }
    bool isShortcut() const { return m_dwFlags & NodeFlag::Shortcut; }
    bool isSortUp() const { return m_dwFlags & NodeFlag::SortUp; }
    bool isBackupArchive() const { return m_dwFlags & NodeFlag::BackupVault; }
    bool isBackupSessionRoot() const { return m_dwAddFlags & NodeAddFlag::BackupSessionRoot; }
    bool isServerBackupSessionRoot() const { return m_dwAddFlags & NodeAddFlag::ServerBackupSessionRoot; }
    bool isNavigatorRoot() const { return m_dwAddFlags & NodeAddFlag::NavigatorRoot; }
    bool isContactsRoot() const { return m_dwAddFlags & NodeAddFlag::ContactsRoot; }
    bool isFavoritesRoot() const { return m_dwAddFlags & NodeAddFlag::FavoritesRoot; }
    bool isSearchResults() const { return m_dwAddFlags & NodeAddFlag::SearchResults; }
    bool isSQLAddressArchive() const { return m_bErrorGroup == DisplayType::SQLAddresses; }
    bool isAnySQLArchive() const { return m_bErrorGroup == DisplayType::SQLOther; }
    bool isTaskArchive() const;
    virtual bool isLinkArchive() const { return false; }
    bool hasAccess() const { return m_SLArchiveFlags & 0x1; }
    bool hasAccessIni() const { return false; }
    bool hasSubFolder() const;
    bool hasChildren() const;


protected:
    QString m_strArchivePath;
    QString m_strShowName;
    mutable QString m_strDisplayName;
    uint32_t m_dwStatus = 0;
    uint32_t m_dwFlags = 0;
    uint32_t m_dwFlagsEx = 0;
    uint32_t m_SLArchiveFlags = 0;
    uint32_t m_dwAddFlags = 0;
    uint8_t m_bErrorGroup = 0;
    uint8_t m_bAktLine = 0;
    int32_t m_nUnread = 0;
    int32_t m_nPosition = -1;
    uint32_t m_nSymNumber = 0xFFFFFFFFu;
    uint32_t m_nSymbolColor = 0;
    int32_t m_lParam = 0;
};

// A link listed inside a links archive.
class CArchiveTreeCtrlDataLink : public CArchiveTreeCtrlData
{
public:
    CArchiveTreeCtrlDataLink(const std::shared_ptr<CArchiveTreeCtrlData>& archive, std::shared_ptr<CMessageGridItem> item);

    bool isLinkArchive() const override { return true; }
    const std::shared_ptr<CMessageGridItem>& item() const { return m_oItem; }
    void setItem(std::shared_ptr<CMessageGridItem> item) { m_oItem = std::move(item); }
    std::shared_ptr<CArchiveTreeCtrlData> parentArchive() const { return m_pParentArchive.lock(); }
    void setParentArchive(const std::shared_ptr<CArchiveTreeCtrlData>& archive) { m_pParentArchive = archive; }
    // The link's name: its row's subject, taken once.
    const QString& strDisplayName() const;
    const QString& strItemText() const { return m_strItemText; }
    // A new name for the link (after a rename).
    void setItemText(const QString& text) { m_strItemText = text; }

private:
    std::shared_ptr<CMessageGridItem> m_oItem;
    std::weak_ptr<CArchiveTreeCtrlData> m_pParentArchive;
    mutable QString m_strItemText;
};

// A server user listed under the contacts root.
class CArchiveTreeCtrlAddress : public CArchiveTreeCtrlData
{
public:
    CArchiveTreeCtrlAddress(std::shared_ptr<CApiAddress> address, int32_t position);
    const std::shared_ptr<CApiAddress>& address() const { return m_oAddress; }
    void setAddress(std::shared_ptr<CApiAddress> address) { m_oAddress = std::move(address); }

private:
    std::shared_ptr<CApiAddress> m_oAddress;
};

// What the favourites root shows of one favourite.
struct CFavoriteTreeEntry
{
    QString strTitle;
    QString strArchive;
    uint32_t archiveFlags = 0;  // node-flag bits
    uint32_t addFlags = 0;      // 0 for a favourite that names an archive
    bool visible = true;
    // Draws the favourite's own small icon; none: the row's archive icon is drawn.
    std::function<void(QPainter&, const QRectF&)> drawSmallIcon{};
};

// An entry listed under the favourites root.
class CArchiveTreeCtrlFavorite : public CArchiveTreeCtrlData
{
public:
    explicit CArchiveTreeCtrlFavorite(std::shared_ptr<CFavoriteTreeEntry> entry);
    const std::shared_ptr<CFavoriteTreeEntry>& favoriteItem() const { return mFavorite; }
    void setFavoriteItem(std::shared_ptr<CFavoriteTreeEntry> entry) { mFavorite = std::move(entry); }

private:
    std::shared_ptr<CFavoriteTreeEntry> mFavorite;
};
