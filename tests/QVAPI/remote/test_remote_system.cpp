// Remote calls on server information, users and system records, end to end against the development
// server.
#include "QVAPI/remote/RemoteSystem.h"

#include "DevServer/Archives.h"
#include "Platform/CodePages.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "SessionFixture.h"
#include "FolderEvents.h"
#include "QVAPI/remote/RemoteArchive.h"

#include <QDir>

#include <array>
#include <map>
#include <mutex>

namespace {

// Runs the client calls through the handle of a logged-on session against a development server
// object that the test can reach directly. A test sets up state in that server's configuration or
// store, makes the calls, and compares return values, output buffers and sometimes the store
// itself. Where the request's bytes or an unusual reply matter, `interpose` takes over one request
// number and `Captured` keeps what was sent. Records are built as byte arrays by `sendRec` and
// `addrRec`; column queries come from `columnQuery`, and `LineCursor` walks the reply in the order
// of the query's fields.
constexpr uint32_t kNoPath = SYSREC_NO_PATH;
// With this selector the caller's buffer works both ways: it holds the NUL-terminated path on
// entry and the record on return, so the path has to be written again before another read.
constexpr uint32_t kPathInData = SYSREC_PATH_IN_DATA;

// Names are appended to the result without a separator, so it has to end in one.
QString userFolder(LoggedOnSession& s, int32_t id = LoggedOnSession::kAnnaId)
{
    return s.ts.server().store().userFolder(id);
}

// An archive of the user, made on the server.
QString makeArchive(LoggedOnSession& s, const QString& name, int32_t id = LoggedOnSession::kAnnaId)
{
    // The path is returned even when making the folder fails; the expectation marks the test as
    // failed but does not stop it.
    const QString path = userFolder(s, id) + name;
    EXPECT_TRUE(s.ts.server().store().makeFolder(path));
    return path;
}

// A 430-byte send record with a few fields and tagged strings (tag, text) set.
std::array<uint8_t, 430> sendRec(uint16_t status, uint32_t flags, std::initializer_list<std::pair<uint8_t, QByteArray>> tags)
{
    // Zero-filling gives unset fields a known value and leaves an empty text area, which lets
    // tests compare whole records byte for byte.
    std::array<uint8_t, 430> rec{};
    // Status takes bytes 0 and 1, flags bytes 4 to 7. Bytes 2 and 3 stay zero unless a test sets
    // them itself, as the message list test does.
    wire::put16(rec.data(), 0, status);
    wire::put32(rec.data(), 4, flags);
    for (const auto& [tag, text] : tags)
        _addstrbyid(rec.data() + TSendRec::kTextOffset, TSendRec::kTextSize, text.constData(), -1, tag);
    return rec;
}

// A 512-byte address record: category, preferred type and tagged strings.
std::array<uint8_t, 512> addrRec(uint32_t category, uint8_t preferred, std::initializer_list<std::pair<uint8_t, QByteArray>> tags)
{
    std::array<uint8_t, 512> rec{};
    // The category lies at bytes 8 to 11, the preferred type at 12, and the tagged strings run
    // from 76 to the end of the record (76 + 436 = 512).
    wire::put32(rec.data(), 8, category);
    rec[12] = preferred;
    for (const auto& [tag, text] : tags)
        _addstrbyid(rec.data() + 76, 436, text.constData(), -1, tag);
    return rec;
}

// A buffer that starts with a NUL-terminated path, for selector -242.
template <size_t N>
std::array<uint8_t, N> withPath(const QString& path)
{
    // The copy below leaves out the terminator, so the zero fill supplies it. The path must
    // therefore be shorter than N bytes.
    std::array<uint8_t, N> buf{};
    const QByteArray bytes = path.toLatin1();
    std::memcpy(buf.data(), bytes.constData(), size_t(bytes.size()));
    return buf;
}

// Reads a record by archive path, with `out` serving as both path input and record output.
// `length` must exceed the path's length so that its NUL fits too. A negative result means that no
// record was read.
int32_t readRecord(LoggedOnSession& s, uint32_t type, const QString& archive, int32_t pos, uint8_t* out, uint32_t length)
{
    const QByteArray bytes = archive.toLatin1();
    // Clearing comes before the copy because `out` often still holds an earlier record; without
    // it, old bytes would follow the path where its terminator belongs.
    std::memset(out, 0, length);
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    return SLGetNewSysPartRecEx(&s.handle, type, kPathInData, uint32_t(pos), 0, out, length);
}

// What a test handler saw of a request.
struct Captured
{
    // Held while `bytes` is replaced or copied, so that `packet` cannot pick up a half-written
    // request.
    std::mutex lock;
    // The latest request alone; a new one replaces it, while `count` keeps adding up.
    std::vector<uint8_t> bytes;
    int count = 0;

