#pragma once
// A logged-on session on a development server with the demo data (in-box, out-box, calendar, tasks and
// address book of each user), a fresh profile store and the message list's column sets; and the main
// view built in a window of a chosen size.
#include "AccountFixture.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTree.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeCommands.h"
#include "Client/ClientContentViews/ArchiveTree/ArchiveTreeLoading.h"
#include "Client/ClientContentViews/MainMessageGrid.h"
#include "Client/ClientContentViews/MessageGridHeaderInfo.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/MainWindow/MainClientSubViewContent.h"
#include "Client/MainWindow/MainClientSubViewNavigator.h"
#include "Client/MainWindow/MainClientSubViewRightPane.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Common/Notification.h"
#include "DevServer/DemoData.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QRect>
#include <QVBoxLayout>

#include <functional>
#include <ostream>

// Frames in failure messages.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

// How often the internal message is posted while the action runs.
inline int countMessagesOf(int message, const std::function<void()>& action)
{
    int n = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, &context, [&](const BusNotification& b) {
        n += b.message() == message;
    });
    action();
    return n;
}

struct DemoSession
{
    ProfileHome home;
    SessionServer s;

    DemoSession()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(s.ts.server(), &error)) << qPrintable(error);
        EXPECT_TRUE(s.logon());
        InitializeMessageGridHeaderInformations();
    }
    QString special(SpecialArchive number) { return s.account.specialArchive(number); }
    QString inbox() { return special(SpecialArchive::InBox); }
};

// Saves a picture of a widget into the test artefacts.
inline void saveArtefact(QWidget& widget, const QString& name)
{
    QDir().mkpath(qorvelArtefactDir());
    widget.grab().save(qorvelArtefactDir() + QStringLiteral("/") + name);
}

struct MainViewFixture : DemoSession
{
    std::unique_ptr<QWidget> window;
    CMainClientView* view = nullptr;

    // The view in a window of the size, set up as the application does, built and shown.
    CMainClientView& build(int viewType = 2, int layoutType = 1, bool navigator = true, bool preview = true,
                           QSize size = QSize(1200, 760))
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CMainClientView(&s.account, window.get());
        layout->addWidget(view);
        view->resize(size);
        view->setViewType(viewType);
        view->setLayoutType(layoutType);
        view->setShowNavigator(navigator);
        view->setShowPreview(preview);
        view->initializeContent();
        window->show();
        return *view;
    }
    CArchiveTree& tree() { return *view->subViewNavigator()->archiveTree(); }
    // A folder "Projects" in the user's root, the view built with the root expanded to show it, and
    // no answers left over for modal windows. The folder's path.
    QString buildWithProjectsFolder()
    {
        const QString folder = s.makeFolder(QStringLiteral("Projects"));
        build(2);
        EXPECT_TRUE(waitFor([&] { return !tree().loading().isBusy(); }, 10000));
        tree().loading().expandItem(tree().getItemByPath(special(SpecialArchive::UserRoot)));
        EXPECT_TRUE(waitFor([&] { return !tree().loading().isBusy() && tree().getItemByPath(folder); }, 10000));
        ModalLoop::clearAnswers();
        return folder;
    }
    CMainClientSubViewRightPane& pane() { return *view->subViewGrid(); }
    CMessageGrid* shownList()
    {
        return pane().getViewType() == CMainClientSubViewRightPane::TaskList ? pane().taskList() : pane().messageList();
    }
    CMessageViewPreview* preview()
    {
        return dynamic_cast<CMessageViewPreview*>(view->subViewContent()->messagePreview());
    }
    // Selects the folder through the tree, as the program does at start; true once it is loaded.
    bool selectFolder(const QString& path)
    {
        PostMainThreadMessage(kNotifyJixInternal, JixMessage::SelectFolder, QVariant(path));
        // The folder's events come once the hub has registered it (from its own thread).
        return waitFor([&] { return view->folders().shownArchive().compare(path, Qt::CaseInsensitive) == 0; }, 10000) &&
               waitFor([&] { return s.account.events().registrationsSettled(); }, 10000);
    }
    // No command of the view waits for the server any more (its continuations have run).
    bool settled() { return waitFor([&] { return !view->isWaitingForServer(); }, 10000); }
    // The shown list has rows and the reading pane shows the selected one.
    bool waitForShownItem()
    {
        return waitFor(
            [&] {
                CMessageViewPreview* p = preview();
                return shownList() && shownList()->getItemCount() > 0 && !view->folders().isPreviewPending() && p && p->isIdle() &&
                       !p->shown().subject.isEmpty();
            },
            10000);
    }
};
