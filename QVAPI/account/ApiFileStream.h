#pragma once
// A positioned byte stream over a file on the server, or over a local file when it has no request
// handle: open, reads and writes at the stream's position, seek, the size, the file's time, its
// existence and its removal, close. Small reads are served from a read-ahead buffer of one file
// packet, so that many small reads cost one round trip per 1968 bytes; larger reads go to the
// server's multi-packet stream read.
#include "QVAPI/remote/RemoteFiles.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class CApiAccount;
class CApiHandle;

// The calls a stream makes on its open file: the server's file calls (or the local disk's) in the
// program, a stand-in that counts them in tests.
class IStreamFile
{
public:
    virtual ~IStreamFile() = default;
    // `handle` null: a local file.
    virtual bool open(CApiHandle* handle, const QString& path, int32_t oflag, int32_t shflag, int32_t pmode) = 0;
    virtual bool isOpen() const = 0;
    // False when bytes written before could not be delivered.
    virtual bool close() = 0;
    // The bytes read: one request per packet.
    virtual int32_t read(void* buffer, int32_t size) = 0;
    // The bytes read as one request answered by a stream of packets.
    virtual int32_t readStream(void* buffer, int32_t size) = 0;
    virtual int32_t write(const void* buffer, int32_t size) = 0;
    // Method 0 the start, 1 the current position, 2 the end. The new position, or -1.
    virtual int64_t seek(int64_t offset, int32_t method) = 0;
    // The length, or -1.
    virtual int64_t length() = 0;
    // 0, or -1.
    virtual int32_t changeSize(int64_t size) = 0;
    virtual int32_t fstat(tag_WINSTAT32* status) = 0;
    virtual int32_t setTime(const _utimbuf* times) = 0;
};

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
    // Over the given file calls (a local path as far as the by-path calls go).
    CApiFileStream(std::unique_ptr<IStreamFile> file, const QString& path);
    ~CApiFileStream();
    CApiFileStream(const CApiFileStream&) = delete;
    CApiFileStream& operator=(const CApiFileStream&) = delete;

    // Opens the file with the server API's flags (binary added): 0x0001 write, 0x0002 read and
    // write, 0x0100 create, 0x0200 truncate, 0x0500 create exclusively. False when it is already
    // open or cannot be opened; errno then holds the reason (EACCES for a server's refusal, which
    // names none).
    bool open(int32_t oflag, int32_t shflag, int32_t pmode);
    bool isOpen() const { return m_File->isOpen(); }
    // Closes the file (the position returns to 0); false when bytes written before could not be
    // delivered.
    bool close();

    // The length of the file (all 64 bits). A closed stream opens the file for reading, measures it
    // and closes it again. 0 when it cannot be measured.
    uint64_t getSize();
    // Sets the length of the open file (the server takes 32 bits: a longer size is refused). 0, or 1
    // when the file is not open or the length was not set.
    int setSize(uint64_t size);
    // Reads up to `size` bytes at the position; 0 when all were read, 1 when fewer (the end of the
    // file, a failure or a closed stream). Up to kReadAhead bytes are served from the read-ahead
    // buffer; larger requests travel as one stream of packets.
    int read(void* buffer, uint32_t size, uint32_t* bytesRead);
    // Writes the bytes at the position; 0 when all were taken, 1 when fewer (a failure or a closed
    // stream; errno holds the reason, EIO when the server did not take them).
    int write(const void* buffer, uint32_t size, uint32_t* bytesWritten);
    // Method 0 from the start, 1 from the position, 2 from the end. A target inside the buffered
    // bytes costs no server call. 0, with the new position in `outPos` (may be null); 1 when the
    // file is not open or refused the position, which then stays.
    int seek(int64_t offset, int32_t method, int64_t* outPos);
    // The position where the next read or write starts.
    int64_t position() const { return m_FilePointer; }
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

    static constexpr uint32_t kReadAhead = 1968;

private:
    CApiHandle* handle() const;
    // Whether the path reaches the local disk rather than the account's server.
    bool isLocal() const;
    void invalidateBuffer();
    void fillBuffer();
    int readBuffered(uint8_t* buffer, uint32_t size, uint32_t* bytesRead);
    int readStream(uint8_t* buffer, uint32_t size, uint32_t* bytesRead);

    CApiAccount* m_pAccount = nullptr;
    CApiHandle* m_pHandle = nullptr;
    QString m_strFileName;
    QString m_strAnsiName;
    std::unique_ptr<IStreamFile> m_File;
    // While the buffer is filled the file's own position is its end (m_BufferOffset plus
    // m_BytesInBuffer) and m_FilePointer lies inside it or at that end; otherwise the file's own
    // position is m_FilePointer.
    std::array<uint8_t, kReadAhead> m_ReadBuffer{};
    int64_t m_FilePointer = 0;
    int64_t m_BufferOffset = 0;
    uint32_t m_BytesInBuffer = 0;
    bool m_BufferFilled = false;
};
