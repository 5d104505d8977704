// The recipient token field against the development server: completion from the session's contact
// engine, choosing with the arrows and Return, Escape, clicks outside the list, dropped late answers,
// and the recipients collected by kind and by the server's classification.
#include "Common/Appearance.h"
#include "Client/Contacts/ContactRecipients.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/EditContactView.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/SendRec.h"
#include "TokenFieldFixture.h"
#include "ModifiedMark.h"
#include "support/TestPaths.h"
#include "Client/AccountContacts.h"

#include <QClipboard>
#include <QDir>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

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

struct TokenField : ::testing::Test
{
    ProfileHome home;
    TokenFieldServer s;
    TokenFieldWindow w{&s.account};
};

}  // namespace

TEST_F(TokenField, TypingShowsTheEnginesCompletionsAndReturnMakesAResolvedToken)
{
    w.type(QStringLiteral("ber"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("ber")));
    // The address book's contacts first, the server's users after them.
    const QStringList rows = w.rows();
    ASSERT_GE(rows.size(), 3) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows[0], QStringLiteral("Anna Berger <anna.berger@firma.example>"));
    EXPECT_EQ(rows[1], QStringLiteral("Bertram Ott <b.ott@firma.example>"));
    EXPECT_TRUE(rows.contains(QStringLiteral("Bernd Kurz <bernd@qorvel.example>"))) << rows.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.field->completion().currentEdit(), QStringLiteral("ber"));

    // Down and Return take the second entry; typing went to the field all along.
    w.key(Qt::Key_Down);
    w.key(Qt::Key_Down);
    w.key(Qt::Key_Up);
    w.key(Qt::Key_Return);
    EXPECT_FALSE(w.field->completion().isPopupShown());
    EXPECT_EQ(w.field->editor()->text(), QString());
    ASSERT_EQ(w.field->tokens().size(), 1u);
    const CContactTokenElementPtr token = w.field->tokens()[0];
    EXPECT_EQ(token->displayText(), QStringLiteral("b.ott@firma.example"));
    ASSERT_TRUE(waitFor([&] { return token->address() != nullptr; }, 10000));
    EXPECT_EQ(token->displayText(), QStringLiteral("Bertram Ott"));
    EXPECT_GE(token->address()->addressID(), 0);

    CApiAddresses list(s.account.getApiAccount());
    w.field->getContacts(list, false);
    ASSERT_EQ(list.getCount(), 1u);
    EXPECT_EQ(list.copyItemAtIndex(0).address, token->address());
    QString line;
    w.field->getContactsAsString(line);
    EXPECT_EQ(line, QStringLiteral("b.ott@firma.example"));
}

TEST_F(TokenField, EscapeClosesTheListAndOnlyThenTheWindow)
{
    w.field->setCloseEventOnEscape(true);
    w.type(QStringLiteral("car"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("car")));
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(w.field->completion().isPopupShown());
    EXPECT_EQ(w.field->completion().popup(), nullptr);
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_EQ(w.field->editor()->text(), QStringLiteral("car"));
    w.key(Qt::Key_Escape);
    EXPECT_FALSE(w.window.isVisible());
}

TEST_F(TokenField, OnlyTheAnswerForTheTextAsItStandsIsShown)
{
    QSignalSpy shown(w.field, &CContactTokenField::completionsShown);
    // Typed faster than the engine answers: the answers for "b" and "be" find the text changed.
    w.type(QStringLiteral("ber"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("ber")));
    spinFor(100);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), QStringLiteral("ber"));

    // An answer that arrives after the text changed again is dropped, even the one asked last.
    w.key(Qt::Key_Escape);
    auto late = std::make_shared<CApiContactElementCollection>();
    late->setFilterString(QStringLiteral("ber"));
    auto element = std::make_shared<CApiContactElement>();
    element->setDisplayName(QStringLiteral("Late"));
    late->addElement(element);
    w.type(QStringLiteral("x"));
    w.field->completion().filterResult(late, nullptr);
    EXPECT_FALSE(w.field->completion().isPopupShown());

    // Blanks alone ask nothing and close the list.
    w.field->clear();
    w.type(QStringLiteral("car"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("car")));
    w.field->editor()->clear();
    w.type(QStringLiteral("  "));
    EXPECT_FALSE(w.field->completion().isPopupShown());
    EXPECT_EQ(w.field->completion().currentEdit(), QString());
    spinFor(100);
    EXPECT_FALSE(w.field->completion().isPopupShown());
}

