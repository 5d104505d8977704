// Writes the seed corpus of every fuzz target from records made by the program's own writers and
// from the test fixtures' texts: qorvel-fuzz-seeds <corpus folder>. The seeds are checked in; run it
// again when a format changes.
#include "Client/News/RSSRecord.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/ConfigRecords.h"
#include "Client/ClientContentViews/RowInformation.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/DevServer.h"
#include "DevServer/Discovery.h"
#include "Platform/KeyedArchive.h"
#include "Platform/PreferencesStore.h"
#include "Platform/RequestLink.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/connection/HeimNtlm.h"
#include "QVAPI/connection/RequestPacket.h"
#include "QVAPI/foundation/PcxTiff.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/AttachmentList.h"
#include "QVAPI/items/PrintCommand.h"
#include "QVAPI/items/RemoteChat.h"
#include "QVAPI/remote/AddrRec.h"
#include "QVAPI/remote/SendRec.h"
#include "sendoraSpooler/JobListKeys.h"
#include "sendoraLink/ServerProtocol.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Turns hand-built records into small binary files, one folder for each fuzz target. main() stores
// the corpus folder here first, because seed() builds its paths from it; then it runs the *Seeds
// functions one after another. Each of them puts its bytes together with the small helpers
// (bytesOf, u16, u32, reply, chunk, challenge) and passes the result to seed(). The layout has to
// match what the target of that name takes apart: often a leading byte that picks a case, then
// lengths and records in a fixed order. Next to well-formed inputs stand some that are cut short
// or carry a length that does not fit, so that the fuzzer also starts near the readers' limits.
QString g_root;

// A plain string literal passed as `bytes` is converted up to its first zero byte. Seeds that
// contain zeros therefore have to come as a QByteArray built with an explicit length.
void seed(const char* target, const char* name, const QByteArray& bytes)
{
    // The target's name becomes the folder and the case's name the file, so two calls with the
    // same pair leave only the later content.
    const QString folder = g_root + u'/' + QString::fromLatin1(target);
    QDir().mkpath(folder);
    QFile f(folder + u'/' + QString::fromLatin1(name));
    // Truncate drops the rest of a longer file from an earlier run. A failed open or a short write
    // is reported on stderr, and the run goes on with the next seed.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
}

// Copies the bytes, so the result may outlive the local record it was taken from. The length is
// explicit because records hold zero bytes.
QByteArray bytesOf(const uint8_t* p, size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n));
}

// Takes a size_t so that sizes can be passed directly, but keeps only the low 16 bits: 65537 would
// be written as 1.
QByteArray u16(size_t v)
{
    QByteArray b(2, '\0');
    wire::put16(reinterpret_cast<uint8_t*>(b.data()), 0, uint16_t(v));
    return b;
}

QByteArray u32(uint32_t v)
{
    QByteArray b(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(b.data()), 0, v);
    return b;
}

// Base record for the mail seeds and, with another kind, for the recurrence seeds. The stop time
// is 3600 seconds after the send time, which gives the recurrence target a duration of one hour.
TSendRec mailRecord()
{
    TSendRec rec;
    rec.setKind(SR_KIND_EMAIL);
    rec.setStatus(8);
    rec.setRecno(12);
    rec.setSendTime(1700000000);
    rec.setStopTime(1700003600);
    SetSRSubjectUnicode(&rec, QStringLiteral("Gr\u00FC\u00DFe aus Berlin"));
    SetSRFromDisplayNameUnicode(&rec, QStringLiteral("Anna Berger"));
    _addstrbyid(rec.Text(), TSendRec::kTextSize, "bernd@qorvel-dev.example", -1, 1);
    _addstrbyid(rec.Text(), TSendRec::kTextSize, "K3F0A2M7.JOB", -1, 3);
    return rec;
}

// A reply packet: plain (576 bytes) or long (header and `dataSize` bytes).
QByteArray reply(uint16_t what, uint16_t status, uint8_t options, const QByteArray& data, bool longReply = false)
{
    // The packet's data area grows with `data` but never falls below the plain size, so the copy
    // below fits in both forms.
    TRequestPacket p(std::max<size_t>(TRequestPacket::kDataSize, size_t(data.size())));
    p.setWhat(what);
    p.setStatus(status);
    p.setOptions(uint8_t(options | (longReply ? PKT_OPT_LONG_REPLY : 0)));
    p.setUID(7);
    std::memcpy(p.Data(), data.constData(), size_t(data.size()));
    // A long reply ends right after its data, so 1000 data bytes give the header plus 1000 bytes.
    // Its size goes into a 16-bit field, which limits `data` to 65535 bytes.
    if (longReply) {
        p.setDataSize(uint16_t(data.size()));
        return bytesOf(p.bytes(), TRequestPacket::kHeaderSize + size_t(data.size()));
    }
    // A plain reply has a fixed size whatever the data. Shorter data leaves the rest of the packet
    // as the constructor made it, and data beyond the plain area would not be returned.
    return bytesOf(p.bytes(), TRequestPacket::kSize);
}

// Builds the 512-byte data area of an event packet, to be wrapped by reply(). The function of the
// same name further down makes bare 592-byte records and takes other arguments.
QByteArray eventRecord(uint32_t code, const char* folder, std::initializer_list<uint32_t> records)
{
    QByteArray d(512, '\0');
    auto* b = reinterpret_cast<uint8_t*>(d.data());
    wire::put32(b, 0, code);
    // Copied without its terminator, which the zero-filled area already supplies. The folder has
    // to be shorter than the gap up to the count field.
    std::memcpy(b + TServerEvent::kFolderOffset, folder, std::strlen(folder));
    wire::put32(b, TServerEvent::kCountOffset, uint32_t(records.size()));
    uint32_t i = 0;
    // The record numbers lie one after another as 32-bit words: {3, 4} gives a count of 2, with 3
    // at kRecordsOffset and 4 four bytes later.
    for (uint32_t r : records)
        wire::put32(b, TServerEvent::kRecordsOffset + 4 * i++, r);
    return d;
}

// A stream chunk: the byte count at data+8, the bytes from data+16.
QByteArray chunk(uint8_t options, const QByteArray& bytes)
{
    // With the bytes starting at 16, one chunk has room for 512 - 16 = 496 bytes. Longer content
    // has to be spread over several chunks, whose options say whether more follow.
    QByteArray d(512, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(d.data()), 8, uint32_t(bytes.size()));
    std::memcpy(d.data() + 16, bytes.constData(), size_t(bytes.size()));
    return reply(199, 1, options, d);
}

// Encodes an NTLM type 2 message with the given flags, a fixed target name and a fixed challenge,
// so that repeated runs give the same bytes. If encoding fails, the result is empty.
QByteArray challenge(uint32_t flags)
{
    ntlm_type2 t2{};
    t2.flags = flags;
    char target[] = "QORVEL-DEV";
    t2.targetname = target;
    // Gives the eight bytes 0x11, 0x22 and so on up to 0x88, a pattern that is easy to find in a
    // dump.
    for (uint8_t i = 0; i < 8; ++i)
        t2.challenge[i] = uint8_t(0x11 * (i + 1));
    ntlm_buf out{0, nullptr};
    QByteArray bytes;
    // The encoder allocates the buffer, so its content is copied out before heim_ntlm_free_buf()
    // releases it.
    if (heim_ntlm_encode_type2(&t2, &out) == 0)
        bytes = QByteArray(static_cast<const char*>(out.data), qsizetype(out.length));
    heim_ntlm_free_buf(&out);
    return bytes;
}

