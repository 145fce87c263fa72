// An HTTP response body: header unpacking, id lookup, message decode.
#include "fuzz_support.h"
#include "../fuzz_accept.h"

#include "YProtoFraming.h"
#include "YProtoIdMap.h"
#include "YProtoMsg.h"

#include <QByteArray>

#include <google/protobuf/message.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
    if (!msg.create(protoFileForName(name), name))
        return 0;
    const bool ok = msg.parse(packet.payload);
    // Flat messages take our own decoder: it must agree with the library on every input.
    std::unique_ptr<google::protobuf::Message> reference(msg.message()->New());
    if (ok != reference->ParseFromArray(packet.payload.constData(), packet.payload.size()))
        std::abort();
    if (ok && msg.message()->SerializeAsString() != reference->SerializeAsString())
        std::abort();
    if (ok) {
        fuzzWalkMessage(msg);
        fuzzAccepted();
    }
    return 0;
}