TEST_F(TokenField, AClickOutsideTheListClosesItAndReachesNothingWhileAClickOnARowChoosesIt)
{
    QSignalSpy clicked(w.button, &QPushButton::clicked);
    w.type(QStringLiteral("car"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("car")));
    // Clicks as the platform delivers them: to the window first.
    const QPoint onButton = w.button->geometry().center();
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_FALSE(w.field->completion().isPopupShown());
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(w.field->editor()->text(), QStringLiteral("car"));
    QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(clicked.count(), 1);

    // Leaving the field for the button made a token of the typed text.
    EXPECT_EQ(w.tokenTexts(), QStringList{QStringLiteral("car")});
    w.field->editor()->setFocus();
    w.type(QStringLiteral("ber"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("ber")));
    CContactPopupList* list = w.field->completion().popup()->list();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QWidget* popupWindow = w.field->completion().popup()->popupWindow();
    QTest::mouseClick(popupWindow->windowHandle(), Qt::LeftButton, {},
                      list->viewport()->mapTo(popupWindow, second.center()));
    EXPECT_EQ(w.field->editor()->text(), QStringLiteral("b.ott@firma.example"));
    EXPECT_TRUE(waitFor([&] { return !w.field->completion().isPopupShown(); }));
    EXPECT_EQ(w.tokenTexts(), QStringList{QStringLiteral("car")});
}

TEST_F(TokenField, TypedRecipientsAreCollectedByTheirKindAndTheServersClassification)
{
    w.type(QStringLiteral("FAX:0301234;01711234567; carla@firma.example;"));
    ASSERT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("FAX:0301234"), QStringLiteral("01711234567"),
                                           QStringLiteral("carla@firma.example")}));
    ASSERT_TRUE(waitFor([&] { return w.field->tokens()[2]->address() != nullptr; }, 10000));
    EXPECT_EQ(w.field->tokens()[2]->displayText(), QStringLiteral("Carla Dorn"));
    // A text still being typed counts as a recipient too.
    w.type(QStringLiteral("a@b.example"));

    CApiAddresses list(s.account.getApiAccount());
    w.field->getContacts(list, false);
    EXPECT_EQ(collected(list), (QStringList{QStringLiteral("1:0301234"), QStringLiteral("3:01711234567"),
                                            QStringLiteral("0:carla@firma.example"), QStringLiteral("0:a@b.example")}));
    EXPECT_EQ(w.field->getContactsCount(), 4u);
    QString shown;
    w.field->getContactsResolvedAsString(shown);
    EXPECT_EQ(shown, QStringLiteral("FAX:0301234; 01711234567; Carla Dorn; a@b.example"));
}

TEST_F(TokenField, WithoutAContactEngineTypedAddressesAreStillTaken)
{
    s.account.contacts().disconnectContacts();
    w.type(QStringLiteral("carla@firma.example;0301234"));
    spinFor(200);
    EXPECT_FALSE(w.field->completion().isPopupShown());
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("carla@firma.example"), QStringLiteral("0301234")}));
    CApiAddresses list(s.account.getApiAccount());
    w.field->getContacts(list, false);
    EXPECT_EQ(collected(list), (QStringList{QStringLiteral("0:carla@firma.example"), QStringLiteral("1:0301234")}));
}

