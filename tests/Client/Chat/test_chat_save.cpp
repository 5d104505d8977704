// The saved conversation: the template filled with picture, originator, start, participants and the
// escaped conversation, and the subject.
#include "Client/Chat/ChatSave.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/RemoteChat.h"

#include <gtest/gtest.h>

namespace {

// The user id goes into the message twice, in the sender's address and as the sender id, so that
// both agree whichever is read.
std::shared_ptr<CApiChatMessage> said(int32_t user, const QString& name, int64_t time, const QString& text)
{
    auto sender = std::make_shared<CApiLocalAddress>(std::weak_ptr<CApiAccount>());
    sender->setUserID(user);
    sender->setDisplayUser(name);
    auto m = std::make_shared<CApiChatMessage>();
    m->setSender(sender);
    m->setSenderID(uint32_t(user));
    m->setSendTime(time);
    m->setMessageText(text);
    return m;
}

// Expected times are made with the library's formatter, so no clock text for a fixed time has to
// be written into the test.
QString shown(int64_t time, const char* pattern)
{
    QString out;
    FormatDateTimeStringWithFormat(time, QString::fromLatin1(pattern), out);
    return out;
}

TEST(ChatSave, TemplateFilledFromTheConversation)
{
    ChatSaveResources r;
    // The placeholders are written in both cases on purpose. ##SUBJECT## comes out empty, hence
    // the "|]" at the end of the expected head; the subject is returned in a field of its own.
    r.templateText = QStringLiteral("[##image##|##ORIGINATOR##|##STARTTIME##|##ATTENDEES##|##SUBJECT##]##BODY##");
    // The length is given because these are raw bytes, not text. The four bytes make the base64
    // text "iVBORw==" expected below.
    r.picture = QByteArray("\x89PNG", 4);
    r.chatWith = QStringLiteral("Chat mit");
    r.andOthers = QStringLiteral("und andere");
    const int64_t t0 = 1700000000;
    const std::vector<std::shared_ptr<CApiChatMessage>> messages{
        said(7, QStringLiteral("Anna <A>"), t0, QStringLiteral("Hallo <b>Bernd</b>")),
        std::make_shared<CApiChatMessage>(),  // no sender: left out
        said(8, QStringLiteral("Bernd"), t0 + 60, QStringLiteral("Hallo")),
    };
    const std::vector<ChatText::Participant> people{{7, QStringLiteral("Anna <A>")}, {8, QStringLiteral("Bernd")}};
    const std::optional<ChatSaveContent> c = ComposeChatSave(r, people, 7, messages);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->subject, QStringLiteral("Chat mit Bernd"));
    const QString head = QStringLiteral("[<img src=\"data:image/png;base64,iVBORw==\">|Anna &lt;A&gt;|%1|Anna &lt;A&gt;, Bernd|]")
                             .arg(shown(t0, "dd.MM.yyyy HH:mm"));
    EXPECT_TRUE(c->html.startsWith(head)) << c->html.toStdString();
    EXPECT_TRUE(c->html.contains(QStringLiteral("Hallo &lt;b&gt;Bernd&lt;/b&gt;")));
    EXPECT_FALSE(c->html.contains(QStringLiteral("<b>")));
    // Two senders make two groups with one line between them. The message without a sender must
    // not add a group, or there would be a second line.
    EXPECT_EQ(c->html.count(QStringLiteral("<hr>")), 1);
    // A group shows the hour and minute of its message, here 60 seconds after the start, while the
    // head carries the full date of the first message.
    EXPECT_TRUE(c->html.contains(QStringLiteral("<div id=\"MessageTime\">%1</div>").arg(shown(t0 + 60, "HH:mm"))));

    // Without a picture the placeholder is empty; without a template nothing is made.
    r.picture.clear();
    EXPECT_TRUE(ComposeChatSave(r, people, 7, messages)->html.startsWith(QStringLiteral("[|")));
    // A reset template is a missing one, which is not the same as an empty text: composing gives
    // no content at all, and saving returns false.
    r.templateText.reset();
    EXPECT_FALSE(ComposeChatSave(r, people, 7, messages));
    EXPECT_FALSE(Chat_SaveChat(nullptr, r, people, 7, messages));
}

}  // namespace
