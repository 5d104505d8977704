// The entry of the web views' module (see Client/WebViewsModule.h).
#include "Client/Application.h"
#include "Client/Calendar/Web/AppointmentWebBody.h"
#include "Client/Chat/Web/ChatPane.h"
#include "Client/Chat/Web/ChatWindow.h"
#include "Client/Composer/Web/ComposerDialogs.h"
#include "Client/Contacts/Web/ContactCardView.h"
#include "Client/News/CatalogueDownload.h"
#include "Client/News/Web/HtmlPane.h"
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/ClientEditorViews/Web/PrintView.h"
#include "Client/WebViews/PreviewWebContent.h"
#include "Client/WebViews/WebSchemes.h"
#include "Client/WebViewsModule.h"

extern "C" Q_DECL_EXPORT void qorvelInstallWebViews(CApplicationDelegate& app, WebViewsModuleHooks& hooks)
{
    // No web engine class exists yet, so the schemes still count; the program chose the software
    // drawing itself before its QApplication.
    RegisterWebSchemes();
    const auto session = [&app] { return app.getAccount(); };
    InstallWebPreviewContent();
    InstallContactCardView();
    InstallChatWindows(app);
    InstallChatPanes();
    PrintJobs::InstallPrinting(session);
    InstallHtmlPane(session);
    InstallMessageComposer(session);
    InstallAppointmentBody();
    InstallComposerDialogs(session);
    CatalogueDownload::installed() = &CatalogueDownload::start;
    hooks.openChatWindow = [](CAccount& session, std::shared_ptr<CApiChatThread> thread) {
        return OpenChatWindow(session, std::move(thread));
    };
}
