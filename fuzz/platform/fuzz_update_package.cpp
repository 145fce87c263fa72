// Packages are checked against their signature first, but the reader must
// still hold against any bytes: what it accepts is safe to write and reads
// back the same.
#include "YUpdatePackage.h"
#include "../fuzz_accept.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    YUpdatePackage package;
    QString error;
    if (!YUpdatePackage::parse(bytes, &package, &error))
        return 0;
    for (const YUpdatePackageEntry &e : package.entries) {
        if (!isSafePackagePath(e.path))
            std::abort();
    }
    YUpdatePackage again;
    if (!YUpdatePackage::parse(package.serialize(), &again, &error) || again.entries.size() != package.entries.size())
        std::abort();
    fuzzAccepted();
    return 0;
}