    void take(const TRequestPacket& r)
    {
        std::lock_guard g(lock);
        // A long request is as long as its header plus the stated data size; a plain one has the
        // fixed packet size whatever its data size says. With 766 data bytes, as in the tagged
        // path test, the fixed size would lose what lies behind the first 512.
        const size_t len = (r.Options() & PKT_OPT_LONG_REQUEST) ? TRequestPacket::kHeaderSize + r.DataSize()
                                                                : TRequestPacket::kSize;
        bytes.assign(r.bytes(), r.bytes() + len);
        ++count;
    }
    // Gives a copy of the latest request for checking its header fields. The packet is made with
    // the server's largest data area so that a long request fits. Call it after a request has been
    // taken.
    TRequestPacket packet()
    {
        std::lock_guard g(lock);
        TRequestPacket p(DevServer::kMaxRequestData);
        std::memcpy(p.bytes(), bytes.data(), bytes.size());
        return p;
    }
};

// Replaces the server's answer to a `What` with one that records the request and replies with the
// packet `fill` makes.
void interpose(LoggedOnSession& s, uint16_t what, Captured& seen, std::function<void(TRequestPacket&)> fill = {})
{
    // The handler keeps a reference to `seen` but its own copy of `fill`, so `seen` has to stay
    // alive while requests with this number can arrive.
    s.ts.server().registerHandler(what, [&seen, fill](DevSession& session, TRequestPacket& request) {
        seen.take(request);
        // Room for the largest data area lets `fill` write far more than a plain packet's 512
        // bytes, such as the 2000 bytes of the names test.
        TRequestPacket reply(DevServer::kMaxRequestData);
        // Goes before `fill`, so that the status, options, sizes and counts that `fill` sets are
        // the ones sent.
        beginReply(session, request, reply);
        // Without a `fill` the reply goes out as `beginReply` made it, which a record write takes
        // as success.
        if (fill)
            fill(reply);
        session.sendReply(reply);
    });
}

// Relies on anna being the first configured user. The result is a reference into the user list, so
// fetch it again after users have been appended.
DevUser& anna(LoggedOnSession& s)
{
    return s.ts.server().config().users[0];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Server and user information

TEST(RemoteSystem, ServerInformationIsCopiedUpToTheRecordAndCachedOnce)
{
    LoggedOnSession s;
    // The guard lies directly behind the record, so a copy of more than 218 of the 4000 bytes
    // asked for would change its 0xAB pattern.
    struct
    {
        TFWInfoRec rec;
        std::array<uint8_t, 32> guard;
    } out;
    std::array<uint8_t, 32> guard;
    guard.fill(0xAB);
    out.guard = guard;
    SLGetServerInfo(&s.handle, &out.rec, 4000);  // longer than the record: cut to its 218 bytes
    EXPECT_EQ(out.rec.VIntern(), s.ts.server().config().vIntern);
    EXPECT_EQ(out.guard, guard);

    Captured seen;
    // Installed after the first information call and before the first name call: the name must
    // come from this reply, which shows that the earlier call did not fill the cache used here.
    interpose(s, 80, seen, [](TRequestPacket& reply) {
        TFWInfoRec info;
        info.setVIntern(2800);
        // A name of 31 bytes fills its field with no terminator; 0x84 is an umlaut in code page 850.
        const QByteArray name = QByteArray("B\x84ro-") + QByteArray(26, 'X');
        // Five bytes of "B\x84ro-" and 26 of 'X' make exactly 31, so the field's end is the one
        // thing that ends the name.
        std::memcpy(info.b.data() + TFWInfoRec::kServerNameOffset, name.constData(), 31);
        std::memcpy(reply.Data(), info.b.data(), TFWInfoRec::kSize);
        // A reader that looked for a NUL instead of stopping after 31 bytes would bring these
        // letters into the name.
        std::memset(reply.Data() + TFWInfoRec::kServerNameOffset + 31, 'Z', 8);  // what follows the name
    });
    QString name = QStringLiteral("old");
    SLGetServerName(&s.handle, name);
    EXPECT_EQ(name, QStringLiteral("B\u00E4ro-") + QString(26, u'X'));
    SLGetServerName(&s.handle, name);
    EXPECT_EQ(_SLGetInfoRec(&s.handle)->VIntern(), 2800);
    // Two name calls and one look at the information record share a single request; the later ones
    // use the cached record.
    EXPECT_EQ(seen.count, 1);
}

// Identity and options of the logged-on user, then the lookup of names by number, where groups and
// users are found through the same call.
TEST(RemoteSystem, UserIdNameOptionsAndGroupNames)
{
    LoggedOnSession s;
    anna(s).rights = 0x14;
    s.ts.server().config().groups.append(DevGroup{40, QStringLiteral("Vertrieb S\u00FCd")});
    EXPECT_EQ(SLGetUserID(&s.handle), LoggedOnSession::kAnnaId);
    QString text = QStringLiteral("old");
    EXPECT_EQ(SLGetUName(&s.handle, text), LoggedOnSession::kAnnaId);
    EXPECT_EQ(text, QStringLiteral("anna"));
    uint32_t options = 0;
    SLGetUOptions(&s.handle, &options);
    EXPECT_EQ(options, 0x14u);

    // A group number gives the group's name and a user number gives the display name, not the
    // login. The unknown 999 gives an empty string.
    const struct
    {
        int32_t id;
        QString name;
    } groups[] = {{40, QStringLiteral("Vertrieb S\u00FCd")}, {LoggedOnSession::kBerndId, QStringLiteral("Bernd Kurz")}, {999, {}}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.id);
        // Set anew in each round so that the 999 case shows the old text being cleared rather than
        // merely left empty.
        text = QStringLiteral("old");
        SLGetGName(&s.handle, g.id, text);
        EXPECT_EQ(text, g.name);
    }
}

TEST(RemoteSystem, NumberedValuesAndPaths)
{
    LoggedOnSession s;
    // Number 5 answers this setting and number 8 the one below, whose negative value shows that
    // the sign survives the trip.
    s.ts.server().config().serverSettings = 1;
    s.ts.server().config().minClientVIntern = -5;
    EXPECT_EQ(SLGetLong(&s.handle, 5), 1);
    EXPECT_EQ(SLGetLong(&s.handle, 8), -5);
    // A number the server has no value for gives 0, which a caller cannot tell from a stored 0 or
    // from a failed exchange.
    EXPECT_EQ(SLGetLong(&s.handle, 77), 0);
    EXPECT_EQ(QVGetLong(&s.handle, 11, 0x12345678, 1700000000), 0);

    const DevStore& store = s.ts.server().store();
    QString path;
    SLGetSysPath(&s.handle, 31, path);
    EXPECT_EQ(path, store.sysPath(31));
    // Callers append a name directly, as the rights test does with "news", and depend on this
    // separator.
    EXPECT_TRUE(path.endsWith(u'\\'));
    SLGetApiPath(&s.handle, 0, path);
    EXPECT_EQ(path, store.apiPath());
    // An unknown path number overwrites the text left by the call before with an empty string.
    SLGetApiPath(&s.handle, 3, path);
    EXPECT_EQ(path, QString());
}

// Pins the failure value of each call on a handle with no connection. The values differ from call
// to call, so callers cannot use one common check.
TEST(RemoteSystem, FailedExchangesGiveEachCallsFailureValue)
{
    CApiHandle h;  // no connection: every exchange fails
    TFWInfoRec info;
    // A non-zero pattern shows which bytes the failed call writes: the 100 asked for become zero
    // and byte 100 keeps 0xAB.
    info.b.fill(0xAB);
    SLGetServerInfo(&h, &info, 100);
    EXPECT_EQ(std::count(info.b.begin(), info.b.begin() + 100, 0), 100);
    EXPECT_EQ(info.b[100], 0xAB);

    // `SLGetSysPath` leaves the caller's text as it was on failure, unlike the four calls in the
    // loop below, which empty it.
    QString text = QStringLiteral("kept");
    SLGetSysPath(&h, 31, text);
    EXPECT_EQ(text, QStringLiteral("kept"));
    // The unary plus turns each lambda into a plain function pointer; the lambdas' own types
    // differ and could not form one list.
    for (auto call : {+[](CApiHandle* x, QString& t) { SLGetApiPath(x, 0, t); }, +[](CApiHandle* x, QString& t) { SLGetCWD(x, t); },
                      +[](CApiHandle* x, QString& t) { SLGetGName(x, 40, t); }, +[](CApiHandle* x, QString& t) { SLGetUName(x, t); }}) {
        text = QStringLiteral("old");
        call(&h, text);
        EXPECT_EQ(text, QString());
    }
    // Starts at a non-zero value so that the 0 afterwards must have been written by the call.
    uint32_t options = 7;
    SLGetUOptions(&h, &options);
    EXPECT_EQ(options, 0u);
    EXPECT_EQ(SLGetUserID(&h), 0);
    EXPECT_EQ(SLGetLong(&h, 5), 0);
    EXPECT_EQ(QVGetLong(&h, 11, 1, 2), 0);
    EXPECT_EQ(SLGetEffectiveRights(&h, QStringLiteral("\\\\S\\QORVEL\\x"), 0x2000000), 0u);
    EXPECT_EQ(SLCheckOwner(&h, "\\\\S\\QORVEL\\x", 0), 0);
    int32_t pos = 3;
    uint8_t names[16];
    EXPECT_EQ(SLGetSANamesA(&h, 28, 0, &pos, names, sizeof names), 0);

    std::array<uint8_t, 430> rec{};
    EXPECT_EQ(SLGetNewSysPartRecEx(&h, 34, kNoPath, 1, 0, rec.data(), 430), kSysRecFailed);
    EXPECT_EQ(SLGetUserSysPartRecEx(&h, 2, uint32_t(-1), 8, rec.data(), 430), kSysRecFailed);
    // Without a path a write answers a position, so failure is -1 here; with a path, as on the
    // next line, it answers 1 or 0 and failure is 0.
    EXPECT_EQ(SLSetSysRecPartAbsolute(&h, 34, uint32_t(-2), 0, rec.data(), QString(), 430), -1);
    EXPECT_EQ(SLSetSysRecPartAbsolute(&h, 34, 1, 0, rec.data(), QStringLiteral("\\\\S\\QORVEL\\a"), 430), 0);
    EXPECT_EQ(SLSetSysRecPartAbsolute(&h, 9, 1, 0, rec.data(), QString(), 430), 0);  // nothing went out
    // A failed exchange gives 0, whereas a missing record on a working connection gives 0xFFFF, as
    // the status word test shows.
    EXPECT_EQ(SLSetSysStatusEx(&h, 34, QStringLiteral("\\\\S\\QORVEL\\a"), 1, 0xFFFF, 0x100), 0);
    EXPECT_EQ(SLSetSysBits(&h, 34, QStringLiteral("\\\\S\\QORVEL\\a"), 1, 4, 0xFFFFFFFF, 0x1000000), 0u);
    std::array<uint8_t, kShowRecInfoBufferSize> reply{};
    int32_t status = 0;
    EXPECT_EQ(SLGetShowRecInfoEx(&h, 35, reinterpret_cast<const uint8_t*>("\0"), 1, reply, 17, &pos, &status), 0);

    // Without a handle nothing happens at all.
    text = QStringLiteral("kept");
    // A null handle leaves the text alone, gives the ordinary read failure and yields a null
    // information record.
    SLGetSysPath(nullptr, 31, text);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(SLGetNewSysPartRecEx(nullptr, 34, kNoPath, 1, 0, rec.data(), 430), kSysRecFailed);
    EXPECT_EQ(_SLGetInfoRec(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The working folder, names, rights, ownership

TEST(RemoteSystem, WorkingFolderIsKeptPerSession)
{
    LoggedOnSession s;
    const QString in = makeArchive(s, QStringLiteral("in"));
    QString cwd = QStringLiteral("old");
    // A new session has no working folder, so the old text has to be replaced by an empty string.
    SLGetCWD(&s.handle, cwd);
    EXPECT_EQ(cwd, QString());

    SLSetCWD(&s.handle, in.toUpper());  // any case finds the folder; the server keeps its spelling
    SLGetCWD(&s.handle, cwd);
    EXPECT_EQ(cwd, in);
    // Setting a folder that does not exist is ignored: the earlier one stays in force instead of
    // being cleared.
    SLSetCWD(&s.handle, in + QStringLiteral("\\missing"));
    SLGetCWD(&s.handle, cwd);
    EXPECT_EQ(cwd, in);

    LoggedOnSession other("bernd");
    SLGetCWD(&other.handle, cwd);
    EXPECT_EQ(cwd, QString());  // another connection has its own

    // An empty path is the way to clear the folder, in contrast to the missing one above.
    SLSetCWD(&s.handle, QString());
    SLGetCWD(&s.handle, cwd);
    EXPECT_EQ(cwd, QString());
}

// Walks the category list with a small buffer and checks that no name is lost, repeated or cut at
// a page boundary.
TEST(RemoteSystem, AddressCategoriesComePageByPage)
{
    LoggedOnSession s;
    const QStringList categories = {QStringLiteral("Kunden"), QStringLiteral("Lieferanten"), QStringLiteral("Pr\u00FCfer"),
                                    QStringLiteral("Privat"), QStringLiteral("Presse")};
    // In code page 850 the five names need 35 bytes and four tabs, 39 in all, so they cannot fit
    // the 20-byte page used below.
    s.ts.server().config().addressCategories = categories;
    QStringList read;
    // Carried from call to call: the call moves it on to where the next page starts, so it must
    // not be reset inside the loop.
    int32_t pos = 0;
    int pages = 0;
    for (;;) {
        // "Kunden", a tab and "Lieferanten" take 18 bytes, 19 with the NUL. The next name would
        // need 7 more, so it has to wait for another page.
        uint8_t page[20];
        const uint16_t n = SLGetSANamesA(&s.handle, 28, 0, &pos, page, sizeof page);
        if (n == 0)
            break;
        ++pages;
        QString text;
        ConvertDOSLatinUTF8(reinterpret_cast<const char*>(page), text);
        const QStringList names = text.split(u'\t');
        EXPECT_EQ(names.size(), n);
        read += names;
        // Stops the loop if the position no longer moves on and the same page keeps coming.
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(read, categories);
    EXPECT_GT(pages, 1);
}

TEST(RemoteSystem, NamesLongerThanTheCallersBufferAreCut)
{
    LoggedOnSession s;
    Captured seen;
    // Sends 2000 bytes with no NUL among them, so that the caller's buffer size alone can limit
    // the copy.
    interpose(s, 35, seen, [](TRequestPacket& reply) {
        std::memset(reply.Data(), 'x', 2000);
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(2000);
        reply.setAnzahl(9);
        reply.setPos(44);
    });
    std::array<uint8_t, 64> area;
    area.fill(0xAB);
    int32_t pos = 0;
    // The count and position come from the reply's header unchanged; cutting the text to 16 bytes
    // does not lower the 9.
    EXPECT_EQ(SLGetSANamesA(&s.handle, 0x11C, 5, &pos, area.data(), 16), 9);
    EXPECT_EQ(pos, 44);
    EXPECT_EQ(std::count(area.begin(), area.begin() + 16, 'x'), 16);
    // The 48 bytes behind the 16 that were offered must keep their pattern.
    EXPECT_EQ(std::count(area.begin() + 16, area.end(), 0xAB), 48);
    const TRequestPacket req = seen.packet();
    EXPECT_EQ(req.FuncNr(), 0x1C);  // the kind's low byte
    EXPECT_EQ(req.GID(), 5);
    // The caller's buffer size travels to the server in this field, which lets it fit a page to
    // the buffer.
    EXPECT_EQ(req.Offset(), 16);
}

// Rights and ownership are separate answers: a shared folder gives full rights without being
// owned, and another user's archive gives neither.
TEST(RemoteSystem, EffectiveRightsAndOwnership)
{
    LoggedOnSession s;
    const QString own = makeArchive(s, QStringLiteral("in"));
    const QString others = makeArchive(s, QStringLiteral("in"), LoggedOnSession::kBerndId);
    // The system path already ends in a separator, so the folder name follows directly.
    const QString shared = s.ts.server().store().sysPath(31) + QStringLiteral("news");
    ASSERT_TRUE(s.ts.server().store().makeFolder(shared));
    const struct
    {
        QString path;
        uint32_t rights;
        int32_t owner;
    } cases[] = {
        {own, 0xFF, 1},
        {own.toLower(), 0xFF, 1},
        {others, 0, 0},
        {shared, 0xFF, 0},
        {own + QStringLiteral("\\missing"), 0, 0},
        {own + QStringLiteral("\\\u4E2D"), 0, 0},  // no code page 850 form: never sent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(SLGetEffectiveRights(&s.handle, c.path, 0x2000000), c.rights);
        EXPECT_EQ(QVGetEffectiveRights(&s.handle, c.path, 0x2000000), c.rights);
        // Ownership is compared as zero or non-zero, so the exact non-zero value the call gives is
        // left open.
        EXPECT_EQ(SLCheckOwner(&s.handle, c.path.toLatin1().constData(), 0) != 0, c.owner != 0);
    }
}

// ---------------------------------------------------------------------------------------------
// System records

TEST(RemoteSystem, ArchiveRecordsWrittenWithAPathReadBack)
{
    LoggedOnSession s;
    const QString in = makeArchive(s, QStringLiteral("in"));
    // Tag 3 carries the item's path and tag 4 its text; both must come back unchanged in the
    // whole-record comparison.
    const auto entry = sendRec(0x0008, 0x80, {{3, (in + QStringLiteral("\\A1B2C3D4")).toLatin1()}, {4, "Angebot"}});
    const auto address = addrRec(3, 2, {{4, "Carla Dorn"}, {41, "carla@example.org"}});
    // An entry (type 34, 430 bytes) and an address (type 43, 512 bytes) share position 5. The type
    // is part of a record's key, so neither replaces the other.
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 5, entry.data(), in, 430), 1);
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 43, 5, address.data(), in, 512), 1);

    std::array<uint8_t, 430> rec;
    EXPECT_GE(readRecord(s, 34, in, 5, rec.data(), 430), 0);
    EXPECT_EQ(rec, entry);  // the path in the buffer is overwritten by the record
    std::array<uint8_t, 512> arec;
    // The upper-case path has to reach the same archive, since lookup ignores case.
    EXPECT_GE(readRecord(s, 43, in.toUpper(), 5, arec.data(), 512), 0);
    EXPECT_EQ(arec, address);
    // Sub-archive records are kept apart from the entries at the same position.
    const auto sub = sendRec(0, 0, {{3, (in + QStringLiteral("\\2024")).toLatin1()}, {4, "2024"}});
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 35, 5, sub.data(), in, 430), 1);
    EXPECT_GE(readRecord(s, 35, in, 5, rec.data(), 430), 0);
    EXPECT_EQ(rec, sub);
    EXPECT_GE(readRecord(s, 34, in, 5, rec.data(), 430), 0);
    EXPECT_EQ(rec, entry);

    // Nothing at another position, in another archive, or in an archive that does not exist.
    EXPECT_LT(readRecord(s, 34, in, 6, rec.data(), 430), 0);
    EXPECT_LT(readRecord(s, 34, in + QStringLiteral("x"), 5, rec.data(), 430), 0);
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 5, entry.data(), in + QStringLiteral("x"), 430), 0);
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 5, entry.data(), in, 513), 0);  // over 512 bytes: not sent
}

