#pragma once

#include <elfutils/libdwfl.h>

// The libdw calls that symbolise a crash report's stack, resolved from the
// system's library the first time a report is read. Linked directly, libdw and
// the libraries it brings sit in every process, although most starts find no
// report to read.
struct YDwflLib
{
    decltype(&::dwfl_begin) dwfl_begin = nullptr;
    decltype(&::dwfl_end) dwfl_end = nullptr;
    decltype(&::dwfl_report_begin) dwfl_report_begin = nullptr;
    decltype(&::dwfl_report_elf) dwfl_report_elf = nullptr;
    decltype(&::dwfl_report_end) dwfl_report_end = nullptr;
    decltype(&::dwfl_addrmodule) dwfl_addrmodule = nullptr;
    decltype(&::dwfl_module_addrinfo) dwfl_module_addrinfo = nullptr;
    decltype(&::dwfl_module_getsrc) dwfl_module_getsrc = nullptr;
    decltype(&::dwfl_lineinfo) dwfl_lineinfo = nullptr;
    decltype(&::dwfl_module_info) dwfl_module_info = nullptr;
    // The session's callbacks.
    Dwfl_Callbacks callbacks{};
};

// The loaded library, or null when it or one of its calls is missing (logged
// once); then reports keep their bare addresses. Safe from any thread.
const YDwflLib *yDwflLib();
