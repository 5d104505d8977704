#pragma once
// A logged-on session with a fresh profile and the four address books of the development server:
// the users, a public book (system path 37) with a sub-folder, Anna's personal address folder with a
// sub-folder, and her contacts folder below it. The folder chooser of the address windows answers
// what a test sets; the file panels of the editor likewise.
#include "AccountFixture.h"
#include "Client/Dialogs/AddressFields.h"
#include "Client/Dialogs/AddressFieldsPage.h"
#include "Client/Dialogs/AddressGeneralPage.h"
#include "Client/Dialogs/AddressInfoPage.h"
#include "Client/Dialogs/ArchiveChooser.h"
#include "Client/Dialogs/DialogEditAddress.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "DevServer/AddressFixture.h"
#include "DevServer/Archives.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"
#include "Toolkit/ProfileHome.h"
#include "Client/CustomControls/SegmentCell.h"
#include "Client/CustomControls/TabView.h"

#include <QTest>

#include <QFile>

#include <optional>

inline DevAddress addressEntry(const QString& name, std::map<uint8_t, QString> texts = {}, uint8_t preferred = 2)
{
    DevAddress a;
    a.displayName = name;
    a.texts = std::move(texts);
    a.defaultAddress = preferred;
    return a;
}

struct AddressBookServer : ProfileHome, SessionServer
{
    // Answers of the folder chooser, one per question; nothing left, or an empty path: Cancel.
    QStringList chooserAnswers;
    QStringList chooserStarts;

    AddressBookServer()
        : SessionServer([](ServerConfig& c) {
              c.addressCategories = {QStringLiteral("Family"), QStringLiteral("Friends"), QStringLiteral("Work"),
                                     QStringLiteral("Clients")};
          })
    {
        QString error;
        EXPECT_TRUE(makeDemoData(ts.server(), &error)) << error.toStdString();
        // The demo's entries of the personal book go: each test fills the books it reads.
        for (const int32_t n : entries(personalBook())) {
            EXPECT_TRUE(store().deleteRecord(local(personalBook()), DevArchives::kEntryType, n));
            EXPECT_TRUE(store().deleteRecord(local(personalBook()), DevArchives::kAddressType, n));
        }
        EXPECT_TRUE(store().makeFolder(publicBook()));
        EXPECT_GE(DevArchives::createArchive(store(), local(publicBook()), QStringLiteral("partners")), 1);
        EXPECT_GE(DevArchives::createArchive(store(), local(personalBook()), QStringLiteral("team")), 1);
        EXPECT_GE(DevArchives::createArchive(store(), local(personalBook()), QStringLiteral("qdial")), 1);
        EXPECT_TRUE(logon());
        ArchiveChooser::chooser() = [this](QWidget*, const QString& start) -> std::optional<QString> {
            chooserStarts << start;
            const QString answer = chooserAnswers.isEmpty() ? QString() : chooserAnswers.takeFirst();
            if (answer.isEmpty())
                return std::nullopt;
            return answer;
        };
    }
    ~AddressBookServer()
    {
        ArchiveChooser::chooser() = nullptr;
        CAddressGeneralPage::openPicturePanel() = nullptr;
        CAddressGeneralPage::savePicturePanel() = nullptr;
        EXPECT_FALSE(ModalLoop::clearAnswers()) << "a queued answer was not used";
    }

    QString personal() { return store().userFolder(kAnnaId); }
    QString personalBook() { return personal() + QStringLiteral("address"); }
    QString team() { return personalBook() + QStringLiteral("\\team"); }
    QString quickDial() { return personalBook() + QStringLiteral("\\qdial"); }
    QString publicBook()
    {
        QString path = store().sysPath(37);
        path.chop(1);
        return path;
    }
    QString partners() { return publicBook() + QStringLiteral("\\partners"); }
    QString local(const QString& serverPath) { return store().localPath(serverPath).value_or(QString()); }

    int32_t add(const QString& folder, const DevAddress& a)
    {
        QString error;
        const auto stored = DevAddressFixture::storeAddress(store(), folder, a, &error);
        EXPECT_TRUE(stored) << error.toStdString();
        return stored ? stored->recno : -1;
    }
    std::shared_ptr<CApiArchive> archive(const QString& path) { return account.getApiAccount()->copyArchiveFromID(path); }
    // The entry as the server keeps it now (read anew).
    std::shared_ptr<CApiAddressItem> entry(const QString& folder, int32_t recno)
    {
        const std::shared_ptr<CApiAddressItem> item = archive(folder)->copyAddressItemFromId(recno);
        if (item) {
            item->copyFields();
            item->copyFormattedNotes();
        }
        return item;
    }
    std::shared_ptr<CApiAddressItem> newEntry(const QString& folder)
    {
        return std::dynamic_pointer_cast<CApiAddressItem>(archive(folder)->newItemWithType(ITEMTYPE_ADDRESS));
    }
    // The record numbers of the entries of a folder (the send records the server keeps).
    QList<int32_t> entries(const QString& folder)
    {
        QList<int32_t> out;
        for (int32_t n = 1; n < 200; ++n)
            if (const auto r = store().readRecord(local(folder), 34, n); r && !r->isEmpty() && r->at(0) != 0)
                out << n;
        return out;
    }
};

inline QString fieldText(CApiAddressItem& item, const char* name)
{
    QString text;
    AddressFields::getFieldString(&item, text, QString::fromLatin1(name));
    return text;
}

// The next modal run is a message box: its text is kept and it ends with the code.
inline void answerBox(int code, QString* shown = nullptr)
{
    ModalLoop::answerNextWith([code, shown](QWidget* window) {
        if (shown)
            if (auto* view = window->findChild<CMessageBoxView*>())
                *shown = view->textView()->text();
        ModalLoop::stop(window, code);
    });
}

inline QString resourceText(const char* key)
{
    return StringCustom::newWithResourceKey(QString::fromLatin1(key));
}

// Clicks the tab of a page as the user does.
inline void clickTab(QWidget* window, int index)
{
    auto* tabs = window->findChild<CTabView*>();
    ASSERT_NE(tabs, nullptr);
    QTest::mouseClick(tabs->segment(), Qt::LeftButton, {}, tabs->segment()->segmentFrame(index).center().toPoint());
}