TEST(RemoteSystem, AnEntryMarkedDeletedIsAnnouncedAsDeleted)
{
    // A status or record change is heard as a change; one that marks an entry deleted for good takes it
    // out of every list of its folder, and is heard as a deletion, once.
    LoggedOnSession s;
    const QString in = makeArchive(s, QStringLiteral("in"));
    const auto entry = sendRec(0x0008, 0x80, {{4, "Einladung"}});
    // All three start with status 0x0008 and are written before the notification is registered, so
    // these writes are not among the events heard.
    for (const int32_t n : {1, 2, 3})
        ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, n, entry.data(), in, 430), 1);
    FolderEvents events;
    // The registration refers to `events`, so it is removed at the end of the test, before the
    // object goes away.
    ASSERT_TRUE(SLAddNotify(&s.handle, in, 0, &events));
    // Gives the code and record positions of the last event received for the folder, or code 0
    // with no positions when nothing came.
    const auto heard = [&] {
        const auto got = events.takeUntilFolder(in);
        return got ? std::make_pair(got->back().code, got->back().records) : std::make_pair(0u, std::vector<uint32_t>{});
    };
    // The new status is the old one masked, then combined with the last argument: 0x0008 becomes
    // 0x0108. That does not mark the entry deleted, so code 4, a change, is heard.
    EXPECT_NE(SLSetSysStatusEx(&s.handle, 34, in, 1, 0xFFFF, 0x100), 0);
    EXPECT_EQ(heard(), std::make_pair(4u, std::vector<uint32_t>{1}));
    // Here 0x0008 becomes 0x0C08. The 0xC00 bits mark the entry as deleted for good, and code 3 is
    // heard instead of 4.
    EXPECT_NE(SLSetSysStatusEx(&s.handle, 34, in, 2, 0xFFFFFFFF, 0xC00), 0);
    EXPECT_EQ(heard(), std::make_pair(3u, std::vector<uint32_t>{2}));
    // The bits are already set, so the entry is not newly deleted and the same call is now heard
    // as a plain change.
    EXPECT_NE(SLSetSysStatusEx(&s.handle, 34, in, 2, 0xFFFFFFFF, 0xC00), 0);
    EXPECT_EQ(heard(), std::make_pair(4u, std::vector<uint32_t>{2}));
    // Writing a whole record whose status holds the 0xC00 bits has to be heard just like setting
    // them through the status call.
    const auto gone = sendRec(0x0C08, 0x80, {{4, "Einladung"}});
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 3, gone.data(), in, 430), 1);
    EXPECT_EQ(heard(), std::make_pair(3u, std::vector<uint32_t>{3}));
    SLRemoveNotify(&s.handle, in);
}

