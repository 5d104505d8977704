// Server files (`What` 199, `FuncNr` 1 to 20) and the entry rename (`What` 90).
#include "DevServer/ClientPaths.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "Platform/CodePages.h"
#include "QVAPI/foundation/FileRecords.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using CodePages::CodePage;

namespace {

// File data and paths start here in the request's and the reply's data area; `copy` and `rename`
// put a second path at data+256. The size checks on reads and writes add this offset, so it has to
// change together with them.
constexpr size_t kBufOffset = 16;
// File data one reply carries from data+16 on; a plain reply carries up to 490 bytes.
constexpr size_t kMaxChunk = DevServer::kMaxRequestData - kBufOffset;
constexpr size_t kPlainChunk = TRequestPacket::kFfsBufSize;

// Bits, so that one value can hold both (read and write is 3). The same bits describe what an open
// does and what it denies to others, which lets `conflicts` compare the two with a plain `&`.
constexpr int kAccessRead = 1, kAccessWrite = 2;

// Opens of every session, by file, for the share modes.
struct OpenRecord
{
    // Handles are numbered per session, so only the session and the handle together name one open.
    int sessionId;
    int32_t handle;
    int access;
    int deny;
};

// One registry is shared by the service and the sessions' file tables. Its methods take no lock
// themselves: the caller holds `lock` around each call, and around a check and the change that
// depends on it.
struct FileRegistry
{
    std::mutex lock;
    std::multimap<QString, OpenRecord> opens;  // key: the local path in lower case

    // The test runs both ways: what the new open does against what earlier opens deny, and what
    // they do against what the new one denies. Example: a file open for reading with writing
    // denied (access 1, deny 2) refuses a new open for writing, since 2 & 2 is not 0; a second
    // reader that denies nothing gets in. Opens of the same session count too.
    bool conflicts(const QString& key, int access, int deny) const
    {
        auto [from, to] = opens.equal_range(key);
        for (auto it = from; it != to; ++it)
            if ((access & it->second.deny) || (it->second.access & deny))
                return true;
        return false;
    }
    bool isOpen(const QString& key) const { return opens.count(key) > 0; }
    void remove(int sessionId, int32_t handle)
    {
        // The key is not known here, so the whole map is walked. `erase` gives the next iterator,
        // because the erased one may not be advanced.
        for (auto it = opens.begin(); it != opens.end();)
            it = (it->second.sessionId == sessionId && it->second.handle == handle) ? opens.erase(it) : std::next(it);
    }
};

struct OpenFile
{
    int fd = -1;
    // Kept so that reads, writes and size changes can be refused by the mode the client asked for,
    // before the system is called.
    int access = 0;
    QString key;
};

// A fixed list of the names found when the search began; files added or deleted later do not
// change it. `next` is the index of the name the following call returns.
struct Search
{
    std::vector<QByteArray> names;  // Mac OS Roman
    size_t next = 0;
};

// What one session has open; closed when the session ends.
struct SessionFiles
{
    SessionFiles(std::shared_ptr<FileRegistry> r, int id) : registry(std::move(r)), sessionId(id) {}
    ~SessionFiles()
    {
        // Runs when the session's extension slot is released. The lock covers the whole loop, so
        // another session sees either all of this session's opens or none of them.
        std::lock_guard lk(registry->lock);
        for (auto& [handle, f] : files) {
            ::close(f.fd);
            registry->remove(sessionId, handle);
        }
    }
    int32_t newHandle()
    {
        // Files and searches draw from one number range, so a search handle passed to a file call
        // finds nothing rather than some other object. Handles start at 1; zero and negative
        // numbers are skipped.
        while (files.count(nextHandle) || searches.count(nextHandle) || nextHandle <= 0)
            nextHandle = nextHandle <= 0 ? 1 : nextHandle + 1;
        return nextHandle++;
    }

    // Shared ownership keeps the registry alive for the destructor, even if the service has gone
    // before the session.
    std::shared_ptr<FileRegistry> registry;
    int sessionId;
    int32_t nextHandle = 1;
    std::map<int32_t, OpenFile> files;
    std::map<int32_t, Search> searches;
};

// Turns the request's share mode into the access bits denied to others. An unknown value denies
// nothing.
int denyOf(int32_t shflag)
{
    switch (shflag) {
    case 16:
        return kAccessRead | kAccessWrite;
    case 32:
        return kAccessWrite;
    case 48:
        return kAccessRead;
    default:
        return 0;
    }
}

// Data bytes the request carried: 512, or `DataSize` for a long request.
size_t requestDataBytes(const TRequestPacket& r)
{
    // The size a long request states is limited to the packet's real capacity, so a stated size
    // that is too large cannot lead reads past the buffer.
    return (r.Options() & PKT_OPT_LONG_REQUEST) ? std::min<size_t>(r.DataSize(), r.dataCapacity()) : TRequestPacket::kDataSize;
}

// A NUL-terminated text at data+offset within `width` bytes and within what the request carried.
std::optional<QByteArray> requestText(const TRequestPacket& r, size_t offset, size_t width)
{
    // The search for the terminator stops at the field's end or at the end of the received data,
    // whichever comes first. Example: in a plain request of 512 bytes, offset 16 and width 496
    // reach exactly to the end. A missing terminator gives nothing, while a terminator in the
    // first byte gives an empty text; callers tell the two apart.
    const size_t present = requestDataBytes(r);
    if (offset >= present)
        return std::nullopt;
    width = std::min(width, present - offset);
    const uint8_t* p = r.Data() + offset;
    const void* end = std::memchr(p, 0, width);
    if (!end)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(static_cast<const uint8_t*>(end) - p));
}

