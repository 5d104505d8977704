// Property files (`What` 198) and profile strings (`What` 199, `FuncNr` 24 to 26).
#include "DevServer/ClientPaths.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "DevServer/PropertyFiles.h"
#include "Platform/CodePages.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace {

using CodePages::CodePage;

constexpr size_t kFields = 16;  // handle, flags or size, number or more, continuation
// The fields and the largest chunk together fill the reply buffer exactly.
constexpr uint32_t kMaxChunk = DevServer::kMaxRequestData - kFields;
constexpr size_t kMaxOpenProperties = 256;
constexpr uint16_t kFailed = 0xFFFF;
constexpr uint32_t kAppendFlag = 0x1;

// Property files a session has open, by the handle the client holds.
struct OpenProperty
{
    QString file;    // the local property file
    QString folder;  // the local folder it lies in
    // Set by a successful write or delete; closeProperty then announces the folder's change.
    bool changed = false;
    bool readOnly = false;
};

// Open flags: 2 reads, 4 writes; the user's configuration file is opened with 10 for reading and
// 9 for writing. An open that reads without a write bit is for reading only.
constexpr uint32_t kOpenRead = 0x2, kOpenWrite = 0x4, kOpenWriteConfig = 0x1;

bool isReadOnlyOpen(uint32_t flags)
{
    // Flags 2 and 10 (8 + 2) are for reading only; 6 (2 + 4) and 9 (8 + 1) are not. Flags without
    // any of these bits also count as writable, since the read bit is missing.
    return (flags & kOpenRead) && !(flags & (kOpenWrite | kOpenWriteConfig));
}

// One session's handle table. A map keeps its entries in place when others are added or removed,
// so the pointers from openPropertyOf hold until their own entry is erased.
struct PropertySessionState
{
    std::map<uint32_t, OpenProperty> open;
    uint32_t next = 1;
};

PropertySessionState& stateOf(DevSession& session)
{
    // The state is made on first use and lives in the session under this key. The slot is untyped
    // and the cast below is not checked, so nothing else may be stored under "properties".
    std::shared_ptr<void>& slot = session.extensions["properties"];
    if (!slot)
        slot = std::make_shared<PropertySessionState>();
    return *std::static_pointer_cast<PropertySessionState>(slot);
}

void log(DevSession& session, const QString& text)
{
    session.server().log(QStringLiteral("session %1: %2").arg(session.id()).arg(text));
}

// Data bytes the request carries: 512 in a plain request, `DataSize` in a long one.
size_t requestDataBytes(const TRequestPacket& req)
{
    // `DataSize` comes from the client, so it is capped at the largest request before it is used
    // as a bound for reads.
    if (req.Options() & PKT_OPT_LONG_REQUEST)
        return std::min<size_t>(req.DataSize(), DevServer::kMaxRequestData);
    return TRequestPacket::kDataSize;
}

// A NUL-terminated text field of the request; nothing when it is not terminated within the field
// and the bytes that arrived.
std::optional<QByteArray> textField(const TRequestPacket& req, size_t offset, size_t width)
{
    const size_t present = requestDataBytes(req);
    // This test must come before the subtraction below, which would wrap around for an offset
    // behind the data.
    if (offset >= present)
        return std::nullopt;
    width = std::min(width, present - offset);
    const size_t len = wire::textLength(req.Data(), offset, width);
    // A length equal to the width means that no NUL was found. A field of 120 bytes thus holds at
    // most 119 characters.
    if (len == width)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(req.Data() + offset), qsizetype(len));
}

// The local file a path names. Paths arrive in the code page of their call, but a client may send
// another one, so each reading is tried and the first that names an existing file wins; with none,
// the call's own code page decides.
std::optional<QString> resolvePath(DevStore& store, const QByteArray& bytes, CodePage page, const QString& base,
                                   const std::function<bool(const QString&)>& exists)
{
    if (bytes.isEmpty())
        return std::nullopt;
    const QStringList readings = clientPathReadings(bytes, page);
    if (readings.isEmpty())
        return std::nullopt;
    // A reading that the store maps to no local path is passed over, and the next one is tried.
    for (const QString& reading : readings) {
        const std::optional<QString> local = store.localPath(reading, base);
        if (local && exists(*local))
            return local;
    }
    // Reached when no reading exists yet, which is the normal case for a file about to be created.
    // The result may still be nothing.
    return store.localPath(readings.first(), base);
}