// Covers writes that name no archive: they go to the session's working folder and answer the
// record's position, not the plain 1 of a write with a path.
TEST(RemoteSystem, RecordsWithoutAPathUseTheWorkingFolderAndAnswerTheirPosition)
{
    LoggedOnSession s;
    const QString todo = makeArchive(s, QStringLiteral("todo"));
    std::array<uint8_t, 430> rec{};
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 34, uint32_t(-2), 0, rec.data(), QString(), 430), -1);  // no folder yet
    SLSetCWD(&s.handle, todo);
    // The optional is read without a check, which is fine just because `makeArchive` has made this
    // folder.
    const auto local = *s.ts.server().store().localPath(todo);
    const uint32_t counter = s.ts.server().store().changeCounter(local);
    // Position -2 means "append": the answers must run from 1 to 130 without a gap or a repeat.
    for (int32_t expected = 1; expected <= 130; ++expected) {
        // Puts a different number into each record, at the very offset that the partial write
        // below replaces in record 129.
        wire::put32(rec.data(), 16, uint32_t(expected));
        ASSERT_EQ(SLSetSysRecPartAbsolute(&s.handle, 34, uint32_t(-2), 0, rec.data(), QString(), 430), expected);
    }
    // One step per append, 130 in all; a write that moved the counter twice or not at all would
    // show here.
    EXPECT_EQ(s.ts.server().store().changeCounter(local), counter + 130);

    // A part of a record: 4 bytes at offset 16 of record 129.
    const uint8_t part[4] = {1, 2, 3, 4};
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 34, 129, 16, part, QString(), 4), 129);
    uint8_t back[8] = {};
    // Reading 8 bytes from offset 14 takes in two bytes on either side of the written four, so a
    // write that spread beyond bytes 16 to 19 would be seen.
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 34, kNoPath, 129, 14, back, 8), 0);
    const uint8_t expected[8] = {0, 0, 1, 2, 3, 4, 0, 0};
    EXPECT_EQ(std::memcmp(back, expected, 8), 0);
}

TEST(RemoteSystem, ReadsAreCutToTheCallersLength)
{
    LoggedOnSession s;
    const QString in = makeArchive(s, QStringLiteral("in"));
    std::array<uint8_t, 430> entry;
    // Neighbouring bytes differ (1, 2, 3 and so on, wrapping after 255), so a copy that is shifted
    // by a few bytes cannot pass the comparison.
    for (size_t i = 0; i < entry.size(); ++i)
        entry[i] = uint8_t(i + 1);
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 1, entry.data(), in, 430), 1);
    auto buf = withPath<64>(in);
    // Leaves the path and one NUL in place and marks the rest, so that the 16 bytes behind the 48
    // asked for can be checked after the read.
    std::fill(buf.begin() + in.size() + 1, buf.end(), 0xAB);
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 34, kPathInData, 1, 0, buf.data(), 48), 0);
    EXPECT_EQ(std::memcmp(buf.data(), entry.data(), 48), 0);
    EXPECT_EQ(std::count(buf.begin() + 48, buf.end(), 0xAB), 16);

    // A path that does not end inside the caller's buffer is not sent.
    std::array<uint8_t, 8> noNul;
    // No byte of the eight is NUL, so the path has no end within the length given.
    noNul.fill('a');
    EXPECT_EQ(SLGetNewSysPartRecEx(&s.handle, 34, kPathInData, 1, 0, noNul.data(), 8), kSysRecFailed);

    // A longer read than the record brings the record and zeros, in a long reply.
    std::array<uint8_t, 1200> big = withPath<1200>(in);
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 34, kPathInData, 1, 0, big.data(), 1200), 0);
    EXPECT_EQ(std::memcmp(big.data(), entry.data(), 430), 0);
    // The stored record has 430 bytes; the other 770 must be zero, leaving no trace of what the
    // buffer or an earlier reply held.
    EXPECT_EQ(std::count(big.begin() + 430, big.end(), 0), 1200 - 430);
}

// Type 9 belongs to a server-wide job list, not to an archive, so a path handed to the write call
// is dropped before sending.
TEST(RemoteSystem, JobListRecordsNeverTravelWithAPath)
{
    LoggedOnSession s;
    auto job = sendRec(0x0001, 0, {{4, "Fax an Dorn"}});
    // Written without a path even when one is given; read and deleted in the job list.
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 9, 4, 0, job.data(), QStringLiteral("\\\\X\\QORVEL\\nowhere"), 430), 1);
    std::array<uint8_t, 430> rec{};
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 9, kNoPath, 4, 0, rec.data(), 430), 0);
    EXPECT_EQ(rec, job);
    job[0] = 0;
    // The result of this call is not examined here; the read that follows shows that the write
    // arrived.
    SLSetNewSysPartRecEx(&s.handle, 9, kNoPath, 4, 0, job.data(), 430);
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 9, kNoPath, 4, 0, rec.data(), 430), 0);
    EXPECT_EQ(rec[0], 0);
    SLDeleteSysRec(&s.handle, 9, 4);
    EXPECT_LT(SLGetNewSysPartRecEx(&s.handle, 9, kNoPath, 4, 0, rec.data(), 430), 0);

    // The answer to a job-list write is not looked at.
    Captured seen;
    // The reply reports a bad status on purpose, and the write below must still answer 1.
    interpose(s, 165, seen, [](TRequestPacket& reply) { reply.setStatus(0xFFFF); });
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 9, 4, 0, job.data(), QStringLiteral("\\\\X\\QORVEL\\a"), 430), 1);
    const TRequestPacket req = seen.packet();
    // The request looks like one without a path: the selector says so, and no long request was
    // needed to carry one.
    EXPECT_EQ(uint32_t(req.GID()), kNoPath);
    EXPECT_EQ(req.Options() & PKT_OPT_LONG_REQUEST, 0);
    EXPECT_EQ(req.Anzahl(), 430);
}

