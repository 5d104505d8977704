// Typed recipients that no token resolved: the kind of each part, the prefixes, and the numbers the
// development server classifies (What 36, kind 206) in batches of 512 bytes.
#include "AccountFixture.h"
#include "Client/Contacts/ContactRecipients.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <gtest/gtest.h>

namespace {

// One collected address as "type:address".
QStringList collected(const CApiAddresses& list)
{
    QStringList out;
    for (const CApiAddressElement& e : list.arrAddresses()) {
        QString text;
        e.address->getPreferredAddress(text);
        out << QStringLiteral("%1:%2").arg(e.address->addressType()).arg(text);
    }
    return out;
}

}  // namespace

TEST(ContactSendBuffer, NamesAreAddedWithACommaWhileTheyFitIn512Bytes)
{
    CApiSendBuffer buffer;
    ASSERT_TRUE(buffer.AddString("0301234"));
    ASSERT_TRUE(buffer.AddString("0171"));
    EXPECT_EQ(buffer.count(), 2u);
    EXPECT_EQ(buffer.used(), 13u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(buffer.data().data()), 14), QByteArray("0301234,0171,\0", 14));

    // Up to 509 bytes used: a name of two characters no longer fits, one of one does.
    CApiSendBuffer full;
    ASSERT_TRUE(full.AddString(QByteArray(508, '1')));
    ASSERT_EQ(full.used(), 509u);
    EXPECT_FALSE(full.AddString("12"));
    EXPECT_EQ(full.used(), 509u);
    EXPECT_EQ(full.count(), 1u);
    EXPECT_TRUE(full.AddString("1"));
    EXPECT_EQ(full.used(), 511u);
    EXPECT_EQ(full.data()[511], 0);
}

struct UnresolvedRecipients : ::testing::Test
{
    SessionServer s;
    void SetUp() override { ASSERT_TRUE(s.logon()); }

    QStringList add(int32_t messageType, const QString& text, int32_t* lastOverride = nullptr)
    {
        CApiAddresses list(s.account.getApiAccount());
        int32_t override = 0;
        AddUnresolvedAddresses(list, text, messageType, lastOverride ? lastOverride : &override,
                               ServerNumberClassifier(s.account.getApiHandle().get()));
        return collected(list);
    }
};

TEST_F(UnresolvedRecipients, EachPartGetsTheKindOfItsFieldItsPrefixOrTheServersClassification)
{
    // Address types: 0 e-mail, 1 fax, 2 DIrov, 3 SMS. The server counts numbers beginning with 015,
    // 016 or 017 as mobile numbers.
    const struct
    {
        int32_t messageType;
        const char* text;
        QStringList expected;
    } rows[] = {
        {0, "anna@qorvel.example", {"0:anna@qorvel.example"}},
        {0, " Berger ; ", {"0:Berger"}},  // more letters than digits: an e-mail address at once
        {0, "123", {"0:123"}},            // three characters: the default type at once
        {0, "0171 2345678", {"3:0171 2345678"}},
        {0, "030 1234567", {"1:030 1234567"}},
        // A prefix decides its own part only.
        {0, "FAX:0301234, anna@qorvel.example", {"1:0301234", "0:anna@qorvel.example"}},
        {0, "sms: 0301234; dirov:555; Email:x@y.example", {"3:0301234", "2:555", "0:x@y.example"}},
        {0, "EMAIL:FAX:0301234", {"1:0301234"}},
        // Numbers go to the server after the parts added at once.
        {0, "0171111111, a@b.example, 030222222", {"0:a@b.example", "3:0171111111", "1:030222222"}},
        {1, "a@b.example; 0171111111; Berger", {"0:a@b.example", "0:Berger"}},
        {2, "0301234, Berger", {"1:0301234", "1:Berger"}},
        {3, "555", {"2:555"}},
        {4, "0301234", {"3:0301234"}},
        {102, "0301234", {"0:0301234"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(add(row.messageType, QString::fromUtf8(row.text)), row.expected);
    }
}

TEST_F(UnresolvedRecipients, TheLastPartsPrefixIsReportedButNotCarriedOn)
{
    int32_t override = 7;
    EXPECT_EQ(add(0, QStringLiteral("FAX:0301234; SMS:0301235"), &override),
              (QStringList{QStringLiteral("1:0301234"), QStringLiteral("3:0301235")}));
    EXPECT_EQ(override, 3);
    EXPECT_EQ(add(0, QStringLiteral("x@y.example"), &override), QStringList{QStringLiteral("0:x@y.example")});
    EXPECT_EQ(override, 0);
}

TEST_F(UnresolvedRecipients, ManyNumbersAreClassifiedInSeveralBatches)
{
    // 120 numbers of 11 characters: 12 bytes each, so three requests of at most 512 bytes.
    QStringList numbers;
    QStringList expected;
    for (int i = 0; i < 120; ++i) {
        const QString number = QStringLiteral("%1%2").arg(i % 2 ? QStringLiteral("0171") : QStringLiteral("0301"))
                                   .arg(1000000 + i);
        numbers << number;
        expected << QStringLiteral("%1:%2").arg(i % 2 ? 3 : 1).arg(number);
    }
    EXPECT_EQ(add(0, numbers.join(QLatin1Char(','))), expected);
}

TEST_F(UnresolvedRecipients, ANameNoBatchCanCarryIsStillAdded)
{
    const QString longNumber = QString(600, QLatin1Char('7'));
    EXPECT_EQ(add(0, QStringLiteral("01711234567;") + longNumber),
              (QStringList{QStringLiteral("3:01711234567"), QStringLiteral("0:") + longNumber}));
}

TEST_F(UnresolvedRecipients, WithoutTheServerTheNumbersBecomeFaxNumbers)
{
    s.account.logoff();
    EXPECT_EQ(add(0, QStringLiteral("01711234567, a@b.example, 0301234567")),
              (QStringList{QStringLiteral("0:a@b.example"), QStringLiteral("1:01711234567"),
                           QStringLiteral("1:0301234567")}));
}
