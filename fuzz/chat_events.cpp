// The client's reading of chat event blocks and of the stored chat history of a mail. The input is
// cut into 592-byte event blocks, each processed as the chat handle does on the main thread (parts
// joined, messages decoded, typing and attending events); the whole input is also read as a history.
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/ApiChat.h"
#include "QVAPI/items/ApiAddress.h"

#include <cstring>

namespace {

class Receiver : public IApiChatNotification
{
public:
    long onChatNewMessage(const std::shared_ptr<CApiChatMessage>& m, const std::shared_ptr<CApiChatThread>&) override
    {
        length += size_t(m->messageText().size());
        return 1;
    }
    long onChatDisconnectMessage(const std::shared_ptr<CApiLocalAddress>&, const std::shared_ptr<CApiChatThread>&, bool) override
    {
        return 0;
    }
    long onChatAttendingMessage(const std::shared_ptr<CApiLocalAddress>&, const std::shared_ptr<CApiChatThread>&, bool) override
    {
        return 0;
    }
    long onChatConnectionLost() override { return 0; }
    long onChatTyping(const std::shared_ptr<CApiLocalAddress>&, const std::shared_ptr<CApiChatThread>&, uint32_t) override
    {
        return 0;
    }
    size_t length = 0;
};

class Handle : public CApiChatHandle
{
public:
    using CApiChatHandle::CApiChatHandle;

protected:
    std::shared_ptr<CApiLocalAddress> findUser(uint32_t id) override
    {
        return id % 2 ? std::make_shared<CApiLocalAddress>(std::weak_ptr<CApiAccount>()) : nullptr;
    }
    uint32_t ownUserID() override { return 1; }
    void acknowledge(const std::shared_ptr<CApiChatThread>&, const CApiChatMessage&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto account = std::make_shared<CApiAccount>();
    Receiver receiver;
    const auto handle = std::make_shared<Handle>(account, &receiver);
    for (size_t at = 0; at < size; at += ChatEvent::kBlockSize) {
        QByteArray block(qsizetype(ChatEvent::kBlockSize), '\0');
        std::memcpy(block.data(), data + at, std::min(size - at, ChatEvent::kBlockSize));
        handle->process(block);
    }
    const ChatHistory history = ParseChatHistory(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return history.messages.size() > size ? 1 : 0;
}
