// Display-column data (What 38): the lines of the user list and of an archive's records.
#include "DevServer/SystemRequests.h"
#include "DevServer/AddressLines.h"
#include "QVAPI/connection/Operations.h"
#include "DevServer/DevServer.h"
#include "DevServer/Handlers.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"


#include <algorithm>
#include <cstring>
#include <optional>

using namespace DevSystemRequests;

namespace {

constexpr size_t kShowRecInfoMaxData = 2048 - TRequestPacket::kHeaderSize;  // the client's reply buffer
constexpr size_t kAddrRecTextOffset = 76, kAddrRecTextSize = 436;
// ---------------------------------------------------------------------------------------------
// Display-column data (What 38)

struct ShowRecQuery
{
    QByteArray path;
    std::vector<uint32_t> fields;
    std::vector<int32_t> positions;
};

std::optional<ShowRecQuery> parseShowRecQuery(const TRequestPacket& request, bool wideSlots)
{
    const uint8_t* d = request.Data();
    const size_t limit = TRequestPacket::kDataSize;
    ShowRecQuery q;
    const auto path = dataText(request, 0);
    if (!path)
        return std::nullopt;
    q.path = *path;
    size_t p = size_t(path->size()) + 1;
    if (p >= limit)
        return q;
    const size_t fieldBytes = d[p++];
    if (fieldBytes % 4 || p + fieldBytes > limit)
        return std::nullopt;
    for (size_t i = 0; i < fieldBytes; i += 4)
        q.fields.push_back(wire::u32(d, p + i));
    p += fieldBytes;
    if (p >= limit)
        return q;
    const size_t count = d[p++];
    if (p + 4 * count > limit)
        return std::nullopt;
    for (size_t i = 0; i < count; ++i)
        q.positions.push_back(wideSlots ? wire::i32(d, p + 4 * i) : int32_t(wire::u16(d, p + 4 * i)));
    return q;
}

// One line: the values of the fields in order; field 0 ends the line, unknown fields give nothing.
template <typename Value>
QByteArray buildLine(const std::vector<uint32_t>& fields, Value value)
{
    QByteArray line;
    for (uint32_t field : fields) {
        if (field == 0)
            break;
        line += value(field);
    }
    return line;
}

QByteArray u32Bytes(uint32_t v)
{
    QByteArray b(4, '\0');
    wire::put32(reinterpret_cast<uint8_t*>(b.data()), 0, v);
    return b;
}

QByteArray userLineValue(DevSession& session, const DevUser& user, uint32_t field)
{
    switch (field) {
    case 0x10010000:
        return StringCustom::cStringUsingDOSLatinEncoding(user.login) + '\0';
    case 0x10230000:
        return QByteArray(1, '\0');  // no extensions on this server
    case 0x10220000:
        return StringCustom::cStringUsingDOSLatinEncoding(user.displayName) + '\0';
    case 0x10210000: {
        // The user's addresses and the short names the user is known by.
        QStringList entries;
        if (!user.mailAddress.isEmpty())
            entries << user.mailAddress;
        entries << user.aliases << user.initials;
        return StringCustom::cStringUsingDOSLatinEncoding(entries.join(QLatin1Char(','))) + '\0';
    }
    case 0x2C150000: {
        // A counted block: its length byte counts the whole block, so the address is cut to fit.
        const QByteArray mail = StringCustom::cStringUsingDOSLatinEncoding(user.mailAddress).left(255 - 10);
        QByteArray block(1, char(uint8_t(mail.size() + 10)));
        block += u32Bytes(uint32_t(user.id));
        block += u32Bytes(uint32_t(session.server().loggedOnCount(user.id)));
        return block + mail + '\0';
    }
    default:
        return {};
    }
}

// The value of a field in the form its identifier's top six bits give: a 16-bit or 32-bit number, a
// byte, or a NUL-terminated text. Fields of no known meaning give the form's empty value, so that a
// line always holds one value per field the client reads.
QByteArray formValue(uint32_t field, uint32_t number, const QByteArray& text)
{
    switch (field >> 26) {
    case 2:
    case 7: {
        QByteArray b(2, '\0');
        wire::put16(reinterpret_cast<uint8_t*>(b.data()), 0, uint16_t(number));
        return b;
    }
    case 3:
    case 8:
    case 12:
        return u32Bytes(number);
    case 1:
    case 6:
        return QByteArray(1, char(uint8_t(number)));
    case 4:
    case 9:
    case 10:
        return text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0')) + '\0';
    default:
        return {};
    }
}

// The row status block of a record (33 bytes): status icon, status, options, row flags, error,
// status time, extended flags, flags, extended document type, symbol, icon, task word, colour word.
QByteArray statusBlock(const QByteArray& sendRec)
{
    QByteArray b(33, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    p[0] = 33;
    if (sendRec.size() >= qsizetype(TSendRec::kSize)) {
        const auto* r = reinterpret_cast<const uint8_t*>(sendRec.constData());
        wire::put16(p, 2, wire::u16(r, 0));
        wire::put16(p, 4, wire::u16(r, 2));
        wire::put16(p, 8, r[31]);
        wire::put32(p, 10, wire::u32(r, 22));
        wire::put32(p, 14, wire::u32(r, 8));
        wire::put32(p, 18, wire::u32(r, 4));
        p[22] = r[385];
        p[23] = r[425];
        p[24] = r[54];
        wire::put32(p, 25, wire::u32(r, 96));
    }
    return b;
}

// One field of a line of an archive's records: the send record's own fields by offset and tag, the
// named values of the message list, and the address record's fields.
QByteArray recordLineValue(const QByteArray& sendRec, const QByteArray& addrRec, uint32_t field)
{
    const auto* r = reinterpret_cast<const uint8_t*>(sendRec.constData());
    const bool haveRecord = sendRec.size() >= qsizetype(TSendRec::kSize);
    const auto sendTag = [&](uint8_t tag) { return tagText(sendRec, TSendRec::kTextOffset, TSendRec::kTextSize, tag); };
    const auto addrTag = [&](uint8_t tag) { return tagText(addrRec, kAddrRecTextOffset, kAddrRecTextSize, tag); };
    const auto at32 = [&](size_t offset) { return haveRecord ? wire::u32(r, offset) : 0u; };
    const auto at16 = [&](size_t offset) { return haveRecord ? uint32_t(wire::u16(r, offset)) : 0u; };
    const size_t offset = field & 0xFFFF;
    switch (field >> 26) {
    case 6:
        return formValue(field, haveRecord && offset < TSendRec::kSize ? r[offset] : 0, {});
    case 7:
        return formValue(field, offset + 2 <= TSendRec::kSize ? at16(offset) : 0, {});
    case 8:
        return formValue(field, offset + 4 <= TSendRec::kSize ? at32(offset) : 0, {});
    case 9:
        return formValue(field, 0, sendTag(uint8_t(field >> 8)));
    case 10:
        return formValue(field, 0, addrTag(uint8_t(field >> 8)));
    case 11:
        return field == 0x2C140000 ? statusBlock(sendRec) : QByteArray();
    default:
        break;
    }
    switch (field) {
    case 0x10010000: {  // the subject, or an address's display name
        QByteArray name = addrTag(4);
        if (name.isEmpty())
            name = sendTag(SR_TAG_SUBJECT);
        return formValue(field, 0, name);
    }
    case 0x10020000: {  // the recipient
        const QByteArray to = sendTag(SR_TAG_TO);
        return formValue(field, 0, to.isEmpty() ? sendTag(SR_TAG_TO_EMAIL) : to);
    }
    case 0x10030000:  // the sender
        return formValue(field, 0, sendTag(SR_TAG_FROM));
    case 0x08120000:
        return formValue(field, at16(42), {});
    case 0x08130000:
        return formValue(field, at16(49), {});
    case 0x0C160000:
        return formValue(field, at32(416), {});
    case 0x0C170000:
    case 0x30190000:
        return formValue(field, at32(26), {});
    case 0x0C1A0000:
        return formValue(field, at32(403), {});
    case 0x0C1B0000:  // an address's categories
        return u32Bytes(addrRec.size() >= 12 ? wire::u32(reinterpret_cast<const uint8_t*>(addrRec.constData()), 8) : 0);
    case 0x04110000:  // an address's preferred type
        return QByteArray(1, addrRec.size() > 12 ? addrRec[12] : '\0');
    default:
        return formValue(field, 0, {});
    }
}

void answerShowRecInfo(DevSession& session, TRequestPacket& request)
{
    if (!requireLogon(session, request))
        return;
    const ServerConfig& cfg = session.server().config();
    const auto query = parseShowRecQuery(request, cfg.vIntern > 2030);
    if (!query)
        return refuse(session, request, QStringLiteral("malformed column query"));
    const int type = request.FuncNr();
    QByteArray data;
    uint16_t lines = 0;
    int32_t next = 0;
    bool end = true;
    const auto add = [&](const QByteArray& line) {
        if (size_t(data.size() + line.size()) > kShowRecInfoMaxData)
            return false;
        data += line;
        ++lines;
        return true;
    };
    if (type == 35 && query->path.isEmpty()) {
        // The user list, a page from the first position on.
        const int32_t start = query->positions.empty() ? 0 : std::max(0, query->positions.front());
        int32_t i = start;
        for (; i < cfg.users.size(); ++i)
            if (!add(buildLine(query->fields, [&](uint32_t f) { return userLineValue(session, cfg.users[i], f); })))
                break;
        end = i >= cfg.users.size();
        next = end ? 0 : i;
    } else if ((type == 34 && !query->path.isEmpty()) || type == 9) {
        DevStore& store = session.server().store();
        // The job list lies in the API folder, whatever the request names.
        const auto folder = type == 9 ? store.localPath(store.apiPath()) : existingFolder(session, query->path);
        if (!folder)
            return refuse(session, request, QStringLiteral("columns of an unknown archive"));
        size_t i = 0;
        for (; i < query->positions.size(); ++i) {
            // A missing record still gets its line, so that lines and positions stay in step.
            const int32_t recno = query->positions[i];
            const QByteArray sendRec = store.readRecord(*folder, type, recno).value_or(QByteArray());
            const QByteArray addrRec = type == 34 ? store.readRecord(*folder, 43, recno).value_or(QByteArray()) : QByteArray();
            // An address entry's fields first, then the message list's.
            const auto value = [&](uint32_t f) {
                const QByteArray entry = DevAddressLines::value(store, sendRec, addrRec, f);
                return entry.isEmpty() ? recordLineValue(sendRec, addrRec, f) : entry;
            };
            if (!add(buildLine(query->fields, value)))
                break;
        }
        end = i >= query->positions.size();
        next = end ? 0 : int32_t(i);
    } else {
        return refuse(session, request, QStringLiteral("no columns for record type %1").arg(type));
    }
    if (lines == 0 && !end)
        return refuse(session, request, QStringLiteral("a line does not fit the reply"));
    TRequestPacket reply = startReply(session, request);
    std::memcpy(reply.Data(), data.constData(), size_t(data.size()));
    reply.setOptions(PKT_OPT_LONG_REPLY);
    reply.setDataSize(uint16_t(data.size()));
    reply.setAnzahl(lines);
    reply.setPos(next);
    reply.setStatus(end ? 2 : 0);
    session.sendReply(reply);
}

}  // namespace

void installColumnDataHandlers(DevServer& server)
{
    server.registerHandler(op::ShowRecInfo, answerShowRecInfo);
}