bool propertyFileExists(const QString& local)
{
    // The existence test for resolvePath has to look for the property file and not the bare path:
    // "letter" exists when "letter.0tx" does.
    return QFileInfo(DevPropertyFile::forLocalPath(local)).isFile();
}

// `dataBytes` counts from the start of the data, fields included. More than a plain packet holds
// needs the long option and an explicit size, and the caller must have built the reply with a
// buffer that large.
void sendWithData(DevSession& session, TRequestPacket& reply, size_t dataBytes)
{
    if (dataBytes > TRequestPacket::kDataSize) {
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(uint16_t(dataBytes));
    }
    session.sendReply(reply);
}

void sendFailure(DevSession& session, const TRequestPacket& request, uint16_t status = kFailed)
{
    TRequestPacket reply;
    beginReply(session, request, reply);
    reply.setStatus(status);
    session.sendReply(reply);
}

// On false the refusal has already been sent, so the caller must return without a reply of its
// own.
bool loggedOn(DevSession& session, const TRequestPacket& request)
{
    if (session.loggedOn)
        return true;
    log(session, QStringLiteral("What %1 FuncNr %2 before the login refused").arg(request.What()).arg(request.FuncNr()));
    // Writing a profile string reports failure as status 0 and success as 1, so its refusal must
    // not use kFailed, which is not zero.
    sendFailure(session, request, request.FuncNr() == op::files::WriteProfileString && request.What() == op::Files ? 0 : kFailed);
    return false;
}

// The property file of the path at data+16 (Mac OS Roman).
std::optional<QString> propertyFileOfRequest(DevSession& session, const TRequestPacket& request, size_t width)
{
    const std::optional<QByteArray> path = textField(request, kFields, width);
    if (!path)
        return std::nullopt;
    DevStore& store = session.server().store();
    // The base is empty here, unlike in profileRequest, which resolves relative names against a
    // folder of the store.
    const std::optional<QString> local = resolvePath(store, *path, CodePage::MacOSRoman, {}, propertyFileExists);
    if (!local)
        return std::nullopt;
    // The share itself has no property file (its one would lie outside the share).
    const QString file = DevPropertyFile::forLocalPath(*local);
    // For a share at "/srv/share" the root itself would give "/srv/share.0tx". The slash in the
    // prefix is what excludes it, together with neighbours whose names merely begin like the
    // share's.
    if (!file.startsWith(*store.localPath(store.shareRoot()) + QLatin1Char('/')))
        return std::nullopt;
    return file;
}

// Looks up the handle at data+0. The result is null for a handle this session does not hold, and
// otherwise points into the session's table, so it must not be used after the entry is closed.
OpenProperty* openPropertyOf(DevSession& session, const TRequestPacket& request)
{
    PropertySessionState& state = stateOf(session);
    const auto it = state.open.find(wire::u32(request.Data(), 0));
    return it == state.open.end() ? nullptr : &it->second;
}

