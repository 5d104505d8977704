/*
 * Ties chat to a running session by filling a ChatServices with closures over the account and over
 * the session's one CSessionWorker. Slow work travels as a function that runs on the worker and
 * returns a second function, the continuation, which is run once the result is back. Saving a chat
 * uses the same worker, while closures such as sendMessage and startChat call the API directly on
 * whatever thread invokes them. The account is held by plain pointer, so the session has to
 * outlive the services.
 */
#include "Client/Chat/ChatSession.h"

#include "Client/Chat/ChatSave.h"
#include "Client/SessionWorker.h"
#include "Common/SoundController.h"
#include "Platform/ResourceTable.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QDateTime>

#include <algorithm>

namespace {

QString resourceText(const char* key) { return ResourceTable::lookup(QString::fromLatin1(key)); }

}  // namespace

CSessionWorker& ChatWorker(CAccount& session)
{
    // The object name is the key by which a later call finds the worker again. The worker is a
    // direct child of the session, so no separate registry is needed and Qt deletes it along with
    // its parent.
    static const QString kName = QStringLiteral("chatWorker");
    if (auto* worker = session.findChild<CSessionWorker*>(kName, Qt::FindDirectChildrenOnly))
        return *worker;
    auto* worker = new CSessionWorker(&session);
    worker->setObjectName(kName);
    worker->setSession(&session);
    return *worker;
}

std::vector<ChatText::Participant> ChatParticipantsOf(CApiChatThread& thread)
{
    std::vector<ChatText::Participant> out;
    const std::unique_ptr<CApiAddresses> people = ApiChatThread::getParticipants(thread);
    // A missing list counts as zero entries, so the caller gets an empty vector and not an error.
    // Entries without an address are skipped, which means the result can be shorter than the list.
    for (uint32_t i = 0, n = people ? people->getCount() : 0; i < n; ++i) {
        const CApiAddressElement e = people->copyItemAtIndex(i);
        if (!e.address)
            continue;
        ChatText::Participant p;
        p.userId = e.address->userID();
        e.address->getDisplayName(p.name);
        out.push_back(std::move(p));
    }
    return out;
}

ChatServices ChatSessionServices(CAccount& session)
{
    ChatServices s;
    CAccount* account = &session;
    // The worker is created here at the latest, and the closures keep only a guarded pointer. It
    // turns null when the worker is deleted, so a late call finds that out before using it.
    QPointer<CSessionWorker> worker(&ChatWorker(session));
    s.background = [worker](std::function<ChatServices::Continuation()> work, ChatServices::Continuation dropped) {
        // When the worker is gone or refuses the job, dropped is called here, so the caller can
        // still undo its waiting state. An accepted job gets dropped handed along instead. The
        // continuation may be empty, hence the test before calling it.
        if (!worker || !worker->run<ChatServices::Continuation>(
                           0, [work](CAccount&) { return work(); },
                           [](ChatServices::Continuation then) {
                               if (then)
                                   then();
                           },
                           dropped))
            if (dropped)
                dropped();
    };
    s.ownUserId = [account] { return account->getUserID(); };
    s.timeText = [](int64_t t) {
        return QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("HH:mm dd.MM.yyyy"));
    };
    s.text = resourceText;
    s.playSound = [] {
        // One controller is made at the first sound and then shared by the services of every
        // session.
        static CSoundController sounds;
        sounds.playSoundFromBundlePath(QStringLiteral("Chat_2_kurz.wav"));
    };
    s.startChat = [account](CApiAddresses* people) {
        return CApiChatManager::createChat(account->getApiAccount(), people, {});
    };
    s.participants = [](CApiChatThread& thread) { return ApiChatThread::getParticipants(thread); };
    s.saveChat = [worker](const std::shared_ptr<CApiChatThread>& thread,
                          const std::vector<std::shared_ptr<CApiChatMessage>>& messages) {
        if (!thread || !worker)
            return;
        // The closure holds its own copies of the thread pointer and the message list, so both
        // stay alive until the worker gets to them, even if the chat window has closed by then.
        worker->run<bool>(
            0,
            [thread, messages](CAccount& a) {
                const std::shared_ptr<CApiArchive> inbox = a.copySpecialArchive(SpecialArchive::InBox);
                // Whoever wrote counts too: a partner who left is no participant on the server any more.
                std::vector<ChatText::Participant> people = ChatParticipantsOf(*thread);
                for (const auto& m : messages) {
                    const auto sender = std::dynamic_pointer_cast<CApiLocalAddress>(m ? m->sender() : nullptr);
                    // The search covers the list as it grows, so a departed partner with ten
                    // messages is added just once. A null message or a sender that is not a
                    // CApiLocalAddress gives a null cast and is passed over.
                    if (!sender || std::any_of(people.begin(), people.end(),
                                               [&](const ChatText::Participant& p) { return p.userId == sender->userID(); }))
                        continue;
                    ChatText::Participant p;
                    p.userId = sender->userID();
                    sender->getDisplayName(p.name);
                    people.push_back(std::move(p));
                }
                return inbox && Chat_SaveChat(inbox.get(), LoadChatSaveResources(), people, a.getUserID(), messages);
            },
            [](bool) {});
    };
    s.sendMessage = [](CApiChatThread& thread, const QString& text) {
        return ApiChatThread::sendMessage(thread, text, 1, nullptr);
    };
    s.sendTyping = [](CApiChatThread& thread) {
        return ApiChatThread::sendTyping(thread, int32_t(CChatController::kTypingSignalSeconds));
    };
    s.closeThread = [](CApiChatThread& thread) { ApiChatThread::closeThread(thread); };
    s.now = [] { return QDateTime::currentSecsSinceEpoch(); };
    return s;
}
