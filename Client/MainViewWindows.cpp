/*
 * Keeps the single window table, built on the first call.
 */
#include "Client/MainViewWindows.h"

MainViewWindows& MainViewWindows::installed()
{
    static MainViewWindows windows;
    return windows;
}