void sendRecSeeds()
{
    TSendRec rec = mailRecord();
    // One byte and a text follow the fixed-size record. Because the expression starts with a
    // QByteArray, adding a char appends it instead of doing arithmetic.
    seed("send_rec", "mail", bytesOf(rec.bytes(), TSendRec::kSize) + '\x04' + "Neuer Betreff");
    seed("send_rec", "mail-to", bytesOf(rec.bytes(), TSendRec::kSize) + '\x01' + "anna@example.org");
}

void addrRecSeeds()
{
    // The address belongs to no account: the weak pointer is empty, and the record is built from
    // the texts given here alone.
    CApiAddress address(nullptr, std::weak_ptr<CApiAccount>());
    address.initializeWithUser(QStringLiteral("Bernd Kurz"), QStringLiteral("bernd@example.org"),
                               QStringLiteral("b.kurz@example.org"), QStringLiteral("+49 30 1234"),
                               QStringLiteral("+49 30 5678"), QStringLiteral("+49 170 1234"), QStringLiteral("-12"));
    TSendRec sendRec;
    TAddrRec addrRec;
    // Fills both records from the address, but only the address record goes into the seed.
    address.addressToRecord(&sendRec, &addrRec);
    seed("addr_rec", "entry", bytesOf(addrRec.bytes(), TAddrRec::kSize));
}

void addressEntrySeeds()
{
    TAddrRec rec;
    rec.setDefaultAddress(2);
    // Pairs of a text tag and its value. The entry's texts share one tagged text area, so the tag
    // and not the position tells them apart.
    const std::pair<uint8_t, const char*> texts[] = {{4, "Carla Ruiz"}, {41, "carla@ruiz.example"}, {10, "+34 91 1"},
                                                     {43, "+34 600 1"}, {17, "\f"}, {35, "Ruiz S.L."}};
    for (const auto& [tag, text] : texts)
        _addstrbyid2(rec.Text(), TAddrRec::kTextSize, text, 0, -1, tag);
    // Builds one variable-length field record: total length at 0, type at 2, the number 1 at 4,
    // the name from 10 and the value from 70. A name therefore has at most 60 bytes.
    const auto field = [](const char* name, uint16_t type, const QByteArray& value) {
        QByteArray record(70, '\0');
        record += value;
        // A value shorter than four bytes is padded, so a record has at least 74 bytes. "Vip" with
        // its four bytes gives exactly 74, "Met" with eight gives 78.
        if (record.size() < 74)
            record.append(74 - record.size(), '\0');
        // Written after the value and the padding were added, so that the length covers both. The
        // pointer is fetched again because growing the array may have moved its data.
        wire::put16(reinterpret_cast<uint8_t*>(record.data()), 0, uint16_t(record.size()));
        wire::put16(reinterpret_cast<uint8_t*>(record.data()), 2, type);
        wire::put16(reinterpret_cast<uint8_t*>(record.data()), 4, 1);
        std::memcpy(record.data() + 10, name, std::strlen(name));
        return record;
    };
    const QByteArray fields = field("eMail3", 0, QByteArray("c.ruiz@ruiz.example") + '\0')
                              + field("Vip", 5, u32(0xFFFFFFFF)) + field("Met", 4, u32(0x12345678) + u32(0x01D00000));
    // The field records follow the fixed-size entry directly; the second seed is the same entry
    // with nothing behind it.
    seed("address_entry", "entry-with-fields", bytesOf(rec.bytes(), TAddrRec::kSize) + fields);
    seed("address_entry", "entry", bytesOf(rec.bytes(), TAddrRec::kSize));
}

void serverListSeeds()
{
    // The length has to be given because the first byte is zero: two leading bytes, 6 + 11 + 6
    // letters and two tabs make 27. The first byte also differs between the three seeds of this
    // target: 0, 1 and 2.
    seed("server_lists", "categories", QByteArray("\x00\x03Kunden\tLieferanten\tPresse", 27));
    // One leading byte and a record of 286 bytes. The offsets below are written as 1 plus the
    // place within the record, so the name lies at 2 and the dialling code at 33.
    QByteArray country(1 + 286, '\0');
    country[0] = 1;
    std::memcpy(country.data() + 1 + 2, "Deutschland", 11);
    std::memcpy(country.data() + 1 + 33, "+49", 3);
    seed("server_lists", "country", country);
    seed("server_lists", "broadcast", QByteArray("\x02;  Alle Kunden\r\nfax:030 1\r\n"));
}

void contactLineSeeds()
{
    // An entry: display, e-mail, second e-mail, fax, second fax, voice, SMS, company, change value,
    // further addresses, file path, default address; then a second entry cut short.
    const auto z = [](const char* text) { return QByteArray(text) + '\0'; };
    // Further addresses: a kind byte before each zero-terminated text. This block takes 1 + 15 + 1
    // + 6 = 23 bytes.
    const QByteArray block = QByteArray("\x00", 1) + z("drei@x.example") + QByteArray("\x01", 1) + z("030 9");
    // Empty fields are still written as a lone terminator, since the reader can tell fields apart
    // only by their order. The length before the block counts its own two bytes: 23 + 2 = 25.
    QByteArray entry = z("Berger, Anna") + z("anna@x.example") + z("") + z("030 1234") + z("") + z("") + z("0171 5")
                       + z("ACME") + u32(0x01020304) + u16(size_t(block.size()) + 2) + block
                       + z("\\\\S\\QORVEL\\kunden\\0000000A") + QByteArray("\x03", 1);
    // Twenty bytes of the second entry are "Berger, Anna" with its terminator (13) and the first 7
    // of the e-mail address, so the input stops inside a field.
    seed("contact_lines", "entries", QByteArray("\x00", 1) + entry + entry.left(20));
    // The length claims 2049 bytes, but only six follow: "path" with its terminator and the last
    // byte. A reader that moved on by the length would leave the input.
    seed("contact_lines", "untrusted-block", QByteArray("\x00", 1) + z("X") + z("a@b") + z("") + z("") + z("") + z("")
                                                 + z("") + z("") + u32(1) + u16(2049) + z("path") + QByteArray("\x02", 1));
    seed("contact_lines", "users", QByteArray("\x01", 1) + z("Anna Berger") + z("AB,anna@x.example,,ab2")
                                       + z("Bernd Kurz") + z("bernd@x.example"));
}

void listingSeeds()
{
    // Archive listing: display name, category, preferred type, fax, second fax, e-mail, second
    // e-mail, SMS, phone; two lines.
    QByteArray lines;
    // Both lines have the same values and differ only in the name. Two zeros in a row are an empty
    // field, here the second fax number and the second e-mail address.
    for (const char* who : {"Anna Berger", "Bernd Kurz"}) {
        lines += QByteArray(who) + '\0' + u32(3) + '\x02' + "+49 30 1234" + '\0' + '\0' + "anna@example.org" + '\0'
                 + '\0' + "+49 170 1" + '\0' + "-12" + '\0';
    }
    // The head is a kind byte and the number of lines, so the 2 has to agree with the loop above.
    seed("listing_lines", "archive", QByteArray("\x00\x02", 2) + lines);
    // User list: name, extension, display user, addresses, account block (length, id, logins, mail).
    QByteArray account = QByteArray(1, '\0') + u32(7) + u32(1) + "anna@example.org" + '\0';
    // The length byte counts the whole block including itself: 1 + 4 + 4 + 16 + 1 = 26. It can
    // only be set once the block is complete, and before the block is copied into the user line.
    account[0] = char(account.size());
    const QByteArray user = QByteArray("anna") + '\0' + "!12" + '\0' + "Anna Berger" + '\0' + "anna@example.org" + '\0' + account;
    seed("listing_lines", "users", QByteArray("\x01\x01", 2) + user);
}