TEST_F(TokenField, TokensAreEditedWithTheKeyboard)
{
    w.field->addContactsFromString(QStringLiteral("a@x.example; b@x.example\nc@x.example"));
    EXPECT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@x.example"),
                                           QStringLiteral("c@x.example")}));
    // Backspace at the start of the typing selects the token before it, a second one removes it.
    w.key(Qt::Key_Backspace);
    EXPECT_EQ(w.field->selectedToken(), 2);
    w.key(Qt::Key_Backspace);
    EXPECT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@x.example")}));
    // The typing moves left between the tokens; what is typed there becomes a token there.
    w.key(Qt::Key_Left);
    w.type(QStringLiteral("between@x.example"));
    w.key(Qt::Key_Tab);
    EXPECT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("a@x.example"), QStringLiteral("between@x.example"),
                                           QStringLiteral("b@x.example")}));
    // One Tab made the token and went on to the next control.
    EXPECT_EQ(QApplication::focusWidget(), w.button);
    // A double click gives a token back to the typing.
    QTest::mouseDClick(w.field, Qt::LeftButton, {}, w.field->tokenRect(0).center());
    EXPECT_EQ(w.field->editor()->text(), QStringLiteral("a@x.example"));
    EXPECT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("between@x.example"), QStringLiteral("b@x.example")}));
    w.field->clear();
    EXPECT_EQ(w.field->getContactsCount(), 0u);
    EXPECT_FALSE(w.field->hasContacts());
}

TEST_F(TokenField, EveryChangeTheUserMakesIsToldAndTheFieldsOperationsAreNot)
{
    int told = 0;
    w.field->setEditHandler([&told] { ++told; });
    // What an editor does to the field while it fills itself: no change of the user's.
    w.field->addContactsFromString(QStringLiteral("a@x.example; b@x.example"));
    w.field->replaceCurrentEditWithString(QStringLiteral("c@x.example"));
    w.field->clear();
    w.field->addContactsFromString(QStringLiteral("a@x.example; b@x.example"));
    EXPECT_EQ(told, 0);
    // Typing, a token made by a separator, a paste, and a token deleted with the keyboard each are.
    w.type(QStringLiteral("c@x;"));
    EXPECT_EQ(told, 4);
    QApplication::clipboard()->setText(QStringLiteral("d@x.example"));
    w.field->editor()->paste();
    EXPECT_EQ(told, 5);
    w.field->editor()->clear();
    w.key(Qt::Key_Backspace);
    EXPECT_EQ(told, 5);  // the token before the typing is only selected
    w.key(Qt::Key_Backspace);
    EXPECT_EQ(told, 6);
    EXPECT_EQ(w.tokenTexts(), (QStringList{QStringLiteral("a@x.example"), QStringLiteral("b@x.example")}));
    w.key(Qt::Key_Left);
    w.key(Qt::Key_Delete);
    w.key(Qt::Key_Delete);
    EXPECT_EQ(told, 7);
    EXPECT_EQ(w.tokenTexts(), QStringList{QStringLiteral("a@x.example")});
}

// A composer asks before it closes only once it knows of a change: a recipient chosen in the To row
// is one, as typing the subject is.
TEST_F(TokenField, ARecipientChosenInTheComposersHeaderMarksTheMessageModified)
{
    CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
        auto* field = new CContactTokenField(parent);
        field->setAccount(&s.account);
        return field;
    };
    ModifiedMark mark;
    QWidget window;
    auto* view = new CMessageEditDetailView(QRect(0, 0, 600, 114), true, &window);
    CEditContactView::tokenFieldFactory() = {};
    view->setMessageEditDelegate(&mark);
    window.resize(600, 114);
    window.show();
    auto* to = qobject_cast<CContactTokenField*>(view->recipientField(DetailViewTag::To)->tokenField()->widget());
    ASSERT_NE(to, nullptr);
    to->addContactsFromString(QStringLiteral("carla@firma.example"));
    EXPECT_EQ(mark.modified, 0);
    to->editor()->setFocus();
    QTest::keyClicks(to->editor(), QStringLiteral("ber"));
    ASSERT_TRUE(waitFor([&] { return to->completion().isPopupShown(); }, 10000));
    QTest::keyClick(to->editor(), Qt::Key_Return);
    EXPECT_EQ(to->getContactsCount(), 2u);
    EXPECT_GT(mark.modified, 0);
    // A recipient taken away with the keyboard alone is a change too.
    mark.modified = 0;
    QTest::keyClick(to->editor(), Qt::Key_Backspace);
    QTest::keyClick(to->editor(), Qt::Key_Backspace);
    EXPECT_EQ(to->getContactsCount(), 1u);
    EXPECT_EQ(mark.modified, 1);
}

