#pragma once
// The one writer of job files: a server file that is created exclusively under a fresh name,
// filled with "@@" command lines and body text, given its own property file when the item needs
// one, and handed over to the server by renaming it to its final name.
//
// A job whose writing, copying or closing failed is never handed over: the error is sticky for the
// life of the stream. A stream that is released without finalizeJob leaves its file on the server
// under its unfinished "JOB" name.
#include "QVAPI/remote/RemoteFiles.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class CApiAccount;
struct PropertyDescriptor;

// Naming of a job stream.
enum : uint32_t {
    JOBSTREAM_RANDOM = 0,       // a random name in the API folder
    JOBSTREAM_TIME = 1,         // a name from the current time (counted up past existing ones)
    JOBSTREAM_SYSTEM_NMR = 2,   // system folder 14, handed over with the extension "nmr"
};

class CApiJobStream
{
public:
    // Job files are created binary, exclusively and write-only, seen by no other opener, owner
    // read and write (0600).
    static constexpr int32_t kCreateFlags = 0x8501;
    static constexpr int32_t kCreateShare = 16;
    static constexpr int32_t kCreateMode = 0x180;
    // Random names tried before open gives up, and the pause between them.
    static constexpr int kRandomAttempts = 10;
    static constexpr int kRetryPauseMs = 100;
    // m_lNumber after a time-based creation failed.
    static constexpr uint32_t kBadNumber = 0xBAD00000;
    // The longest folder (DOS Latin 1 bytes) a job can be made in.
    static constexpr size_t kMaxFolderBytes = 259;
    // The longest job path that can be handed over: a name field of the rename record less its
    // terminator.
    static constexpr size_t kMaxHandOverBytes = 151;

    // Retains the account; the name is empty and no file is open.
    CApiJobStream(std::shared_ptr<CApiAccount> account, uint32_t flags);
    // Closes a file that is still open; it is not handed over.
    virtual ~CApiJobStream();
    CApiJobStream(const CApiJobStream&) = delete;
    CApiJobStream& operator=(const CApiJobStream&) = delete;

    // Builds a name when none is stored and creates the file exclusively. False when the stream is
    // already open, the folder cannot be had or does not fit, or no name could be created; the last
    // name whose creation was tried then stays stored, and a later open tries that name again.
    bool open();
    // Closes the file. A close that fails (the server refused it or a buffered write could not be
    // sent) marks the job. Always true.
    bool close();
    bool isOpen() const { return m_File != nullptr; }

    // Writing. Each answers 0 when every byte was taken, 1 when the file is not open or a write
    // failed; a failed write also marks the job.
    // Text as UTF-8, or else as Windows Latin 1 (DOS Latin 1 when it does not fit that).
    int32_t print(bool utf8, const QString& text);
    // Text as UTF-8, or else as DOS Latin 1.
    int32_t printOem(bool utf8, const QString& text);
    // A C string: with utf8, read in the system's encoding and written as UTF-8; otherwise its bytes
    // as they are. A null string is a programming error and writes nothing (1).
    int32_t printOem(bool utf8, const char* text);
    // The text's DOS Latin 1 bytes.
    int32_t write(const QString& text);
    int32_t writeData(const void* bytes, uint32_t size);

    // The job's own property file: `path` becomes the job's name with the extension "0tx"; a stale
    // file of that name is deleted and the property file opened for writing. The descriptor (which
    // the caller closes with SLCloseProperty), or null; without a stored name null and an empty path.
    PropertyDescriptor* openProperty(QString& path);
    // Copies a whole server or local file into the job. False when it cannot be opened; false, with
    // the job marked, when a read or write failed or the bytes read differ from the file's length.
    bool appendFile(const QString& path);
    // Closes the file and creates the stored name again as open does. The argument is not used.
    bool openFile(const QString& unused);
    // Closes the file and hands the job over by renaming it to its final name: the name without
    // extension, or with "nmr" in system folder 14. 0 when the server confirmed the rename; 1 when
    // the job is marked, its name has no extension or is too long to hand over, or the rename failed.
    // A rename whose answer was lost with the connection counts as confirmed when, once the transport
    // has reopened, the job file has gone from its folder (the server took it over).
    int32_t finalizeJob();

    // Builds and stores a name without creating the file (a stored one is kept) and copies it
    // out; an unavailable folder gives the empty name. Answers 0.
    int32_t buildFileName(QString& name);
    void getFileName(QString& name) const { name = m_strFileName; }
    const QString& fileName() const { return m_strFileName; }
    uint32_t getNumber() const { return m_lNumber; }
    // Non-zero once a write, a copy or a close failed.
    int32_t errorCondition() const { return m_ErrorCondition; }
    const std::shared_ptr<CApiAccount>& account() const { return m_pAccount; }
    void setAccount(std::shared_ptr<CApiAccount> account) { m_pAccount = std::move(account); }

protected:
    // Seconds since 1970, as names are built from them.
    virtual uint32_t currentTime() const;

private:
    CApiHandle* handle() const;
    // The folder jobs of this stream are made in, as DOS Latin 1 bytes ending with a backslash;
    // nothing when the server gives none or it does not fit.
    std::optional<QByteArray> jobFolder() const;
    uint32_t userId() const;
    void storeName(const QByteArray& path);
    bool createStoredName();
    bool openTimeBased(const QByteArray& folder);
    bool openRandom(const QByteArray& folder);
    bool serverFileExists(const QByteArray& path) const;
    // The folder, the counter as 8 upper-case hex digits and a dot.
    QByteArray timeStem(const QByteArray& folder) const;
    // True when a file of the stem, or a job handed over under its digits, exists.
    bool timeNumberTaken(const QByteArray& stem) const;

    std::shared_ptr<CApiAccount> m_pAccount;
    QString m_strFileName;
    uint32_t m_dwFlags;
    uint32_t m_lNumber = 0;
    SLFILE m_File;
    int32_t m_ErrorCondition = 0;
};

// Writes an 8-character name (base-32 digits "0"-"9", "A"-"V"), a dot and the extension, with its
// terminator, into the buffer and returns it. Characters 6 to 8 come from the time; characters 1 to
// 5 from the user id, or, when the user id and time do not exceed the last value used in this
// process, from that value counted up by one. Null, with the buffer untouched, when it does not fit
// `size` bytes.
char* QVBuildRandomName(char* buffer, size_t size, const char* extension, uint32_t userId, uint32_t time);

namespace JobStreamDetail {
// The process-wide last value of QVBuildRandomName, for tests that need to know the next names.
uint64_t lastRandomValue();
void setLastRandomValue(uint64_t value);
}  // namespace JobStreamDetail
