// The body and the recipient lists a message from the composer goes out with.
#include "Client/Composer/ComposerSend.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"

#include <gtest/gtest.h>

TEST(ComposerSend, BodyByMessageType)
{
    const QString html = QStringLiteral("<html><body><p>Hallo</p></body></html>");
    const QString plain = QStringLiteral("Hallo\nWelt");
    const struct
    {
        int32_t type;
        bool editorHtml;
        int32_t textType;
    } rows[] = {{0, true, 2}, {1, true, 2}, {2, true, 1}, {3, true, 1}, {4, true, 1}, {102, true, 1}, {1, false, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << (r.editorHtml ? " html" : " plain"));
        const ComposerBodyText body = composerBodyForSend(r.type, r.editorHtml, html, plain, QStringLiteral("@@FROM a@b\r\n"));
        EXPECT_EQ(body.textType, r.textType);
        // The plain text ends with a line end, as the item model writes plain bodies.
        EXPECT_EQ(body.plain, QStringLiteral("@@FROM a@b\r\nHallo\r\nWelt\r\n"));
        EXPECT_EQ(body.html, r.textType == 2 ? html : QString());
    }
    // An editor showing HTML with nothing in it sends plain text.
    EXPECT_EQ(composerBodyForSend(1, true, QString(), plain).textType, 1);
}

TEST(ComposerSend, CommandTextsLeaveHtmlBodies)
{
    const struct
    {
        const char* in;
        const char* out;
    } rows[] = {
        {"<p>a@@PRIO 1@@b</p>", "<p>ab</p>"},
        {"<p>a @@PRIO 1<br>b</p>", "<p>a <br>b</p>"},
        // A command without end stays out of the body, which remains HTML.
        {"<html><head></head><span>x @@FAX 0815</span></html>", "<html><head></head><span>x </span></html>"},
        // "@@@" is no command.
        {"<p>@@@x</p>@@y", "<p>@@@x</p>"},
        {"<p>no commands</p>", "<p>no commands</p>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(htmlWithoutCommands(QString::fromUtf8(r.in)), QString::fromUtf8(r.out));
    }
    const ComposerBodyText body =
        composerBodyForSend(1, true, QStringLiteral("<span>x @@FAX 0815</span>"), QStringLiteral("x @@FAX 0815"));
    EXPECT_EQ(body.textType, 2);
    EXPECT_EQ(body.html, QStringLiteral("<span>x </span>"));
}

TEST(ComposerSend, EmptiedFieldsEmptyTheLists)
{
    CApiMailItem item(nullptr, nullptr);
    item.copyRecipients()->addByMailAddress(QStringLiteral("old@example.org"), QString());
    item.copyCC()->addByMailAddress(QStringLiteral("oldcc@example.org"), QString());
    auto to = std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    to->addByMailAddress(QStringLiteral("bernd@example.org"), QStringLiteral("Bernd"));
    EXPECT_FALSE(applyRecipientLists(item, to, nullptr, std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>())));
    EXPECT_EQ(item.addressesRecipients(), to);
    ASSERT_TRUE(item.addressesCC());
    EXPECT_EQ(item.addressesCC()->getCount(), 0u);
    EXPECT_EQ(item.addressesBCC()->getCount(), 0u);

    // A removed To recipient is gone too; a fax number counts as an address that is not e-mail.
    auto fax = std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    fax->addByFaxAddress(QStringLiteral("+49 30 1234"), QStringLiteral("Büro"));
    EXPECT_TRUE(applyRecipientLists(item, nullptr, fax, nullptr));
    EXPECT_EQ(item.addressesRecipients()->getCount(), 0u);
    EXPECT_EQ(item.addressesCC(), fax);
}
