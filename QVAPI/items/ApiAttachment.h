#pragma once
// The attachments of an item: the list (`CApiAttachments`) mirrors the item's attachment list file and
// side files; attachments the user adds are kept as references to their source files (local or on
// the server) until the list is saved, when their bytes are copied into side files.
//
// A save renumbers the stored attachments densely in list order. It never touches what the stored
// list refers to until every new side file is on the server and the new list is written in full
// under a temporary name; the stored list file is then replaced in one step, after the side files
// are in place. A list of more than 256 attachments is refused before anything changes.
#include "QVAPI/foundation/ApiBaseObject.h"
#include "QVAPI/items/AttachmentList.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class CApiAccount;
class CApiAttachments;

// Working flags of an attachment (`flagsDW`).
enum : uint32_t {
    ATTACH_DW_SERVER_SOURCE = 0x02,  // the source file of a new attachment is a server file
    ATTACH_DW_CHANGED = 0x04,
    ATTACH_DW_DROPPED = 0x08,  // an embedded picture no longer used, dropped by the last save
};

// Results of changeFileName.
enum : int32_t {
    ATTACH_NAME_SET = 0,
    ATTACH_NAME_EMPTY = 3,
};

class CApiAttachment : public CApiBaseObject
{
public:
    static constexpr int32_t kNew = -1;  // position of an attachment not stored yet

    // Empty texts, time, size and flags 0, position -1, picture not valid, working flags 0, icons
    // and MIME index -1. The list does not keep its attachments' parent link alive, nor they the list.
    CApiAttachment(const std::shared_ptr<CApiAttachments>& parent, std::shared_ptr<CApiAccount> account);
    ~CApiAttachment() override;
    CApiAttachment(const CApiAttachment&) = delete;
    CApiAttachment& operator=(const CApiAttachment&) = delete;

    void setData(const QString& fileName, const QString& description, uint32_t time, int64_t size, int32_t flags,
                 int32_t pos);

    // Each copies into the string and answers 0.
    int32_t getFileName(QString& name) const;
    int32_t getDescription(QString& description) const;
    // The new file name when set, else the file name behind its last "/", else the whole file name.
    int32_t getDisplayName(QString& name) const;
    // The path to read the attachment from: its file name for a new attachment or one without a list
    // (1); otherwise the list's side file of its position (0). A list path whose last component holds
    // no "$" also gives the file name (1).
    int32_t getPath(QString& path) const;
    // The list entry of the attachment (its local source's size and time read again first).
    void getBinFileHeader(TBinFileHdr& entry);
    // A new attachment from a local file takes that file's present size and time; nothing happens
    // when the file cannot be opened.
    void updateFileProperties();

    // Copies the attachment into the local folder under the file name the caller chose, or, without
    // one, under its display name; either way only the name's last component. 0 on success, 1 on failure.
    int32_t copyOut(const QString& folder, const QString& fileName = {});
    // Copies the attachment into the server folder under the name; true on success. A stored
    // attachment is copied on the server and never replaces an existing file.
    bool copyToApi(const QString& folder, const QString& name);
    // Sets the name shown and stored: "?VB?" only marks the picture valid; in front of the extension
    // double quotes, "*", "/", "?" and a "." before another "." become blanks. ATTACH_NAME_EMPTY for
    // an empty name, and for a name without a DOS Latin 1 form of at most 260 bytes (nothing changes).
    int32_t changeFileName(const QString& name);
    // 0 new, 1 stored; 2 and 3 when the working flag 0x04 is set.
    void getStatus(int32_t* status) const;
    // The file time as whole seconds since 1970-01-01 00:00 UTC.
    int64_t fileTime() const;

    std::shared_ptr<CApiAccount> account() const { return m_pAccount; }
    void setAccount(std::shared_ptr<CApiAccount> account) { m_pAccount = std::move(account); }
    // The list this attachment belongs to (null when it has none or the list is gone).
    std::shared_ptr<CApiAttachments> list() const;

    const QString& strFileName() const { return m_strFileName; }
    void setStrFileName(const QString& name) { m_strFileName = name; }
    const QString& strNewFileName() const { return m_strNewFileName; }
    void setStrNewFileName(const QString& name) { m_strNewFileName = name; }
    const QString& strDescription() const { return m_strDescription; }
    void setDescription(const QString& description) { m_strDescription = description; }
    uint32_t slFileTime() const { return m_fileTime; }
    int64_t fileSize() const { return m_fileSize.load(); }
    int32_t position() const { return m_nPosition; }
    void setPosition(int32_t position) { m_nPosition = position; }
    int32_t flagsN() const { return m_nFlags; }
    void setFlagsN(int32_t flags) { m_nFlags = flags; }
    uint32_t isImageValid() const { return m_fImageValid; }
    void setIsImageValid(uint32_t valid) { m_fImageValid = valid; }
    uint32_t flagsDW() const { return m_dwFlags; }
    void setFlagsDW(uint32_t flags) { m_dwFlags = flags; }
    int32_t iconIndex() const { return m_iIcon; }
    void setIconIndex(int32_t index) { m_iIcon = index; }
    int32_t iconLargeIndex() const { return m_iIconLarge; }
    void setIconLargeIndex(int32_t index) { m_iIconLarge = index; }
    int32_t mimeIndex() const { return m_nMimeIndex; }
    void setMimeIndex(int32_t index) { m_nMimeIndex = index; }

private:
    friend class CApiAttachments;
    // Whether the source of a new attachment is read from the server.
    bool sourceOnServer(const QString& path) const;