TEST(RemoteSystem, TaggedPathIsCutTo250Bytes)
{
    LoggedOnSession s;
    Captured seen;
    // No `fill` is given: the server's plain success reply is enough, because the test looks at
    // the request.
    interpose(s, 165, seen);
    // The prefix has 11 characters, so 240 more make 251, one above the limit.
    const QString path = QStringLiteral("\\\\S\\QORVEL\\") + QString(251 - 11, u'p');
    ASSERT_EQ(path.size(), 251);
    std::array<uint8_t, 430> rec{};
    rec[0] = 0x42;
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 34, 7, 3, rec.data(), path, 430), 1);
    const TRequestPacket req = seen.packet();
    EXPECT_EQ(req.Options() & PKT_OPT_LONG_REQUEST, PKT_OPT_LONG_REQUEST);
    EXPECT_EQ(uint32_t(req.GID()), SYSREC_PATH_TAGGED);
    EXPECT_EQ(req.Pos(), 7);
    EXPECT_EQ(req.Offset(), 3);
    EXPECT_EQ(req.Anzahl(), 430);
    // The record part takes a fixed 512 bytes even though 430 are used. Then come a leading 0, the
    // tag 1, 250 path bytes and two NULs: 254 in all, 766 together.
    EXPECT_EQ(req.DataSize(), 512 + 250 + 4);
    EXPECT_EQ(req.Data()[0], 0x42);
    // The tagged area starts behind the fixed 512 bytes, not behind the 430 bytes of the record.
    const uint8_t* area = req.Data() + 512;
    EXPECT_EQ(area[0], 0);
    EXPECT_EQ(area[1], 1);
    // This constructor stops at the first NUL, so equality also shows that the path ends right
    // after its 250th byte.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(area) + 2), path.left(250).toLatin1());
    EXPECT_EQ(area[252], 0);
    EXPECT_EQ(area[253], 0);
}

TEST(RemoteSystem, StatusWordsAndFlagBitsOfStoredRecords)
{
    LoggedOnSession s;
    // Mac OS Roman for the status call, code page 850 for the others: the server finds the same archive.
    const QString archive = makeArchive(s, QStringLiteral("B\u00FCro"));
    // Starting values for the sums below: status 0x0009 at offset 0 and flags 0x10 at offset 4.
    const auto entry = sendRec(0x0009, 0x10, {{4, "Rechnung"}});
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 2, entry.data(), archive, 430), 1);

    // The old word is masked first and the new bits are added after: 0x0009 & 0xFFFF, then |
    // 0x100, gives 0x0109. The next call masks with 0xFFFFFEFF and so takes that bit out again.
    EXPECT_EQ(SLSetSysStatusEx(&s.handle, 34, archive, 2, 0xFFFF, 0x100), 0x0109);
    EXPECT_EQ(SLSetSysStatusEx(&s.handle, 34, archive, 2, 0xFFFFFEFF, 0), 0x0009);
    // The same rule on four bytes at offset 4: 0x10 | 0x1000000 gives 0x1000010. Masking with
    // 0xFFFFFFEF on the next line then removes the 0x10.
    EXPECT_EQ(SLSetSysBits(&s.handle, 34, archive, 2, 4, 0xFFFFFFFF, 0x1000000), 0x1000010u);
    EXPECT_EQ(SLSetSysBits(&s.handle, 34, archive, 2, 4, 0xFFFFFFEF, 0), 0x1000000u);
    // Four bytes from offset 428 would reach 432, two more than the 430 the record has, so the
    // answer is 0.
    EXPECT_EQ(SLSetSysBits(&s.handle, 34, archive, 2, 428, 0, 1), 0u);  // a field beyond the record

    std::array<uint8_t, 430> rec;
    // The read expects code page 850, in which the umlaut is 0x81; the Latin-1 form that
    // `withPath` uses would send 0xFC and name another folder.
    const QByteArray path = StringCustom::cStringUsingDOSLatinEncoding(archive);
    // `rec` has not been initialised, so the copy takes the terminator along.
    std::memcpy(rec.data(), path.constData(), size_t(path.size()) + 1);
    ASSERT_GE(SLGetNewSysPartRecEx(&s.handle, 34, kPathInData, 2, 0, rec.data(), 430), 0);
    EXPECT_EQ(wire::u16(rec.data(), 0), 0x0009);
    EXPECT_EQ(wire::u32(rec.data(), 4), 0x1000000u);
    EXPECT_EQ(SLSetSysStatusEx(&s.handle, 34, archive, 3, 0xFFFF, 0x100), 0xFFFF);  // no record there
}

// Type 255 reads a send record either by the path of its item, with a position of 0x7FFFFFFF, or
// by archive and position like type 34.
TEST(RemoteSystem, SendRecordsByItemPath)
{
    LoggedOnSession s;
    const QString in = makeArchive(s, QStringLiteral("in"));
    const auto first = sendRec(0, 0, {{3, (in + QStringLiteral("\\00000A11")).toLatin1()}, {4, "eins"}});
    const auto second = sendRec(0, 0, {{3, (in + QStringLiteral("\\00000B22")).toLatin1()}, {4, "zwei"}});
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 1, first.data(), in, 430), 1);
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 2, second.data(), in, 430), 1);
    std::array<uint8_t, 430> rec;
    // The item is found although the path is in lower case and carries an extension that the
    // stored path lacks.
    EXPECT_GE(readRecord(s, 255, in + QStringLiteral("\\00000b22.001"), 0x7FFFFFFF, rec.data(), 430), 0);
    EXPECT_EQ(rec, second);
    EXPECT_GE(readRecord(s, 255, in, 1, rec.data(), 430), 0);
    EXPECT_EQ(rec, first);
    // An item path that no record carries gives a failure, not the record of some neighbour.
    EXPECT_LT(readRecord(s, 255, in + QStringLiteral("\\00000C33"), 0x7FFFFFFF, rec.data(), 430), 0);
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 255, 1, first.data(), in, 430), 0);  // read only
}

TEST(RemoteSystem, UserRecordsAndBackEnd)
{
    LoggedOnSession s;
    anna(s).mailAddress = QStringLiteral("anna@example.org");
    // Bernd is expected to be the second configured user; the numbers set here are read back below
    // through anna's session.
    DevUser& bernd = s.ts.server().config().users[1];
    bernd.fax = QStringLiteral("+49 30 1234-5");
    bernd.phone = QStringLiteral("+49 30 1234-0");
    bernd.sms = QStringLiteral("+49 170 555");
    s.ts.server().config().backEnd = 3;

    std::array<uint8_t, 512> buf{};
    // For type 32 the third argument is a part number instead of a path selector: 0 gives the mail
    // address of the user logged on.
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 32, 0, uint32_t(-1), 0, buf.data(), 512), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buf.data())), QByteArray("anna@example.org"));
    // Part 5 is a tab-separated list, of which the first value, the display name, is checked.
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 32, 5, uint32_t(-1), 0, buf.data(), 512), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buf.data())).split('\t').value(0), QByteArray("Anna Berger"));
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 32, 3, uint32_t(-1), 0, buf.data(), 512), 0);  // result from the count
    EXPECT_LT(SLGetNewSysPartRecEx(&s.handle, 32, 9, uint32_t(-1), 0, buf.data(), 512), 0);

    // Parts 2 and 3 of another user form one tagged area: fax 11, phone 12, SMS 18.
    std::array<uint8_t, 1024> numbers{};
    // The two parts are read into neighbouring 512-byte halves, because the tagged strings run on
    // from one into the other.
    ASSERT_GE(SLGetUserSysPartRecEx(&s.handle, 2, uint32_t(-1), LoggedOnSession::kBerndId, numbers.data(), 512), 0);
    ASSERT_GE(SLGetUserSysPartRecEx(&s.handle, 3, uint32_t(-1), LoggedOnSession::kBerndId, numbers.data() + 512, 512), 0);
    std::map<int, QByteArray> tags;
    // Skips the area's leading byte, then reads a tag byte, its text and a NUL until a tag of 0
    // ends the list. "+49 170 555" with tag 18 takes 1 + 11 + 1 = 13 bytes.
    for (size_t p = 1; p < 1022 && numbers[p];) {
        const uint8_t tag = numbers[p++];
        const QByteArray text(reinterpret_cast<const char*>(numbers.data()) + p);
        tags[tag] = text;
        p += size_t(text.size()) + 1;
    }
    EXPECT_EQ(tags, (std::map<int, QByteArray>{{11, "+49 30 1234-5"}, {12, "+49 30 1234-0"}, {18, "+49 170 555"}}));
    // A user number that does not exist has to fail rather than give an empty area.
    EXPECT_LT(SLGetUserSysPartRecEx(&s.handle, 2, uint32_t(-1), 4711, numbers.data(), 512), 0);

    // Still holds data from the reads above; clearing it makes sure that the 3 checked below comes
    // from this read.
    buf[0] = 0;
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 2003, 0, 0, 0, buf.data(), 512), 0);
    EXPECT_EQ(buf[0], 3);
}

