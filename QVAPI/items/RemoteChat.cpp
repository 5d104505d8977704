/*
 * Carries out chat operations against the server by filling the request packet of a connection
 * handle, transmitting it and reading the reply from the same handle. Because that handle's
 * packets are shared state, each public function takes the handle's lock before touching them and
 * holds it until the last reply is read. A conversation is named by the GID the server returns
 * when it is started, and the later calls send that GID back. Long participant lists and long
 * texts go out as several packets, tied together by an id taken from the previous reply.
 */
#include "QVAPI/items/RemoteChat.h"

#include "Platform/WireBytes.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/foundation/Foundation.h"
#include "QVAPI/remote/RemoteArchive.h"
#include "QVAPI/remote/SendRec.h"
#include "QVAPI/foundation/ServerStrings.h"

#include <QVariant>

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

using namespace ChatWire;

// One byte more than the longest path, for the NUL. Path buffers of this size are zero-filled
// first, so where the whole field is copied to the wire, the bytes after the text are zeros.
constexpr size_t kDosPathBuffer = kPathMax + 1;
constexpr uint32_t kJobLookupKind = 601;
constexpr size_t kSendRecBuffer = 430;
// A server that keeps announcing more participants stops being asked here.
constexpr uint32_t kMaxParticipants = 10000;

// The request succeeded and the server accepted it.
bool accepted(CApiHandle* h)
{
    // The status is read only after a successful transmit; otherwise the reply packet could not be
    // trusted to belong to this request.
    return h->transmit() == 0 && h->rev().Status() != 0;
}

// Comes before the data fields are written: it selects the function and conversation, and callers
// then set the fields themselves. A conversation of 0 means that none exists yet or none is
// involved.
void chatFill(CApiHandle* h, uint16_t funcNr, int32_t conversation)
{
    h->fullFill(kChatWhat, funcNr);
    h->req().setGID(conversation);
}

// The record position of the job in the in-box, or -1 when the server does not know it.
int32_t jobRecord(CApiAccount* account, CApiHandle* h, int32_t jobId)
{
    QString path;
    account->getArchivePathFromType(ApiArchiveType::InBox, path);
    char buffer[kDosPathBuffer] = {};
    StringCustom::getCStringUsingDOSLatinEncoding(path, buffer, sizeof buffer);
    uint8_t record[kSendRecBuffer] = {};
    // The lookup is handed the same handle, so it has to be finished before the caller builds its
    // own request there.
    if (SLDirectoryEx2(h, kJobLookupKind, reinterpret_cast<const uint8_t*>(buffer), sizeof buffer, record,
                       sizeof record, uint32_t(jobId), 0)
        == 0)
        return -1;
    TSendRec rec;
    // Copies the smaller of the two sizes, so neither the reply buffer nor the record is overrun.
    std::memcpy(rec.bytes(), record, std::min(sizeof record, TSendRec::kSize));
    return int32_t(rec.recno());
}

}  // namespace

// Returns 0 on success and 1 on failure. The context supplies the job id: an existing thread's job
// counts only if its in-box record is found, while a mail item gives its own job and record
// directly.
int32_t SLChat_Start(CApiAccount* account, CApiAddresses* participants, const CApiChatContext& context,
                     std::shared_ptr<CApiChatThread>* thread)
{
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (thread)
        *thread = nullptr;
    if (!h)
        return 1;
    CStackRecursiveLock lock(h->getLock());
    int32_t recordNo = -1;
    uint32_t jobId = 0;
    QString archivePath;

    if (const auto* chat = std::get_if<std::shared_ptr<CApiChatThread>>(&context); chat && *chat && (*chat)->jobID()) {
        const int32_t found = jobRecord(account, h, (*chat)->jobID());
        if (found != -1) {
            recordNo = found;
            jobId = uint32_t((*chat)->jobID());
        }
    }
    TRequestPacket& r = h->req();
    chatFill(h, CHAT_START, 0);
    uint8_t* d = r.Data();
    d[kIdCount] = 0;
    d[kFlags] = 0;
    wire::put32(d, kJobId, jobId);
    if (const auto* mail = std::get_if<std::shared_ptr<CApiMailItem>>(&context); mail && *mail) {
        if (const TSendRec* rec = (*mail)->sendRec()) {
            wire::put32(d, kJobId, rec->JobID());
            recordNo = int32_t(rec->recno());
        }
        if (const auto archive = std::dynamic_pointer_cast<CApiArchive>((*mail)->parent()))
            archivePath = archive->archivePath();
    }

    CUIntArray ids;
    const uint32_t n = participants ? participants->getCount() : 0;
    // Entries without an address object are skipped, so the number of ids can be smaller than the
    // participant count.
    for (uint32_t i = 0; i < n; ++i)
        if (const CApiAddressElement e = participants->copyItemAtIndex(i); e.address)
            ids.addObject(uint32_t(e.address->userID()));

    int32_t conversation = 0;
    uint32_t count = 0;
    const uint32_t total = ids.count();
    // A full packet is sent only when another id is waiting, so the last one, full or not, goes
    // out after the loop. With 99 ids per packet, 250 ids travel as 99, 99 and 52, the first two
    // with kMore set.
    for (uint32_t i = 0; i < total; ++i) {
        if (count == kChatIdsPerPacket) {
            // A lone last id follows in its own packet without the bit (the server joins by GID).
            if (total - i >= 2)
                d[kFlags] |= kMore;
            if (!accepted(h))
                return 1;
            // Later packets must carry the GID from this reply, or their ids would not join the
            // same conversation. The job id stays in the request data from packet to packet.
            conversation = h->rev().GID();
            r.setGID(conversation);
            count = 0;
            d[kFlags] = 0;
        }
        wire::put32(d, kIds + 4 * count, ids.objectAtIndex(i));
        d[kIdCount] = uint8_t(++count);
    }
    if (count) {
        if (!accepted(h))
            return 1;
        conversation = h->rev().GID();
    }
    // Also the way out when there are no participants: nothing was sent and no GID was received.
    if (conversation == 0)
        return 1;

    auto made = std::make_shared<CApiChatThread>();
    made->setAccount(account->weak_from_this().lock());
    made->setConversation(conversation);
    // Read back from the request data, which holds the job id actually sent, or 0 if there was
    // none.
    made->setJobID(int32_t(wire::u32(d, kJobId)));
    // Set before the link request, so a caller can get 1 and still receive a thread: the
    // conversation exists, but linking it failed.
    if (thread)
        *thread = made;

    char path[kDosPathBuffer] = {};
    // A path that cannot be converted only skips the link; the start still succeeds.
    if (recordNo != -1 && !archivePath.isEmpty()
        && StringCustom::getCStringUsingDOSLatinEncoding(archivePath, path, sizeof path)) {
        chatFill(h, CHAT_LINK, conversation);
        wire::put32(d, kLinkRecord, uint32_t(recordNo));
        std::memcpy(d + kLinkPath, path, sizeof path);
        return h->transmit() == 0 ? 0 : 1;
    }
    return 0;
}