    std::shared_ptr<CApiAccount> m_pAccount;
    QString m_strFileName;
    QString m_strNewFileName;
    QString m_strDescription;
    uint32_t m_fileTime = 0;
    std::atomic<int64_t> m_fileSize{0};
    int32_t m_nPosition = kNew;
    int32_t m_nFlags = 0;
    uint32_t m_fImageValid = 0;
    uint32_t m_dwFlags = 0;
    int32_t m_iIcon = -1;
    int32_t m_iIconLarge = -1;
    int32_t m_nMimeIndex = -1;
};

using CApiAttachmentPtr = std::shared_ptr<CApiAttachment>;

// Results of the list's saves.
enum : int32_t {
    ATTACH_SAVE_DONE = 0,
    ATTACH_SAVE_FAILED = 1,
};

class CApiAttachments : public CApiBaseObject
{
public:
    static constexpr int32_t kMaxAttachments = kMaxBinFileEntries;  // a saved list holds at most 256

    // An empty list, not loaded, without list path. The parent (the item) owns the list: the link does
    // not keep it alive.
    CApiAttachments(const std::weak_ptr<CApiObject>& parent, std::shared_ptr<CApiAccount> account);
    ~CApiAttachments() override;
    CApiAttachments(const CApiAttachments&) = delete;
    CApiAttachments& operator=(const CApiAttachments&) = delete;

    // Reads the list of the parent item (a stored item: record number not -1) from the server.
    void loadAttachments();
    // Reads the list file of the item path when the list is not loaded yet. A list file that cannot be
    // opened gives an empty list; one that is malformed (more than 256 entries, or not read to its end)
    // gives an empty list that refuses to be saved, so that it cannot replace what is stored.
    void fromFile(const QString& itemPath);

    int32_t getCount();
    int32_t count() { return getCount(); }
    // The attachment at the index, or null.
    CApiAttachmentPtr copyItemAtIndex(int32_t index);
    // For a "cid:" reference: the attachment with that description, else (for a stored item) the one
    // that the item's content-id table names.
    CApiAttachmentPtr copyItemWithString(const QString& text);
    // The first match without regard to case, or null: by description; by the stored name of a stored
    // attachment (attachments not stored yet are skipped); by the side-file path of a stored one.
    CApiAttachmentPtr findByDescription(const QString& text);
    CApiAttachmentPtr findByName(const QString& text);
    CApiAttachmentPtr findByFile(const QString& text);

    // Adds the file (local, or on the server) as a new attachment; null when the file cannot be
    // examined, and for a "cid:" picture already in the list (which is marked valid again).
    CApiAttachmentPtr newAddWithPath(const QString& path, const QString& description);
    void addAttachmentsFromArray(const std::vector<CApiAttachmentPtr>& attachments);
    // Removes the attachment; its side file goes at the next save. 0, or 1 when it is not in the list.
    int32_t remove(const CApiAttachmentPtr& attachment);
    // Exchanges the attachments at the two indexes when both exist.
    void toggleFromPos(int32_t from, int32_t to);
    // Makes every stored attachment new, referring to its side file, so that the next save copies it.
    void resetNew();

    // Saves the list at its own list path (with the extension "$00"); nothing without a list path.
    int32_t save();
    // Rewrites the stored list at the list-file path; `howMuch` (when given) receives the number of
    // entries written. ATTACH_SAVE_FAILED, with nothing stored changed, for a list of more than 256
    // attachments, a list that could not be read, a stored list that changed since it was read, side
    // files to renumber that are not the ones the stored list describes (a save cut off before), an
    // attachment that cannot be copied, and when the new list file cannot be written; a failure while
    // side files are renamed puts them back (after a lost connection, once it is back). A list
    // replacement whose answer was lost counts as done when the server holds the new list. Afterwards
    // the list lives at that path.
    int32_t save(const QString& listPath, int32_t* howMuch);
    // Creates or empties the local file and sets the count to the number of attachments; no entry is
    // written. 1 when the path has no DOS Latin 1 form or the file cannot be opened.
    int32_t saveTemp(const QString& localPath, int32_t* howMuch);
    // Command 2: every attachment's picture becomes not valid. Answers nothing.
    QVariant newExecCommand(int32_t command, const QVariant& param1 = {}, const QVariant& param2 = {});

    std::shared_ptr<CApiAccount> account() const { return m_pAccount; }
    void setAccount(std::shared_ptr<CApiAccount> account) { m_pAccount = std::move(account); }
    const QString& strBinFile() const { return m_strBinFile; }
    // A list path other than the present one forgets what was known of the stored list.
    void setStrBinFile(const QString& path);
    uint32_t changed() const { return m_fChanged; }
    bool isLoaded() const { return m_fLoaded != 0; }

private:
    void ensureLoaded();
    std::shared_ptr<CApiAttachments> self();

    std::shared_ptr<CApiAccount> m_pAccount;
    std::vector<CApiAttachmentPtr> m_arrAttachments;
    QString m_strBinFile;
    uint32_t m_fChanged = 0;
    uint32_t m_fLoaded = 0;
    bool m_fUnreadable = false;  // the stored list was refused when read
    // Entries of the stored list at the list path when it was last read or saved; -1 unknown.
    int32_t m_nStoredCount = -1;
};

using CApiAttachmentsPtr = std::shared_ptr<CApiAttachments>;