TEST(RemoteSystem, ServerWideRecordsCountFromPositionZero)
{
    LoggedOnSession s;
    std::array<uint8_t, 430> rec{};
    rec[2] = 'C';
    // The answer is the position written, so 0 means success at position 0 here, not failure; the
    // read below confirms that the record is there.
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 25, 0, 0, rec.data(), QString(), 430), 0);
    // Appending after position 0 gives 1, which leaves position 2 as the first one without a
    // record.
    EXPECT_EQ(SLSetSysRecPartAbsolute(&s.handle, 25, uint32_t(-2), 0, rec.data(), QString(), 430), 1);
    std::array<uint8_t, 430> back{};
    EXPECT_GE(SLGetNewSysPartRecEx(&s.handle, 25, 0, 0, 0, back.data(), 430), 0);
    EXPECT_EQ(back, rec);
    EXPECT_LT(SLGetNewSysPartRecEx(&s.handle, 25, 0, 2, 0, back.data(), 430), 0);
}

// ---------------------------------------------------------------------------------------------
// Display-column data

namespace {

// Builds path, NUL, field list and position list. The two length bytes differ: the first counts
// bytes, 4 for each field, the second counts positions. With an empty path, six fields and one
// position the query has 1 + 1 + 24 + 1 + 4 = 31 bytes.
QByteArray columnQuery(const QByteArray& path, std::initializer_list<uint32_t> fields, std::initializer_list<int32_t> positions)
{
    QByteArray q = path + '\0';
    // One byte holds the size, so at most 63 fields fit (252 bytes). The position count below is a
    // single byte too.
    q += char(4 * fields.size());
    for (uint32_t f : fields) {
        uint8_t b[4];
        wire::put32(b, 0, f);
        q += QByteArray(reinterpret_cast<const char*>(b), 4);
    }
    q += char(positions.size());
    for (int32_t p : positions) {
        uint8_t b[4];
        wire::put32(b, 0, uint32_t(p));
        q += QByteArray(reinterpret_cast<const char*>(b), 4);
    }
    return q;
}

// Reads values from the lines of a reply buffer, never beyond the data the reply holds.
struct LineCursor
{
    // A reference, so the reply buffer must outlive the cursor and must not be reused while lines
    // are being read.
    const std::array<uint8_t, kShowRecInfoBufferSize>& buf;
    // The data starts behind the 64 bytes of the packet header that the buffer also holds.
    size_t p = 64;
    // The data length is stated at bytes 62 and 63 of the header; the cap keeps a length that is
    // too large from leading past the buffer.
    size_t end() const { return 64 + std::min<size_t>(wire::u16(buf.data(), 62), kShowRecInfoBufferSize - 64); }
    // Takes one text up to its NUL, or up to the end of the data if there is none, and moves on
    // past the terminator. `p` must not lie beyond `end()`, as the difference is unsigned.
    QByteArray text()
    {
        const size_t n = wire::textLength(buf.data(), p, end() - p);
        QByteArray t(reinterpret_cast<const char*>(buf.data()) + p, qsizetype(n));
        p += n + 1;
        return t;
    }
    // Does not look at `end()`, nor does `u8`; the tests compare `p` with it after reading a line
    // or the whole reply.
    uint32_t u32()
    {
        const uint32_t v = wire::u32(buf.data(), p);
        p += 4;
        return v;
    }
    uint8_t u8() { return buf[p++]; }
};

}  // namespace

// Reads the list as a client would, from the position each reply names, and expects the users in
// the order of the configuration.
TEST(RemoteSystem, UserListPagesThroughAllUsers)
{
    LoggedOnSession s;
    anna(s).mailAddress = QStringLiteral("anna@example.org");
    // A line of these users takes at least 139 bytes, with the address sent twice, so the 40 need
    // over 5,500 bytes and the list is spread over several replies.
    for (int i = 0; i < 40; ++i) {
        DevUser u;
        u.id = 100 + i;
        u.login = QStringLiteral("user%1").arg(i);
        u.displayName = QStringLiteral("Benutzer Nummer %1 mit einem l\u00E4ngeren Namen").arg(i);
        u.mailAddress = QStringLiteral("benutzer.nummer.%1@abteilung.example.org").arg(i);
        s.ts.server().config().users.append(u);
    }
    const auto& users = s.ts.server().config().users;
    std::vector<QString> logins;
    int32_t position = 0;
    int pages = 0;
    for (;;) {
        // The path is empty and the single position says where to start. The values of a line come
        // in the order of the fields; the closing 0 brings none.
        const QByteArray query = columnQuery({}, {0x10010000, 0x10230000, 0x10220000, 0x10210000, 0x2C150000, 0}, {position});
        std::array<uint8_t, kShowRecInfoBufferSize> buf;
        int32_t next = -1, status = -1;
        const uint16_t lines = SLGetShowRecInfoEx(&s.handle, 35, reinterpret_cast<const uint8_t*>(query.constData()),
                                                  uint32_t(query.size()), buf, 17, &next, &status);
        if (lines == 0)
            break;
        ++pages;
        LineCursor c{buf};
        for (uint16_t i = 0; i < lines; ++i) {
            // The number of logins collected so far is the index of the user expected next, which
            // keeps counting across pages.
            const DevUser& u = users[qsizetype(logins.size())];
            SCOPED_TRACE(u.login.toStdString());
            const QByteArray login = c.text();
            logins.push_back(QString::fromLatin1(login));
            EXPECT_EQ(c.text(), QByteArray());  // extension
            QString display;
            ConvertDOSLatinUTF8(c.text().constData(), display);
            EXPECT_EQ(display, u.displayName);
            EXPECT_EQ(c.text(), u.mailAddress.toLatin1());
            const size_t blockStart = c.p;
            const uint8_t len = c.u8();
            EXPECT_EQ(c.u32(), uint32_t(u.id));
            EXPECT_EQ(c.u32(), u.id == LoggedOnSession::kAnnaId ? 1u : 0u);  // sessions logged on
            EXPECT_EQ(c.text(), u.mailAddress.toLatin1());
            // The length byte counts itself: 1 + 4 + 4 bytes, then the address and its NUL. For
            // user0, with a 39-character address, that is 49.
            EXPECT_EQ(c.p - blockStart, len);
            ASSERT_LE(c.p, c.end());
        }
        EXPECT_EQ(c.p, c.end());
        // Either sign ends the list: no next position, or bit 2 in the status.
        if (next == 0 || (status & 2))
            break;
        position = next;
        ASSERT_LT(pages, 20);
    }
    // Has to hold before the loop below, which uses the user list's indexes on `logins`.
    ASSERT_EQ(logins.size(), size_t(users.size()));
    for (qsizetype i = 0; i < users.size(); ++i)
        EXPECT_EQ(logins[size_t(i)], users[i].login);
    EXPECT_GT(pages, 1);
}