// Used for log messages and for the spelling of a new name, not to find files; `resolve` does that
// with several readings. DOS Latin 1 text that cannot be converted becomes an empty string.
QString decodePath(const QByteArray& bytes, CodePage page)
{
    if (page == CodePage::DOSLatin1)
        return CreateStringFromDOSLatin(bytes.constData()).value_or(QString());
    return CodePages::decode(page, bytes);
}

bool pathExists(const QString& local)
{
    // `stat` follows symbolic links, so a link whose target is missing counts as not there.
    struct stat st;
    return ::stat(QFile::encodeName(local).constData(), &st) == 0;
}

// Only writes the log. The reply already holds the failure value set before the handler ran, so a
// handler refuses by logging and returning. The void result allows `return logRefusal(...)` in one
// statement.
void logRefusal(DevSession& s, const TRequestPacket& r, const QString& why)
{
    s.server().log(QStringLiteral("session %1: file request What %2 FuncNr %3 refused: %4")
                       .arg(s.id()).arg(r.What()).arg(r.FuncNr()).arg(why));
}

// The members `open`, `read`, `close`, `fstat` and others hide the system calls of the same name
// inside the class, so those calls need their leading `::`.
class FileService
{
public:
    explicit FileService(DevServer& server) : m_server(server), m_registry(std::make_shared<FileRegistry>()) {}

    // The handlers hold the service: it lives as long as the server's handler table.
    static void install(const std::shared_ptr<FileService>& self)
    {
        // The failure value differs by call: 0 where success is 1, and -1 where 0 or a count is a
        // valid result. `open` is the exception, with 0 in both cases, so its success shows in the
        // handle it sets.
        const struct
        {
            uint16_t funcNr;
            void (FileService::*member)(DevSession&, TRequestPacket&, TRequestPacket&);
            int32_t failure;  // retval of a refused request
        } table[] = {
            {op::files::Open, &FileService::open, 0},        {op::files::Close, &FileService::close, -1},      {op::files::Read, &FileService::read, -1},
            {op::files::Write, &FileService::write, -1},      {op::files::Seek, &FileService::seek, -1},       {op::files::Length, &FileService::length, -1},
            {op::files::Length64, &FileService::length64, -1},   {op::files::Seek64, &FileService::seek64, -1},     {op::files::FStat, &FileService::fstat, -1},
            {op::files::Attributes, &FileService::attributes, -1}, {op::files::Stat, &FileService::statPath, -1}, {op::files::FindFirst, &FileService::findFirst, 0},
            {op::files::FindNext, &FileService::findNext, 0},   {op::files::FindClose, &FileService::findClose, 0},  {op::files::Delete, &FileService::remove, 0},
            {op::files::Copy, &FileService::copy, 0},       {op::files::ChangeSize, &FileService::changeSize, -1}, {op::files::Rename, &FileService::rename, 0},
            {op::files::SetTime, &FileService::setTime, -1},   {op::files::Exists, &FileService::exists, 0},
        };
        for (const auto& row : table) {
            // Copied out of the row because the table is a local that is gone when `install`
            // returns, while the handlers run later.
            const auto member = row.member;
            const int32_t failure = row.failure;
            self->m_server.registerHandler(op::Files, row.funcNr, [self, member, failure](DevSession& s, TRequestPacket& r) {
                // Sized for the largest chunk a read returns at data+16, not just for a plain
                // packet.
                TRequestPacket reply(DevServer::kMaxRequestData);
                beginReply(s, r, reply);
                // Set before the handler runs, so each early return in a handler is already a
                // complete refusal.
                reply.setFfs72(failure);
                if (!s.loggedOn) {
                    logRefusal(s, r, QStringLiteral("not logged on"));
                    reply.setStatus(0xFFFF);
                } else {
                    (self.get()->*member)(s, r, reply);
                }
                // The one place that sends the handler's final reply. A stream read sends its
                // earlier packets itself and leaves the last one to this line.
                s.sendReply(reply);
            });
        }
        // This call answers through the status (0 done, 1 refused), unlike the file rename, which
        // answers 1 for success in its retval. Both go through `renamePath`.
        self->m_server.registerHandler(op::RenameRecord, 0, [self](DevSession& s, TRequestPacket& r) {
            TRequestPacket reply;
            beginReply(s, r, reply);
            std::optional<QByteArray> from = requestText(r, TRenRec::kOldNameOffset, TRenRec::kNameWidth);
            std::optional<QByteArray> to = requestText(r, TRenRec::kNewNameOffset, TRenRec::kNameWidth);
            bool done = false;
            QString fromLocal, toLocal;
            if (!s.loggedOn)
                logRefusal(s, r, QStringLiteral("not logged on"));
            else if (!from || !to)
                logRefusal(s, r, QStringLiteral("names not terminated in their fields"));
            else
                done = self->renamePath(s, r, *from, *to, &fromLocal, &toLocal);
            // A job renamed to its final name is handed over.
            if (done)
                self->m_server.jobs().renamed(s, fromLocal, toLocal);
            reply.setStatus(done ? 0 : 1);
            s.sendReply(reply);
        });
    }

private:
    SessionFiles& filesOf(DevSession& s)
    {
        // The slot holds a `shared_ptr<void>`, which still remembers how to destroy a
        // `SessionFiles`; releasing it therefore closes the session's files. The table is made on
        // first use, and the cast relies on nothing else using the key "files".
        std::shared_ptr<void>& slot = s.extensions["files"];
        if (!slot)
            slot = std::make_shared<SessionFiles>(m_registry, s.id());
        return *std::static_pointer_cast<SessionFiles>(slot);
    }