void textSeeds()
{
    // The third line has an odd number of quote marks and a byte that is not valid UTF-8 on its
    // own, so it tries both the quoting and the text decoding of the reader.
    seed("address_lines", "lines",
         "\"Anna Berger\" <anna@example.org>\r\nbernd@qorvel-dev.example\r\n\"Zo\x89 \"\" <zoe@example.org>\r\n");
    seed("attendee_lines", "lines",
         "\"Anna Berger\" <anna@example.org>,00000007,00000001,00000000 00000000\r\n"
         "bernd@qorvel-dev.example,00000008,00000003,0000002A 00000001\r\n");
    // The subject has single-byte umlauts while the body has UTF-8, with the switching commands
    // between them. The literal is split before "e" because a hexadecimal escape takes in every
    // hex digit that follows: "\xE1e" would be one escape.
    seed("job_commands", "mail",
         "@@DATAFORMAT eMail\r\n@@SETSRSTR 55 Anna Berger\r\n@@UTF8COMMANDS 0\r\n"
         "@@NUMBERLIST eMail: bernd@qorvel-dev.example\r\n@@NUMBERLIST eMail: out@example.org|{cc}\r\n"
         "@@UTF8BODY\r\n@@ORIGTRACKINGID 5, 6\r\n@@SUBJECT Gr\x81\xE1" "e\r\n@@UTF8COMMANDS 1\r\n"
         "Hallo Zo\xC3\xAB,\r\nEnde\r\n@@NewAttachment \\\\QORVEL-DEV\\QORVEL\\API\\K3F0A2M7.JOB\r\n");
    seed("job_commands", "fax", "@@DATAFORMAT FAX\r\n@@NUMMER 0049 30 1234\r\n@@PRIORITY 2\r\n@@UTF8COMMANDS 0\r\n"
                                "@@FROM J\x81rgen\r\nText\r\n");
    // A recipient list without job commands: a comment line, addresses with and without a type in
    // front, a name with a number, and a trailing part in braces.
    seed("job_commands", "broadcast", "; Alle Kunden\r\neMail:bernd@qorvel-dev.example\r\nfax:+49 30 1234567\r\n"
                                      "+49 30 555\r\nHerr M\x81ller: 0123\r\nsms:0171 1|{cc}\r\n");
}

