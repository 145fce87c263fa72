#pragma once

// On Windows the "console" setting allocates a console window. Linux programs
// already have their terminal (or none), so allocation and release are no-ops
// and echo simply writes to standard output.
bool allocProcessConsole();
void freeProcessConsole();
bool processHasConsole();