    // Looks only in the calling session's own table, so a handle of another session is not found.
    // A miss is logged here; callers just return on null.
    OpenFile* fileOf(DevSession& s, const TRequestPacket& r)
    {
        SessionFiles& files = filesOf(s);
        const auto it = files.files.find(r.ffsHandle());
        if (it == files.files.end()) {
            logRefusal(s, r, QStringLiteral("no open file %1").arg(r.ffsHandle()));
            return nullptr;
        }
        return &it->second;
    }

    // The local file of a path's bytes: the first reading that names an existing file, else the
    // call's own reading. Paths outside the share and the store's own files are refused.
    std::optional<QString> resolve(DevSession& s, const TRequestPacket& r, const QByteArray& bytes, CodePage page)
    {
        // The fallback matters for paths that are to be created. Example with readings A and B,
        // both in the share: if only B exists, the result is B; if neither exists, it is A.
        std::optional<QString> first;
        for (const QString& reading : clientPathReadings(bytes, page)) {
            // A reading outside the share is skipped rather than refused at once, since a later
            // reading may lie inside it.
            const std::optional<QString> local = m_server.store().localPath(reading);
            if (!local)
                continue;
            if (!first)
                first = local;
            if (pathExists(*local)) {
                first = local;
                break;
            }
        }
        if (!first) {
            logRefusal(s, r, QStringLiteral("path outside the share: %1").arg(decodePath(bytes, page)));
            return std::nullopt;
        }
        // Checked on the chosen path after the loop, so the refusal holds whether or not the file
        // exists.
        if (DevStore::isInternalFile(QFileInfo(*first).fileName())) {
            logRefusal(s, r, QStringLiteral("the store's own file"));
            return std::nullopt;
        }
        return first;
    }

    // Adds to `resolve` the check that the field holds a terminated text that is not empty. `page`
    // must be the code page this particular call uses: `open`, for one, passes Mac OS Roman, and
    // `statPath` DOS Latin 1.
    std::optional<QString> pathAt(DevSession& s, const TRequestPacket& r, size_t offset, size_t width, CodePage page)
    {
        const std::optional<QByteArray> bytes = requestText(r, offset, width);
        if (!bytes || bytes->isEmpty()) {
            logRefusal(s, r, QStringLiteral("no terminated path at data+%1").arg(offset));
            return std::nullopt;
        }
        return resolve(s, r, *bytes, page);
    }

    // Names that differ only in case share one key, even where the disk keeps them apart. Lookups
    // and entries in the registry must both go through this, or an open file would not be found.
    static QString keyOf(const QString& local) { return local.toLower(); }

    bool isOpenAnywhere(const QString& local)
    {
        // Takes the registry lock itself. The mutex is not recursive, so this must not be called
        // by code that already holds it.
        std::lock_guard lk(m_registry->lock);
        return m_registry->isOpen(keyOf(local));
    }

    // Sends file data at data+16 with retval n: a plain packet when it fits, a long one otherwise.
    static void setFileData(TRequestPacket& reply, size_t n)
    {
        reply.setFfs72(int32_t(n));
        // Example with the plain limit of 490: 490 bytes stay in a plain packet, while 491 set the
        // long option and a data size of 507, which counts the 16 bytes before the file data.
        if (n > kPlainChunk) {
            reply.setOptions(uint8_t(reply.Options() | PKT_OPT_LONG_REPLY));
            reply.setDataSize(uint16_t(kBufOffset + n));
        }
    }

    static bool fillStatus(const struct stat& st, tag_WINSTAT32& rec)
    {
        const bool folder = S_ISDIR(st.st_mode);
        const off_t size = folder ? 0 : st.st_size;
        // The record's size field has 32 signed bits, so a file above 2147483647 bytes gives false
        // and the caller refuses. Folders report size 0 and pass.
        if (size > INT32_MAX)
            return false;
        // Type bits first, then 0x100 for readable in every case and 0x80 when the owner may
        // write. A writable file gives 0x8180, a read-only one 0x8100 and a writable folder
        // 0x41C0.
        uint16_t mode = folder ? 0x4000 | 0x40 : 0x8000;
        mode |= 0x100;
        if (st.st_mode & S_IWUSR)
            mode |= 0x80;
        rec = tag_WINSTAT32{};
        rec.setMode(mode);
        rec.setLinkCount(1);
        rec.setSize(int32_t(size));
        rec.setAccessTime(int32_t(st.st_atime));
        rec.setModificationTime(int32_t(st.st_mtime));
        rec.setChangeTime(int32_t(st.st_ctime));
        return true;
    }