void keyedArchiveSeeds()
{
    // One value of each kind: text, integer, boolean, bytes, date, and a list that holds an empty
    // map. The text contains characters that markup has to escape, and the bytes start with a
    // zero, hence their explicit length.
    QVariantMap object;
    object.insert(QStringLiteral("name"), QStringLiteral("Qorvel <dev> & \u00FC"));
    object.insert(QStringLiteral("port"), 10267);
    object.insert(QStringLiteral("kerberos"), true);
    object.insert(QStringLiteral("key"), QByteArray("\x00\x01\xFE", 3));
    object.insert(QStringLiteral("when"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    object.insert(QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantMap{}});
    QVariantMap root;
    root.insert(QStringLiteral("root"), object);
    // The leading byte goes with the form that follows: 0 for a whole document, whose object lies
    // under "root", and 1 for a single element, which is the object itself.
    seed("keyed_archive", "document", QByteArray(1, '\0') + PropertyList::write(root, PropertyList::Form::Document));
    seed("keyed_archive", "element", QByteArray(1, '\1') + PropertyList::write(object, PropertyList::Form::Element));
}

void profileSeeds()
{
    QTemporaryDir home;
    // Has to come before the first write: it sends the preferences to an empty folder, so that the
    // user's own are neither changed nor copied into the corpus. The folder is removed when this
    // function returns.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // Section, key names and server name are those the profile_store target asks for, so its
    // lookups find real values from the first run on.
    WriteProfileInt32("Fuzz", "Number", 42);
    WriteProfileString("Fuzz", "Text", QStringLiteral("Gr\u00FC\u00DFe"));
    WriteProfileBinary("Fuzz", "Data", QByteArray("\x01\x02\x03", 3));
    WriteServerProfileString("Fuzz", QStringLiteral("server"), "Text", QStringLiteral("x"));
    const QString host = QSysInfo::machineHostName();
    for (const auto& [domain, name, flag] :
         {std::tuple{QStringLiteral("com.pelquin.Qorvel.qz-Client.Fuzz"), "section", '\0'}}) {
        QFile f(PreferencesStore::filePath(domain));
        // The machine's name is replaced by a placeholder, which the target turns back into the
        // name of the machine it runs on. Otherwise the seed would reach the current host's group
        // only where it was made.
        if (f.open(QIODevice::ReadOnly))
            seed("profile_store", name, QByteArray(1, flag) + f.readAll().replace(host.toUtf8(), "%HOST%"));
    }
    ServerEntry entry;
    entry.setServer(QStringLiteral("qorvel-dev"));
    Settings::setLastServer(&entry);
    QFile f(PreferencesStore::filePath(QStringLiteral("com.pelquin.Qorvel.qz-Client")));
    // The leading 1 makes the target read the input as the saved server list, since it tests the
    // lowest bit of byte 0. The section seed above carries a 0.
    if (f.open(QIODevice::ReadOnly))
        seed("profile_store", "servers", QByteArray(1, '\1') + f.readAll().replace(host.toUtf8(), "%HOST%"));
}

void recurrenceSeeds()
{
    TSendRec rec = mailRecord();
    rec.setKind(5);
    // Weekly on Monday and Wednesday, every week, ending after 10 occurrences.
    rec.setReminderBits(0x51000000u | (1u << 8) | 0x0A);
    rec.setArchiveProtocolPrinter(10);
    // The record is followed by the window's start and its length in seconds. The start is 10000
    // seconds before the send time, so the first occurrence lies inside. The target takes the
    // length modulo 550 days, which leaves both 60 and 400 days as they are.
    seed("recurrence", "weekly", bytesOf(rec.bytes(), TSendRec::kSize) + u32(1699990000) + u32(60 * 86400));
    rec.setReminderBits(0x92000000u | 15);
    // The same record is used again, so the end value has to be replaced along with the rule: the
    // 10 of the weekly rule was a count of occurrences.
    rec.setArchiveProtocolPrinter(1800000000);
    seed("recurrence", "daily", bytesOf(rec.bytes(), TSendRec::kSize) + u32(1699990000) + u32(400 * 86400));
}

void replySeeds()
{
    QByteArray data(512, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(data.data()), 0, 0x5EA1);
    const QByteArray plain = reply(700, 1, 0, data);
    // The order follows the target's calls: a reply for the first request, a stream in two chunks
    // (the first says more follow, the second is the last), then another reply for the reads after
    // it.
    seed("replies", "plain", plain + chunk(PKT_OPT_MORE, "abcd") + chunk(PKT_OPT_LAST, "efghijklmnop") + plain);
    // The long reply carries 1000 data bytes, more than the 512 of a plain packet, and is followed
    // by a stream that is complete in one chunk.
    seed("replies", "long", reply(700, 1, 0, QByteArray(1000, '\xAB'), true) + chunk(0, "whole"));
    // Two events come before the reply, so the client has to hand them on while it still waits for
    // its answer. Code 43 is also what chatEventSeeds() writes at the head of its blocks.
    seed("replies", "events", reply(0, 0, PKT_OPT_EVENT, eventRecord(5, "\\\\QORVEL-DEV\\QORVEL\\ARCHIVE\\", {3, 4}))
                                  + reply(0, 0, PKT_OPT_EVENT, eventRecord(43, "", {})) + plain);
}

void loginSeeds()
{
    TFWInfoRec info;
    info.setVIntern(2200);
    info.setVersion(0x00070201);
    const QByteArray infoReply = reply(80, 1, 0, bytesOf(info.b.data(), TFWInfoRec::kSize));
    tag_SLLoginResponse login;
    login.setUpdateVIntern(2700);
    const QByteArray loginReply = reply(0, 1, 0, bytesOf(login.b.data(), tag_SLLoginResponse::kSize));
    const QByteArray type2 = challenge(0x00000207 | 0x00020000);
    QByteArray final(512, '\0');
    // The order is that of a login: server information, login answer, the challenge with its
    // length in front, then the final reply. The challenge is not wrapped in a packet, so only the
    // 32-bit length tells where it ends.
    seed("login", "ntlm", infoReply + loginReply + u32(uint32_t(type2.size())) + type2 + reply(195, 0, 0, final));
    tag_SLLoginResponse invalid;
    // The refusal is a text at the start of the response, in a packet whose status is 1 as for the
    // accepted login. The input ends there, with no challenge after it.
    std::memcpy(invalid.b.data(), "Invalid User", 12);
    seed("login", "invalid-user", infoReply + reply(0, 1, 0, bytesOf(invalid.b.data(), tag_SLLoginResponse::kSize)));
}

void ntlmSeeds()
{
    const QByteArray plain = challenge(0x00000207 | 0x00020000);
    // The 16-bit length separates the challenge from what comes after it. Here that is nothing;
    // the sealing seed has 40 more bytes behind the message.
    seed("ntlm_challenge", "plain", QByteArray(1, '\0') + u16(size_t(plain.size())) + plain);
    const QByteArray sealing = challenge(0xE2088235);
    seed("ntlm_challenge", "sealing", QByteArray(1, '\1') + u16(size_t(sealing.size())) + sealing + QByteArray(40, '\x5A'));
}

void wrappedSeeds()
{
    QByteArray data(512, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(data.data()), 0, 0x5EA1);
    const QByteArray plain = reply(250, 1, 0, data);
    const QByteArray event = reply(0, 0, PKT_OPT_EVENT, eventRecord(6, "", {1}));
    const QByteArray longReply = reply(250, 1, 0, QByteArray(300, '\x07'), true);
    // Each packet is preceded by its own length, because plain and long packets differ in size:
    // the first two take 576 bytes each, the long one its header and 300 bytes. The event comes
    // first, before the reply.
    seed("wrapped_frames", "replies", u16(size_t(event.size())) + event + u16(size_t(plain.size())) + plain
                                          + u16(size_t(longReply.size())) + longReply);
}

void serverRequestSeeds()
{
    TRequestPacket info;
    info.setWhat(80);
    TRequestPacket login;
    login.setWhat(0);
    std::memcpy(login.Data(), "anna", 4);
    TRequestPacket exchange;
    exchange.setWhat(195);
    ntlm_type1 t1{};
    t1.flags = 0x00000207;
    ntlm_buf out{0, nullptr};
    QByteArray negotiate;
    // Only the flags are set, which is enough for a type 1 message. As in challenge(), the bytes
    // are copied before the buffer is freed, and a failure leaves them empty.
    if (heim_ntlm_encode_type1(&t1, &out) == 0)
        negotiate = QByteArray(static_cast<const char*>(out.data), qsizetype(out.length));
    heim_ntlm_free_buf(&out);
    // The client's side of a login: information request, login with the user name, the request
    // numbered 195, then the negotiate message with its 32-bit length in front.
    seed("server_requests", "login", bytesOf(info.bytes(), TRequestPacket::kSize) + bytesOf(login.bytes(), TRequestPacket::kSize)
                                          + bytesOf(exchange.bytes(), TRequestPacket::kSize)
                                          + u32(uint32_t(negotiate.size())) + negotiate);
    // The size given here has to match setDataSize() and the 664 bytes taken below, which are the
    // 64-byte header and 600 bytes of data.
    TRequestPacket longRequest(600);
    longRequest.setWhat(198);
    longRequest.setFuncNr(1);
    longRequest.setOptions(PKT_OPT_LONG_REQUEST);
    longRequest.setDataSize(600);
    seed("server_requests", "long", bytesOf(info.bytes(), TRequestPacket::kSize) + bytesOf(longRequest.bytes(), 664));
}

void propertySeeds()
{
    QByteArray fields = QVAllocateFieldString(QStringLiteral("Projekt"), 1, 12);
    fields += QVAllocateField("Nummer", 2, 4);
    seed("field_defs", "values", fields);
    // Single records of every kind the address editor's all-fields list knows, and one it does not.
    const auto field = [](const char* name, uint16_t type, const QString& text, const QByteArray& value) {
        DevAddressField f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.text = text;
        f.value = value;
        return DevAddressFixture::fieldRecord(f);
    };
    seed("address_fields", "text", field("Department", 0, QStringLiteral("Vertrieb \u00D6st"), {}));
    seed("address_fields", "number", field("Children", 1, QStringLiteral("3"), {}));
    seed("address_fields", "date", field("BirthDayDate", 4, {}, u32(0xD53E8000u) + u32(0x01A5C2F1u)));
    seed("address_fields", "yes-no", field("Member", 5, {}, u32(0xFFFFFFFFu)));
    // Type 9 is the kind the list does not know; its six bytes are neither a four-byte nor an
    // eight-byte value as in the seeds above.
    seed("address_fields", "other-type", field("Foreign", 9, {}, QByteArray("\x01\x02\x03\x04\x05\x06", 6)));
    QByteArray exclusions;
    // Two pairs of times. In each the second is 86400 seconds, one day, after the first.
    for (uint32_t t : {1700000000u, 1700086400u, 1700600000u, 1700686400u})
        exclusions += u32(t);
    seed("exclusions", "pairs", exclusions);
    QByteArray list;
    for (const char* name : {"Bericht.pdf", "ein sehr langer Name einer Datei mit Umlauten \x84.txt"}) {
        TBinFileHdr entry;
        entry.setDescription("Anhang");
        // SetBfxShortName() gets nothing but the entry, so the file name has to be in place before
        // it is called. The second name is long on purpose, so that the two forms of the name
        // differ.
        SetBfxFileName(entry, QString::fromLatin1(name));
        SetBfxShortName(entry);
        SetBfxFileSize(entry, 123456);
        entry.setFileTime(1700000000);
        list += bytesOf(entry.bytes(), TBinFileHdr::kSize);
    }
    seed("attachment_list", "two", list);
}

void chatSeeds()
{
    // Each reply: its length, then the packet from `Status` on (Status, Flags, ExtFlags, GID, Options,
    // UID, Anzahl, Pos, Offset, Reserve1, DataSize, data).
    auto answer = [](uint16_t status, int32_t gid, int32_t pos, const QByteArray& data) {
        TRequestPacket p;
        p.setStatus(status);
        p.setGID(gid);
        p.setPos(pos);
        std::memcpy(p.Data(), data.constData(), std::min<size_t>(size_t(data.size()), 512));
        // The first 34 bytes of the packet, up to `Status`, are left out. The length in front is
        // therefore 576 - 34 = 542, and it is the same for each answer whatever its data.
        const QByteArray bytes = bytesOf(p.bytes() + 34, TRequestPacket::kSize - 34);
        return u16(size_t(bytes.size())) + bytes;
    };
    QByteArray ids(3, '\0');
    // An id list: a flag byte saying that more follow, a zero byte, the number of ids and then the
    // ids, 3 + 2 * 4 = 11 bytes. The count has to agree with the words added below.
    ids[0] = ChatWire::kMore;
    ids[2] = 2;
    ids += u32(7) + u32(8);
    QByteArray topic(6, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(topic.data()), ChatWire::kLinkRecord, 3);
    topic += "\\\\QORVEL-DEV\\QORVEL\\ARCHIVE\\user\\00000007\\in\\";
    // The order of the answers is the order of the conversation. The list with the "more" flag is
    // followed by one of three zero bytes, which has no flag and no ids and so ends the listing.
    seed("chat_replies", "conversation",
         answer(1, 77, 0, {}) + answer(1, 77, 0, {}) + answer(1, 0, 0, ids) + answer(1, 0, 0, QByteArray(3, '\0'))
             + answer(1, 0, 0, topic) + answer(1, 0, 41, {}) + answer(1, 0, 42, {}));
}


// Chat event blocks as the development server sends them (a message in three parts, cut between
// characters, and a typing mark), and a stored history of two records.
void chatEventSeeds()
{
    // 300 characters of two bytes each and 150 of one byte make 750 bytes. Cutting at a fixed byte
    // count could split an umlaut, which is why splitText() does the cutting.
    const QByteArray text = QString(300, QChar(u'\u00e4')).toUtf8() + QByteArray(150, 'x');
    const std::vector<QByteArray> parts = DevChatWire::splitText(text);
    QByteArray blocks;
    for (size_t i = 0; i < parts.size(); ++i) {
        uint8_t b[592] = {};
        wire::put32(b, 0, 43);
        // Set to 1 on each part but the last. The parts otherwise differ only in their text; the
        // numbers around it are repeated in each block.
        b[4] = i + 1 < parts.size() ? 1 : 0;
        b[5] = 3;
        wire::put32(b, 6, 5);
        wire::put32(b, 10, 7);
        wire::put32(b, 14, 1);
        wire::put32(b, 18, 0x2A3B4C5D);
        wire::put32(b, 22, 0x01D9);
        // The text has the 399 bytes from 28 up to 427, where the next number starts, so no part
        // may be longer. The block starts as zeros, so a shorter part is followed by a zero.
        std::memcpy(b + 28, parts[i].constData(), size_t(parts[i].size()));
        wire::put32(b, 427, 4711);
        blocks += bytesOf(b, sizeof b);
    }
    // A typing mark uses the same block size with 7 in byte 5 in place of 3, and carries no text.
    uint8_t typing[592] = {};
    wire::put32(typing, 0, 43);
    typing[5] = 7;
    wire::put32(typing, 6, 9);
    wire::put32(typing, 10, 1);
    wire::put32(typing, 14, 5);
    blocks += bytesOf(typing, sizeof typing);
    seed("chat_events", "message", blocks);
    // The inner call starts an empty history with the first record, and the outer one adds the
    // second to its result. The second text has umlauts and is passed as UTF-8.
    const QByteArray history = DevChatWire::appendHistory(
        DevChatWire::appendHistory({}, {7, 8}, DevChatWire::historyRecord(1, 1, 4711, 7, 1, 133000000000000000LL, "Hallo")),
        {7, 8}, DevChatWire::historyRecord(2, 1, 4711, 8, 1, 133000000600000000LL, QStringLiteral("Grüße").toUtf8()));
    seed("chat_events", "history", history);
}

}  // namespace

