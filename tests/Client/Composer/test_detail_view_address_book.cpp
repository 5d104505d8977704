// The recipient labels of the composer's header open the address book with the fields' recipients.
#include "AddressBookFixture.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/EditContactView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

TEST(DetailViewAddressBook, ALabelRunsTheBookWithTheFieldsRecipients)
{
    AddressBookServer s;
    CMessageEditDetailView header(QRect(0, 0, 600, 140), true);
    header.setAddressBookAccount(&s.account);
    header.addContactsFromString(QStringLiteral("bernd@example.org"));
    header.recipientField(DetailViewTag::Cc)->addContactsFromString(QStringLiteral("carla@example.org"));
    for (const int label : {DetailViewTag::ToLabel, DetailViewTag::CcLabel, DetailViewTag::BccLabel}) {
        SCOPED_TRACE(label);
        int runs = 0;
        ModalLoop::answerNextWith([&](QWidget* window) {
            ++runs;
            ModalLoop::stop(window, DialogResult::Cancel);
        });
        qobject_cast<QAbstractButton*>(ViewCustom::viewWithTag(&header, label))->click();
        EXPECT_EQ(runs, 1);
        // The fields are emptied and filled again from the book's lists: what they handed over came back.
        QString to;
        header.recipientField(DetailViewTag::To)->getContactsAsString(to);
        EXPECT_EQ(to, QStringLiteral("bernd@example.org"));
        QString cc;
        header.recipientField(DetailViewTag::Cc)->getContactsAsString(cc);
        EXPECT_EQ(cc, QStringLiteral("carla@example.org"));
    }
    ModalLoop::clearAnswers();
}
