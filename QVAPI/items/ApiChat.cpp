/*
 * Delivers the server's chat events to a notifier and carries out the chat requests of an account.
 * A live block enters at notificationProc, goes through a one-thread lane that looks up its user,
 * and is then posted to the application's thread, where process sorts it by code and type and
 * calls the notifier. Stored history takes a separate path: getHistory reads a mail's property and
 * ParseChatHistory cuts it into records. The notifier, the account link and the unfinished
 * messages are guarded by one lock, which is not held while the notifier is called. Thread
 * operations treat conversation number 0 as closed.
 */
#include "QVAPI/items/ApiChat.h"

#include "Platform/WireBytes.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiUser.h"
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/RemoteProperties.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

// File times count steps of 100 nanoseconds from 1601-01-01 UTC; this is the count reached at
// 1970-01-01.
constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;
constexpr int64_t kStepsPerSecond = 10000000;
// A history is a property of one mail; anything larger is not read.
constexpr int32_t kMaxHistoryBytes = 16 * 1024 * 1024;

// The low half is stored first: low 5 and high 1 give 4294967301. The high half is widened before
// the shift, because shifting a 32-bit value by 32 is undefined.
int64_t fileTimeAt(const uint8_t* d, size_t offset)
{
    return int64_t(uint64_t(wire::u32(d, offset)) | (uint64_t(wire::u32(d, offset + 4)) << 32));
}

// UTF-8 that does not decode counts as empty.
QString decodeUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end count as an error; otherwise the decoder
    // would hold the bytes back for a next call and report nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QStringLiteral("") : text;
}

}  // namespace

int64_t ChatFileTimeToSeconds(int64_t fileTime)
{
    // The difference is formed without overflow for every input.
    const __int128 seconds = (__int128(fileTime) - kFileTimeOf1970) / kStepsPerSecond;
    // The quotient fits into 64 bits for every input. Division cuts toward zero: 25000000 steps
    // after 1970 give 2, and half a second before 1970 gives 0, not -1.
    return int64_t(seconds);
}

// Expects a 16-bit count, that many 32-bit user numbers, then records of a fixed header followed
// by text. With a count of 2 the records start at offset 10. A record that does not fit ends the
// reading, and those before it are kept.
ChatHistory ParseChatHistory(const QByteArray& data)
{
    using namespace ChatEvent;
    ChatHistory out;
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t size = size_t(data.size());
    if (size < 2)
        return out;
    const size_t n = wire::u16(d, 0);
    // A participant list that is cut off gives an empty result, not a partial one. The check also
    // guarantees that `at` starts within the data, so `size - at` below cannot wrap.
    if (size < 2 + 4 * n)
        return out;
    for (size_t i = 0; i < n; ++i)
        out.participants.push_back(wire::u32(d, 2 + 4 * i));
    size_t at = 2 + 4 * n;
    while (size - at >= kHistoryHeader) {
        const uint8_t* r = d + at;
        // Each record begins with its own header length. With another length the field offsets
        // used here would not apply, so reading stops.
        if (wire::u16(r, 0) != kHistoryHeader)
            break;
        const size_t length = wire::u32(r, 27);
        // Compared with the bytes left, not added to `at`, so that a huge length cannot overflow;
        // the loop condition keeps the subtraction from wrapping.
        if (length > size - at - kHistoryHeader)
            break;
        ChatMessageData m;
        m.messageID = wire::u32(r, 2);
        m.conversationID = wire::u32(r, 6);
        m.jobID = wire::u32(r, 10);
        m.senderID = wire::u32(r, 14);
        m.textType = r[18];
        m.sendTime = ChatFileTimeToSeconds(fileTimeAt(r, 19));
        const char* text = reinterpret_cast<const char*>(r + kHistoryHeader);
        const size_t textLength = size_t(std::find(text, text + length, '\0') - text);
        m.text = decodeUtf8(QByteArray(text, qsizetype(textLength)));
        out.messages.push_back(std::move(m));
        // Advances by the stored length, not by the text's: a text that ends early at a NUL still
        // occupies its whole area.
        at += kHistoryHeader + length;
    }
    return out;
}

