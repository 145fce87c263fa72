// Bytes from the resource host, or a cache file written by any earlier version,
// reach the picture guard unchecked: it must survive them and never hand out a
// picture beyond its bounds.
#include "YPictureGuard.h"
#include "../fuzz_accept.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const YPictureGuard::Result result = YPictureGuard::decode(bytes);
    if (result.accepted() != !result.image.isNull())
        std::abort();
    if (result.accepted()) {
        if (result.image.width() > YPictureGuard::MaxSide || result.image.height() > YPictureGuard::MaxSide)
            std::abort();
        fuzzAccepted();
    }
    return 0;
}