// Answers a read: up to `asked` bytes from `offset`; a string read ends its chunk with a NUL that
// the count includes. data+8 tells whether more follows, data+12 where the next read goes on.
void answerRead(DevSession& session, const TRequestPacket& request, const DevPropertyMap& properties, bool stringMode)
{
    TRequestPacket reply(DevServer::kMaxRequestData);
    beginReply(session, request, reply);
    const uint32_t number = wire::u32(request.Data(), 8);
    const uint32_t offset = wire::u32(request.Data(), 12);
    const int32_t asked = request.Pos();
    const auto it = properties.find(number);
    // A property that does not exist reads like an empty one: count 0, nothing more to follow, and
    // no failure status.
    const uint32_t length = it == properties.end() ? 0 : uint32_t(it->second.bytes.size());
    uint32_t take = 0;
    if (asked > 0 && offset < length) {
        // One byte of what the client asked for is set aside for the NUL. `asked` is above 0 here,
        // so the subtraction cannot wrap.
        const uint32_t room = stringMode ? uint32_t(asked) - 1 : uint32_t(asked);
        // For a string of 10 bytes read from offset 4 with 4 asked, `room` is 3 and `take` is 3.
        // The reply counts 4 bytes with the NUL, says that more follows and gives 7 as the next
        // offset. The read from 7 takes the last 3 and reports the end.
        take = std::min({room, length - offset, stringMode ? kMaxChunk - 1 : kMaxChunk});
    }
    uint32_t n = take;
    if (take > 0) {
        std::memcpy(reply.Data() + kFields, it->second.bytes.constData() + offset, take);
        // The NUL is added only behind actual data, so an empty string or a read at the end has
        // the count 0.
        if (stringMode) {
            reply.Data()[kFields + take] = 0;
            ++n;
        }
    }
    wire::put32(reply.Data(), 4, n);
    wire::put32(reply.Data(), 8, offset + take < length ? 1 : 0);
    // An offset behind the end is drawn back to the length, so the position returned never lies
    // outside the property.
    wire::put32(reply.Data(), 12, std::min(offset, length) + take);
    sendWithData(session, reply, kFields + n);
}

// ---------------------------------------------------------------------------------------------
// `What` 198

void openProperty(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    TRequestPacket reply;
    beginReply(session, request, reply);
    const uint32_t flags = wire::u32(request.Data(), 4);
    const std::optional<QString> file = propertyFileOfRequest(session, request, TRequestPacket::kDataSize - kFields);
    PropertySessionState& state = stateOf(session);
    uint32_t handle = 0;
    if (!file) {
        log(session, QStringLiteral("property open: path not on the share"));
    } else if (state.open.size() >= kMaxOpenProperties) {
        log(session, QStringLiteral("property open: too many open property files"));
    } else {
        DevStore& store = session.server().store();
        // The lock covers the check, the load and the creation, so no other holder of it can
        // create or change the file in between.
        std::lock_guard lock(store.lock());
        const bool readOnly = isReadOnlyOpen(flags);
        const QFileInfo info(*file);
        bool ok = false;
        if (info.isFile()) {
            // The content is parsed only to see that it is valid, and the result is dropped; later
            // calls load the file again through the handle.
            ok = DevPropertyFile::load(*file).has_value();
            if (!ok)
                log(session, QStringLiteral("property open: %1 is not a property file").arg(store.serverPath(*file)));
        } else if (!readOnly && QFileInfo(info.path()).isDir()) {
            // A writable open creates a missing file with the signature alone, but no folders. A
            // read-only open of a missing file fails.
            ok = DevPropertyFile::save(*file, {});
        }
        if (ok) {
            // Handle 0 means failure in the reply, so it is skipped, as are handles still open
            // once the counter has wrapped. The limit on open files guarantees that a free one is
            // found.
            while (handle == 0 || state.open.count(handle))
                handle = state.next++;
            state.open[handle] = OpenProperty{*file, info.path(), false, readOnly};
        }
    }
    wire::put32(reply.Data(), 0, handle);
    if (handle == 0)
        reply.setStatus(kFailed);
    session.sendReply(reply);
}

void closeProperty(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    PropertySessionState& state = stateOf(session);
    const auto it = state.open.find(wire::u32(request.Data(), 0));
    if (it == state.open.end()) {
        log(session, QStringLiteral("property close: unknown handle %1").arg(wire::u32(request.Data(), 0)));
        return sendFailure(session, request);
    }
    // Copied because the erase below destroys the entry, while its folder and change mark are
    // still needed.
    const OpenProperty closed = it->second;
    state.open.erase(it);
    // The change is announced once at the close, however many chunks were written through the
    // handle.
    if (closed.changed)
        session.server().store().notifyChange(closed.folder, kEventChanged, -1);
    TRequestPacket reply;
    beginReply(session, request, reply);
    session.sendReply(reply);
}

