#pragma once
// One open file of the server-file calls, as the item classes read and write whole files: side files
// of items, attachments, bodies and copies. With an account the file lives on the server (unless its
// path begins with a single "/"); without one it is a local file.
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiHandle;

// Open flags (server API values; local files map them, see apifileopen).
enum : int32_t {
    APIFILE_RDONLY = 0x0000,
    APIFILE_WRONLY = 0x0001,
    APIFILE_RDWR = 0x0002,
    APIFILE_APPEND = 0x0008,
    APIFILE_CREAT = 0x0100,
    APIFILE_TRUNC = 0x0200,
    APIFILE_EXCL = 0x0400,
    APIFILE_BINARY = 0x8000,
};

// Share flags (server only).
enum : int32_t {
    APIFILE_SH_DENYRW = 16,
    APIFILE_SH_DENYWR = 32,
    APIFILE_SH_DENYNO = 64,
};

// Permission bits, used when creating: 0x100 read, 0x80 write (0x180 is "0600").
enum : int32_t {
    APIFILE_S_IREAD = 0x100,
    APIFILE_S_IWRITE = 0x080,
};

class CApiFile
{
public:
    // `account` null: every path is a local file.
    explicit CApiFile(std::shared_ptr<CApiAccount> account);
    // Closes an open file.
    ~CApiFile();
    CApiFile(const CApiFile&) = delete;
    CApiFile& operator=(const CApiFile&) = delete;

    // Each open closes an open file first. True when a descriptor came back. `saType` goes to the
    // server unchanged (the item classes pass 0).
    bool openEx(const QString& path, uint32_t saType, int32_t oFlag, int32_t shFlag, int32_t mode = 0);
    bool open(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode = 0);
    // The path with the extension of its last component replaced.
    bool open(const QString& path, const QString& extension, int32_t oflag, int32_t shflag, int32_t pmode);
    // The item's content side file: the path with the extension "001".
    bool open001(const QString& path, int32_t oflag, int32_t shflag, int32_t pmode);

    // Closes the file. True when an open file was closed without error; false when none was open or
    // the close failed (a write that the server did not take makes it fail).
    bool close();
    bool isOpen() const { return m_File != nullptr; }

    // Every call on a closed object answers without traffic: 0 for reads, writes, lengths and seeks,
    // -1 for status, size and time changes. Otherwise the results of the server-file calls, -1 for a
    // failed length or seek included.
    int32_t read(void* buffer, int32_t size);
    // The block read as one multi-packet stream.
    int32_t readStream(void* buffer, int32_t size);
    int32_t write(const void* buffer, int32_t size);
    int32_t length();
    int64_t length64();
    // Method 0 begin, 1 current, 2 end. The new position.
    int32_t seek(int32_t offset, int32_t method);
    int64_t seek64(int64_t offset, int32_t method);
    int32_t getFStat(tag_WINSTAT32* status);
    int32_t changeSize(int32_t size);
    int32_t setTime(const _utimbuf* times);

    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    void setAccount(std::shared_ptr<CApiAccount> account) { m_pAccount = std::move(account); }

private:
    SLFILE m_File;
    std::shared_ptr<CApiAccount> m_pAccount;
    // The request handle the open file uses, kept alive while the file is open.
    std::shared_ptr<CApiHandle> m_pHandle;
};
