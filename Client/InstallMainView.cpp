/*
 * Puts the concrete main view, favourites bar, news ticker and dialogs behind the factory slots
 * and hooks that other code calls. The view, the bar and the ticker are built only when their slot
 * is called. The ticker's commands travel the other way: its callbacks climb the parent chain to
 * the main view and call that. The closures hold the delegate by reference, so it must outlive
 * them.
 */
#include "Client/InstallMainView.h"

#include "Client/Application.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Calendar/TaskWindow.h"
#include "Client/ClientContentViews/TaskGrid.h"
#include "Client/ClientEditorViews/InvitationWindows.h"
#include "Client/ClientEditorViews/MessageViewer.h"
#include "Client/ClientEditorViews/TaskViewer.h"
#include "Client/MainWindow/AddressEditorHooks.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Client/MainWindow/MainClientView.h"
#include "Client/Dialogs/DialogNewsTickerProp.h"
#include "Client/Dialogs/DialogRSSFeed.h"
#include "Client/Dialogs/TaskDialogs.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/News/MainClientSubViewTicker.h"

namespace {

// The main view the ticker sits in, found when the ticker asks (it is made before it is placed).
CMainClientView* mainViewOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* view = qobject_cast<CMainClientView*>(w))
            return view;
    return nullptr;
}

IMainClientSubViewTicker* makeTicker(QWidget* parent)
{
    auto* ticker = new CMainClientSubViewTicker(parent);
    // The callbacks may outlast the ticker, so they hold a pointer that turns null when it is
    // destroyed; mainViewOf then returns null and they do nothing.
    QPointer<CMainClientSubViewTicker> self(ticker);
    CMainClientSubViewTicker::Owner owner;
    owner.openFeedItem = [self](const RSSItemPtr& item, const QString& url) {
        if (CMainClientView* view = mainViewOf(self))
            view->layout().openRSSFeed(item, url);
    };
    owner.selectRecord = [self](const QString& archive, int32_t recno) {
        if (CMainClientView* view = mainViewOf(self))
            view->folders().moveSelection(archive, recno, false);
    };
    owner.menuCommand = [self](int tag) {
        CMainClientView* view = mainViewOf(self);
        if (!view)
            return;
        // A tag outside these five is ignored.
        if (tag == CMainClientSubViewTicker::kTagOptions)
            view->onOptionsNewsTicker();
        else if (tag == CMainClientSubViewTicker::kTagLocalFolder)
            view->onRSSLocalFolder();
        else if (tag == CMainClientSubViewTicker::kTagFeedUrl)
            view->onRSSFeedUrl();
        else if (tag == CMainClientSubViewTicker::kTagFacebook)
            view->onRSSFacebook();
        else if (tag == CMainClientSubViewTicker::kTagTwitter)
            view->onRSSTwitter();
    };
    ticker->setOwner(std::move(owner));
    return ticker;
}

MainViewWindows::FeedProperties runFeedProperties(int32_t kind, const QString& title)
{
    CDialogNewsTickerProp dialog;
    dialog.setType(kind);
    dialog.setTitle(title);
    MainViewWindows::FeedProperties answer;
    // The address, name and flags are copied whatever the result, also after a cancel, so the
    // caller must look at the result before using them. The flags are cut to 16 bits.
    answer.result = dialog.runModal();
    answer.url = dialog.url().trimmed();
    answer.name = dialog.name();
    answer.flags = uint16_t(dialog.flags());
    return answer;
}

}  // namespace

void InstallMainView(CApplicationDelegate& app)
{
    app.services().makeMainView = [&app](QWidget* parent) -> IMainView* { return new CMainClientView(app.getAccount(), parent); };
    app.services().makeFavoritesBar = [&app](QWidget* parent) -> IFavoritesBar* {
        return new CFavoritesBar(app.getAccount(), parent);
    };
    MainViewPaneFactories::installed().ticker = makeTicker;
    MainViewWindows::installed().feedPropertiesDialog = runFeedProperties;
    // One subscription dialog at a time: the command brings the open one to the front.
    MainViewWindows::installed().showFeedDialog = [&app] {
        // Static, so that all calls share it; the pointer turns null by itself if the dialog is
        // destroyed elsewhere.
        static QPointer<CDialogRSSFeed> open;
        if (open && !open->isWindowVisible()) {
            // A closed one is never shown again: a new one reads the subscriptions afresh.
            open->deleteLater();
            // The deletion only happens once control is back in the event loop, so the pointer is
            // cleared by hand; otherwise the test below would still find the closed dialog and
            // open no new one.
            open = nullptr;
        }
        if (!open) {
            open = new CDialogRSSFeed(app.getAccount());
            open->showWindow();
        } else if (open->window()) {
            open->window()->raise();
            open->window()->activateWindow();
        }
    };
    // Where an account is needed, the installer gets a lambda instead of the pointer, so the
    // account is asked for at the time of use.
    InstallAddressEditor([&app] { return app.getAccount(); }, &app);
    InstallMessageViewer([&app] { return app.getAccount(); });
    InstallAppointmentWindows([&app] { return app.getAccount(); });
    InstallInvitationWindows([&app] { return app.getAccount(); });
    InstallTaskWindows([&app] { return app.getAccount(); });
    InstallTaskViewer([&app] { return app.getAccount(); });
    InstallTaskGrid();
    MainViewWindows::installed().askTaskDelete = AskTaskDelete;
}
