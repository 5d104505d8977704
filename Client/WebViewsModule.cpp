#include "Client/WebViewsModule.h"

#include "Client/Account.h"
#include "Client/AccountContacts.h"
#include "Client/Application.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Chat/ChatController.h"
#include "Client/ClientContentViews/MessageViewPreview.h"
#include "Client/ClientContentViews/PreviewTextContent.h"
#include "Client/ClientEditorViews/ContactCard.h"
#include "Client/MainViewPanes.h"
#include "Client/MainViewWindows.h"
#include "Client/News/CatalogueDownload.h"
#include "Client/ProgramModule.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/RemoteChat.h"

#include <QCoreApplication>
#include <QThread>

namespace {

enum class ModuleState { NotTried, Loaded, Failed };

struct Module
{
    ModuleState state = ModuleState::NotTried;
    CApplicationDelegate* app = nullptr;
    int file = -1;  // see ProgramModule
    WebViewsModuleHooks hooks;
};

Module& module()
{
    static Module m;
    return m;
}

// A hook's stand-in: loads the module, whose entry puts the real hook in its place, and calls that.
template <typename R, typename... A>
struct StandIn
{
    std::function<R(A...)>* slot;

    R operator()(A... args) const
    {
        // The module's entry replaces the function object this very call runs in.
        std::function<R(A...)>* const at = slot;
        LoadWebViews();
        if (at->template target<StandIn>())
            qFatal("qorvel-client: the web views' module left a hook unset");
        return (*at)(std::forward<A>(args)...);
    }
};

template <typename R, typename... A>
void standIn(std::function<R(A...)>& slot)
{
    slot = StandIn<R, A...>{&slot};
}

}  // namespace

QString WebViewsModulePath()
{
    return ProgramModule::path(QStringLiteral("qorvel-client-web.so"));
}

bool InstallLazyWebViews(CApplicationDelegate& app)
{
    Module& m = module();
    m.file = ProgramModule::open(WebViewsModulePath(), "web views");
    if (m.file < 0)
        return false;
    m.app = &app;
    // The hooks the program's own parts call; the module's other hooks serve its own views only.
    standIn(InstalledPreviewTextContent());
    standIn(ContactCard::viewFactory());
    standIn(IAppointmentBody::factory());
    // Server work on the reading pane's worker, which no stand-in may load the module from; the
    // module keeps it.
    PreviewChat::installedTopicCheck() = [](CApiAccount& account, const QString& itemFile) {
        return int(SLCheckChatTopic(account.getApiHandle().get(), itemFile));
    };
    standIn(PreviewChat::installedPane());
    MainViewPaneFactories& panes = MainViewPaneFactories::installed();
    standIn(panes.htmlPane);
    standIn(panes.editor);
    MainViewWindows& windows = MainViewWindows::installed();
    standIn(windows.startEditor);
    standIn(windows.startEditorReply);
    standIn(windows.startEditorForward);
    standIn(windows.startEditorStatus);
    standIn(windows.startEditorNew);
    standIn(windows.startMessageEx);
    standIn(windows.printJob);
    standIn(windows.startChat);
    standIn(app.services().commands[QStringLiteral("newChatConversation:")]);
    standIn(CatalogueDownload::installed());
    // The session's chat receiver is made at the logon; only a chat window needs the module.
    CAccount* session = app.getAccount();
    session->contacts().setChatNotifierFactory([session]() -> std::shared_ptr<IChatNotifier> {
        return std::make_shared<CChatSessionNotifier>([session](const std::shared_ptr<CApiChatThread>& thread) {
            LoadWebViews();
            const auto& open = module().hooks.openChatWindow;
            return open ? open(*session, thread) : nullptr;
        });
    });
    return true;
}

bool LoadWebViews()
{
    Module& m = module();
    if (m.state != ModuleState::NotTried)
        return m.state == ModuleState::Loaded;
    // The web engine starts in the program's main thread, and the hooks change there.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        qFatal("qorvel-client: the web views' module is asked for outside the main thread");
    m.state = ModuleState::Failed;
    if (!m.app)
        return false;
    // Never unloaded: the program keeps its web views and their classes to the end.
    QByteArray error;
    const auto entry = reinterpret_cast<WebViewsModuleEntry>(ProgramModule::entry(m.file, kWebViewsModuleEntry, &error));
    // The file was there at the start: a broken installation, and a hook's caller needs its view.
    if (!entry)
        qFatal("qorvel-client: cannot load the web views (%s): %s", qPrintable(WebViewsModulePath()), error.constData());
    entry(*m.app, m.hooks);
    m.state = ModuleState::Loaded;
    return true;
}