TEST_F(TokenField, PictureOfTokensAndTheOpenList)
{
    LoadLayoutInfo();
    // The field as an editor shows it: laid over the recipient history's box.
    CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
        auto* field = new CContactTokenField(parent);
        field->setAccount(&s.account);
        return field;
    };
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* recipients = new CEditContactView(&window);
    CEditContactView::tokenFieldFactory() = {};
    recipients->setGeometry(10, 10, 420, 24);
    window.resize(440, 240);
    window.show();
    auto* field = qobject_cast<CContactTokenField*>(recipients->tokenField()->widget());
    ASSERT_NE(field, nullptr);
    field->addContactsFromString(QStringLiteral("anna.berger@firma.example; carla@firma.example; 0301234"));
    ASSERT_TRUE(waitFor([&] { return field->tokens()[1]->address() != nullptr; }, 10000));
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), QStringLiteral("ber"));
    ASSERT_TRUE(waitFor([&] { return field->completion().isPopupShown(); }, 10000));
    spinFor(300);
    // The list is a window of its own: drawn onto the editor's picture where it stands.
    QImage shot = window.grab().toImage();
    {
        QPainter painter(&shot);
        CPopupWindow* popup = field->completion().popup()->popupWindow();
        painter.drawImage(window.mapFromGlobal(popup->pos()), popup->grab().toImage());
        painter.setPen(Qt::gray);
        painter.drawRect(QRect(window.mapFromGlobal(popup->pos()), popup->size()).adjusted(0, 0, -1, -1));
    }
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(shot.save(qorvelArtefactDir() + QStringLiteral("/token_field_completion.png")));
    field->completion().closeDropDownList();
}

namespace {

// A received mail from Bernd, as a reply's editor hands it over.
std::shared_ptr<CApiMailItem> mailFromBernd(CAccount& account)
{
    auto mail = std::make_shared<CApiMailItem>(nullptr, account.getApiAccount());
    TSendRec record;
    _addstrbyid(record.Text(), TSendRec::kTextSize, "bernd@qorvel.example", -1, SR_TAG_FROM);
    _addstrbyid(record.Text(), TSendRec::kTextSize, "Bernd Kurz", -1, SR_TAG_FROM_DISPLAY_NAME);
    mail->initializeWithSendRec(record, -1);
    return mail;
}

std::shared_ptr<CApiAddress> addressOf(CAccount& account, const QString& name, const QString& mail)
{
    auto address = std::make_shared<CApiAddress>(nullptr, account.getApiAccount());
    address->initializeWithUser(name, mail);
    address->setAddressID(-1);
    return address;
}

}  // namespace

