#pragma once
// The composer's dialogs against the development server: anna logged on with local files to attach, or
// on a server with the demo's text modules and forms; and the steps that click a toolbar item, pick a
// row and answer the text-module dialog.
#include "AccountFixture.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "Client/Dialogs/DialogTextModule.h"
#include "Client/Dialogs/UserInitials.h"
#include "Common/Appearance.h"
#include "DevServer/DemoData.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "Toolkit/ProfileHome.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace composer_dialogs_fixture {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Clicks the toolbar button of the identifier in the window.
inline void clickToolbarItem(CWindow* window, const QString& identifier)
{
    auto* item = qobject_cast<CToolbarItem*>(window->toolbarItem(identifier, false));
    ASSERT_NE(item, nullptr) << identifier.toStdString();
    auto* button = qobject_cast<QAbstractButton*>(item->view());
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << identifier.toStdString();
    button->click();
}

inline void selectOnlyRow(CBaseTableView* list, int row)
{
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Anna logged on; local files to attach in a folder of their own.
struct AttachmentsSetup
{
    ProfileHome home;
    SessionServer s;
    QTemporaryDir files;

    AttachmentsSetup()
    {
        LoadLayoutInfo();
        EXPECT_TRUE(s.logon());
    }
    ~AttachmentsSetup()
    {
        ModalLoop::clearAnswers();
        CDialogAttachments::desktop() = {};
    }
    QString file(const QString& name, const QByteArray& bytes = "data")
    {
        const QString path = files.path() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    // A list of `count` attachments of one file.
    std::shared_ptr<CApiAttachments> listOf(int count, const QString& name = QStringLiteral("a.txt"))
    {
        auto list = std::make_shared<CApiAttachments>(std::weak_ptr<CApiObject>(), s.account.getApiAccount());
        const QString path = file(name);
        for (int i = 0; i < count; ++i)
            list->newAddWithPath(path, QString());
        return list;
    }
};

// Anna on a server with the demo's text modules and forms.
struct DemoServer
{
    ProfileHome home;
    SessionServer s;

    DemoServer()
    {
        LoadLayoutInfo();
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        EXPECT_TRUE(s.logon());
    }
    ~DemoServer()
    {
        ModalLoop::clearAnswers();
        textModuleChooser() = nullptr;
    }
};

inline QStringList moduleSubjects(CTextModuleList* list)
{
    QStringList subjects;
    for (uint32_t row = 0; row < list->itemCount(); ++row)
        subjects << list->moduleAt(int(row))->subject();
    return subjects;
}

inline int rowOfModule(CTextModuleList* list, const QString& subject)
{
    return int(moduleSubjects(list).indexOf(subject));
}

// The next text-module dialog: `act` runs once its list shows modules.
inline void answerTextModules(std::function<void(CWindow*, CTextModuleList*)> act)
{
    ModalLoop::answerNextWith([act](QWidget* shown) {
        auto* window = qobject_cast<CWindow*>(shown);
        ASSERT_NE(window, nullptr);
        auto* list = window->findChild<CTextModuleList*>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(waitFor([&] { return list->itemCount() > 0; }, 10000));
        act(window, list);
    });
}

}  // namespace composer_dialogs_fixture
