#include "Client/InstallMainView.h"

#include "Client/Application.h"
#include "Client/ClientEditorViews/MessageViewer.h"
#include "Client/MainWindow/AddressEditorHooks.h"
#include "Client/MainWindow/FavoritesBar.h"
#include "Client/MainWindow/MainClientView.h"

void InstallMainView(CApplicationDelegate& app)
{
    app.services().makeMainView = [&app](QWidget* parent) -> IMainView* { return new CMainClientView(app.getAccount(), parent); };
    app.services().makeFavoritesBar = [&app](QWidget* parent) -> IFavoritesBar* {
        return new CFavoritesBar(app.getAccount(), parent);
    };
    InstallAddressEditor([&app] { return app.getAccount(); }, &app);
    InstallMessageViewer([&app] { return app.getAccount(); });
}