// `FuncNr` 3 (bytes), 4 (size) and 9 (a string) on an open property file.
void readOpenProperty(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    const OpenProperty* open = openPropertyOf(session, request);
    std::optional<DevPropertyMap> properties;
    if (open) {
        // Each read loads the file anew and so sees what other sessions have saved. The lock is
        // needed only for the load; the reply is built from the copy in memory.
        std::lock_guard lock(session.server().store().lock());
        properties = DevPropertyFile::load(open->file);
    }
    if (!properties) {
        log(session, QStringLiteral("property read: unknown handle or unreadable property file"));
        return sendFailure(session, request);
    }
    // The size goes to data+4, where a read puts its byte count. A missing property has size 0.
    if (request.FuncNr() == op::property::Size) {
        TRequestPacket reply;
        beginReply(session, request, reply);
        const auto it = properties->find(wire::u32(request.Data(), 8));
        wire::put32(reply.Data(), 4, it == properties->end() ? 0 : uint32_t(it->second.bytes.size()));
        session.sendReply(reply);
        return;
    }
    answerRead(session, request, *properties, request.FuncNr() == op::property::ReadString);
}

void deleteProperty(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    OpenProperty* open = openPropertyOf(session, request);
    // The null test comes first because the second test uses the pointer.
    if (!open || open->readOnly) {
        log(session, QStringLiteral("property delete: unknown handle or one opened for reading"));
        return sendFailure(session, request);
    }
    bool removed = false;
    {
        std::lock_guard lock(session.server().store().lock());
        std::optional<DevPropertyMap> properties = DevPropertyFile::load(open->file);
        // `removed` becomes true only when the property existed and the file without it was saved.
        // In the other cases the reply is an ordinary one with 0 at data+8.
        if (properties && properties->erase(wire::u32(request.Data(), 8)))
            removed = DevPropertyFile::save(open->file, *properties);
    }
    // Added to the mark and not assigned, so a delete that finds nothing does not cancel an
    // earlier change.
    open->changed |= removed;
    TRequestPacket reply;
    beginReply(session, request, reply);
    wire::put32(reply.Data(), 8, removed ? 1 : 0);
    session.sendReply(reply);
}