TEST_F(TokenField, AddressesOfAReplyComeWithTheSenderFirstAndWithoutTheUsersOwn)
{
    const auto mail = mailFromBernd(s.account);
    const struct
    {
        const char* what;
        QStringList addresses;
        uint32_t flags;
        bool filterOwn;
        QStringList tokens;
    } rows[] = {
        {"sender first", {QStringLiteral("carla@firma.example")}, 1, false,
         {QStringLiteral("bernd@qorvel.example"), QStringLiteral("carla@firma.example")}},
        {"sender listed already", {QStringLiteral("carla@firma.example"), QStringLiteral("BERND@qorvel.example")}, 1,
         false, {QStringLiteral("carla@firma.example"), QStringLiteral("BERND@qorvel.example")}},
        {"own address left out", {QStringLiteral("ANNA@QORVEL.example"), QStringLiteral("carla@firma.example")}, 0,
         true, {QStringLiteral("carla@firma.example")}},
        {"own address kept", {QStringLiteral("anna@qorvel.example")}, 0, false, {QStringLiteral("anna@qorvel.example")}},
        {"sms", {QStringLiteral("0171234@sms.example")}, 2, false, {QStringLiteral("sms:0171234@sms.example")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        w.field->clear();
        CApiAddresses list(s.account.getApiAccount());
        for (const QString& a : row.addresses)
            list.addByAddress(addressOf(s.account, QString(), a));
        w.field->addContactsFromAddresses(list, mail.get(), row.flags, CContactTokenField::kAppend, row.filterOwn);
        EXPECT_EQ(w.tokenTexts(), row.tokens) << w.tokenTexts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(TokenField, OfALongListOnlyTheFirstFiftyAreResolvedAtOnce)
{
    w.field->addContactsFromString(QStringLiteral("first@x.example; last@x.example"));
    CApiAddresses list(s.account.getApiAccount());
    for (int i = 0; i < 60; ++i)
        list.addByAddress(addressOf(s.account, QStringLiteral("Kontakt %1").arg(i), QStringLiteral("k%1@x.example").arg(i)));
    // Inserted in their order between the two tokens there.
    w.field->addContactsFromAddresses(list, nullptr, 0, 1, false);
    ASSERT_EQ(w.field->tokens().size(), 62u);
    EXPECT_EQ(w.field->tokens()[0]->displayText(), QStringLiteral("first@x.example"));
    EXPECT_EQ(w.field->tokens()[1]->displayText(), QStringLiteral("k0@x.example"));
    EXPECT_EQ(w.field->tokens()[60]->displayText(), QStringLiteral("k59@x.example"));
    EXPECT_EQ(w.field->tokens()[61]->displayText(), QStringLiteral("last@x.example"));
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        const CContactTokenElementPtr& token = w.field->tokens()[size_t(i) + 1];
        EXPECT_EQ(token->isResolvePending(), i >= 50);
        EXPECT_EQ(token->resolveSerial() > 0, i < 50);
    }
}

TEST(TokenFieldManyContacts, ALargeResultShowsItsFirstRowsAndThenAllOfThem)
{
    ProfileHome home;
    TokenFieldServer s(150);
    TokenFieldWindow w(&s.account);
    w.type(QStringLiteral("kon"));
    ASSERT_TRUE(w.popupShows(QStringLiteral("kon")));
    CContactPopupList* list = w.field->completion().popup()->list();
    // The keystroke brings the first rows only; the rest come when the list is scrolled down.
    EXPECT_EQ(size_t(list->itemCount()), CContactTokenField::kFirstRows);
    EXPECT_EQ(list->elementAt(0)->getDisplayName(), QStringLiteral("Kontakt 000"));
    EXPECT_EQ(w.field->completion().popup()->popupWindow()->height(), CContactPopup::kMaxHeight);
    w.key(Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(size_t(list->itemCount()), CContactTokenField::kFirstRows) << "nothing more before the list is scrolled";
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitFor([&] { return list->itemCount() == 150; }));
    EXPECT_FALSE(list->showsFirstRowsOf(nullptr));
    EXPECT_EQ(list->elementAt(0)->getDisplayName(), QStringLiteral("Kontakt 000"));
    EXPECT_EQ(list->elementAt(149)->getDisplayName(), QStringLiteral("Kontakt 149"));
    // The selection stayed on its row while the rest came.
    w.key(Qt::Key_Return);
    EXPECT_EQ(w.tokenTexts(), QStringList{QStringLiteral("kontakt1@firma.example")})
        << w.tokenTexts().join(QLatin1Char('|')).toStdString();
}