// ---- Chat handle ----------------------------------------------------------------------------------------

CApiChatHandle::CApiChatHandle(const std::shared_ptr<CApiAccount>& account, IApiChatNotification* notifier)
    : m_pNotifier(notifier), m_pAccount(account), m_clock([] { return Clock::now(); })
{
}

CApiChatHandle::~CApiChatHandle() = default;

void CApiChatHandle::setNotifier(IApiChatNotification* notifier)
{
    std::lock_guard g(m_lock);
    m_pNotifier = notifier;
}

// The notifier is not owned and is called after the lock is released, so it must stay alive until
// calls in progress have returned.
IApiChatNotification* CApiChatHandle::notifier() const
{
    std::lock_guard g(m_lock);
    return m_pNotifier;
}

void CApiChatHandle::setAccount(const std::shared_ptr<CApiAccount>& account)
{
    std::lock_guard g(m_lock);
    m_pAccount = account;
}

// The link is weak: the answer is null once the account is gone, and a caller must hold the
// returned pointer while it uses the account.
std::shared_ptr<CApiAccount> CApiChatHandle::account() const
{
    std::lock_guard g(m_lock);
    return m_pAccount.lock();
}

// Expired messages are counted too until the next chat message arrives, because processMessage
// does the sweeping.
size_t CApiChatHandle::pendingCount() const
{
    std::lock_guard g(m_lock);
    return m_pending.size();
}

// Copies the block, since it is used after this call has returned. The answer is true in every
// case, also for blocks that are dropped: null data, a call on the application's own thread, or
// nowhere to post to.
bool CApiChatHandle::notificationProc(const uint8_t* data)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!data || (app && QThread::currentThread() == app->thread()))
        return true;
    // The transport's area holds the whole 592-byte record.
    QByteArray block(reinterpret_cast<const char*>(data), qsizetype(ChatEvent::kBlockSize));
    // Queued work must not keep the handle alive; a block whose handle has gone is dropped. This
    // needs a handle owned by a shared_ptr, else the weak link is empty from the start.
    std::weak_ptr<CApiChatHandle> weak = weak_from_this();
    auto run = [weak, block] {
        if (const auto self = weak.lock())
            self->process(block);
    };
    // A poster that was set takes precedence over the application's event loop. The job gets its
    // own copy and so does not depend on the handle to post.
    Poster post = m_poster;
    if (!post && app)
        post = [app](std::function<void()> f) { QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection); };
    if (!post)
        return true;
    // The sender's name comes from the local address book, which is read whole on first use: that
    // read runs on the chat lane, never on the main thread. One lane keeps the blocks in order.
    chatLane().start([weak, block, run, post] {
        if (const auto self = weak.lock())
            self->prefetchUsers(block);
        // Posted only after the lookup has returned, so that the findUser call in process does not
        // have to do the first read of the address book on the main thread.
        post(run);
    });
    return true;
}

// The lane is shared by all handles of the process: a slow address book read for one account also
// delays the blocks of the others.
QThreadPool& CApiChatHandle::chatLane()
{
    // Never destroyed: a read that hangs at the program's end must not hold it up.
    static QThreadPool* const lane = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        return pool;
    }();
    return *lane;
}

void CApiChatHandle::prefetchUsers(const QByteArray& block)
{
    using namespace ChatEvent;
    if (size_t(block.size()) != kBlockSize)
        return;
    const auto* d = reinterpret_cast<const uint8_t*>(block.constData());
    if (wire::u32(d, kCode) != kCodeChat)
        return;
    const uint8_t type = d[kType];
    // The fields change meaning with the type: in a message kId is the message number and kSender
    // the user; in the other types kId is the user and kSender the conversation.
    const uint32_t user = type == kMessage ? wire::u32(d, kSender) : wire::u32(d, kId);
    if (type == kMessage || type == kDisconnect || type == kAttending || type == kTyping)
        findUser(user);
}