// Writes a chunk. A chunk at continuation 0 replaces the property (or, with flag bit 0, goes behind
// its end); at a continuation word it goes there and ends the property. A sum structure is always
// appended as one more entry.
void writeProperty(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    TRequestPacket reply;
    beginReply(session, request, reply);
    OpenProperty* open = openPropertyOf(session, request);
    // The property's type travels in the request's status field.
    const uint16_t type = request.Status();
    const size_t present = requestDataBytes(request);
    const uint32_t flags = wire::u32(request.Data(), 4);
    const uint32_t number = wire::u32(request.Data(), 8);
    const uint32_t continuation = wire::u32(request.Data(), 12);
    // The chunk's length, except for type 4099, where it is the length of the fixed part and is
    // only checked against the data.
    const int32_t pos = request.Pos();
    QString refusal;
    QByteArray chunk;
    // The order of these tests matters: the handle is checked before it is used, and `present` is
    // known to exceed the 16 field bytes before they are subtracted. Type 4099 then takes all data
    // behind the fields, 496 bytes in a plain request, and the others take exactly `pos` bytes.
    if (!open)
        refusal = QStringLiteral("unknown handle");
    else if (open->readOnly)
        refusal = QStringLiteral("handle opened for reading");
    else if (type != 1 && type != 4096 && type != 4097 && type != 4099)
        refusal = QStringLiteral("unknown type %1").arg(type);
    else if (present <= kFields)
        refusal = QStringLiteral("no data");
    else if (type == 4099 && (pos < 0 || size_t(pos) > present - kFields))
        refusal = QStringLiteral("fixed part of %1 bytes in %2 bytes").arg(pos).arg(present - kFields);
    else if (type != 4099 && (pos <= 0 || size_t(pos) > present - kFields))
        refusal = QStringLiteral("chunk of %1 bytes in %2 bytes").arg(pos).arg(present - kFields);
    else
        chunk = QByteArray(reinterpret_cast<const char*>(request.Data() + kFields),
                           qsizetype(type == 4099 ? present - kFields : size_t(pos)));

    uint32_t end = 0;
    if (refusal.isEmpty()) {
        // Held from the load to the save. If it were released in between, two sessions writing to
        // one file could each save over the other's change.
        std::lock_guard lock(session.server().store().lock());
        std::optional<DevPropertyMap> properties = DevPropertyFile::load(open->file);
        if (!properties) {
            refusal = QStringLiteral("unreadable property file");
        } else {
            // A new number gets an empty entry here, but only in the loaded map; a refusal below
            // drops the map and leaves the file alone.
            DevProperty property = (*properties)[number];
            const uint32_t length = uint32_t(property.bytes.size());
            uint32_t at = 0;
            if (type == 4099 || (continuation == 0 && (flags & kAppendFlag)))
                at = length;
            else if (continuation != 0)
                at = continuation;
            // A chunk may overlap the property or start right at its end, but not leave a gap, for
            // which there would be no bytes.
            if (at > length)
                refusal = QStringLiteral("continuation %1 beyond the property's %2 bytes").arg(at).arg(length);
            else if (qsizetype(at) + chunk.size() > DevPropertyFile::kMaxPropertyBytes)
                refusal = QStringLiteral("property would grow beyond its limit");
            if (refusal.isEmpty()) {
                property.type = type;
                // Everything from `at` onwards is replaced. A first chunk of 496 bytes at 0 ends
                // at 496; a second of 100 bytes with continuation 496 makes 596. Repeating that
                // second chunk gives 596 again, not 696.
                property.bytes = property.bytes.left(at) + chunk;
                (*properties)[number] = property;
                if (DevPropertyFile::save(open->file, *properties))
                    end = uint32_t(property.bytes.size());
                else
                    refusal = QStringLiteral("cannot write the property file");
            }
        }
    }
    if (!refusal.isEmpty()) {
        log(session, QStringLiteral("property write refused: %1").arg(refusal));
        reply.setStatus(kFailed);
        session.sendReply(reply);
        return;
    }
    // Reached only after a successful save, so a refused write causes no notification at the
    // close.
    open->changed = true;
    wire::put32(reply.Data(), 4, uint32_t(chunk.size()));
    wire::put32(reply.Data(), 8, 1);
    // The property's new length, which is the continuation word for a following chunk.
    wire::put32(reply.Data(), 12, end);
    session.sendReply(reply);
}

// `FuncNr` 7: a read (or with `Pos` 0 the size) of a property by path.
void readPropertyByPath(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    // The path starts behind the same 16 field bytes as in an open, and the number and offset keep
    // their places at data+8 and data+12. No handle is made or needed.
    const std::optional<QString> file = propertyFileOfRequest(session, request, TRequestPacket::kDataSize - kFields);
    std::optional<DevPropertyMap> properties;
    if (file) {
        std::lock_guard lock(session.server().store().lock());
        properties = DevPropertyFile::load(*file);
    }
    if (!properties) {
        log(session, QStringLiteral("property read by path: path not on the share or not a property file"));
        return sendFailure(session, request);
    }
    // Has to be answered here, since answerRead would treat 0 as a read of no bytes and return the
    // count 0 instead of the size.
    if (request.Pos() == 0) {
        TRequestPacket reply;
        beginReply(session, request, reply);
        const auto it = properties->find(wire::u32(request.Data(), 8));
        wire::put32(reply.Data(), 4, it == properties->end() ? 0 : uint32_t(it->second.bytes.size()));
        session.sendReply(reply);
        return;
    }
    answerRead(session, request, *properties, false);
}

