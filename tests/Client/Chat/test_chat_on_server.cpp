// The live comments of a mail and a saved conversation on the development server: anna comments on
// bernd's mail, the comment is kept with the mail, and the conversation saved into her in-box.
#include "Client/Chat/ChatMail.h"
#include "Client/Chat/ChatSave.h"
#include "DevServer/MailFixture.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/items/ApiChat.h"
#include "QVAPI/items/ApiMailItem.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

constexpr int32_t kAnnaUser = 7;
constexpr int32_t kBerndUser = 8;

// A server with two users, of whom only anna logs on; bernd just has to exist so that he can take
// part. The destructor body runs before the members are destroyed, so the logoff still finds the
// server running.
struct ChatServerPair
{
    TestServer ts;
    std::shared_ptr<CApiAccount> anna = std::make_shared<CApiAccount>();

    ChatServerPair()
    {
        for (const auto& [id, login, name] : {std::tuple{kAnnaUser, "anna", "Anna Berger"}, std::tuple{kBerndUser, "bernd", "Bernd Kurz"}}) {
            DevUser u;
            u.id = id;
            u.login = QString::fromLatin1(login);
            u.displayName = QString::fromLatin1(name);
            u.password = QStringLiteral("s3cret");
            // The address must match the one in the mail stored by the test: it is the only thing
            // in that mail that points to bernd, and he is expected among the participants as user
            // 8.
            u.mailAddress = QString::fromLatin1(login) + QStringLiteral("@example.org");
            ts.server().config().users.append(u);
        }
        anna->setServerPort(ts.port());
        // An ASSERT macro returns from its function and cannot be used in a constructor. A failed
        // logon is therefore recorded here and the test runs on into its own checks.
        EXPECT_EQ(anna->logon(QStringLiteral("127.0.0.1"), QStringLiteral("anna"), QStringLiteral("s3cret"), true), 0u);
    }
    ~ChatServerPair() { anna->logoff(); }

    QString inbox() { return ts.server().store().userFolder(kAnnaUser) + QStringLiteral("in"); }
    // Reads record numbers from 1 upwards until one cannot be read, so the result is a count and
    // also the number of the last record. With two mails, 1 and 2 are read, 3 fails and the result
    // is 2. A gap would end the count early; a folder without a local path gives 0.
    int records()
    {
        const auto folder = ts.server().store().localPath(inbox());
        int n = 0;
        while (folder && ts.server().store().readRecord(*folder, 34, n + 1))
            ++n;
        return n;
    }
};

TEST(ChatOnServer, CommentOnAMailAndSaveTheConversation)
{
    ChatServerPair s;
    // The in-box has to exist before the mail is stored in it. The same path then serves as the id
    // by which anna's account finds the archive.
    ASSERT_TRUE(s.ts.server().store().makeFolder(s.inbox()));
    DevMail mail;
    mail.record.setJobID(4711);
    mail.subject = QStringLiteral("Angebot");
    mail.fromAddress = QStringLiteral("bernd@example.org");
    mail.toAddress = QStringLiteral("anna@example.org");
    mail.plainBody = QStringLiteral("Bitte ansehen.");
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.ts.server().store(), s.inbox(), mail);
    ASSERT_TRUE(stored);
    const auto archive = s.anna->copyArchiveFromID(s.inbox());
    ASSERT_NE(archive, nullptr);
    const auto item = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(stored->recno), 34));
    ASSERT_NE(item, nullptr);

    std::vector<std::shared_ptr<CApiChatMessage>> history;
    bool mayWrite = false;
    // The first call for a mail without comments starts a conversation on the server and returns
    // its thread. The history is empty, but writing is allowed.
    const auto thread = Chat_FromMailItemRetained(item, history, &mayWrite);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(mayWrite);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(thread->jobID(), 4711);
    // Looks on the server's side, so that the thread is known to stand for a real conversation and
    // not just for a local object.
    const auto started = s.ts.server().chats().conversation(thread->conversation());
    ASSERT_TRUE(started);
    EXPECT_EQ(started->participants, (std::vector<int32_t>{kAnnaUser, kBerndUser}));

    ASSERT_EQ(ApiChatThread::sendMessage(*thread, QStringLiteral("Sieht gut aus"), 1, nullptr), 0);
    // A second call for the same mail must come back to the same conversation instead of starting
    // another. The history now holds the comment just sent, which shows that it was kept with the
    // mail.
    const auto again = Chat_FromMailItemRetained(item, history, &mayWrite);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->conversation(), thread->conversation());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->messageText(), QStringLiteral("Sieht gut aus"));

    // The conversation saved as one more mail of the in-box.
    ChatSaveResources r;
    r.templateText = QStringLiteral("<html><body>##BODY##</body></html>");
    r.chatWith = QStringLiteral("Chat mit");
    // Counted before the save, as the wait below recognises the new mail by a change of this
    // number.
    const int before = s.records();
    EXPECT_TRUE(Chat_SaveChat(archive.get(), r, {{kAnnaUser, QStringLiteral("Anna")}, {kBerndUser, QStringLiteral("Bernd")}},
                              kAnnaUser, history));
    // The save is a job that the server files a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 50 ms for at most 10 seconds. Running out of time only ends the loop; the
    // assertion after it reports the missing mail.
    while (s.records() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(s.records(), before + 1);
    const std::vector<DevReceivedJob> jobs = s.ts.server().receivedJobs();
    ASSERT_FALSE(jobs.empty());
    const QList<QByteArray>& commands = jobs.back().commands;
    EXPECT_TRUE(commands.contains(QByteArray("@@setsrflags 0, 2, -1, 256@@"))) << jobs.back().content.toStdString();
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const QByteArray& c) { return c.startsWith("@@SETSRDATA") && c.endsWith(",133"); }));
    // Records are numbered from 1 without gaps, so the new mail has the number before + 1.
    const auto saved = std::dynamic_pointer_cast<CApiMailItem>(archive->newItemFromID(QVariant(before + 1), 34));
    ASSERT_NE(saved, nullptr);
    // The subject names the other participant, with the name handed to the save ("Bernd") and not
    // the display name of the server's user ("Bernd Kurz").
    EXPECT_EQ(saved->subject(), QStringLiteral("Chat mit Bernd"));
}

}  // namespace
