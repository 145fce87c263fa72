/*
 * Loads libdw at run time with dlopen and fills a YDwflLib with its entry points and the callbacks
 * of a libdwfl session. yDwflLib() does this once and hands every caller the same result, or null.
 */
#include "YDwflLib.h"

#include <QDebug>

#include <dlfcn.h>

namespace {

constexpr const char kLibraryName[] = "libdw.so.1";

// Stores dlsym's result in slot and warns when the symbol is absent.
template <typename F>
bool resolve(void *handle, F &slot, const char *name)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!slot)
        qWarning().noquote() << "libdw has no" << name;
    return slot != nullptr;
}

#define Y_DWFL_RESOLVE(fn) resolve(handle, lib.fn, #fn)

const YDwflLib *load()
{
    static YDwflLib lib;
    static char *debugPath = nullptr;
    void *handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        qWarning().noquote() << "cannot load" << kLibraryName << ':' << dlerror();
        return nullptr;
    }
    // Bitwise & rather than && tries every symbol, so each missing one gets its own warning.
    const bool ok = Y_DWFL_RESOLVE(dwfl_begin) & Y_DWFL_RESOLVE(dwfl_end) & Y_DWFL_RESOLVE(dwfl_report_begin)
        & Y_DWFL_RESOLVE(dwfl_report_elf) & Y_DWFL_RESOLVE(dwfl_report_end) & Y_DWFL_RESOLVE(dwfl_addrmodule)
        & Y_DWFL_RESOLVE(dwfl_module_addrinfo) & Y_DWFL_RESOLVE(dwfl_module_getsrc)
        & Y_DWFL_RESOLVE(dwfl_lineinfo) & Y_DWFL_RESOLVE(dwfl_module_info)
        & resolve(handle, lib.callbacks.find_elf, "dwfl_build_id_find_elf")
        & resolve(handle, lib.callbacks.find_debuginfo, "dwfl_standard_find_debuginfo")
        & resolve(handle, lib.callbacks.section_address, "dwfl_offline_section_address");
    // A static, so the pointer stays valid for every later session.
    lib.callbacks.debuginfo_path = &debugPath;
    // Kept loaded for the life of the process, like a linked library.
    return ok ? &lib : nullptr;
}

} // namespace

const YDwflLib *yDwflLib()
{
    // A function-local static runs load() exactly once, even with concurrent first callers. A
    // failed load is never retried.
    static const YDwflLib *const lib = load();
    return lib;
}