TEST(RemoteSystem, AddressArchiveColumns)
{
    LoggedOnSession s;
    const QString book = makeArchive(s, QStringLiteral("address"));
    const auto a1 = addrRec(2, 2, {{4, "Carla Dorn"}, {41, "carla@example.org"}, {10, "+49 40 1"}});
    const auto a3 = addrRec(8, 5, {{4, "Emil Fink"}, {48, "emil@example.org"}});
    // An address needs two records at one position, an entry of type 34 and an address of type 43.
    // Position 2 gets neither. The temporary from `sendRec` lives until the whole statement has
    // ended, so its pointer is good for the call.
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 1, sendRec(0x8001, 0, {{4, "Carla Dorn"}}).data(), book, 430), 1);
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 43, 1, a1.data(), book, 512), 1);
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 3, sendRec(0x8001, 0, {{4, "Emil Fink"}}).data(), book, 430), 1);
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 43, 3, a3.data(), book, 512), 1);

    // The positions are asked for in falling order, and the lines must follow that order. In the
    // last three columns the third byte holds the tag to read: 0x29 is 41, 0x30 is 48 and 0x0A is
    // 10.
    const QByteArray query = columnQuery(book.toLatin1(), {0x10010000, 0x0C1B0000, 0x04110000, 0x28102900, 0x28103000, 0x28100A00, 0}, {3, 2, 1});
    std::array<uint8_t, kShowRecInfoBufferSize> buf;
    int32_t next = -1, status = -1;
    ASSERT_EQ(SLGetShowRecInfoEx(&s.handle, 34, reinterpret_cast<const uint8_t*>(query.constData()), uint32_t(query.size()),
                                 buf, 2, &next, &status),
              3);
    // Three short lines fit one reply, so there is no next position and the status has its end bit
    // set.
    EXPECT_EQ(next, 0);
    EXPECT_EQ(status & 2, 2);
    LineCursor c{buf};
    const struct
    {
        QByteArray name;
        uint32_t category;
        uint8_t preferred;
        QByteArray mail, mail2, fax;
    } lines[] = {{"Emil Fink", 8, 5, "", "emil@example.org", ""},
                 {"", 0, 0, "", "", ""},  // no record at 2: an empty line keeps the lines in step
                 {"Carla Dorn", 2, 2, "carla@example.org", "", "+49 40 1"}};
    for (const auto& l : lines) {
        SCOPED_TRACE(l.name.toStdString());
        EXPECT_EQ(c.text(), l.name);
        EXPECT_EQ(c.u32(), l.category);
        EXPECT_EQ(c.u8(), l.preferred);
        EXPECT_EQ(c.text(), l.mail);
        EXPECT_EQ(c.text(), l.mail2);
        EXPECT_EQ(c.text(), l.fax);
    }
    // The values read must use up the data exactly; a column too many or too few in a line would
    // leave the cursor elsewhere.
    EXPECT_EQ(c.p, c.end());

    // A query longer than a packet's data is refused before anything is sent.
    const QByteArray tooLong(513, 'q');
    EXPECT_EQ(SLGetShowRecInfoEx(&s.handle, 34, reinterpret_cast<const uint8_t*>(tooLong.constData()), 513, buf, 0, &next,
                                 &status),
              0);
}

TEST(RemoteSystem, ColumnReplyIsReceivedIntoTheCallersBufferOnly)
{
    LoggedOnSession s;
    Captured seen;
    interpose(s, 38, seen, [](TRequestPacket& reply) {
        // Fills 1984 data bytes with one letter, so that the number received can simply be
        // counted.
        std::memset(reply.Data(), 'L', 1984);
        reply.setOptions(PKT_OPT_LONG_REPLY);
        reply.setDataSize(1984);
        reply.setAnzahl(12);
        reply.setPos(40);
        reply.setStatus(0);
    });
    // The guard lies directly behind the buffer and would show a reply written past its end.
    struct
    {
        std::array<uint8_t, kShowRecInfoBufferSize> buf;
        std::array<uint8_t, 64> guard;
    } area;
    area.guard.fill(0xAB);
    const QByteArray query = columnQuery("\\\\S\\QORVEL\\x", {0x10010000, 0}, {1});
    int32_t next = 0, status = 0;
    EXPECT_EQ(SLGetShowRecInfoEx(&s.handle, 34, reinterpret_cast<const uint8_t*>(query.constData()), uint32_t(query.size()),
                                 area.buf, 16, &next, &status),
              12);
    EXPECT_EQ(next, 40);
    EXPECT_EQ(std::count(area.buf.begin() + 64, area.buf.end(), 'L'), 1984);
    EXPECT_EQ(std::count(area.guard.begin(), area.guard.end(), 0xAB), 64);
    const TRequestPacket req = seen.packet();
    EXPECT_EQ(req.Options(), PKT_OPT_LONG_REPLY);
    EXPECT_EQ(uint32_t(req.GID()), kPathInData);
    // The flags argument of the call travels in the header; the plain form at the end of the test
    // has no such argument and sends 0.
    EXPECT_EQ(req.Flags(), 16);
    EXPECT_EQ(req.Pos(), 0);
    EXPECT_EQ(std::memcmp(req.Data(), query.constData(), size_t(query.size())), 0);

    // The plain form reads its reply in the handle.
    EXPECT_EQ(SLGetShowRecInfo(&s.handle, 34, reinterpret_cast<const uint8_t*>(query.constData()), uint32_t(query.size())), 12);
    EXPECT_EQ(seen.packet().Flags(), 0);
}

// A column reply whose length or line count names more than it brought: the caller never reads
// beyond the bytes that came (the buffer holds an earlier reply's bytes behind them).
TEST(RemoteSystem, ColumnReplyLengthAndCountAreBoundByTheBytesThatCame)
{
    // Two limits are at work. A plain reply brings 512 bytes whatever length it states, so 1984
    // and 0 both become 512. A line takes at least one byte, so 11 lines in 10 bytes cannot be
    // right and the answer is 0 lines.
    const struct
    {
        const char* what;
        bool longReply;
        uint16_t dataSize;  // as the reply states it
        uint16_t lines;
        uint16_t answer;
        uint16_t length;  // the lines' length the caller is given
    } cases[] = {
        {"a long reply as it should be", true, 40, 3, 3, 40},
        {"a plain reply naming more than its 512 bytes", false, 1984, 2, 2, 512},
        {"a plain reply naming no length", false, 0, 2, 2, 512},
        {"more lines than bytes", true, 10, 11, 0, 10},
        {"lines without any byte", true, 0, 60000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh session for each case, so that neither the handler nor the reply data in the
        // handle carries over from the case before.
        LoggedOnSession s;
        Captured seen;
        interpose(s, 38, seen, [&c](TRequestPacket& reply) {
            // Writes the letter into the 512 bytes of a plain packet; what the caller is told to
            // read has to consist of these letters.
            std::memset(reply.Data(), 'L', TRequestPacket::kDataSize);
            if (c.longReply)
                reply.setOptions(PKT_OPT_LONG_REPLY);
            reply.setDataSize(c.dataSize);
            reply.setAnzahl(c.lines);
        });
        std::array<uint8_t, kShowRecInfoBufferSize> buf;
        // Stands for the bytes of an earlier reply; one of them inside the stated length would
        // lower the count of letters below.
        buf.fill(0xEE);
        const QByteArray query = columnQuery("\\\\S\\QORVEL\\x", {0x10010000, 0}, {1});
        int32_t next = 0, status = 0;
        EXPECT_EQ(SLGetShowRecInfoEx(&s.handle, 34, reinterpret_cast<const uint8_t*>(query.constData()),
                                     uint32_t(query.size()), buf, 0, &next, &status),
                  c.answer);
        // This is the length that a reader of the lines goes by, so it has to be corrected in the
        // buffer itself, not just in the return value.
        const uint16_t length = wire::u16(buf.data(), 62);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(std::count(buf.begin() + 64, buf.begin() + 64 + std::min<size_t>(length, buf.size() - 64), 'L'), length);
        // The plain form, which receives into the handle, takes the count alike.
        EXPECT_EQ(SLGetShowRecInfo(&s.handle, 34, reinterpret_cast<const uint8_t*>(query.constData()),
                                   uint32_t(query.size())),
                  c.answer);
    }
}

TEST(RemoteSystem, AnotherUsersRecordsAreClosed)
{
    LoggedOnSession s("bernd");
    DevStore& store = s.ts.server().store();
    const QString annaIn = store.userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in");
    ASSERT_TRUE(store.makeFolder(annaIn));
    // Written straight into the store, because the session belongs to bernd, whose own calls must
    // not be able to do it.
    ASSERT_EQ(store.writeRecord(*store.localPath(annaIn), 34, 1, QByteArray(430, 'a')), 1);

    uint8_t buffer[430] = {};
    const QByteArray path = annaIn.toLatin1();
    std::memcpy(buffer, path.constData(), size_t(path.size()));
    EXPECT_LT(SLGetNewSysPartRecEx(&s.handle, 34, SYSREC_PATH_IN_DATA, 1, 0, buffer, sizeof buffer), 0);
    // A failure code alone would not be enough: the record's bytes must not have reached the
    // caller's buffer either.
    EXPECT_NE(buffer[0], 'a');
    const QByteArray mine(430, 'b');
    EXPECT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 1, reinterpret_cast<const uint8_t*>(mine.constData()), annaIn, 430), 0);
    // Looks into the store directly to see that the refused write has left anna's record as it
    // was.
    EXPECT_EQ(store.readRecord(*store.localPath(annaIn), 34, 1), std::optional<QByteArray>(QByteArray(430, 'a')));
}

