// Bytes from the broadcast socket: reassembly into frames, id lookup, message decode.
#include "fuzz_support.h"
#include "../fuzz_accept.h"

#include "YProtoMsg.h"
#include "YantoServerBroadCast.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSetUpProtocol();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the read size, so frames get cut at every place.
    const size_t chunk = size_t(data[0]) + 1;
    ++data;
    --size;

    YantoServerBroadCast channel;
    QObject::connect(&channel, &YantoServerBroadCast::sigRecvBroadCast, &channel, [](int, const YProtoMsgPtr &msg) {
        if (msg) {
            fuzzWalkMessage(*msg);
            fuzzAccepted();
        }
    });
    for (size_t at = 0; at < size; at += chunk) {
        const size_t n = size - at < chunk ? size - at : chunk;
        channel.processIncoming(QByteArray(reinterpret_cast<const char *>(data + at), int(n)));
    }
    return 0;
}
