/*
 * Sets up a running session and a visible token field, so that a test can type into the field and
 * compare the outcome as plain strings. The server half must be built first: its constructor fills
 * the folder, connects the contacts and waits for the engine to be steady, and the window half
 * then takes its account. Typed keys go to the field's inner editor, and the completion popup
 * answers them later, so a test waits for the popup before it reads its rows.
 */
#pragma once
// A token field in a window, logged on to the development server, with the session's contact engine
// built from an address folder of Anna's and the server's users.
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactPopupList.h"
#include "Client/Contacts/ContactTokenField.h"
#include "ContactFixture.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "Client/AccountContacts.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

struct TokenFieldServer : ContactServer
{
    QString folder;
    std::shared_ptr<CApiContactManager> manager;

    // With `more`, that many contacts "Kontakt 000", "Kontakt 001", ... besides.
    explicit TokenFieldServer(int more = 0)
    {
        folder = addressFolder(QStringLiteral("kontakte"));
        QList<DevAddress> many;
        for (int i = 0; i < more; ++i)
            many << person(QStringLiteral("Kontakt %1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("kontakt%1@firma.example").arg(i));
        QString error;
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(DevAddressFixture::storeAddresses(store(), folder, many, &error)) << error.toStdString();
        add(folder, person(QStringLiteral("Berger, Anna"), QStringLiteral("anna.berger@firma.example")));
        add(folder, person(QStringLiteral("Bertram Ott"), QStringLiteral("b.ott@firma.example"),
                           {{ADDR_TAG_FAX, QStringLiteral("030 555 0101")}}));
        add(folder, person(QStringLiteral("Carla Dorn"), QStringLiteral("carla@firma.example")));
        // The session's engine, as the client makes it after a logon.
        account.contacts().setContactManagerFactory([this]() -> std::unique_ptr<IContactManager> {
            auto engine = std::make_unique<CApiContactManager>();
            engine->setDatabasePath(cache.path() + QStringLiteral("/session"));
            auto folders = std::make_shared<CApiContactArchiveCollection>();
            folders->initialize(folder);
            engine->setFolders(folders);
            engine->setQuietPeriod(20ms);
            return engine;
        });
        account.contacts().connectContacts();
        // The factory hands out the interface; the wait for a phase needs the concrete class. A
        // failed cast leaves null, which the next line reports instead of following it.
        manager = std::dynamic_pointer_cast<CApiContactManager>(account.contacts().copyContactManager());
        EXPECT_TRUE(manager && manager->waitForPhase(ContactPhase::Steady, 30s));
    }
    // Runs while the members are still alive: the factory captured this object and reads its
    // folder.
    ~TokenFieldServer() { account.contacts().disconnectContacts(); }
};

struct TokenFieldWindow
{
    QWidget window;
    CContactTokenField* field = new CContactTokenField(&window);
    QPushButton* button = new QPushButton(QStringLiteral("OK"), &window);

    explicit TokenFieldWindow(CAccount* account)
    {
        window.setObjectName(QStringLiteral("EditorWindow"));
        field->setAccount(account);
        field->setGeometry(10, 10, 380, 24);
        button->setGeometry(10, 240, 80, 26);
        window.resize(400, 280);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus takes effect in the active window, hence the order after the activation.
        field->editor()->setFocus();
    }
    ~TokenFieldWindow() { field->completion().closeDropDownList(); }

    void type(const QString& text) { QTest::keyClicks(field->editor(), text); }
    void key(Qt::Key k) { QTest::keyClick(field->editor(), k); }
    // Compares the filter as well as the visibility, since a popup for a shorter text may still be
    // open while typing goes on.
    bool popupShows(const QString& filter)
    {
        return waitFor([&] { return field->completion().isPopupShown() && field->completion().popup() && field->completion().popup()->filter() == filter; },
                       10000);
    }
    QStringList tokenTexts() const
    {
        QStringList texts;
        for (const auto& token : field->tokens())
            texts << token->displayText();
        return texts;
    }
    // Call it after popupShows() has succeeded, as the popup is used here without a test for null.
    QStringList rows() const
    {
        QStringList out;
        CContactPopupList* list = field->completion().popup()->list();
        for (int row = 0; row < int(list->itemCount()); ++row)
            out << list->elementAt(row)->getDisplayName() + QStringLiteral(" <") + list->elementAt(row)->getAddress()
                       + QLatin1Char('>');
        return out;
    }
};
