#pragma once
// A check that tests switch on: a request the GUI thread sends to the server is reported to the hook
// the test support installs, so that the test that caused it fails. The program never switches it on
// and never allows such requests; test fixtures that set up data on the GUI thread allow them in a scope.
#include <functional>

namespace GuiThreadRequests {

// Called with a short description of the request (on the GUI thread, at the moment it is sent).
using Hook = std::function<void(const char* what)>;

// Switches the check on (a hook) or off (an empty hook).
void setHook(Hook hook);
bool enabled();

// Called by the transport before a request goes out.
void check(const char* what);

}  // namespace GuiThreadRequests

// While one lives, the GUI thread may send requests without a report: test set-up only.
class AllowGuiThreadRequests
{
public:
    AllowGuiThreadRequests();
    ~AllowGuiThreadRequests();
    AllowGuiThreadRequests(const AllowGuiThreadRequests&) = delete;
    AllowGuiThreadRequests& operator=(const AllowGuiThreadRequests&) = delete;
};