// Server event records: 592 bytes, little-endian; record numbers 1, 2, ... fill the whole area.
QByteArray eventRecord(int32_t code, const QByteArray& folder, int32_t count, int32_t unread)
{
    uint8_t r[592] = {};
    wire::put32(r, 0, uint32_t(code));
    // Up to 260 bytes are copied, which fills the space from 4 to the count at 264. A folder of
    // exactly that length has no terminator.
    std::memcpy(r + 4, folder.constData(), size_t(std::min<qsizetype>(folder.size(), 260)));
    // Written as given, whatever it is: the area from 272 holds 80 numbers, 272 + 4 * 80 = 592. A
    // larger count claims records that the block does not have.
    wire::put32(r, 264, uint32_t(count));
    wire::put32(r, 268, uint32_t(unread));
    for (uint32_t i = 0; i < 80; ++i)
        wire::put32(r, 272 + 4 * i, i + 1);
    return bytesOf(r, sizeof r);
}

// For events without a folder or record list: the code, two words behind it and zeros up to 592
// bytes, so the size is that of the other server events.
QByteArray wordsRecord(int32_t code, uint32_t at4, uint32_t at8)
{
    uint8_t r[592] = {};
    wire::put32(r, 0, uint32_t(code));
    wire::put32(r, 4, at4);
    wire::put32(r, 8, at8);
    return bytesOf(r, sizeof r);
}

void serverEventSeeds()
{
    const QByteArray inbox("\\\\qorvel-dev\\anna\\in");
    seed("server_events", "added", eventRecord(5, inbox, 1, 1));
    // 200 records are announced where 80 fit. A reader that followed the count would read past the
    // block.
    seed("server_events", "count-200", eventRecord(4, inbox, 200, 0));
    // The path fills its field to the last byte, so a search for its end runs on into the count
    // unless it is bounded.
    seed("server_events", "path-without-nul", eventRecord(1, QByteArray(260, 'A'), 2, 0));
    seed("server_events", "user-login", wordsRecord(10, 8, 3));
    seed("server_events", "number", wordsRecord(40, 77, 0));
    seed("server_events", "connection-back", wordsRecord(21, 0, 0));
}

// Datagrams as the search reads them: a length byte before each answer.
QByteArray datagrams(const std::vector<QByteArray>& answers)
{
    QByteArray run;
    for (const QByteArray& a : answers)
        run += char(uint8_t(a.size())) + a;
    return run;
}

void serverBroadcastSeeds()
{
    const int32_t v6 = ServerConfig::packVersion(QStringLiteral("6.0.0"));
    const QByteArray alpha = DevDiscovery::answer({QStringLiteral("Alpha"), 2700, v6});
    seed("server_broadcast", "one-server", datagrams({alpha}));
    // The two names differ only in upper and lower case, so this seed reaches the rule for servers
    // that answer twice.
    seed("server_broadcast", "same-name-twice",
         datagrams({alpha, DevDiscovery::answer({QStringLiteral("ALPHA"), 2700, v6})}));
    // The answers come in an order that is not the sorted one, which would be Archive, beta,
    // mailhost.
    seed("server_broadcast", "three-to-sort",
         datagrams({DevDiscovery::answer({QStringLiteral("mailhost"), 2700, v6}),
                    DevDiscovery::answer({QStringLiteral("Archive"), 2611, v6}),
                    DevDiscovery::answer({QStringLiteral("beta"), 2610, v6})}));
    seed("server_broadcast", "name-of-31-bytes",
         datagrams({DevDiscovery::answer({QStringLiteral("a-server-name-of-31-bytes-exact"), 2700, v6})}));
    seed("server_broadcast", "utf8-name",
         datagrams({DevDiscovery::answer({QStringLiteral("M\u00fchle-\u00e9t\u00e9"), 2700, v6})}));
    // One answer is cut to 44 bytes and the other has 20 bytes too many. The length bytes are
    // right for both, so it is the size of the answer itself that is tested.
    seed("server_broadcast", "short-and-long", datagrams({alpha.left(44), alpha + QByteArray(20, 'Z')}));
}

void feedRecordSeeds()
{
    TDGRSSREC feed;
    feed.setStatus(TDGRSSREC::kActivated | TDGRSSREC::kHighPriority);
    feed.setName(QStringLiteral("Pelquin.Software"));
    feed.setUID(0x1A2B);
    feed.setRecNo(3);
    feed.setNo(1);
    feed.setTagText(TDGRSSREC::kTagUrl, QStringLiteral("http://news.pelquin-software.example/rssEng.asp"));
    // The zero appended here is a single char and not the start of a string, so it stays in the
    // seed. The address after it is separate from the one stored in the record.
    seed("feed_record", "feed", bytesOf(feed.bytes(), TDGRSSREC::kSize) + '\x00' + "http://other.example/rss");

    TDGRSSREC folder;
    folder.setStatus(TDGRSSREC::kArchive | TDGRSSREC::kActivated);
    folder.setName(QStringLiteral("Posteingang"));
    folder.setTagText(TDGRSSREC::kTagArchivePath, QStringLiteral("\\\\QORVEL-DEV\\QORVEL\\archive\\user\\00001A2B\\in"));
    folder.setTagText(TDGRSSREC::kTagUrl, QStringLiteral("http://x.example/"));
    seed("feed_record", "folder", bytesOf(folder.bytes(), TDGRSSREC::kSize) + '\x01' + "\\\\S\\other");

    // A text list without end and a name without terminator.
    TDGRSSREC damaged;
    // Written straight into the bytes instead of through the setters. The text area is filled to
    // its end with 0x01, so no zero inside it stops a walk through the tags.
    std::memset(damaged.bytes() + 2, 'N', 100);
    std::memset(damaged.bytes() + TDGRSSREC::kTextOffset, 0x01, TDGRSSREC::kTextSize);
    seed("feed_record", "unterminated", bytesOf(damaged.bytes(), TDGRSSREC::kSize) + '\x00' + QByteArray(300, 'u'));
}