    // Low half first. 0x100000002 is stored as 2 at data+16 and 1 at data+20; -1 fills both halves
    // with ones.
    static void put64(TRequestPacket& reply, int64_t v)
    {
        wire::put32(reply.Data(), kBufOffset, uint32_t(uint64_t(v)));
        wire::put32(reply.Data(), kBufOffset + 4, uint32_t(uint64_t(v) >> 32));
    }

    // -----------------------------------------------------------------------------------------

    void open(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        // The numbered fields change meaning from call to call: here they hold the open flags and
        // the share mode, while `write` takes its count and `seek` its offset from `ffs68`.
        const int32_t oflag = r.ffs68();
        const int32_t shflag = r.ffs72();
        const int32_t pmode = r.ffsPmode();
        const std::optional<QString> local = pathAt(s, r, kBufOffset, TRequestPacket::kDataSize - kBufOffset, CodePage::MacOSRoman);
        if (!local)
            return;
        int flags = O_CLOEXEC;
        int access;
        // The low two bits are a number, not separate flags: 0 read, 1 write, 2 both. 3 has no
        // meaning and is refused.
        switch (oflag & 3) {
        case 0:
            access = kAccessRead;
            flags |= O_RDONLY;
            break;
        case 1:
            access = kAccessWrite;
            flags |= O_WRONLY;
            break;
        case 2:
            access = kAccessRead | kAccessWrite;
            flags |= O_RDWR;
            break;
        default:
            return logRefusal(s, r, QStringLiteral("open flags 0x%1").arg(oflag, 0, 16));
        }
        // POSIX leaves truncating through a read-only descriptor undefined, so this is refused
        // before the system sees it.
        if ((oflag & 0x200) && !(access & kAccessWrite))
            return logRefusal(s, r, QStringLiteral("truncate without write access"));
        if (oflag & 0x8)
            flags |= O_APPEND;
        // The exclusive bit counts only together with create. Example: 0x501 becomes write-only,
        // create and exclusive, and fails if the file exists; 0x401 is a plain open for writing.
        if (oflag & 0x100)
            flags |= O_CREAT | ((oflag & 0x400) ? O_EXCL : 0);
        if (oflag & 0x200)
            flags |= O_TRUNC;
        const QByteArray name = QFile::encodeName(*local);
        struct stat st;
        const bool existed = ::stat(name.constData(), &st) == 0;
        // The system would let a folder be opened for reading, so it has to be turned away here.
        if (existed && S_ISDIR(st.st_mode))
            return logRefusal(s, r, QStringLiteral("%1 is a folder").arg(*local));
        // Checked here: the server may run with rights that would ignore the file's mode.
        if (existed && (access & kAccessWrite) && !(st.st_mode & S_IWUSR))
            return logRefusal(s, r, QStringLiteral("%1 is read-only").arg(*local));
        // A file created with read but no write permission is read-only for later opens.
        const mode_t mode = ((pmode & 0x100) && !(pmode & 0x80)) ? 0444 : 0644;

        SessionFiles& files = filesOf(s);
        const QString key = keyOf(*local);
        const int deny = denyOf(shflag);
        // Held from the conflict check to the new entry. Otherwise two sessions could both pass
        // the check before either was recorded.
        std::lock_guard lk(m_registry->lock);
        // Must come before `::open`, which with the truncate flag empties the file at once, even
        // if the request were refused afterwards.
        if (m_registry->conflicts(key, access, deny))
            return logRefusal(s, r, QStringLiteral("%1 is open elsewhere in a conflicting share mode").arg(*local));
        const int fd = ::open(name.constData(), flags, mode);
        if (fd < 0)
            return logRefusal(s, r, QStringLiteral("cannot open %1: %2").arg(*local, QString::fromLocal8Bit(strerror(errno))));
        // The handle is taken only after the system call has succeeded, so a failed open leaves
        // neither a table entry nor a registry entry behind.
        const int32_t handle = files.newHandle();
        files.files[handle] = OpenFile{fd, access, key};
        m_registry->opens.emplace(key, OpenRecord{s.id(), handle, access, deny});
        reply.setFfsHandle(handle);
        reply.setFfs72(0);
    }

    void close(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        SessionFiles& files = filesOf(s);
        const auto it = files.files.find(r.ffsHandle());
        if (it == files.files.end())
            return logRefusal(s, r, QStringLiteral("no open file %1").arg(r.ffsHandle()));
        std::lock_guard lk(m_registry->lock);
        const int rc = ::close(it->second.fd);
        // Done even when closing reports an error: the handle is given up in any case and only the
        // retval tells of the failure. The registry entry goes first because `it->first` cannot be
        // read after the erase.
        m_registry->remove(s.id(), it->first);
        files.files.erase(it);
        reply.setFfs72(rc == 0 ? 0 : -1);
    }