void CApiChatHandle::process(const QByteArray& block)
{
    using namespace ChatEvent;
    // The exact size is required because the fields are read at fixed offsets without further
    // checks.
    if (size_t(block.size()) != kBlockSize || !account())
        return;
    const auto* d = reinterpret_cast<const uint8_t*>(block.constData());
    const uint32_t code = wire::u32(d, kCode);
    if (code == kCodeConnectionLost) {
        if (IApiChatNotification* n = notifier())
            n->onChatConnectionLost();
        return;
    }
    if (code != kCodeChat)
        return;
    const uint8_t type = d[kType];
    if (type == kMessage)
        processMessage(d);
    else if (type == kDisconnect || type == kAttending || type == kTyping)
        processParticipant(d, type);
}

// Joins the parts of a message in order of arrival under its message number: "Hel" with kMore set
// is kept, and "lo" without it completes "Hello". Only the complete message reaches the notifier.
void CApiChatHandle::processMessage(const uint8_t* d)
{
    using namespace ChatEvent;
    const uint32_t id = wire::u32(d, kId);
    const Clock::time_point now = m_clock();
    // The text is at most 398 bytes: it ends at its first NUL or at offset 426, whatever that byte held.
    const char* text = reinterpret_cast<const char*>(d + kText);
    const QByteArray part(text, qsizetype(std::find(text, text + kTextBytes, '\0') - text));
    QByteArray bytes;
    {
        std::lock_guard g(m_lock);
        // Age counts from the latest part, not the first, so a long message stays alive while
        // parts keep coming. The sweep comes before the search: a part that arrives too late
        // starts a new text.
        std::erase_if(m_pending, [&](const Pending& p) { return now - p.lastPart > kPendingLifetime; });
        const auto it = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) { return p.messageID == id; });
        if (it != m_pending.end()) {
            bytes = std::move(it->bytes);
            m_pending.erase(it);
        }
        bytes += part;
        if (d[kFlags] & kMore) {
            m_pending.push_back({id, std::move(bytes), now});
            return;
        }
    }
    auto message = std::make_shared<CApiChatMessage>();
    message->setTextType((d[kFlags] & kTextType2) ? 2 : 1);
    // Decoded only once all parts are joined, because a character of several bytes may be split
    // between two parts, and decoding them singly would empty the text.
    message->setMessageText(decodeUtf8(bytes));
    message->setJobID(wire::u32(d, kJob));
    message->setMessageID(id);
    message->setConversationID(wire::u32(d, kConversation));
    message->setSenderID(wire::u32(d, kSender));
    message->setSender(findUser(message->senderID()));
    message->setSendTime(ChatFileTimeToSeconds(fileTimeAt(d, kTime)));

    const auto thread = newThread(int32_t(message->conversationID()), int32_t(message->jobID()));
    IApiChatNotification* n = notifier();
    // The user's own messages are shown to the notifier as well but not acknowledged. For others,
    // only the answer 0 leads to an acknowledgement.
    if (n && n->onChatNewMessage(message, thread) == 0 && message->senderID() != ownUserID())
        acknowledge(thread, *message);
}

void CApiChatHandle::processParticipant(const uint8_t* d, uint8_t type)
{
    using namespace ChatEvent;
    IApiChatNotification* n = notifier();
    const uint32_t own = ownUserID();
    // Without the own user number, the user's own attending and disconnect events could not be
    // told apart, so they are dropped; typing is still passed on.
    if (!n || (type != kTyping && own == 0))
        return;
    const uint32_t user = wire::u32(d, kId);
    if (user == own)
        return;
    // An unknown user ends the event here, whereas processMessage delivers a message even with a
    // null sender.
    const std::shared_ptr<CApiLocalAddress> who = findUser(user);
    if (!who)
        return;
    const auto thread = newThread(int32_t(wire::u32(d, kSender)), 0);
    const bool flag = d[kFlags] & kConnect;
    if (type == kTyping)
        n->onChatTyping(who, thread, wire::u32(d, kConversation));
    else if (type == kAttending)
        n->onChatAttendingMessage(who, thread, flag);
    else
        n->onChatDisconnectMessage(who, thread, flag);
}

// Every event gets a new thread object, so two events of one conversation must be matched with
// isEqual, not by pointer.
std::shared_ptr<CApiChatThread> CApiChatHandle::newThread(int32_t conversation, int32_t jobId)
{
    auto thread = std::make_shared<CApiChatThread>();
    thread->setAccount(account());
    thread->setConversation(conversation);
    thread->setJobID(jobId);
    return thread;
}