TEST(RemoteSystem, APlainReplyIsNeverReadBeyondItsBytesWhateverItsDataSizeSays)
{
    LoggedOnSession s;
    s.ts.server().registerHandler(24, [](DevSession& session, TRequestPacket& request) {
        // Made without a size, unlike the replies of `interpose`, so this is a packet of the plain
        // size.
        TRequestPacket reply;
        beginReply(session, request, reply);
        std::memset(reply.Data(), 'a', TRequestPacket::kDataSize);  // no NUL in the plain packet
        reply.setDataSize(3000);  // but no long-reply option: only 576 bytes travel
        session.sendReply(reply);
    });
    // Has to come before the call: if the client believed the stated 3000 bytes, these letters
    // would turn up in the path.
    std::memset(s.handle.rev().Data(), 'X', CApiHandle::kDataAreaSize);  // stale bytes of earlier replies
    QString path;
    SLGetSysPath(&s.handle, 30, path);
    EXPECT_EQ(path, QString(int(TRequestPacket::kDataSize), QLatin1Char('a')));
    // The stated length is cut to the 512 bytes that a plain reply carries, so later readers of
    // the handle are bound by it too.
    EXPECT_EQ(s.handle.replyDataLength(), TRequestPacket::kDataSize);
}

TEST(RemoteSystem, MessageListColumns)
{
    LoggedOnSession s;
    const QString folder = makeArchive(s, QStringLiteral("list"));
    // Tag 55 is an extra text that the third column asks for: 0x37 in 0x240F3700 is 55.
    auto mail = sendRec(0x0108, 0x20000, {{1, "bernd@example.org"}, {2, "anna@example.org"}, {4, "Offer"}, {55, "Anna Berger"}});
    wire::put16(mail.data(), 2, 0x2100);       // e-mail with attachments
    wire::put32(mail.data(), 8, 0x1000000);    // replied
    wire::put32(mail.data(), 22, 1700000000);  // status time
    mail[31] = 4;                              // error
    mail[54] = 9;                              // icon
    mail[385] = 0x40;
    mail[425] = 7;                             // symbol
    wire::put32(mail.data(), 96, 0x1234);      // task word
    wire::put32(mail.data(), 403, 0x30000000); // recurrence
    mail[104] = 0x23;                          // spam status
    ASSERT_EQ(SLSetSysRecAbsolute(&s.handle, 34, 2, mail.data(), folder, 430), 1);

    // One field for the row status block, then text and number columns, and two positions of which
    // only 2 has a record. The checks below follow the order of the fields.
    const QByteArray query = columnQuery(folder.toLatin1(),
                                         {0x2C140000, 0x10030000, 0x240F3700, 0x10010000, 0x10020000, 0x100C0000,
                                          0x0C1A0000, 0x181D0068, 0x201F000C, 0x1C1E002F, 0x10777700, 0},
                                         {2, 5});
    std::array<uint8_t, kShowRecInfoBufferSize> buf;
    int32_t next = -1, status = -1;
    ASSERT_EQ(SLGetShowRecInfoEx(&s.handle, 34, reinterpret_cast<const uint8_t*>(query.constData()), uint32_t(query.size()),
                                 buf, 2, &next, &status),
              2);
    LineCursor c{buf};
    // The row status block: length, status icon, status, options, row flags, error, status time,
    // extended flags, flags, extended document type, symbol, icon, task word, colour word.
    const size_t block = c.p;
    // The length counts its own byte: offsets 0 to 28 hold the values up to the task word, and the
    // colour word takes 29 to 32, which makes 33.
    EXPECT_EQ(c.u8(), 33);
    EXPECT_EQ(c.u8(), 0);
    EXPECT_EQ(wire::u16(buf.data(), block + 2), 0x0108);
    EXPECT_EQ(wire::u16(buf.data(), block + 4), 0x2100);
    EXPECT_EQ(wire::u16(buf.data(), block + 6), 0);
    EXPECT_EQ(wire::u16(buf.data(), block + 8), 4);
    EXPECT_EQ(wire::u32(buf.data(), block + 10), 1700000000u);
    EXPECT_EQ(wire::u32(buf.data(), block + 14), 0x1000000u);
    EXPECT_EQ(wire::u32(buf.data(), block + 18), 0x20000u);
    EXPECT_EQ(buf[block + 22], 0x40);
    EXPECT_EQ(buf[block + 23], 7);
    EXPECT_EQ(buf[block + 24], 9);
    EXPECT_EQ(wire::u32(buf.data(), block + 25), 0x1234u);
    // The block was read by offsets without moving the cursor, so it is set to the first byte
    // behind the 33.
    c.p = block + 33;
    EXPECT_EQ(c.text(), QByteArray("anna@example.org"));
    EXPECT_EQ(c.text(), QByteArray("Anna Berger"));
    EXPECT_EQ(c.text(), QByteArray("Offer"));
    EXPECT_EQ(c.text(), QByteArray("bernd@example.org"));
    EXPECT_EQ(c.text(), QByteArray());  // the client makes the status text itself
    EXPECT_EQ(c.u32(), 0x30000000u);
    EXPECT_EQ(c.u8(), 0x23);
    EXPECT_EQ(c.u32(), 0u);
    // The cursor has no reader for two-byte values, so this one is read in place and stepped over
    // by hand.
    EXPECT_EQ(wire::u16(buf.data(), c.p), 0);
    c.p += 2;
    EXPECT_EQ(c.text(), QByteArray());  // a field without a meaning gives its form's empty value
    // Position 5 has no record: a line of empty values keeps lines and positions in step.
    EXPECT_EQ(c.u8(), 33);
    // The length byte has been read already, which leaves 32 of the block's 33 bytes.
    c.p += 32;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.text(), QByteArray());
    // The four number columns of the empty line, in the order of the fields: 4, 1, 4 and 2 bytes.
    c.p += 4 + 1 + 4 + 2;
    EXPECT_EQ(c.text(), QByteArray());
    EXPECT_EQ(c.p, c.end());
}

TEST(RemoteSystem, AnArchivesOwnEntryAsSystemRecord41)
{
    LoggedOnSession s;
    const QString folder = makeArchive(s, QStringLiteral("target"));
    DevStore& store = s.ts.server().store();
    // Creating an archive takes the parent's local path on the server, not the network path that
    // the calls use.
    const auto parent = store.localPath(userFolder(s, LoggedOnSession::kAnnaId)).value_or(QString());
    ASSERT_GT(DevArchives::createArchive(store, parent, QStringLiteral("named")), 0);
    std::array<uint8_t, 430> record{};
    const QString named = userFolder(s, LoggedOnSession::kAnnaId) + QStringLiteral("named");
    const QByteArray path = named.toLatin1();
    std::memcpy(record.data(), path.constData(), size_t(path.size()) + 1);
    // The record is the archive's own entry, found by the path alone; position 0 is passed.
    ASSERT_GE(SLGetNewSysPartRecEx(&s.handle, 41, SYSREC_PATH_IN_DATA, 0, 0, record.data(), 430), 0);
    QString tag3;
    ConvertDOSLatinUTF8(_getstrbyid(record.data() + TSendRec::kTextOffset, TSendRec::kTextSize, 3), tag3);
    // Compared without regard to case, because the server may spell the path differently from the
    // request.
    EXPECT_EQ(tag3.compare(named, Qt::CaseInsensitive), 0);
    // A path that names no archive gives no record.
    const QByteArray missing = (folder + QStringLiteral("\\none")).toLatin1();
    // The buffer still holds the record read above, so the terminator is copied along to end the
    // shorter text.
    std::memcpy(record.data(), missing.constData(), size_t(missing.size()) + 1);
    EXPECT_LT(SLGetNewSysPartRecEx(&s.handle, 41, SYSREC_PATH_IN_DATA, 0, 0, record.data(), 430), 0);
}
