// A chat window's server calls on the session's worker: while the development server holds the start
// of a conversation and its first message, the GUI thread goes on, the input is read-only, and the
// answer finishes the send on the GUI thread.
#include "Client/Chat/ChatSession.h"
#include "Client/AccountFixture.h"
#include "Client/ServerGate.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "Toolkit/WaitFor.h"

#include <QTimer>

namespace {

struct SessionView : IChatView
{
    std::shared_ptr<CApiAccount> account;
    QString input, caption;
    bool readOnly = false, fieldHidden = false;
    int failures = 0;

    void showHistory(const QString&, bool) override {}
    QString inputText() const override { return input; }
    void setInputText(const QString& text) override { input = text; }
    void setReadOnly(bool on) override { readOnly = on; }
    void setAddressFieldHidden(bool on) override { fieldHidden = on; }
    void setCaption(const QString& text) override { caption = text; }
    std::unique_ptr<CApiAddresses> addressFieldContacts() override
    {
        auto list = std::make_unique<CApiAddresses>(account);
        if (const auto bernd = std::dynamic_pointer_cast<CApiAddress>(account->copyFindLocalUserByUserID(SessionServer::kBerndId, false)))
            list->addByAddress(bernd);
        return list;
    }
    void sendFailed() override { ++failures; }
};

TEST(ChatSession, ASlowServerDoesNotHoldTheWindow)
{
    SessionServer s;
    ASSERT_TRUE(s.logon());
    const auto gate = ServerGate::installSubCodes(s.ts.server(), 202, {CHAT_START, CHAT_MESSAGE});

    SessionView view;
    view.account = s.account.getApiAccount();
    auto controller = std::make_shared<CChatController>(false, nullptr, ChatSessionServices(s.account));
    controller->setView(&view);
    view.input = QStringLiteral("Hallo Bernd");
    ASSERT_TRUE(controller->sendInput());

    // The start waits at the server; the GUI thread runs on meanwhile.
    ASSERT_TRUE(waitFor([&] { return gate->held.load() == 1; }));
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    ASSERT_TRUE(waitFor([&] { return ticked; }));
    EXPECT_TRUE(controller->isSending());
    EXPECT_TRUE(view.readOnly);
    EXPECT_FALSE(controller->sendInput());  // one send at a time
    EXPECT_EQ(view.input, QStringLiteral("Hallo Bernd"));

    gate->release();
    ASSERT_TRUE(waitFor([&] { return !controller->isSending(); }, 15000));
    EXPECT_FALSE(view.readOnly);
    EXPECT_TRUE(view.input.isEmpty());
    EXPECT_EQ(view.failures, 0);
    EXPECT_TRUE(view.fieldHidden);
    EXPECT_EQ(view.caption, QStringLiteral("Bernd Kurz"));
    ASSERT_NE(controller->chatThread(), nullptr);
    const auto conversation = s.ts.server().chats().conversation(controller->chatThread()->conversation());
    ASSERT_TRUE(conversation);
    ASSERT_EQ(conversation->messages.size(), 1u);
    EXPECT_EQ(conversation->messages[0].text, QByteArray("Hallo Bernd"));

    // A controller that goes before the server answers gets no answer.
    auto slow = ServerGate::installSubCodes(s.ts.server(), 202, {CHAT_MESSAGE});
    view.input = QStringLiteral("spät");
    ASSERT_TRUE(controller->sendInput());
    ASSERT_TRUE(waitFor([&] { return slow->held.load() == 1; }));
    controller.reset();
    slow->release();
    EXPECT_TRUE(ChatWorker(s.account).waitForIdle(15000));
    spinFor(50);
    EXPECT_EQ(view.input, QStringLiteral("spät"));
}

}  // namespace