std::shared_ptr<CApiLocalAddress> CApiChatHandle::findUser(uint32_t userId)
{
    const auto a = account();
    return a ? std::dynamic_pointer_cast<CApiLocalAddress>(a->copyFindLocalUserByUserID(userId, false)) : nullptr;
}

// 0 stands for no known user, and processParticipant relies on that.
uint32_t CApiChatHandle::ownUserID()
{
    const auto a = account();
    const auto user = a ? a->user() : nullptr;
    return user ? uint32_t(user->userID()) : 0;
}

void CApiChatHandle::acknowledge(const std::shared_ptr<CApiChatThread>& thread, const CApiChatMessage& message)
{
    // A server request, and this runs on the GUI thread: it goes to a pool thread with copies.
    auto copy = std::make_shared<CApiChatMessage>();
    copy->setMessageID(message.messageID());
    copy->setConversationID(message.conversationID());
    copy->setJobID(message.jobID());
    copy->setSenderID(message.senderID());
    copy->setSendTime(message.sendTime());
    // Needed although it is only a reference to the user: ApiChatThread::acknowledge sends nothing
    // for a message without a sender.
    copy->setSender(message.sender());
    // The request keeps the session's handle (and with it the connection): a logoff meanwhile must not
    // free them under it.
    const auto a = account();
    CApiHandlePtr keep = a ? a->getApiHandle() : nullptr;
    // `keep` is not used in the body; it is captured only for its lifetime and must stay in the
    // list.
    QThreadPool::globalInstance()->start([thread, copy, keep] { ApiChatThread::acknowledge(*thread, *copy); });
}

// ---- Manager ----------------------------------------------------------------------------------------------

namespace CApiChatManager {

std::shared_ptr<CApiChatThread> createChat(const std::shared_ptr<CApiAccount>& account, CApiAddresses* participants,
                                           const CApiChatContext& context)
{
    std::shared_ptr<CApiChatThread> thread;
    if (!account || SLChat_Start(account.get(), participants, context, &thread) != 0)
        return nullptr;
    return thread;
}

// Sets the notifier, or removes it when null. The answer is 0 in every case, also without a
// connection, when nothing is changed.
uint32_t registerNotifier(const std::shared_ptr<CApiAccount>& account, IApiChatNotification* notifier)
{
    CApiHandle* handle = handleOf(account);
    CTransportTcp* connection = handle ? handle->getConnection() : nullptr;
    if (!connection)
        return 0;
    if (notifier) {
        auto chat = std::make_shared<CApiChatHandle>(account, notifier);
        // The connection gets a plain pointer, so the account must hold the handle afterwards.
        // Registering first also means that the connection has let go of a previous handle before
        // the account releases it.
        connection->RegisterChatNotification(chat.get());
        account->setChatHandle(chat);
        return 0;
    }
    // Waits for a delivery in flight before the handle goes.
    connection->RegisterChatNotification(nullptr);
    if (const auto old = std::dynamic_pointer_cast<CApiChatHandle>(account->chatHandle())) {
        // Blocks still on the lane or in the event queue may find the handle alive for a moment;
        // without notifier and account, process drops them.
        old->setNotifier(nullptr);
        old->setAccount(nullptr);
    }
    account->setChatHandle(nullptr);
    return 0;
}

// Appends to `messages` without clearing it, and adds participants when `addresses` is given. The
// answer is 0 even when nothing could be read.
uint32_t getHistory(const std::shared_ptr<CApiMailItem>& item, CApiAddresses* addresses,
                    std::vector<std::shared_ptr<CApiChatMessage>>& messages)
{
    const std::shared_ptr<CApiAccount> account = item ? item->account() : nullptr;
    CApiHandle* handle = handleOf(account);
    if (!handle)
        return 0;
    QString file;
    item->getTextFileName(file);
    // The first call passes no buffer and only learns the size; the second fetches the bytes.
    const int32_t size = SLGetProperty(handle, file, ChatEvent::kHistoryProperty, nullptr, 0, 0);
    if (size <= 0 || size > kMaxHistoryBytes)
        return 0;
    QByteArray data(size, '\0');
    const int32_t got = SLGetProperty(handle, file, ChatEvent::kHistoryProperty, data.data(), uint32_t(size), 0);
    // The property may come back shorter than announced: 480 of 500 bytes leave 480 to parse. A
    // negative result leaves none, which parses to an empty history.
    data.truncate(std::max(got, 0));
    const ChatHistory history = ParseChatHistory(data);
    for (const uint32_t id : history.participants)
        if (const auto user = std::dynamic_pointer_cast<CApiLocalAddress>(account->copyFindLocalUserByUserID(id, false));
            user && addresses)
            addresses->addByAddress(user);
    for (const ChatMessageData& m : history.messages) {
        auto message = std::make_shared<CApiChatMessage>();
        message->setConversationID(m.conversationID);
        message->setJobID(m.jobID);
        message->setMessageID(m.messageID);
        message->setSenderID(m.senderID);
        message->setSendTime(m.sendTime);
        message->setTextType(m.textType);
        message->setSender(std::dynamic_pointer_cast<CApiLocalAddress>(account->copyFindLocalUserByUserID(m.senderID, false)));
        message->setMessageText(m.text);
        messages.push_back(std::move(message));
    }
    return 0;
}

}  // namespace CApiChatManager