// Entries of the user configuration file: u16 number, u8 kind (0 long, 1 string, 2 binary), u16
// length, the bytes.
QByteArray configEntry(uint16_t number, uint8_t kind, const QByteArray& bytes)
{
    // The head has five bytes, so a 32-bit value makes an entry of nine. The length is taken from
    // the bytes, which means that a record cut short still forms a well-framed entry.
    return u16(number) + QByteArray(1, char(kind)) + u16(size_t(bytes.size())) + bytes;
}

void configSeeds()
{
    auto favourite = [](const char* path, const char* title, uint8_t pos, uint32_t itemFlags) {
        TOTLSaveNew x;
        x.setSzPath(QString::fromLatin1(path));
        x.setSzText(QString::fromLatin1(title));
        x.setNPos(pos);
        x.setDwItemFlags(itemFlags);
        return x.toByteArray();
    };
    const QByteArray in = favourite("\\\\S\\QORVEL\\ARCHIVE\\USER\\00000007\\in", "In", 1, TOTLSaveNew::kItemHasImage);
    const QByteArray work = favourite("\\\\S\\QORVEL\\ARCHIVE\\work", "Work", 2, 0);
    // Puts complete and cut entries side by side: 101 holds only 10 bytes of a favourite, and the
    // numbers jump from 201 to 203, so a reader that counts upwards meets a gap.
    seed("config_file", "entry-cases",
         configEntry(1, 0, u32(8)) + configEntry(2, 0, u32(10)) + configEntry(100, 2, work)
             + configEntry(101, 2, work.left(10)) + configEntry(200, 2, in) + configEntry(201, 2, work)
             + configEntry(203, 2, work) + configEntry(1000, 1, "Ordner") + configEntry(2000, 2, "PICTURE"));
    seed("config_file", "first-use", configEntry(1, 0, u32(0)));
    seed("config_file", "short-favourite",
         configEntry(1, 0, u32(4)) + configEntry(200, 2, work) + configEntry(201, 2, in.left(616)));
    // makeRun() may give nothing, in which case the seed is left out. The run is limited to its
    // first 600 bytes, so it may end inside a record.
    const std::optional<QByteArray> folders = ReminderFolderRecord::makeRun(
        {{QStringLiteral("\\\\S\\QORVEL\\ARCHIVE\\USER\\00000007\\in"), 0},
         {QStringLiteral("\\\\S\\QORVEL\\ARCHIVE\\USER\\00000007\\out"), ReminderFolderRecord::StateOutBox},
         {QStringLiteral("\\\\S\\QORVEL\\ARCHIVE\\common"), ReminderFolderRecord::StateNotWatched}});
    if (folders)
        seed("config_file", "watched-folders", configEntry(1, 0, u32(8)) + configEntry(3, 2, folders->left(600)));
}

