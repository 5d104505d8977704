// The chat's participant field: it completes and resolves only the server's users, never the
// entries of the address folders that the session's engine also knows.
#include "Client/Contacts/ContactUsersTokenField.h"
#include "QVAPI/items/ApiAddress.h"
#include "TokenFieldFixture.h"

#include <gtest/gtest.h>

namespace {

struct UsersFieldWindow
{
    QWidget window;
    CContactUsersTokenField* field;

    explicit UsersFieldWindow(CAccount* account) : field(new CContactUsersTokenField(account, &window))
    {
        field->setGeometry(10, 10, 380, 24);
        window.resize(400, 280);
        window.show();
        QApplication::setActiveWindow(&window);
        field->editor()->setFocus();
    }
    ~UsersFieldWindow() { field->completion().closeDropDownList(); }

    QStringList rows() const
    {
        QStringList out;
        CContactPopupList* list = field->completion().popup()->list();
        for (int row = 0; row < int(list->itemCount()); ++row)
            out << list->elementAt(row)->getAddress();
        return out;
    }
};

TEST(ContactUsersTokenField, OffersAndResolvesOnlyTheServersUsers)
{
    TokenFieldServer s;
    UsersFieldWindow w(&s.account);
    ASSERT_TRUE(waitFor([&] { return w.field->usersLoaded(); }, 10000));
    const auto users = w.field->usersManager();
    ASSERT_GE(users->collection()->getCount(), 2);

    // "Ber" begins the names of bernd and of the folder's "Berger, Anna": only the user is offered.
    QTest::keyClicks(w.field->editor(), QStringLiteral("Ber"));
    ASSERT_TRUE(waitFor([&] { return w.field->completion().isPopupShown() && w.field->completion().popup()->filter() == QStringLiteral("Ber"); }, 10000));
    const QStringList offered = w.rows();
    EXPECT_TRUE(offered.contains(QStringLiteral("bernd@qorvel.example"))) << offered.join(u' ').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("anna.berger@firma.example")));
    w.field->completion().closeDropDownList();

    // The contact button's list: every user; a second press closes it.
    w.field->showDropDownList();
    ASSERT_TRUE(w.field->completion().isPopupShown());
    EXPECT_EQ(w.rows().size(), users->collection()->getCount());
    w.field->showDropDownList();
    EXPECT_FALSE(w.field->completion().isPopupShown());

    const struct
    {
        const char* text;
        int32_t user;  // 0: none
    } cases[] = {
        {"BERND@QORVEL.EXAMPLE", SessionServer::kBerndId},
        {"a.berger@qorvel.example", SessionServer::kAnnaId},  // another address of the user
        {"BK", SessionServer::kBerndId},                      // initials, known to the session's engine
        {"anna.berger@firma.example", 0},                     // a contact, not a user
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = users->copyResolvedAddressWithString(QString::fromUtf8(c.text));
        EXPECT_EQ(found ? found->userID() : 0, c.user);
    }
}

}  // namespace
