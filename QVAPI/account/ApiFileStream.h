#pragma once
// A positioned byte stream over a file on the server, or over a local file when it has no request
// handle: open, whole reads and writes from the current position, the size, the file's time, its
// existence and its removal, close.
#include "QVAPI/remote/RemoteFiles.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class CApiAccount;
class CApiHandle;

class CApiFileStream
{
public:
    // The file is not opened yet. A server file of the account (whose request handle at the time
    // of each call is used; the account must outlive the stream), or a local file for a null account.
    CApiFileStream(CApiAccount* account, const QString& path);
    // The same on a request handle that must outlive the stream; null: a local file.
    CApiFileStream(CApiHandle* handle, const QString& path);
    // A local file.
    CApiFileStream(std::nullptr_t, const QString& path);
    ~CApiFileStream();
    CApiFileStream(const CApiFileStream&) = delete;
    CApiFileStream& operator=(const CApiFileStream&) = delete;

    // Opens the file with the server API's flags (binary added): 0x0001 write, 0x0002 read and
    // write, 0x0100 create, 0x0200 truncate, 0x0500 create exclusively. False when it is already
    // open or cannot be opened; errno then holds the reason (EACCES for a server's refusal, which
    // names none).
    bool open(int32_t oflag, int32_t shflag, int32_t pmode);
    bool isOpen() const { return m_File != nullptr; }
    // Closes the file; false when bytes written before could not be delivered.
    bool close();

    // The length of the file (all 64 bits). A closed stream opens the file for reading, measures it
    // and closes it again. 0 when it cannot be measured.
    uint64_t getSize();
    // Reads up to `size` bytes; 0 when all were read, 1 when fewer (the end of the file, a failure or
    // a closed stream). Large requests travel as one stream of packets.
    int read(void* buffer, uint32_t size, uint32_t* bytesRead);
    // Writes the bytes; 0 when all were taken, 1 when fewer (a failure or a closed stream; errno
    // holds the reason, EIO when the server did not take them).
    int write(const void* buffer, uint32_t size, uint32_t* bytesWritten);
    // The stream's path; the same object on every call.
    const QString& getName();

    // The file's modification time in the server API's file-time unit (seconds since 1970), from
    // the open file or by opening it for the query; 0 when it cannot be read.
    int32_t getTime();
    // Sets the access and modification time. On an open file through it (true whatever the answer);
    // otherwise the file is opened for writing for the call: false when that fails.
    bool setTime(int32_t time);
    // Whether the file exists (locally: can be opened for reading; on the server: the server's test).
    bool existFile();
    // Closes the file when open and removes it; true when it was removed.
    bool deleteFile();

private:
    CApiHandle* handle() const;
    // Whether the path reaches the local disk rather than the account's server.
    bool isLocal() const;

    CApiAccount* m_pAccount = nullptr;
    CApiHandle* m_pHandle = nullptr;
    QString m_strFileName;
    QString m_strAnsiName;
    SLFILE m_File;
};