// The printer daemon's link: framed requests (byte 0 below 0x40: pieces of 1 to 64 bytes, the
// daemon's limit), one bare request (byte 0 with 0x80) and framed answers.
void linkSeeds()
{
    sendora::FaxJobRequest request;
    request.pdf = QByteArray("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
    request.userName = QStringLiteral("anna");
    request.title = QStringLiteral("Angebot.pdf");
    request.copies = 2;
    request.jobId = 4711;
    const QByteArray encoded = sendora::encodeRequest(request);
    // Byte 0 is one less than the piece size: 6 gives pieces of 7 bytes, and 63 in the next seed
    // gives the largest, 64.
    seed("link_frames", "request-in-pieces-of-7", QByteArray(1, char(6)) + RequestLink::frame(encoded));
    seed("link_frames", "request-whole", QByteArray(1, char(63)) + RequestLink::frame(encoded));
    seed("link_frames", "request-bare", QByteArray(1, char(0x80)) + encoded);
    seed("link_frames", "answer-yes", QByteArray(1, char(0x40)) + RequestLink::frame(sendora::encodeAnswer(sendora::FaxJobAnswer::accepted())));
    // A frame around nothing, read as an answer: the framing is complete but leaves no bytes to
    // decode.
    seed("link_frames", "empty-frame", QByteArray(1, char(0x40)) + RequestLink::frame(QByteArray()));
}

void printStreamSeeds()
{
    // "%PDF" first appears in the middle of the title line, where it must not count. Three lines
    // are dropped, and what is kept starts at "%PDF-1.4".
    seed("print_stream", "preamble", "%!PS-Adobe-3.0\n%%Title: offer %PDF\n\x1b%-12345X@PJL JOB\n%PDF-1.4\n%\xe2\xe3\n");
    // The length of 25 keeps the zero byte and what follows it. The literal is split before
    // "binary" because "b" is a hex digit and would be taken into the escape.
    seed("print_stream", "pdf-only", QByteArray("%PDF-1.7\r\n\0\x01" "binary\n%%EOF\n", 25));
    // No line begins with "%PDF", so the target expects an empty output here, not a failure.
    seed("print_stream", "no-pdf", "%!PS-Adobe-3.0\nshowpage\n");
}

void pdfCommandSeeds()
{
    seed("pdf_commands", "one-command", "Fax to: @@NUMMER 0123 456\nDear Sir or Madam,\n");
    seed("pdf_commands", "two-on-a-line", "@@NUMMER 0123 @@BETREFF Angebot\n");
    // Form feeds separate the pages. The last command ends with the text, without a line break, so
    // its end has to be found there too.
    seed("pdf_commands", "pages", "@@DIALOG\n\fpage two\n@@GRAFIK LOGO.PCX 10,20\n\f@@SERIENFAX");
    // Runs of three and four marker characters, a marker with nothing behind it on its line, and
    // one at the very end of the text.
    seed("pdf_commands", "markers", "@@@@NMR 1@@@ @@\n@@");
}

// Job lists as the printer daemon writes them.
void printJobSeeds()
{
    // Uses the key names the target looks up. The pictures are only named, not created; the target
    // compares the number of names and opens none of them.
    const auto list = [](const QList<PrintCommand>& commands, int pages) {
        QVariantList pictures;
        for (int i = 0; i < pages; ++i)
            pictures += QStringLiteral("/run/user/0/sendora-4711-abcdef/newTiff4711-%1.pcx").arg(i);
        QVariantList archives;
        for (const PrintCommand& c : commands)
            archives += c.archivedData();
        return PropertyList::write(QVariantMap{{sendora::kNumberOfCopies, 1},
                                               {sendora::kTitle, QStringLiteral("Offer")},
                                               {sendora::kPictureList, pictures},
                                               {sendora::kCommands, archives}});
    };
    PrintCommand graphic(QStringLiteral("GRAFIK LOGO.PCX"), QRectF(72, 700, 80, 12), 1);
    graphic.setGraphicPos(QRectF(201, 226.235, 143, 35));
    // A number command and no dialog command, the case in which the target expects a direct send.
    seed("print_job", "direct", list({PrintCommand(QStringLiteral("NUMMER 0123"), QRectF(72, 700, 80, 12), 0)}, 2));
    // The number is there again, but the dialog command rules out a direct send. The last command
    // also carries a place for its graphic on the page.
    seed("print_job", "dialog", list({PrintCommand(QStringLiteral("DIALOG")), PrintCommand(QStringLiteral("NUMMER 0123")),
                                      PrintCommand(QStringLiteral("BETREFF Angebot"), QRectF(), 1), graphic}, 3));
    seed("print_job", "no-commands", list({}, 1));
}

// Combine stores: two jobs put aside (the second's commands moved on by the first's pages), and a
// store of one job without commands.
void combineStoreSeeds()
{
    // Writes a job list like the one in printJobSeeds() and adds one more key, the lists of the
    // jobs put together.
    const auto store = [](const QStringList& lists, int pages, const QList<PrintCommand>& commands) {
        QVariantList pictures;
        for (int i = 0; i < pages; ++i)
            pictures += QStringLiteral("/run/user/0/sendora-4711-abcdef/newTiff4711-%1.pcx").arg(i);
        QVariantList archives;
        for (const PrintCommand& c : commands)
            archives += c.archivedData();
        QVariantList jobLists;
        for (const QString& l : lists)
            jobLists += l;
        return PropertyList::write(QVariantMap{{sendora::kNumberOfCopies, 1},
                                               {sendora::kTitle, QStringLiteral("Offer")},
                                               {sendora::kPictureList, pictures},
                                               {sendora::kCommands, archives},
                                               {QStringLiteral("COMBINED_JOB_LISTS"), jobLists}});
    };
    seed("combine_store", "two-jobs",
         store({QStringLiteral("/run/user/0/sendora-4711-abcdef/4711.plist"),
                QStringLiteral("/run/user/0/sendora-4712-fedcba/4712.plist")},
               5,
               {PrintCommand(QStringLiteral("NUMMER 0123"), QRectF(72, 700, 80, 12), 1),
                PrintCommand(QStringLiteral("BETREFF Angebot"), QRectF(72, 700, 80, 12), 2)}));
    // The shortest store: one job list, one page and an empty command list.
    seed("combine_store", "one-job", store({QStringLiteral("/run/user/0/sendora-4711-abcdef/4711.plist")}, 1, {}));
}

// PCX fax pages as the printer daemon writes them (header, run-length rows, trailer), one that ends
// early, one with two planes, and the TIFF of a page.
void pcxTiffSeeds()
{
    const auto page = [](int width, int height, int planes, const QByteArray& rows) {
        QByteArray header(PCXTiff::kHeaderSize, '\0');
        header[0] = 0x0A;
        header[2] = 1;
        header[3] = 1;
        // A PCX header holds the last column and row, not the size, so a width of 1728 is stored
        // as 1727. Both replacements have the length of what they replace, which keeps the later
        // offsets in place.
        header.replace(8, 2, u16(size_t(width - 1)));
        header.replace(10, 2, u16(size_t(height - 1)));
        header[65] = char(planes);
        header.replace(66, 2, u16(size_t(width / 8)));
        return header + rows;
    };
    QByteArray fax;
    // In PCX, a byte with both top bits set is a repeat count in its low six bits for the byte
    // after it. The row with y == 2 gives 63 + 57 + 5 + 63 + 28 = 216 bytes, that is 1728 pixels.
    for (int y = 0; y < 4; ++y)
        fax += y == 2 ? QByteArray("\xFF\xFF\xF9\xFF\xC5\x00\xFF\x55\xDC\xAA", 10) : QByteArray("\xFF\xFF\xFF\xFF\xDA\xFF", 6);
    QByteArray trailer(769, '\0');
    trailer[0] = char(0xC0);
    trailer[4] = trailer[5] = trailer[6] = char(0xFF);
    seed("pcx_tiff", "fax-line", page(1728, 4, 1, fax + trailer));
    // The header announces 40 rows but nine bytes follow. The last of them is a repeat count whose
    // value is missing.
    seed("pcx_tiff", "ends-early", page(1728, 40, 1, fax.left(9)));
    // A row takes two bytes in each of two planes. The repeat count 0xF0 asks for 48 bytes, more
    // than the whole image has, and the data ends with a count that has no value.
    seed("pcx_tiff", "two-planes", page(16, 2, 2, QByteArray("\x0F\x00\xC1\x01\xF0\x00\x10\xC0", 8)));
    // 13 pixels do not fill whole bytes, and 13 / 8 gives a row length of 1 in the header. The
    // data again ends on a count without its value.
    seed("pcx_tiff", "odd-width", page(13, 3, 1, QByteArray("\xC3\x00\x55\xAA\xC1", 5)));
    seed("pcx_tiff", "tiff", PCXTiff::convertBwPcxDataToTiff(page(1728, 4, 1, fax)));
}

// Cover page files (byte 0 even) and form records (byte 0 odd) of the server.
void faxListSeeds()
{
    seed("fax_lists", "cover-page", QByteArray(1, '\0') + "@@;   Standard cover page\r\n@@SUBJECT x\r\n");
    seed("fax_lists", "cover-page-long", QByteArray(1, '\0') + "@@;" + QByteArray(120, 'D') + "\n");
    // Differs from the cover pages above by the missing semicolon after the two markers.
    seed("fax_lists", "not-a-cover-page", QByteArray(1, '\0') + "@@ Title\r\n");
    QByteArray forms(1, '\1');
    // The last name has 98 bytes and fills its record from 2 to 100, so it has no terminator. The
    // replacement keeps the record at 100 bytes, which places the next one correctly.
    for (const auto& [flags, name] : {std::pair<char, QByteArray>{0, "Letter"}, {1, "Hidden"}, {0, QByteArray(98, 'N')}}) {
        QByteArray record(100, '\0');
        record[0] = flags;
        record.replace(2, name.size(), name);
        forms += record;
    }
    seed("fax_lists", "forms", forms);
}

// Row information: the head (flags, field count, fields) and two records' values.
void rowInformationSeeds()
{
    // The target reads the count from the second byte and then four bytes a field, so ten fields
    // make a head of 2 + 4 * 10 = 42 bytes.
    const auto head = [](uint8_t flags, const std::vector<uint32_t>& fields) {
        QByteArray b(1, char(flags));
        b += char(uint8_t(fields.size()));
        for (const uint32_t f : fields)
            b += u32(f);
        return b;
    };
    // Both the number and the text are filled in; encodeValue() gets the field's id along with
    // them to write the value.
    const auto value = [](uint32_t id, uint32_t number, const QByteArray& text = {}) {
        RowInfo::Value v;
        v.number = number;
        v.text = text;
        return RowInfo::encodeValue(id, v);
    };
    RowInfo::StatusBlock mail;
    mail.options = 0x2000 | 0x100;
    mail.status = 0x108;
    mail.statusTime = 1700000000;
    mail.iconNo = 0;
    mail.colorWord = 0x01FF0000;
    const std::vector<uint32_t> inbox = {0x2C140000, 0x10030000, 0x240F3700, 0x10010000, 0x100C0000, 0x10050000,
                                         0x100B0000, 0x181D0068, 0x1C1E002F, 0};
    // The values have to stand in the order of the field list, starting with the status block,
    // because the records hold no field list of their own. No value is written for the closing 0.
    QByteArray record = mail.encode() + value(0x10030000, 0, "anna@qorvel.example") + value(0x240F3700, 0, "Anna Berger")
                        + value(0x10010000, 0, "Quarterly figures") + value(0x100C0000, 0, "") + value(0x10050000, 0, "")
                        + value(0x100B0000, 0, "") + value(0x181D0068, 0x23) + value(0x1C1E002F, 0, {});
    seed("row_information", "inbox-two-records", head(0, inbox) + record + record);
    RowInfo::StatusBlock job;
    job.options = 0x2000;
    job.status = 0x0001;
    job.statusIcon = 11;
    const std::vector<uint32_t> jobs = {0x2C140000, 0x10020000, 0x100C0000, 0x201F000C, 0x0C1A0000, 0};
    // Flag 1 marks the rows as jobs, so this seed reaches rules that the mail rows do not.
    seed("row_information", "job-ended",
         head(1, jobs) + job.encode() + value(0x10020000, 0, "$RS 12") + value(0x100C0000, 0, "3 (busy)")
             + value(0x201F000C, 8) + value(0x0C1A0000, 0x30000000));
    RowInfo::StatusBlock appointment;
    appointment.options = 0x2000;
    appointment.flags = 0x10000000;
    appointment.gsriFlags = 0x0C;
    appointment.iconNo = 3;
    const std::vector<uint32_t> calendar = {0x2C140000, 0x10010000, 0x240F2100, 0x201F005C, 0x201F000C, 0x1C1E002F,
                                            0x30190000, 0x240F3200, 0x240F3600, 0x201F0038, 0x1C1E004E, 0};
    // Flags 6 set bits 1 and 2: full names and absolute dates.
    seed("row_information", "private-appointment",
         head(6, calendar) + appointment.encode() + value(0x10010000, 0, "Review") + value(0x240F2100, 0, "Room 4")
             + value(0x201F005C, 0x20000000) + value(0x201F000C, 9) + value(0x1C1E002F, 0x11) + value(0x30190000, 1700000000)
             + value(0x240F3200, 0, "Berger, Anna") + value(0x240F3600, 0, "Maria") + value(0x201F0038, 1234)
             + value(0x1C1E004E, 4321));
    QByteArray truncated = mail.encode() + value(0x10030000, 0, "no end");
    // Takes the last byte off the text. The target then expects the record to fail and the reader
    // to stay failed with nothing remaining.
    truncated.chop(1);
    seed("row_information", "text-without-end", head(0, inbox) + truncated);
}

// Stored column sets: the set's index, a stored table, a stored quick-finder list.
void columnSetSeeds()
{
    for (int i = 0; i < HeaderIndex::Count; ++i) {
        CMessageGridHeaderInfo set(DefaultHeaderTable(i), QStringLiteral("seed"), 0, -1);
        // One column gets the position -1 and another an unusual width, so that the stored table
        // differs from the default one it was made from.
        set.infoItem()[5].position = -1;
        set.infoItem()[4].width = 321;
        const QByteArray stored = set.storedTable();
        seed("column_set", qPrintable(QStringLiteral("set-%1").arg(i)), QByteArray(1, char(i)) + stored + u32(1) + u32(7));
    }
    CMessageGridHeaderInfo in(DefaultHeaderTable(HeaderIndex::InBox), QStringLiteral("seed"), 0, -1);
    QByteArray foreign = in.storedTable();
    // Puts 99 at byte 184, which is 24 bytes into the fifth row of 40. The three bytes added below
    // are too few for even one 32-bit word of the list that normally follows.
    wire::put32(reinterpret_cast<uint8_t*>(foreign.data()), 4 * 40 + 24, 99);
    seed("column_set", "foreign-column", QByteArray(1, char(HeaderIndex::InBox)) + foreign + QByteArray(3, '\1'));
}

// Entries of an archive's directory: a folder, a shortcut, a hidden entry, a backup session.
void directoryRecordSeeds()
{
    const auto entry = [](uint16_t options, uint32_t flags, const char* path, const char* name, uint32_t archiveFlags) {
        TSendRec r;
        r.setOptions(options);
        r.setFlags(flags);
        r.setRecno(4);
        r.setSymNumber(40);
        r.setSymbolColor(3);
        // Path and name go into the same text area under different tags. The archive's flags are
        // not part of the record and follow it as a separate word.
        _addstrbyid(r.Text(), TSendRec::kTextSize, path, -1, SR_TAG_FILE_NAME);
        _addstrbyid(r.Text(), TSendRec::kTextSize, name, 95, SR_TAG_SUBJECT);
        return bytesOf(r.bytes(), TSendRec::kSize) + u32(archiveFlags);
    };
    seed("directory_record", "folder", entry(0, 0, "\\\\QORVEL-DEV\\QORVEL\\archive\\user\\00000007\\in\\#10 Projects", "#10 Projects", 0x3));
    // Has one more byte after the flags, which the other entries lack, and the option 1 in its
    // record.
    seed("directory_record", "shortcut", entry(1, 0, "\\\\QORVEL-DEV\\QORVEL\\archive\\common", "Common", 0x1) + '\1');
    seed("directory_record", "hidden", entry(0, 0x20, "\\\\QORVEL-DEV\\QORVEL\\x", "x", 0));
    seed("directory_record", "backup-session", entry(0, 0, "\\\\!x2024", "Backup", 0));
    TSendRec open;
    // Each byte of the text area is 0x04, so there is no zero to end the list and only the size of
    // the area can stop a reader.
    std::memset(open.bytes() + TSendRec::kTextOffset, 0x04, TSendRec::kTextSize);
    seed("directory_record", "text-list-without-end", bytesOf(open.bytes(), TSendRec::kSize) + u32(0));
}

// Addresses of the web views' schemes: the first byte picks the scheme written in front (see the
// target), the rest is the address as a page writes it.
void urlSchemeSeeds()
{
    // The scheme byte is a string of its own because "\x0319" would be read as one long escape.
    seed("url_schemes", "res-gif", QByteArray("\x03") + "19");
    seed("url_schemes", "res-png", QByteArray("\x04") + "18.png");
    seed("url_schemes", "qvasync", QByteArray("\x05") + "J%C3%BCrgen%40qorvel.example");
    seed("url_schemes", "qvise-file", QByteArray("\x07") + "%5C%5CQORVEL-DEV%5CQORVEL%5Cin%5CA1B2.$01");
    seed("url_schemes", "qvise-property", QByteArray("\x06") + "\\\\QORVEL-DEV\\QORVEL\\in\\A1B2?pid=3509");
    seed("url_schemes", "qvfile", QByteArray("\x02") + "/home/anna/Bild%20eins.png");
    seed("url_schemes", "mailto", QByteArray("\x08") + "J%C3%BCrgen%20%3Cj@x%3E?subject=Hallo");
    // Built with a count and a fill byte because QByteArray("\x00") would be empty, and the
    // address would then lose its leading byte.
    seed("url_schemes", "plain", QByteArray(1, '\0') + "PHONE:+49%2030%201234");
}

int main(int argc, char** argv)
{
    // Exactly one argument is accepted. Without it nothing is written, and the exit code is 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Has to come before the calls below, which all write under this folder. They do not pass
    // results to one another.
    g_root = QString::fromLocal8Bit(argv[1]);
    sendRecSeeds();
    addrRecSeeds();
    addressEntrySeeds();
    serverListSeeds();
    contactLineSeeds();
    listingSeeds();
    textSeeds();
    keyedArchiveSeeds();
    profileSeeds();
    recurrenceSeeds();
    replySeeds();
    loginSeeds();
    ntlmSeeds();
    wrappedSeeds();
    serverRequestSeeds();
    propertySeeds();
    chatSeeds();
    chatEventSeeds();
    serverEventSeeds();
    serverBroadcastSeeds();
    feedRecordSeeds();
    configSeeds();
    linkSeeds();
    printStreamSeeds();
    pdfCommandSeeds();
    printJobSeeds();
    faxListSeeds();
    pcxTiffSeeds();
    combineStoreSeeds();
    rowInformationSeeds();
    columnSetSeeds();
    directoryRecordSeeds();
    urlSchemeSeeds();
    return 0;
}
