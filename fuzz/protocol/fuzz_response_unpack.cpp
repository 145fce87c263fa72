// An HTTP response body: header unpacking, id lookup, message decode.
#include "fuzz_support.h"

#include "YProtoFraming.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"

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
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    // The decoder must stay inside any input, also the short ones the client rejects.
    const UnPackagedMessage packet = unpackResponse(bytes);
    if (bytes.size() <= 5 || packet.protoId == 0)
        return 0;
    const QString name = protoIdMapValue(QString::number(packet.protoId));
    if (name.isEmpty())
        return 0;
    YProtoMsg msg;
    if (msg.create(protoFileForName(name), name) && msg.parse(packet.payload))
        fuzzWalkMessage(msg);
    return 0;
}