void removePropertyByPath(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    const std::optional<QString> file = propertyFileOfRequest(session, request, 490);
    // `known` tells a path without a readable property file, which is a failure, from a file in
    // which nothing was removed, which gets a normal reply with 0.
    bool known = false, removed = false;
    if (file) {
        std::lock_guard lock(session.server().store().lock());
        std::optional<DevPropertyMap> properties = DevPropertyFile::load(*file);
        known = properties.has_value();
        if (known && properties->erase(wire::u32(request.Data(), 8)))
            removed = DevPropertyFile::save(*file, *properties);
    }
    if (!known) {
        log(session, QStringLiteral("property remove: path not on the share or not a property file"));
        return sendFailure(session, request);
    }
    // There is no handle whose close could announce the change, so it is announced at once, after
    // the lock has been released.
    if (removed)
        session.server().store().notifyChange(QFileInfo(*file).path(), kEventChanged, -1);
    TRequestPacket reply;
    beginReply(session, request, reply);
    wire::put32(reply.Data(), 8, removed ? 1 : 0);
    session.sendReply(reply);
}

// ---------------------------------------------------------------------------------------------
// Profile strings

constexpr size_t kSectionOffset = 0, kKeyOffset = 120, kFileOffset = 240, kValueOffset = 500;
// The fields lie end to end: 0 to 120, 120 to 240, 240 to 500 and 500 to 800. A plain request of
// 512 bytes therefore has room for only 12 bytes of value, its NUL included; longer ones need a
// long request.
constexpr size_t kSectionWidth = 120, kKeyWidth = 120, kFileWidth = 260, kValueWidth = 300;

// Two failures are kept apart: no ProfileRequest at all means a malformed request, while one
// without a file is well formed but finds nothing and leads to the default value.
struct ProfileRequest
{
    QString section;
    QString key;
    std::optional<QString> file;  // the local file; nothing when the name names none
};

// Section, key and file name (DOS Latin 1). A relative file name lies below the server's root.
std::optional<ProfileRequest> profileRequest(DevSession& session, const TRequestPacket& request)
{
    const std::optional<QByteArray> section = textField(request, kSectionOffset, kSectionWidth);
    const std::optional<QByteArray> key = textField(request, kKeyOffset, kKeyWidth);
    const std::optional<QByteArray> file = textField(request, kFileOffset, kFileWidth);
    if (!section || !key || !file) {
        log(session, QStringLiteral("profile string: a section, key or file name without its end refused"));
        return std::nullopt;
    }
    ProfileRequest out;
    // A name that cannot be converted becomes empty, which lookUp treats as not found and a write
    // refuses.
    out.section = CreateStringFromDOSLatin(section->constData()).value_or(QString());
    out.key = CreateStringFromDOSLatin(key->constData()).value_or(QString());
    DevStore& store = session.server().store();
    // The file is tested as named, with no ".0tx" added, because profile files are not property
    // files.
    out.file = resolvePath(store, *file, CodePage::DOSLatin1, store.sysPath(30),
                           [](const QString& local) { return QFileInfo(local).isFile(); });
    return out;
}

std::optional<QByteArray> lookUp(DevSession& session, const ProfileRequest& p)
{
    // Without the test for a blank section, such a request would match a "[]" line in the file.
    if (!p.file || p.section.trimmed().isEmpty() || p.key.trimmed().isEmpty())
        return std::nullopt;
    std::lock_guard lock(session.server().store().lock());
    return DevProfileFile::read(*p.file, p.section, p.key);
}

void getProfileString(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    const std::optional<ProfileRequest> p = profileRequest(session, request);
    const std::optional<QByteArray> defaultValue = textField(request, kValueOffset, kValueWidth);
    if (!p || !defaultValue)
        return sendFailure(session, request);
    // The default stands in only when the key is not found. A key with nothing behind its "="
    // gives an empty value.
    QByteArray value = lookUp(session, *p).value_or(*defaultValue);
    // A value from the file may be longer than any request could carry. It is cut to one byte less
    // than the buffer, because one more byte than the value is sent.
    if (size_t(value.size()) >= DevServer::kMaxRequestData) {
        log(session, QStringLiteral("profile string of %1 bytes cut to fit the reply").arg(value.size()));
        value.truncate(qsizetype(DevServer::kMaxRequestData - 1));
    }
    TRequestPacket reply(DevServer::kMaxRequestData);
    beginReply(session, request, reply);
    std::memcpy(reply.Data(), value.constData(), size_t(value.size()));
    // The count leaves out the extra byte that the size sent below includes.
    reply.setAnzahl(uint16_t(value.size()));
    sendWithData(session, reply, size_t(value.size()) + 1);
}

