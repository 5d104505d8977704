// Objects by kind and the numbered client commands.
#include "QVAPI/connection/ApiHandle.h"
#include "QVAPI/items/ClientServices.h"
#include "TransportFixtures.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace {

// Exercises two lookups by number: objects made through makers registered per contact kind, and
// client commands for which the number decides what the three pointers mean. The command test
// first asks with a handle that has no connection, then gives the same handle an open transport,
// so it sees the name once left alone and once filled in.
struct Marker : QVObject
{
};

struct Address : IAddressIdentity
{
    int32_t addressID() const override { return 41; }
    int32_t userID() const override { return 7; }
};

}  // namespace

TEST(ClientServices, ObjectsAreMadeOnlyForContactKindsWithAMaker)
{
    // This must run before the registration below, since nothing here takes a maker out again.
    EXPECT_EQ(QVCreateObject(5), nullptr);  // nothing registered yet
    QVRegisterObjectMaker(5, [] { return std::make_unique<Marker>(); });
    QVRegisterObjectMaker(7, [] { return std::make_unique<Marker>(); });
    EXPECT_NE(dynamic_cast<Marker*>(QVCreateObject(5).get()), nullptr);
    EXPECT_EQ(QVCreateObject(6), nullptr);
    EXPECT_EQ(QVCreateObject(7), nullptr);  // not a kind of the table, maker or not
}

TEST(ClientServices, NumberedCommands)
{
    EXPECT_TRUE(QVExecCommand(6, nullptr, nullptr, nullptr));
    EXPECT_FALSE(QVExecCommand(99, nullptr, nullptr, nullptr));

    Address address;
    int32_t addressId = 0, userId = 0;
    EXPECT_TRUE(QVExecCommand(19, static_cast<IAddressIdentity*>(&address), &addressId, &userId));
    EXPECT_EQ(addressId, 41);
    EXPECT_EQ(userId, 7);
    // One missing output is enough to fail the command.
    EXPECT_FALSE(QVExecCommand(19, static_cast<IAddressIdentity*>(&address), nullptr, &userId));

    // 14: the start-up record's user name, read as server text (code page 850: 0x81 is "ü").
    CApiHandle handle;
    QString name = QStringLiteral("unchanged");
    EXPECT_TRUE(QVExecCommand(14, static_cast<IConnectionOwner*>(&handle), &name, nullptr));
    EXPECT_EQ(name, QStringLiteral("unchanged"));

    TestServer ts;
    auto transport = IntrusivePtr<CTransportTcp>::adopt(new CTransportTcp);
    auto startup = startupFor(ts.port(), STARTUP_CONNECT_ONLY);
    const char user[] = "M\x81ller";
    // The width less one leaves the field's last byte unwritten; sizeof user - 1 drops the
    // literal's zero, so six bytes are put.
    wire::putText(startup.b.data(), tag_CONNECTION_STARTUP::kUserNameOffset, tag_CONNECTION_STARTUP::kUserNameWidth - 1,
                  user, sizeof user - 1);
    ASSERT_EQ(transport->OpenConnection(&startup), 0u);
    handle.setConnection(transport.get());
    EXPECT_TRUE(QVExecCommand(14, static_cast<IConnectionOwner*>(&handle), &name, nullptr));
    EXPECT_EQ(name, QStringLiteral("M\u00fcller"));
    // The handle is destroyed after the transport, so it is detached first.
    handle.setConnection(nullptr);
    transport->CloseConnection();
}
