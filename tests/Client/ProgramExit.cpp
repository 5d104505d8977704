// The client's tests run in one process without the program's event loop. The program's end would end
// that loop before it ran, and every nested loop of the later tests (modal waits, dialogs) would then
// return at once: the end is only noted here.
#include "Client/Application.h"
#include "Client/ApplicationEnd.h"

namespace {

const bool kExitNoted = (CApplicationEnd::setExitAction([](int) {}), true);

}  // namespace
