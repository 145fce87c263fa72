// Client input as the simulator reads it: HTTP requests, request bodies, TCP
// frames, the messages inside them, and, through a simulator running in this
// process, every business handler and control call with arbitrary input. The
// first byte picks the reader.

#include "YSimControl.h"
#include "YSimCore.h"
#include "YSimDispatch.h"
#include "YSimHttp.h"
#include "YSimWire.h"
#include "../fuzz_accept.h"

#include <QCoreApplication>

#include <google/protobuf/message.h>

#include "MyCmd.pb.h"
#include "RoomCmd.pb.h"
#include "UserCmd.pb.h"
#include "UserResp.pb.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Reached only with a whole request or frame read.
void parseMessages(const QByteArray &payload)
{
    fuzzAccepted();
    // The request types the framing readers hand on.
    UserCmd::login login;
    login.ParseFromArray(payload.constData(), payload.size());
    UserCmd::logon logon;
    logon.ParseFromArray(payload.constData(), payload.size());
    UserCmd::logonTcp logonTcp;
    logonTcp.ParseFromArray(payload.constData(), payload.size());
    MyCmd::getUserOptList opt;
    opt.ParseFromArray(payload.constData(), payload.size());
    RoomCmd::enter enter;
    enter.ParseFromArray(payload.constData(), payload.size());
}

// A simulator on this thread, with an anchor in her own room and a viewer in it;
// requests go straight to its front doors, no sockets in between.
struct InProcess
{
    YSimCore core;
    QStringList handlers;
    QStringList calls;
    QByteArray sessions[2];
    quint16 controlPort = 0;

    YSimHttpRequest request(const QByteArray &body, const QByteArray &cookie) const
    {
        YSimHttpRequest r;
        r.method = "POST";
        r.target = r.path = "/yanto";
        r.version = "HTTP/1.1";
        r.body = body;
        r.peer = QHostAddress::LocalHost;
        if (!cookie.isEmpty())
            r.headers.insert("cookie", "YSESSION=" + cookie);
        return r;
    }
    YSimHttpReply post(const QString &name, const google::protobuf::Message &m, const QByteArray &cookie)
    {
        return core.dispatch().handle(request(
            YSimWire::clientFrame(1, core.ids().id(name), QByteArray::fromStdString(m.SerializeAsString())).mid(2),
            cookie));
    }
    QByteArray signIn(const char *account, const char *passwordMd5, const char *roomId)
    {
        UserCmd::login login;
        for (const char *kv : {"phoneNumber", account, "password", passwordMd5})
            (login.paramkey_size() == login.paramvalue_size() ? login.add_paramkey() : login.add_paramvalue())
                ->assign(kv);
        const YSimHttpReply answer = post(QStringLiteral("UserCmd.login"), login, {});
        UserResp::loginResp resp;
        resp.ParseFromArray(answer.body.constData() + 6, answer.body.size() - 6);
        UserCmd::logon logon;
        logon.set_userid(resp.userid());
        logon.set_ticktoken(resp.ticktoken());
        const YSimHttpReply logonAnswer = post(QStringLiteral("UserCmd.logon"), logon, {});
        QByteArray cookie;
        for (const auto &h : logonAnswer.headers) {
            if (h.first == "Set-Cookie")
                cookie = h.second.mid(h.second.indexOf('=') + 1).split(';').value(0);
        }
        RoomCmd::enter enter;
        enter.set_roomid(roomId);
        post(QStringLiteral("RoomCmd.enter"), enter, cookie);
        return cookie;
    }
};

InProcess *g_sim = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    g_sim = new InProcess;
    YSimConfig config;
    config.businessPort = config.resourcePort = config.broadcastPort = config.controlPort = config.livePort = 0;
    config.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
    config.logRequests = false;
    QString error;
    if (!g_sim->core.start(config, &error))
        qFatal("yanto-sim did not start: %s", qPrintable(error));
    g_sim->handlers = g_sim->core.dispatch().names();
    g_sim->handlers.sort();
    g_sim->calls = g_sim->core.control().calls();
    g_sim->calls.removeAll(QStringLiteral("expire-session")); // would end the sessions below
    g_sim->calls.sort();
    g_sim->controlPort = g_sim->core.ports().control;
    // anchor123 and viewer123, as the client sends them.
    g_sim->sessions[0] = g_sim->signIn("anchor01", "3B10E937F5AC4A8BD394EE37937B314F", "LP10010001");
    g_sim->sessions[1] = g_sim->signIn("viewer01", "49E5E739EA41D635246CD9CD21AF17C4", "LP10010001");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 5;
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
                ySimEscapeForLog(request.target);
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
    } else if (mode == 2) {
        YSimWire::ClientPacket packet;
        if (YSimWire::parseRequestBody(input, &packet))
            parseMessages(packet.payload);
    } else if (mode == 3) {
        // A business request: the next byte picks the handler and the caller,
        // the rest is its payload.
        if (input.isEmpty() || !g_sim)
            return 0;
        const int pick = quint8(input[0]);
        const QString name = g_sim->handlers.value(pick % g_sim->handlers.size());
        const QByteArray body = YSimWire::clientFrame(7, g_sim->core.ids().id(name), input.mid(1)).mid(2);
        // State 1 in the answer's header: the handler carried the request out.
        const YSimHttpReply reply = g_sim->core.dispatch().handle(g_sim->request(body, g_sim->sessions[(pick / 64) % 2]));
        if (reply.body.size() >= YSimWire::kResponseHeaderSize && reply.body.at(4) == 0 && reply.body.at(5) == 1)
            fuzzAccepted();
    } else {
        // A control call with an arbitrary body.
        if (input.isEmpty() || !g_sim)
            return 0;
        YSimHttpRequest r;
        r.method = "POST";
        r.path = r.target = "/control/" + g_sim->calls.value(quint8(input[0]) % g_sim->calls.size()).toUtf8();
        r.version = "HTTP/1.1";
        r.peer = QHostAddress::LocalHost;
        r.headers.insert("host", "127.0.0.1:" + QByteArray::number(g_sim->controlPort));
        r.body = input.mid(1);
        if (g_sim->core.control().handle(r).status == 200)
            fuzzAccepted();
    }
    return 0;
}
