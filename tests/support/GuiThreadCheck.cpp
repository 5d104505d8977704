// Linked into the client's, the toolkit's and the web views' test programs: a request the GUI thread
// sends to the server while it handles an event (see CountingApplication) fails the test that caused
// it. Test code that sets up or checks data from inside an event (a timer, a modal run's answer)
// holds an `AllowGuiThreadRequests` for that part.
#include "QVAPI/connection/GuiThreadRequests.h"
#include "CountingApplication.h"

#include <gtest/gtest.h>

#include <execinfo.h>

#include <cstdlib>
#include <string>

namespace {

std::string callers()
{
    void* frames[32];
    const int n = backtrace(frames, 32);
    char** names = backtrace_symbols(frames, n);
    std::string text;
    for (int i = 1; names && i < n; ++i)
        text += std::string("\n  ") + names[i];
    std::free(names);
    return text;
}

class GuiThreadCheck : public ::testing::Environment
{
public:
    void SetUp() override
    {
        GuiThreadRequests::setHook([](const char* what) {
            if (TestEvents::depth <= 0)
                return;
            ADD_FAILURE() << "the GUI thread sent a request to the server (" << what << "); called from:"
                          << callers();
        });
    }
    void TearDown() override { GuiThreadRequests::setHook({}); }
};

[[maybe_unused]] ::testing::Environment* const installed =
    ::testing::AddGlobalTestEnvironment(new GuiThreadCheck);

}  // namespace
