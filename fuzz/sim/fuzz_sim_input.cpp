// Client input as the simulator reads it: HTTP requests, request bodies, TCP
// frames, and the messages inside them. The first byte picks the reader.

#include "YSimHttp.h"
#include "YSimWire.h"

#include <google/protobuf/message.h>

#include "MyCmd.pb.h"
#include "RoomCmd.pb.h"
#include "UserCmd.pb.h"

#include <cstddef>
#include <cstdint>

namespace {

void parseMessages(const QByteArray &payload)
{
    // The request types the simulator decodes.
    UserCmd::login login;
    login.ParseFromArray(payload.constData(), payload.size());
    UserCmd::logon logon;
    logon.ParseFromArray(payload.constData(), payload.size());
    UserCmd::logonTcp logonTcp;
    logonTcp.ParseFromArray(payload.constData(), payload.size());
    MyCmd::getUserOptList opt;
    opt.ParseFromArray(payload.constData(), payload.size());
    MyCmd::getUnionUserOptList unionOpt;
    unionOpt.ParseFromArray(payload.constData(), payload.size());
    RoomCmd::enter enter;
    enter.ParseFromArray(payload.constData(), payload.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), int(size - 1));

    if (mode == 0) {
        // Fed in pieces, as reads arrive, until the buffer has nothing whole left.
        const YSimHttpParser parser(4096, 2048);
        QByteArray buffer;
        const int step = input.isEmpty() ? 1 : 1 + quint8(input[0]) % 64;
        for (int at = 0; at < input.size(); at += step) {
            buffer.append(input.mid(at, step));
            for (;;) {
                YSimHttpRequest request;
                int status = 0;
                const YSimHttpParser::Result r = parser.parse(&buffer, &request, &status);
                if (r == YSimHttpParser::Result::Error)
                    return 0;
                if (r == YSimHttpParser::Result::NeedMore)
                    break;
                request.cookie("YSESSION");
                YSimWire::ClientPacket packet;
                if (YSimWire::parseRequestBody(request.body, &packet))
                    parseMessages(packet.payload);
            }
        }
    } else if (mode == 1) {
        YSimWire::FrameReader reader;
        const int step = input.isEmpty() ? 1 : 1 + quint8(input[0]) % 32;
        for (int at = 0; at < input.size(); at += step) {
            reader.append(input.mid(at, step));
            YSimWire::ClientPacket packet;
            YSimWire::FrameReader::Result r;
            while ((r = reader.next(&packet)) == YSimWire::FrameReader::Result::Frame)
                parseMessages(packet.payload);
            if (r == YSimWire::FrameReader::Result::Bad)
                return 0;
        }
    } else {
        YSimWire::ClientPacket packet;
        if (YSimWire::parseRequestBody(input, &packet))
            parseMessages(packet.payload);
    }
    return 0;
}
