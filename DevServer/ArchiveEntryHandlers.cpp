// The entries of an archive (`What` 36): display names (kind 200), short names and numbers (205,
// 206), new address entries and entries (401, 403), an entry by its series (601) and a text preview
// (602).
#include "DevServer/ArchiveRequests.h"
#include "DevServer/ClientPaths.h"
#include "DevServer/Archives.h"
#include "DevServer/ArchiveRights.h"
#include "DevServer/DevServer.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using namespace DevArchives;

namespace DevArchiveRequests {

// Kind 200: the display name of an item (its subject) or an archive (its show name), by a path
// relative to the working directory.
void displayName(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setPos(0);
    const QByteArray name = requestText(req, 0, TRequestPacket::kDataSize);
    for (const QString& text : clientPathReadings(name)) {
        const auto full = store.localPath(text, s.cwd);
        if (!full || !mayUse(s, *full))
            continue;
        if (QFileInfo(*full).isDir()) {
            if (const auto entry = ownEntry(store, *full)) {
                r.p.setPos(entry->first);
                return sendWithData(s, r.p, tagText(entry->second, 4) + '\0');
            }
            continue;
        }
        const QString folder = QFileInfo(*full).path();
        for (const auto& [n, record] : store.records(folder, kEntryType)) {
            for (const QString& stem : clientPathReadings(tagText(record, 3))) {
                const auto l = store.localPath(stem);
                if (l && samePath(*l, *full)) {
                    r.p.setPos(n);
                    return sendWithData(s, r.p, tagText(record, 4) + '\0');
                }
            }
        }
    }
    s.sendReply(r.p);
}

// Kind 205: short names (a login name or a display name's initials) become addresses. Every name
// gets a piece, unknown ones as they came.
void resolveShortNames(DevSession& s, TRequestPacket& req, Reply& r)
{
    const QString text = CreateStringFromDOSLatin(requestText(req, 0, TRequestPacket::kDataSize).constData()).value_or(QString());
    QStringList pieces;
    for (const QString& raw : text.split(QLatin1Char(','))) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        QString piece = name;
        for (const DevUser& u : s.server().config().users) {
            QString initials;
            for (const QString& word : u.displayName.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                initials += word.front();
            if (u.login.compare(name, Qt::CaseInsensitive) == 0 || initials.compare(name, Qt::CaseInsensitive) == 0) {
                piece = QStringLiteral("\"%1\" <%2>").arg(u.displayName, u.login);
                break;
            }
        }
        pieces << piece;
    }
    r.p.setAnzahl(uint16_t(pieces.size()));
    r.p.setPos(int32_t(pieces.size()));
    QByteArray data = StringCustom::cStringUsingDOSLatinEncoding(pieces.join(QLatin1Char(',')));
    if (data.size() >= int(TRequestPacket::kDataSize)) {
        logFor(s, QStringLiteral("short-name answer does not fit 512 bytes"));
        r.p.setAnzahl(0);
        r.p.setPos(0);
        data.clear();
    }
    sendWithData(s, r.p, data + '\0');
}

// Kind 401: an address entry in the working directory; the client writes its address record.
void addAddressEntry(DevSession& s, TRequestPacket& req, Reply& r)
{
    r.p.setPos(-1);
    QByteArray record = requestRecord(req, uint32_t(req.Flags()) & 0xFFFF);
    const auto folder = s.cwd.isEmpty() ? std::nullopt : resolveFolder(s, StringCustom::cStringUsingDOSLatinEncoding(s.cwd));
    if (!folder || !mayUse(s, *folder, DevArchiveRights::kCreate) || record.count('\0') == kRecordSize) {
        logFor(s, QStringLiteral("address entry without a working directory or a record"));
        return void(s.sendReply(r.p));
    }
    r.p.setPos(addEntry(s.server().store(), *folder, record, false));
    s.sendReply(r.p);
}

constexpr int kFlagsOffsetOfEntry = 4;
constexpr uint32_t kCalendarFlag = 1u << 28;

// Kind 403: a new entry in the archive that tag 3 names; the answer is the completed record.
void createEntry(DevSession& s, TRequestPacket& req, Reply& r)
{
    r.p.setPos(-1);
    QByteArray record = requestRecord(req, uint32_t(req.Pos()));
    const auto archive = resolveFolder(s, tagText(record, 3));
    if (!archive || !mayUse(s, *archive, DevArchiveRights::kCreate)) {
        logFor(s, QStringLiteral("new entry for an unknown or closed archive"));
        return void(s.sendReply(r.p));
    }
    // The server names who made the entry and whose it is: the owner of the personal folder it is
    // in, else the user who made it. A client that chose an owner keeps it.
    if (u32(record, kFlagsOffsetOfEntry) & kCalendarFlag) {
        if (u32(record, kCreatorOffset) == 0)
            setU32(record, kCreatorOffset, uint32_t(s.userId));
        if (u32(record, kOwnerOffset) == 0)
            setU32(record, kOwnerOffset, uint32_t(s.server().store().personalFolderOwner(*archive).value_or(s.userId)));
    }
    const int32_t n = addEntry(s.server().store(), *archive, record);
    r.p.setPos(n);
    if (n < 0)
        return void(s.sendReply(r.p));
    sendWithData(s, r.p, record);
}

// Kind 601: the entry whose JobID (the series identifier on appointments) is `Pos`.
void findByJobId(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setPos(-1);
    r.p.setAnzahl(0);
    const auto folder = resolveFolder(s, requestText(req, 0, 260));
    const uint32_t id = uint32_t(req.Pos());
    if (!folder || !mayUse(s, *folder) || id == 0)
        return void(s.sendReply(r.p));
    for (auto& [n, record] : store.records(*folder, kEntryType)) {
        if (u32(record, kJobIdOffset) == id) {
            setU32(record, kRecnoOffset, uint32_t(n));
            r.p.setPos(n);
            r.p.setAnzahl(1);
            return sendWithData(s, r.p, record);
        }
    }
    s.sendReply(r.p);
}

// Kind 602: the first bytes of an entry's plain body (side file "001") as a server text.
void textPreview(DevSession& s, TRequestPacket& req, Reply& r)
{
    DevStore& store = s.server().store();
    r.p.setAnzahl(0);
    r.p.setPos(req.Pos());
    const uint32_t room = std::min<uint32_t>(req.Anzahl(), DevServer::kMaxRequestData);
    const auto folder = resolveFolder(s, requestText(req, 1, TRequestPacket::kDataSize - 1));
    const auto record = folder && mayUse(s, *folder) ? store.readRecord(*folder, kEntryType, req.Pos()) : std::nullopt;
    const uint32_t kind = (u32(record.value_or(QByteArray()), kOptionsOffset) >> 12) & 7;
    if (!record || room < 2 || kind == 0 || kind == 4)  // fax pages and voice have no text
        return sendWithData(s, r.p, QByteArray(1, '\0'));
    QByteArray text;
    for (const QString& stem : clientPathReadings(tagText(*record, 3))) {
        const auto local = store.localPath(stem + QStringLiteral(".001"));
        QFile f(local.value_or(QString()));
        if (local && f.open(QIODevice::ReadOnly)) {
            text = f.read(room - 1);
            break;
        }
    }
    if (text.indexOf('\0') >= 0)
        text.truncate(text.indexOf('\0'));
    if (u32(*record, kFlagsExOffset) & 0x1000) {
        // A UTF-8 body travels as a server text with its marker, cut at a whole character.
        text.prepend('\x01');
        if (text.size() > qsizetype(room - 1)) {
            text.truncate(room - 1);
            while (text.size() > 1 && (uint8_t(text.back()) & 0xC0) == 0x80)
                text.chop(1);
            if (text.size() > 1 && uint8_t(text.back()) >= 0xC0)
                text.chop(1);
        }
        if (text.size() == 1)
            text.clear();
    }
    r.p.setAnzahl(uint16_t(text.size()));
    sendWithData(s, r.p, text + '\0');
}

// Kind 206: classifies a list of names ("name," each, then a NUL; Windows Latin 1): one 32-bit value
// per name, 1 for a mobile number (SMS), 0 for anything else; `Pos` is the number of names.
void classifyNumbers(DevSession& s, TRequestPacket& req, Reply& r)
{
    QByteArray text = requestBytes(req, 0, TRequestPacket::kDataSize);
    const qsizetype nul = text.indexOf('\0');
    if (nul < 0) {
        logFor(s, QStringLiteral("number classification without its terminator"));
        r.p.setStatus(kFailed);
        r.p.setPos(0);
        return void(s.sendReply(r.p));
    }
    text.truncate(nul);
    QList<QByteArray> names = text.split(',');
    if (!names.isEmpty() && names.last().isEmpty())
        names.removeLast();
    const QStringList& prefixes = s.server().config().mobilePrefixes;
    QByteArray answer;
    for (const QByteArray& name : names) {
        QString number;
        for (const char c : name)
            if ((c >= '0' && c <= '9') || (c == '+' && number.isEmpty()))
                number += QLatin1Char(c);
        const bool digitsOnly = !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= '0' && c <= '9') || QByteArrayView(" +-/().").contains(c);
        });
        bool mobile = false;
        for (const QString& prefix : prefixes)
            mobile = mobile || (digitsOnly && number.startsWith(prefix));
        if (size_t(answer.size()) + 4 <= TRequestPacket::kDataSize)
            answer += mobile ? QByteArray("\x01\0\0\0", 4) : QByteArray(4, '\0');
    }
    r.p.setPos(int32_t(names.size()));
    sendWithData(s, r.p, answer);
}

}  // namespace DevArchiveRequests