    // Reads up to `n` bytes into the reply's data+16; the count, or -1.
    static ssize_t readInto(int fd, TRequestPacket& reply, size_t n)
    {
        // One `read` may return fewer bytes than asked for, so it repeats until `n` bytes are
        // there or the file ends. The caller keeps `n` within `kMaxChunk`, the room behind
        // data+16.
        size_t done = 0;
        while (done < n) {
            const ssize_t got = ::read(fd, reply.Data() + kBufOffset + done, n - done);
            if (got < 0 && errno == EINTR)
                continue;
            // Bytes already read are handed over and the error is dropped for this call; -1 means
            // that nothing was read at all.
            if (got < 0)
                return done ? ssize_t(done) : -1;
            if (got == 0)
                break;
            done += size_t(got);
        }
        return ssize_t(done);
    }

    void read(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        if (!f)
            return;
        if (!(f->access & kAccessRead))
            return logRefusal(s, r, QStringLiteral("file %1 is not open for reading").arg(r.ffsHandle()));
        // A negative count is taken as 0; turned into `size_t` directly it would become a huge
        // one.
        const size_t wanted = size_t(std::max<int32_t>(r.Pos(), 0));
        if (!(r.Options() & PKT_OPT_STREAM_READ)) {
            // Asking for more than one chunk gives a short count, not an error. The file position
            // has moved by that count, so the next read continues from there.
            const ssize_t n = readInto(f->fd, reply, std::min(wanted, kMaxChunk));
            if (n < 0)
                return logRefusal(s, r, QStringLiteral("read failed"));
            setFileData(reply, size_t(n));
            return;
        }
        // A stream: the bytes there are (at most those asked for) in packets, 0x08 while more
        // follow and 0x20 on the last, which the caller sends as the reply.
        struct stat st;
        const off_t here = ::lseek(f->fd, 0, SEEK_CUR);
        // The length is fixed before the first packet so that each packet can say whether more
        // follow. If the position or size cannot be read, or the file is at its end, 0 remains and
        // the stream is one empty last packet.
        size_t left = 0;
        if (here >= 0 && ::fstat(f->fd, &st) == 0 && st.st_size > here)
            left = std::min(wanted, size_t(st.st_size - here));
        for (;;) {
            beginReply(s, r, reply);
            // Example: 2 * `kMaxChunk` + 100 bytes go out as two full packets marked as having
            // more to follow and a last one with 100 bytes.
            const size_t chunk = std::min(left, kMaxChunk);
            const ssize_t n = readInto(f->fd, reply, chunk);
            const size_t got = n < 0 ? 0 : size_t(n);
            // A short or failed read ends the stream: had the file shrunk so that a chunk of 1000
            // gave 600, those 600 go out in the packet marked last.
            left = got < chunk ? 0 : left - got;
            setFileData(reply, got);
            reply.setOptions(uint8_t(reply.Options() | (left > 0 ? PKT_OPT_MORE : PKT_OPT_LAST)));
            // The last packet is left in `reply` unsent, because the registered handler sends it
            // after this returns.
            if (left == 0 || !s.sendReply(reply))
                return;
        }
    }