// The number a value begins with (blanks, a sign and decimal digits); nothing without digits.
std::optional<int64_t> numberOf(const QByteArray& value)
{
    const QByteArray t = value.trimmed();
    qsizetype i = 0;
    const bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    int64_t n = 0;
    const qsizetype first = i;
    // The cap at 2 to the power 40 keeps the next multiplication by 10 within 64 bits, however
    // many digits follow. Reading stops at the first other character, so "-12 pt" gives -12.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        n = std::min<int64_t>(n * 10 + (t[i] - '0'), INT64_C(1) << 40);
    // A lone sign or a word has no digits and gives nothing, so the caller's default applies.
    if (i == first)
        return std::nullopt;
    return negative ? -n : n;
}

void getProfileInt(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    const std::optional<ProfileRequest> p = profileRequest(session, request);
    if (!p)
        return sendFailure(session, request);
    // The default is a binary number in the place where the string calls carry text. It stays when
    // the key is missing or its value does not begin with a number.
    int64_t value = wire::i32(request.Data(), kValueOffset);
    if (const std::optional<QByteArray> text = lookUp(session, *p))
        value = numberOf(*text).value_or(value);
    TRequestPacket reply;
    beginReply(session, request, reply);
    // Only the low 16 bits go out: -1 is sent as 65535, and 70000 as 4464.
    reply.setAnzahl(uint16_t(value));
    session.sendReply(reply);
}

void writeProfileString(DevSession& session, TRequestPacket& request)
{
    if (!loggedOn(session, request))
        return;
    const std::optional<ProfileRequest> p = profileRequest(session, request);
    const std::optional<QByteArray> value = textField(request, kValueOffset, kValueWidth);
    bool ok = false;
    // A request with an unterminated field or an unusable file name skips the write and ends in
    // the same reply as a failed write. An empty value is valid and leaves the line "key=" in the
    // file.
    if (p && value && p->file) {
        // DevProfileFile::write reads the whole file and saves it again, so the lock has to span
        // the call.
        std::lock_guard lock(session.server().store().lock());
        ok = DevProfileFile::write(*p->file, p->section, p->key, *value);
    }
    if (!ok)
        log(session, QStringLiteral("profile string not written: no such file or folder, or a bad section, key or value"));
    TRequestPacket reply;
    beginReply(session, request, reply);
    // Here 1 is success and 0 failure, unlike the property calls, which report kFailed.
    reply.setStatus(ok ? 1 : 0);
    session.sendReply(reply);
}

}  // namespace

// Connects each operation with its handler. Three operations share readOpenProperty, which looks
// at `FuncNr` again to tell them apart, so another one registered for it would be answered as a
// read of bytes.
void installPropertyHandlers(DevServer& server)
{
    server.registerHandler(op::Property, op::property::Open, openProperty);
    server.registerHandler(op::Property, op::property::Close, closeProperty);
    server.registerHandler(op::Property, op::property::Read, readOpenProperty);
    server.registerHandler(op::Property, op::property::Size, readOpenProperty);
    server.registerHandler(op::Property, op::property::Delete, deleteProperty);
    server.registerHandler(op::Property, op::property::Write, writeProperty);
    server.registerHandler(op::Property, op::property::GetByPath, readPropertyByPath);
    server.registerHandler(op::Property, op::property::RemoveByPath, removePropertyByPath);
    server.registerHandler(op::Property, op::property::ReadString, readOpenProperty);
    server.registerHandler(op::Files, op::files::GetProfileString, getProfileString);
    server.registerHandler(op::Files, op::files::GetProfileInt, getProfileInt);
    server.registerHandler(op::Files, op::files::WriteProfileString, writeProfileString);
}
