// The update feed comes from the network; any bytes must be read or refused
// without harm, and the pick of the newest item must stay consistent.
#include "YAppcast.h"
#include "../fuzz_accept.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const YAppcast feed = parseAppcast(bytes, QUrl(QStringLiteral("http://127.0.0.1:1/app/appcast.xml")));
    if (!feed.ok && !feed.items.isEmpty())
        std::abort();
    const YAppcastItem *newest = newestItem(feed, QStringLiteral("1.0.0.1"));
    if (newest) {
        if (compareVersions(newest->version, QStringLiteral("1.0.0.1")) <= 0)
            std::abort();
        for (const YAppcastItem &item : feed.items) {
            if (compareVersions(item.version, item.version) != 0)
                std::abort();
        }
        fuzzAccepted();
    }
    return 0;
}