    void write(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        if (!f)
            return;
        const int32_t count = r.ffs68();
        // The sign is tested first, since the cast would turn a negative count into a huge one. A
        // plain request of 512 data bytes has room for 496 bytes of file data, so 497 is refused
        // without anything being written.
        if (count < 0 || kBufOffset + size_t(count) > requestDataBytes(r))
            return logRefusal(s, r, QStringLiteral("write of %1 bytes in a request of %2 data bytes").arg(count).arg(requestDataBytes(r)));
        if (!(f->access & kAccessWrite))
            return logRefusal(s, r, QStringLiteral("file %1 is not open for writing").arg(r.ffsHandle()));
        size_t done = 0;
        while (done < size_t(count)) {
            const ssize_t n = ::write(f->fd, r.Data() + kBufOffset + done, size_t(count) - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // A write that stops partway reports the bytes that got through; -1 means that none did. A
        // request for 0 bytes succeeds with 0.
        reply.setFfs72(done > 0 || count == 0 ? int32_t(done) : -1);
    }

    // -1 for an unknown origin makes both seek calls return with their failure value untouched.
    static int whenceOf(int32_t origin)
    {
        switch (origin) {
        case 0:
            return SEEK_SET;
        case 1:
            return SEEK_CUR;
        case 2:
            return SEEK_END;
        default:
            return -1;
        }
    }

    void seek(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        const int whence = whenceOf(r.ffs72());
        if (!f || whence < 0)
            return;
        // Remembered because the range check below needs the new position, which is known only
        // after the file has been moved. A seek to 3221225472 (3 GB) is undone from this value and
        // refused.
        const off_t before = ::lseek(f->fd, 0, SEEK_CUR);
        const off_t at = ::lseek(f->fd, off_t(r.ffs68()), whence);
        if (at < 0)
            return logRefusal(s, r, QStringLiteral("seek failed"));
        if (at > INT32_MAX) {
            ::lseek(f->fd, before, SEEK_SET);
            return logRefusal(s, r, QStringLiteral("position %1 does not fit 32 bits").arg(at));
        }
        reply.setFfs72(int32_t(at));
    }

    void seek64(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        // The position in the data area is -1 until the seek succeeds, so a refused reply does not
        // carry a believable position beside its failure retval.
        put64(reply, -1);
        OpenFile* f = fileOf(s, r);
        const int whence = whenceOf(r.ffs72());
        if (!f || whence < 0)
            return;
        // The low half is in `ffs68`, the high half in `ffsPmode`. The casts to `uint32_t` stop
        // sign extension: low -1 with high 0 is 4294967295, and only -1 in both halves is -1.
        const int64_t offset = int64_t(uint64_t(uint32_t(r.ffs68())) | (uint64_t(uint32_t(r.ffsPmode())) << 32));
        const off_t at = ::lseek(f->fd, off_t(offset), whence);
        if (at < 0)
            return logRefusal(s, r, QStringLiteral("seek failed"));
        put64(reply, at);
        reply.setFfs72(0);
    }

    void length(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        struct stat st;
        if (!f || ::fstat(f->fd, &st) != 0)
            return;
        // Files above 2147483647 bytes are refused here; `length64` reports their size. Both ask
        // the descriptor for its status, so the file position does not move.
        if (st.st_size > INT32_MAX)
            return logRefusal(s, r, QStringLiteral("length %1 does not fit 32 bits").arg(st.st_size));
        reply.setFfs72(int32_t(st.st_size));
    }

    void length64(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        put64(reply, -1);
        OpenFile* f = fileOf(s, r);
        struct stat st;
        if (!f || ::fstat(f->fd, &st) != 0)
            return;
        put64(reply, st.st_size);
        reply.setFfs72(0);
    }

    void fstat(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        struct stat st;
        tag_WINSTAT32 rec;
        if (!f || ::fstat(f->fd, &st) != 0)
            return;
        if (!fillStatus(st, rec))
            return logRefusal(s, r, QStringLiteral("size does not fit the status record"));
        // The record is copied into the reply only once it is complete; on the earlier returns the
        // data area is left alone.
        std::memcpy(reply.Data() + kBufOffset, rec.b.data(), tag_WINSTAT32::kSize);
        reply.setFfs72(0);
    }

    // An archive's "archive.dat" that is not there as a file: a file whose time is the folder's
    // change time, so that clients see when the archive's entries changed.
    bool folderTimeFile(const QString& local, struct stat& st)
    {
        const QFileInfo info(local);
        if (info.fileName().compare(QLatin1String("archive.dat"), Qt::CaseInsensitive) != 0)
            return false;
        // A change time of 0 or less means there is none to show, and the file then counts as
        // missing.
        const int64_t time = m_server.store().changeTime(info.absolutePath());
        if (time <= 0)
            return false;
        // Clearing the structure makes the size 0. The mode has no write bit, so `fillStatus`
        // reports a read-only file, 0x8100.
        st = {};
        st.st_mode = S_IFREG | S_IRUSR;
        st.st_mtime = st.st_ctime = st.st_atime = time_t(time);
        return true;
    }

    void statPath(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const std::optional<QString> local = pathAt(s, r, kBufOffset, TRequestPacket::kDataSize - kBufOffset, CodePage::DOSLatin1);
        struct stat st;
        tag_WINSTAT32 rec;
        if (!local)
            return;
        if (::stat(QFile::encodeName(*local).constData(), &st) != 0) {
            if (!folderTimeFile(*local, st))
                return;
        }
        if (!fillStatus(st, rec))
            return logRefusal(s, r, QStringLiteral("size does not fit the status record"));
        std::memcpy(reply.Data() + kBufOffset, rec.b.data(), tag_WINSTAT32::kSize);
        reply.setFfs72(0);
    }

    void attributes(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const std::optional<QString> local = pathAt(s, r, kBufOffset, TRequestPacket::kDataSize - kBufOffset, CodePage::MacOSRoman);
        struct stat st;
        if (!local || ::stat(QFile::encodeName(*local).constData(), &st) != 0)
            return;
        // A folder gives 0x10 and anything else 0x20; 0x01 is added when the owner may not write,
        // so a read-only file gives 0x21. A path that does not exist keeps the -1 set beforehand.
        int32_t bits = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
        if (!(st.st_mode & S_IWUSR))
            bits |= 0x01;
        reply.setFfs72(bits);
    }

    // A pattern's folder and its last component, matched without regard to case; "*" and "?" are
    // the wildcards, and "*.*" matches every name.
    void findFirst(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const std::optional<QByteArray> bytes = requestText(r, kBufOffset, tag_SLFindFileStruct::kSize);
        if (!bytes)
            return logRefusal(s, r, QStringLiteral("pattern not terminated in the entry"));
        std::optional<QString> folder;
        QString mask;
        // Takes the first reading whose folder exists. Example: `JOBS\*.TXT` is cut after the
        // backslash into the folder `JOBS\` and the mask `*.TXT`. A pattern without a separator
        // names no folder and is refused.
        for (QString reading : clientPathReadings(*bytes, CodePage::MacOSRoman)) {
            reading.replace(QLatin1Char('/'), QLatin1Char('\\'));
            const qsizetype cut = reading.lastIndexOf(QLatin1Char('\\'));
            if (cut < 0)
                break;
            const std::optional<QString> local = m_server.store().localPath(reading.left(cut + 1));
            if (local && QFileInfo(*local).isDir()) {
                folder = local;
                mask = reading.mid(cut + 1);
                break;
            }
        }
        if (!folder || mask.isEmpty())
            return logRefusal(s, r, QStringLiteral("no folder for the pattern %1").arg(QString::fromLatin1(*bytes)));
        QString expression;
        // `*.*` is handled apart because, translated sign by sign, it would demand a dot and miss
        // a name such as README. Other characters are escaped, so `A?.*` becomes `A.\..*` and
        // finds "ab.txt".
        if (mask != QLatin1String("*.*")) {
            for (QChar c : mask)
                expression += c == QLatin1Char('*') ? QStringLiteral(".*")
                              : c == QLatin1Char('?') ? QStringLiteral(".")
                                                      : QRegularExpression::escape(QString(c));
        } else {
            expression = QStringLiteral(".*");
        }
        // Anchored so that the mask must cover the whole name; otherwise the mask `A` would find
        // each name containing an "a".
        const QRegularExpression match(QRegularExpression::anchoredPattern(expression), QRegularExpression::CaseInsensitiveOption);
        Search search;
        const QStringList names = QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names) {
            if (DevStore::isInternalFile(name) || !match.match(name).hasMatch())
                continue;
            const QByteArray encoded = CodePages::encodeLossy(CodePage::MacOSRoman, name);
            // Strictly less, which leaves room for the terminator. A longer name is left out
            // rather than cut, since a cut name would not lead back to the file.
            if (size_t(encoded.size()) < tag_SLFindFileStruct::kSize)
                search.names.push_back(encoded);
        }
        // No match uses up no handle; the reply keeps retval 0, as it does at the end of a search.
        if (search.names.empty())
            return;
        SessionFiles& files = filesOf(s);
        const int32_t handle = files.newHandle();
        // The first name goes out with this reply, so the search continues at index 1. It has to
        // be read before the list is moved into the session's table.
        putEntry(reply, search.names[0]);
        search.next = 1;
        files.searches[handle] = std::move(search);
        reply.setFfsHandle(handle);
        reply.setFfs72(1);
    }

    static void putEntry(TRequestPacket& reply, const QByteArray& name)
    {
        wire::putText(reply.Data(), kBufOffset, tag_SLFindFileStruct::kSize, name.constData(), size_t(name.size()));
    }

    void findNext(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        SessionFiles& files = filesOf(s);
        const auto it = files.searches.find(r.ffsHandle());
        if (it == files.searches.end())
            return logRefusal(s, r, QStringLiteral("no search %1").arg(r.ffsHandle()));
        Search& search = it->second;
        // At the end the retval stays 0 and the search remains in the table until `findClose` or
        // the end of the session.
        if (search.next >= search.names.size())
            return;
        putEntry(reply, search.names[search.next++]);
        reply.setFfs72(1);
    }

    void findClose(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        if (filesOf(s).searches.erase(r.ffsHandle()) == 0)
            return logRefusal(s, r, QStringLiteral("no search %1").arg(r.ffsHandle()));
        reply.setFfs72(1);
    }

    void remove(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const std::optional<QString> local = pathAt(s, r, kBufOffset, TRequestPacket::kDataSize - kBufOffset, CodePage::DOSLatin1);
        if (!local)
            return;
        // Folders are refused as well as missing paths: this call deletes files only.
        if (!QFileInfo(*local).isFile())
            return logRefusal(s, r, QStringLiteral("no file %1").arg(*local));
        if (isOpenAnywhere(*local))
            return logRefusal(s, r, QStringLiteral("%1 is open").arg(*local));
        if (!QFile::remove(*local))
            return logRefusal(s, r, QStringLiteral("cannot delete %1").arg(*local));
        reply.setFfs72(1);
    }

    void copy(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const bool overwrite = r.ffsPmode() != 0;
        // The two path fields are 240 bytes each, at 16 to 255 and 256 to 495.
        const std::optional<QString> from = pathAt(s, r, kBufOffset, 240, CodePage::DOSLatin1);
        const std::optional<QString> to = pathAt(s, r, 256, 240, CodePage::DOSLatin1);
        if (!from || !to)
            return;
        const QFileInfo source(*from);
        const QFileInfo target(*to);
        if (!source.isFile())
            return logRefusal(s, r, QStringLiteral("no file %1").arg(*from));
        // Compared without regard to case. With overwriting allowed, the code below would
        // otherwise delete the source as the old target where the disk ignores case.
        if (keyOf(*from) == keyOf(*to))
            return logRefusal(s, r, QStringLiteral("copy onto itself"));
        if (target.exists()) {
            // The order matters: the removal comes last, so the old target is deleted only when
            // overwriting is asked for and it is a writable file that nobody has open. It has to
            // be removed because `QFile::copy` does not replace an existing file.
            if (!overwrite || !target.isFile() || !(target.permissions() & QFileDevice::WriteOwner) || isOpenAnywhere(*to) || !QFile::remove(*to))
                return logRefusal(s, r, QStringLiteral("%1 exists").arg(*to));
        }
        if (!QFile::copy(*from, *to))
            return logRefusal(s, r, QStringLiteral("cannot copy %1 to %2").arg(*from, *to));
        reply.setFfs72(1);
    }

    void changeSize(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        if (!f)
            return;
        const int32_t size = r.ffs68();
        if (size < 0 || !(f->access & kAccessWrite))
            return logRefusal(s, r, QStringLiteral("size %1 on file %2").arg(size).arg(r.ffsHandle()));
        // Works in both directions: a larger size extends the file with zero bytes. The file
        // position stays where it was.
        if (::ftruncate(f->fd, off_t(size)) != 0)
            return logRefusal(s, r, QStringLiteral("cannot change the size"));
        reply.setFfs72(0);
    }

    void setTime(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        OpenFile* f = fileOf(s, r);
        if (!f)
            return;
        // The order is fixed by `futimens`: access time first, then modification time. The request
        // carries them in that order as whole seconds at data+16 and data+20; the nanoseconds stay
        // 0.
        struct timespec times[2] = {};
        times[0].tv_sec = wire::i32(r.Data(), kBufOffset);
        times[1].tv_sec = wire::i32(r.Data(), kBufOffset + 4);
        if (::futimens(f->fd, times) != 0)
            return logRefusal(s, r, QStringLiteral("cannot set the times"));
        reply.setFfs72(0);
    }

    void exists(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const std::optional<QByteArray> bytes = requestText(r, kBufOffset, TRequestPacket::kDataSize - kBufOffset);
        // Unlike the other path calls this one logs nothing, even for an unusable path: the answer
        // is simply 0.
        if (!bytes || bytes->isEmpty())
            return;
        // The bytes as the caller gave them; a path outside the share simply does not exist.
        for (const QString& reading : clientPathReadings(*bytes, CodePage::DOSLatin1)) {
            const std::optional<QString> local = m_server.store().localPath(reading);
            // Each reading is tried in turn, and the store's own files are passed over, so they
            // look as if they did not exist.
            if (local && !DevStore::isInternalFile(QFileInfo(*local).fileName()) && pathExists(*local)) {
                reply.setFfs72(1);
                return;
            }
        }
    }

    void rename(DevSession& s, TRequestPacket& r, TRequestPacket& reply)
    {
        const std::optional<QByteArray> from = requestText(r, kBufOffset, 240);
        const std::optional<QByteArray> to = requestText(r, 256, 240);
        if (!from || !to)
            return logRefusal(s, r, QStringLiteral("paths not terminated in their fields"));
        if (renamePath(s, r, *from, *to))
            reply.setFfs72(1);
    }

    // Both names in DOS Latin 1. The old name must exist and not be open; the new one must not
    // exist (a change of case only is allowed) and its folder must.
    bool renamePath(DevSession& s, const TRequestPacket& r, const QByteArray& fromBytes, const QByteArray& toBytes,
                    QString* fromLocal = nullptr, QString* toLocal = nullptr)
    {
        // Shared by the file rename and the entry rename. Each refusal is logged here and returned
        // as false, and the callers turn the result into their own kind of reply.
        if (fromBytes.isEmpty() || toBytes.isEmpty()) {
            logRefusal(s, r, QStringLiteral("empty name"));
            return false;
        }
        const std::optional<QString> from = resolve(s, r, fromBytes, CodePage::DOSLatin1);
        std::optional<QString> to = resolve(s, r, toBytes, CodePage::DOSLatin1);
        if (!from || !to)
            return false;
        if (keyOf(*from) == keyOf(*to)) {
            // A change of case: the new name is spelt as given.
            QString name = decodePath(toBytes, CodePage::DOSLatin1);
            // Takes what follows the last separator of either kind. With no separator both
            // searches give -1, and `mid(0)` keeps the whole name. `JOBS\Abc.txt` gives "Abc.txt",
            // which is then placed in the resolved folder.
            name = name.mid(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1);
            to = QFileInfo(*to).dir().filePath(name);
        }
        if (!pathExists(*from)) {
            logRefusal(s, r, QStringLiteral("no file %1").arg(*from));
            return false;
        }
        if (isOpenAnywhere(*from)) {
            logRefusal(s, r, QStringLiteral("%1 is open").arg(*from));
            return false;
        }
        // When only the case changes, the new name may exist because it is the same file, so that
        // case is let through. In others the check is essential: `::rename` replaces an existing
        // file without asking.
        if (pathExists(*to) && keyOf(*from) != keyOf(*to)) {
            logRefusal(s, r, QStringLiteral("%1 exists").arg(*to));
            return false;
        }
        if (::rename(QFile::encodeName(*from).constData(), QFile::encodeName(*to).constData()) != 0) {
            logRefusal(s, r, QStringLiteral("cannot rename %1 to %2").arg(*from, *to));
            return false;
        }
        // Filled only on success, so the caller may use the two paths only after a true result.
        if (fromLocal)
            *fromLocal = *from;
        if (toLocal)
            *toLocal = *to;
        return true;
    }

    // A plain reference: the server must outlive the service, which holds no share in it.
    DevServer& m_server;
    std::shared_ptr<FileRegistry> m_registry;
};

}  // namespace

void installFileHandlers(DevServer& server)
{
    // The pointer made here is not kept; the registered handlers hold copies, and these own the
    // service from then on.
    FileService::install(std::make_shared<FileService>(server));
}
