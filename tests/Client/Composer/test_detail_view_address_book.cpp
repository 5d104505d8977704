// The recipient labels of the composer's header open the address book with the fields' recipients.
#include "AddressBookDialogSteps.h"
#include "AddressBookFixture.h"
#include "ModifiedMark.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/EditContactView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>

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

// Recipients chosen in the book are a change the composer asks about before it closes; the same
// recipients handed back are none.
TEST(DetailViewAddressBook, RecipientsChosenInTheBookMarkTheMessageModified)
{
    AddressBookServer s;
    s.add(s.personalBook(), addressEntry(QStringLiteral("Carl"), {{41, QStringLiteral("carl@example.org")}}));
    CMessageEditDetailView header(QRect(0, 0, 600, 140), true);
    header.setAddressBookAccount(&s.account);
    ModifiedMark mark;
    header.setMessageEditDelegate(&mark);
    header.addContactsFromString(QStringLiteral("bernd@example.org"));
    auto* toLabel = qobject_cast<QAbstractButton*>(ViewCustom::viewWithTag(&header, DetailViewTag::ToLabel));
    ModalLoop::answerNextWith([](QWidget* window) { ModalLoop::stop(window, DialogResult::Cancel); });
    toLabel->click();
    EXPECT_EQ(mark.modified, 0);
    ModalLoop::answerNextWith([](QWidget* window) {
        auto* view = window->findChild<CAddressView*>();
        ASSERT_NE(view, nullptr);
        settle(view);
        moveToTo(view, ADDRBOOK_PERSONAL, {"Carl"});
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_YES")), Qt::LeftButton);
    });
    toLabel->click();
    QString to;
    header.recipientField(DetailViewTag::To)->getContactsAsString(to);
    EXPECT_EQ(to, QStringLiteral("bernd@example.org; carl@example.org"));
    EXPECT_EQ(mark.modified, 1);
    EXPECT_FALSE(ModalLoop::clearAnswers());  // both answers were taken
}
