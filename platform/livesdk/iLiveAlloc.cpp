/*
 * Wraps the C allocator and string calls so that zero sizes and null pointers get defined results.
 */
#include "iLiveCommon.h"

#include <cstdlib>
#include <cstring>

void *iliveMalloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

void iliveFree(void *ptr)
{
    std::free(ptr);
}

size_t iliveStrLen(const char *str)
{
    return str ? std::strlen(str) : 0;
}

void iliveMemCpy(void *dst, const void *src, size_t size)
{
    if (size)
        std::memcpy(dst, src, size);
}

int iliveStrCmp(const char *a, const char *b)
{
    // A null argument compares as an empty string.
    return std::strcmp(a ? a : "", b ? b : "");
}
