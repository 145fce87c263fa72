#include "YConsole.h"

namespace {
bool g_console = false;
}

bool allocProcessConsole()
{
    // Nothing to allocate: standard streams already point at the terminal.
    g_console = true;
    return true;
}

void freeProcessConsole()
{
    g_console = false;
}

bool processHasConsole()
{
    return g_console;
}