void SLChat_Close(CApiAccount* account, int32_t conversation)
{
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (!h)
        return;
    CStackRecursiveLock lock(h->getLock());
    chatFill(h, CHAT_CLOSE, conversation);
    h->req().Data()[kFlags] = 0;
    wire::put32(h->req().Data(), 2, 0);
    h->transmit();
}

// The text goes out as UTF-8 cut by byte count, so a multi-byte character may be divided between
// two packets. After a failure partway, the message id can already be set although the result is
// 1.
int32_t SLChat_SendMessage(CApiAccount* account, int32_t conversation, const QString& text, int32_t textType,
                           int32_t* messageId)
{
    if (messageId)
        *messageId = 0;
    // Null text is refused, whereas empty text that is not null sends nothing and returns 0 with a
    // message id of 0.
    if (text.isNull())
        return 1;
    const QByteArray utf8 = text.toUtf8();
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (!h)
        return 1;
    CStackRecursiveLock lock(h->getLock());
    TRequestPacket& r = h->req();
    chatFill(h, CHAT_MESSAGE, conversation);
    uint8_t* d = r.Data();
    d[kFlags] = textType == 2 ? kTextType2 : 0;
    wire::put32(d, kMessageId, 0);
    wire::put32(d, 6, 0);
    wire::put16(d, kTextCount, 0);

    const uint32_t total = uint32_t(utf8.size());
    uint32_t count = 0;
    for (uint32_t i = 0; i < total; ++i) {
        if (count == kChatBytesPerPacket) {
            // The terminator lies beyond the counted bytes, so the text field needs room for
            // kChatBytesPerPacket + 1.
            d[kText + count] = 0;
            if (total - i >= 2)
                d[kFlags] |= kMore;
            if (!accepted(h))
                return 1;
            const int32_t id = h->rev().Pos();
            if (messageId)
                *messageId = id;
            // The first packet carries id 0; the rest repeat the id the server assigned, which
            // makes them continuations of one message.
            wire::put32(d, kMessageId, uint32_t(id));
            count = 0;
            // Clears just kMore, because the text type bit must stay the same for the whole
            // message.
            d[kFlags] &= uint8_t(~kMore);
        }
        d[kText + count] = uint8_t(utf8[qsizetype(i)]);
        wire::put16(d, kTextCount, uint16_t(++count));
    }
    if (count) {
        d[kText + count] = 0;
        if (!accepted(h))
            return 1;
        if (messageId)
            *messageId = h->rev().Pos();
    }
    return 0;
}

void SLChat_Acknowledge(CApiAccount* account, int32_t conversation, const CApiChatMessage* message)
{
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (!h || !message)
        return;
    CStackRecursiveLock lock(h->getLock());
    const auto sender = std::dynamic_pointer_cast<CApiAddress>(message->sender());
    chatFill(h, CHAT_ACKNOWLEDGE, conversation);
    uint8_t* d = h->req().Data();
    d[kFlags] = 0;
    wire::put32(d, kMessageId, message->messageID());
    // A message whose sender is not a CApiAddress is acknowledged with sender 0.
    wire::put32(d, kAckSender, sender ? uint32_t(sender->userID()) : 0);
    const uint64_t now = uint64_t(int64_t(std::time(nullptr)));
    // The 64-bit time is sent low half first: 0x165000000 becomes 0x65000000, then 1.
    wire::put32(d, kAckTime, uint32_t(now));
    wire::put32(d, kAckTime + 4, uint32_t(now >> 32));
    h->transmit();
}

