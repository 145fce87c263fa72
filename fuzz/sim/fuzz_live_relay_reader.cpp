// Client messages as the live relay reads them.

#include "YLiveRelayRequest.h"
#include "YLiveWire.h"
#include "../fuzz_accept.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QString why;
    const YLiveRelayRequest request = readClientRequest(bytes, &why);
    if (!request.valid)
        return 0;
    // What the relay relies on for a message it accepts.
    if (request.userId.toUtf8().size() > YLiveWire::kMaxIdBytes || request.groupId.toUtf8().size() > YLiveWire::kMaxIdBytes
        || request.role.toUtf8().size() > YLiveWire::kMaxIdBytes)
        std::abort();
    for (const QByteArray &elem : request.elems) {
        if (elem.isEmpty())
            std::abort();
    }
    // The layout has one encoding: what decodes, encodes back to the same bytes.
    YLiveWire::Message message;
    if (!YLiveWire::decode(bytes, &message, nullptr) || YLiveWire::encode(message) != bytes)
        std::abort();
    fuzzAccepted();
    return 0;
}
