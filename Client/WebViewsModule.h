#pragma once
// The client's web views (the web engine with them) live in a module of their own, loaded when a web
// view is first needed or once the first rows are on screen, whichever comes first: the program starts
// without mapping the web engine's libraries. The module resolves every other symbol from the program.
#include <QString>

#include <functional>
#include <memory>

class CAccount;
class CApiChatThread;
class CApplicationDelegate;
class CChatController;

// What the module hands back beside the hooks it installs.
struct WebViewsModuleHooks
{
    std::function<std::shared_ptr<CChatController>(CAccount& session, std::shared_ptr<CApiChatThread> thread)> openChatWindow;
};

// The module's entry: registers the URL schemes and installs the web views' hooks.
using WebViewsModuleEntry = void (*)(CApplicationDelegate& app, WebViewsModuleHooks& hooks);
inline constexpr char kWebViewsModuleEntry[] = "qorvelInstallWebViews";

// The module's file, beside the program.
QString WebViewsModulePath();

// Installs stand-ins for the web views' hooks that load the module on their first call and hand the
// call on; false, with nothing installed, when the module's file is missing (the program then shows
// its bodies without the web engine).
bool InstallLazyWebViews(CApplicationDelegate& app);

// Loads the module now, if not yet done; false when it cannot be loaded.
bool LoadWebViews();