// The array must be empty on entry, since its count doubles as the position of the next page.
// Errors are not reported; ids gathered before one remain in the array.
void SLChat_Participants(CApiAccount* account, int32_t conversation, CUIntArray* ids)
{
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (!h || !ids)
        return;
    CStackRecursiveLock lock(h->getLock());
    chatFill(h, CHAT_PARTICIPANTS, conversation);
    h->req().setPos(0);
    for (;;) {
        if (h->transmit() != 0 || h->rev().Status() != 1)
            return;
        const uint8_t* d = h->rev().Data();
        // Only the ids the reply holds, at most 99 whatever its count byte says.
        const size_t held = h->replyDataLength() > kIds ? (h->replyDataLength() - kIds) / 4 : 0;
        // A reply with 10 bytes after kIds holds two whole ids, even if its count byte says 50.
        const uint32_t n = uint32_t(std::min<size_t>({d[kIdCount], kChatIdsPerPacket, held}));
        for (uint32_t i = 0; i < n; ++i)
            ids->addObject(wire::u32(d, kIds + 4 * i));
        // An empty page ends the loop even with kMore set, as the position would no longer
        // advance. The limit is tested after a whole page, so full pages of 99 stop at 10098 ids.
        if (!(d[kFlags] & kMore) || n == 0 || ids->count() >= kMaxParticipants)
            return;
        h->req().setPos(int32_t(ids->count()));
    }
}

// Returns 1 only without a handle; whether the transmit succeeded is told through sent alone.
int32_t SLChat_SendTyping(CApiAccount* account, int32_t conversation, int32_t state, int8_t* sent)
{
    if (sent)
        *sent = 0;
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (!h)
        return 1;
    CStackRecursiveLock lock(h->getLock());
    chatFill(h, CHAT_TYPING, conversation);
    uint8_t* d = h->req().Data();
    d[kFlags] = 0;
    wire::put32(d, 2, 0);
    wire::put32(d, kTypingState, uint32_t(state));
    if (h->transmit() == 0 && sent)
        *sent = 1;
    return 0;
}

std::shared_ptr<CApiMessageItem> SLChat_GetTopicRetained(CApiAccount* account, int32_t conversation)
{
    CApiHandle* h = account ? account->getApiHandle().get() : nullptr;
    if (!h)
        return nullptr;
    int32_t recordNo = -1;
    QString path;
    {
        CStackRecursiveLock lock(h->getLock());
        chatFill(h, CHAT_TOPIC, conversation);
        TRequestPacket& rev = h->rev();
        // Presets the reply with no record and an empty path, so fields the server leaves
        // unwritten do not show values from an earlier reply.
        rev.Data()[0] = 0;
        wire::put32(rev.Data(), kLinkRecord, uint32_t(-1));
        wire::put32(rev.Data(), kLinkPath, 0);
        if (h->transmit() != 0)
            return nullptr;
        recordNo = wire::i32(rev.Data(), kLinkRecord);
        // The path ends at its NUL, within the path field and the bytes that came.
        const size_t avail = h->replyDataLength() > kLinkPath ? h->replyDataLength() - kLinkPath : 0;
        const size_t n = wire::textLength(rev.Data(), kLinkPath, std::min(avail, kDosPathBuffer));
        // Converted while the lock is held, because the bytes belong to the shared reply packet.
        // The archive is opened after the lock is released.
        ConvertDOSLatinUTF8_2(reinterpret_cast<const char*>(rev.Data() + kLinkPath), (unsigned long)n, path);
    }
    if (recordNo == -1 || path.isEmpty())
        return nullptr;
    const std::shared_ptr<CApiArchive> archive = account->copyArchiveFromID(path);
    if (!archive)
        return nullptr;
    return archive->newItemFromID(QVariant(recordNo), 34);
}

// Returns the server's status as it came. A result of 0 also stands for a null handle, an
// unconvertible path or a failed transmit, so callers cannot tell these apart.
uint16_t SLCheckChatTopic(CApiHandle* handle, const QString& topicPath)
{
    if (!handle)
        return 0;
    CStackRecursiveLock lock(handle->getLock());
    char path[kDosPathBuffer] = {};
    if (!StringCustom::getCStringUsingDOSLatinEncoding(topicPath, path, sizeof path))
        return 0;
    chatFill(handle, CHAT_CHECK_TOPIC, 0);
    uint8_t* d = handle->req().Data();
    d[kFlags] = 0;
    std::memcpy(d + kCheckPath, path, sizeof path);
    if (handle->transmit() != 0)
        return 0;
    return handle->rev().Status();
}