// ---- Thread operations ----------------------------------------------------------------------------------

namespace ApiChatThread {

// Clears the number and the account whatever the server answers, so a second close sends nothing
// and later operations return early.
void closeThread(CApiChatThread& thread)
{
    if (const auto account = thread.account(); account && thread.conversation() != 0)
        SLChat_Close(account.get(), thread.conversation());
    thread.setConversation(0);
    thread.setAccount(nullptr);
}

// The message number is set to 0 first, so that it is defined even when a closed thread is refused
// with 1.
int32_t sendMessage(CApiChatThread& thread, const QString& text, int32_t textType, int32_t* outID)
{
    if (outID)
        *outID = 0;
    const auto account = thread.account();
    if (!account || thread.conversation() == 0)
        return 1;
    return SLChat_SendMessage(account.get(), thread.conversation(), text, textType, outID);
}

// A closed thread answers true without sending. Otherwise the answer is what the request stores in
// `sent`, and false if it stores nothing.
bool sendTyping(CApiChatThread& thread, int32_t value)
{
    const auto account = thread.account();
    if (!account || thread.conversation() == 0)
        return true;
    int8_t sent = 0;
    SLChat_SendTyping(account.get(), thread.conversation(), value, &sent);
    return sent != 0;
}

void acknowledge(CApiChatThread& thread, const CApiChatMessage& message)
{
    const auto account = thread.account();
    if (account && message.sender() && thread.conversation() != 0)
        SLChat_Acknowledge(account.get(), thread.conversation(), &message);
}

// Never null: a closed thread gives an empty list. Users missing from the local address book are
// left out, so the list may be shorter than the server's.
std::unique_ptr<CApiAddresses> getParticipants(CApiChatThread& thread)
{
    const auto account = thread.account();
    auto list = std::make_unique<CApiAddresses>(account);
    if (!account || thread.conversation() == 0)
        return list;
    CUIntArray ids;
    SLChat_Participants(account.get(), thread.conversation(), &ids);
    for (uint32_t i = 0; i < ids.count(); ++i)
        if (const auto user = std::dynamic_pointer_cast<CApiLocalAddress>(
                account->copyFindLocalUserByUserID(ids.objectAtIndex(i), false)))
            list->addByAddress(user);
    return list;
}

// Compares the numbers alone, not the accounts; two closed threads, both 0, are equal.
bool isEqual(const CApiChatThread& a, const CApiChatThread& b)
{
    return a.conversation() == b.conversation();
}

std::shared_ptr<CApiMessageItem> getTopicRetained(CApiChatThread& thread)
{
    const auto account = thread.account();
    if (!account || thread.conversation() == 0)
        return nullptr;
    return SLChat_GetTopicRetained(account.get(), thread.conversation());
}

}  // namespace ApiChatThread
