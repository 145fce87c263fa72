/*
 * Gives each room test its own simulator and a lazily built set of members keyed by short handles.
 * On first use, each member signs in over HTTP and then logs on to the broadcast port with the
 * returned ticket, so its later posts and broadcast reads belong to the same account. startSim
 * must run before member, control or the list helpers, since they all read the simulator's ports.
 * stopSim drops the members before the simulator, so no client outlives it. runStep parses one
 * table line, sends the control call or room action it names, then drains the watcher's broadcast
 * frames and compares their action types.
 */
#pragma once

// What the room and economy tests share: a fresh simulator per test, members
// signed in with a broadcast connection each, control calls, and a runner for
// scripted steps of room actions.

#include "SimTestClient.h"
#include "YSimServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

#include "LiveRoomCmd.pb.h"
#include "LiveRoomResp.pb.h"
#include "RoomCmd.pb.h"
#include "RoomResult.pb.h"

namespace SimRoom {

// Looks the name up in the id table read from the key file; a name not in the table gives 0.
inline quint16 id(const char *name)
{
    return SimIds::instance().id(QString::fromLatin1(name));
}

// A signed-in user with a broadcast connection.
struct Member
{
    // The HTTP client is bound to the business port; tcp stays unconnected until the fixture's
    // member() connects it and logs it on.
    explicit Member(quint16 business) : http(business) {}
    SimHttpClient http;
    SimTcpClient tcp;
    QString userId;

    // Returns only the answer's state field, which stays 0 when the HTTP answer failed or was
    // shorter than its six-byte header.
    int post(const QString &name, const google::protobuf::Message &m) { return http.post(name, m).state; }
    int enter(const QString &roomId)
    {
        RoomCmd::enter e;
        e.set_roomid(roomId.toStdString());
        return post("RoomCmd.enter", e);
    }
    // position defaults to 0, which is also what runStep passes when a step has no fourth word,
    // since an empty string converts to 0.
    int act(const QString &roomId, int actType, const QString &target, int position = 0)
    {
        RoomCmd::action a;
        a.set_roomid(roomId.toStdString());
        a.set_acttype(actType);
        a.set_targetid(target.toStdString());
        a.set_position(position);
        return post("RoomCmd.action", a);
    }
    // Frames that arrive within ms.
    QList<SimFrame> frames(int ms = 60)
    {
        // Each nextFrame call gets the full ms again, so the loop ends only after ms pass with no
        // new frame; a steady stream keeps it reading.
        QList<SimFrame> out;
        SimFrame f;
        while (tcp.nextFrame(&f, ms))
            out.append(f);
        return out;
    }
    // The action types of the room-action broadcasts among the next frames.
    QList<int> actions(int ms = 60)
    {
        QList<int> out;
        for (const SimFrame &f : frames(ms)) {
            RoomResult::RoomActionBroadcast b;
            // Frames of other ids, and broadcasts that fail to parse, are skipped, so the list
            // holds only action types in arrival order.
            if (f.protoId == id("RoomResult.RoomActionBroadcast") && b.ParseFromArray(f.payload.constData(), f.payload.size()))
                out.append(b.acttype());
        }
        return out;
    }
    // Reads and discards frames until one has the named id, then parses it; each wait restarts the
    // timeout, and skipped frames are gone for later reads.
    template <typename T>
    bool next(const char *name, T *message, int ms = 2000)
    {
        SimFrame f;
        while (tcp.nextFrame(&f, ms)) {
            if (f.protoId == id(name))
                return message->ParseFromArray(f.payload.constData(), f.payload.size());
        }
        return false;
    }
};

// Short handles used by tests and runStep, mapped to account and password; value() on an unknown
// handle gives an empty pair.
inline const QHash<QString, QPair<QString, QString>> &accounts()
{
    static const QHash<QString, QPair<QString, QString>> a = {
        {"a1", {"anchor01", "anchor123"}}, {"a2", {"anchor02", "anchor456"}}, {"h", {"host01", "host123"}},
        {"v1", {"viewer01", "viewer123"}}, {"v2", {"viewer02", "viewer123"}}, {"v3", {"viewer03", "viewer123"}},
        {"v4", {"viewer04", "viewer123"}}};
    return a;
}

inline QStringList strings(const google::protobuf::RepeatedPtrField<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

// Undoes percent-encoding on the raw bytes and reads the result as UTF-8, so "a%20b" becomes "a
// b".
inline QString decoded(const std::string &percentText)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(percentText)));
}

} // namespace SimRoom

using namespace SimRoom;

class SimRoomFixture
{
protected:
    std::unique_ptr<YSimServer> m_sim;
    // Members live on the heap, so the reference member() returns stays valid when later inserts
    // rehash the table.
    QHash<QString, std::shared_ptr<Member>> m_members;

    Member &member(const QString &who)
    {
        // operator[] inserts an empty pointer for a new handle, and the null check then fills it;
        // a repeat call reuses the member that is already signed in.
        auto &m = m_members[who];
        if (!m) {
            m = std::make_shared<Member>(m_sim->ports().business);
            QString ticket;
            m->userId = m->http.signIn(accounts().value(who).first, accounts().value(who).second, &ticket);
            // A failed connect or logon stops the whole process with qFatal, not just the current
            // test.
            if (!m->tcp.connectTo(m_sim->ports().broadcast) || !m->tcp.logon(m->userId, ticket))
                qFatal("no broadcast connection for %s", qPrintable(who));
        }
        return *m;
    }
    QJsonObject control(const QString &call, const QJsonObject &args)
    {
        // A fresh HTTP client per call; only its network manager is used, so the business port it
        // is given plays no part in the control request.
        SimHttpClient c(m_sim->ports().business);
        const SimAnswer a = simPostJson(c.network(),
            QUrl(QStringLiteral("http://127.0.0.1:%1/control/%2").arg(m_sim->ports().control).arg(call)),
            QJsonDocument(args).toJson());
        QJsonObject o = QJsonDocument::fromJson(a.body).object();
        // httpStatus is added to the parsed body, so a caller can tell a refused call, whose body
        // may not parse and gives an empty object, from a plain false.
        o.insert("httpStatus", a.httpStatus);
        return o;
    }
    int diamonds(const QString &who)
    {
        // Missing or non-numeric diamonds read as 0.
        return control("balance", {{"userId", member(who).userId}}).value("diamonds").toInt();
    }

    // One step of a scripted table: "<who> <actType> <target> [position] =<state> [>acts]",
    // or the set-ups "mode <n>", "seat <who>", "clock <ms>", "time <who> <s>".
    // Checks the state and the room-action broadcasts the watcher sees.
    void runStep(const QString &roomId, const QString &step, Member &watcher)
    {
        // For "v1 3 a1 2 =1 >3,5" the words are v1 3 a1 2, expectedState is 1 and expectedActs is
        // [3,5]; with no "=" part the expected state stays 1.
        const QStringList w = step.split(' ', Qt::SkipEmptyParts);
        QList<int> expectedActs;
        int expectedState = 1;
        QStringList words;
        for (const QString &part : w) {
            if (part.startsWith('='))
                expectedState = part.mid(1).toInt();
            else if (part.startsWith('>'))
                for (const QString &n : part.mid(1).split(','))
                    expectedActs.append(n.toInt());
            else
                words.append(part);
        }
        if (words[0] == "mode") {
            QCOMPARE(control("room-mode", {{"roomId", roomId}, {"mode", words[1].toInt()}}).value("ok").toBool(), true);
        } else if (words[0] == "seat") {
            LiveRoomCmd::setLiveRoomManagerMic seat;
            seat.set_roomid(roomId.toStdString());
            seat.set_flag(true);
            // The seat request's state is compared with the step's =value, which is 1 when the
            // step has none.
            QCOMPARE(member(words[1]).post("LiveRoomCmd.setLiveRoomManagerMic", seat), expectedState);
        } else if (words[0] == "clock") {
            // The advance-clock answer is not checked.
            control("advance-clock", {{"ms", words[1].toInt()}});
        } else if (words[0] == "time") {
            QCOMPARE(control("remaining-time", {{"roomId", roomId}, {"userId", member(words[1]).userId},
                                                {"seconds", words[2].toInt()}}).value("ok").toBool(), true);
        } else {
            // A target of "-" sends an empty target id instead of looking up a member.
            const QString target = words.value(2) == "-" ? QString() : member(words[2]).userId;
            QCOMPARE(member(words[0]).act(roomId, words[1].toInt(), target, words.value(3).toInt()), expectedState);
        }
        // The watcher's frames are drained after every step, even when they are not compared, so
        // one step's broadcasts never count toward the next.
        const QList<int> acts = watcher.actions();
        // Broadcasts are compared only when the step lists them or expects a state other than 1;
        // in that second case an empty list means the action must cause no broadcast.
        if (step.contains('>') || expectedState != 1)
            QCOMPARE(acts, expectedActs);
    }

    QString micList(const QString &roomId)
    {
        LiveRoomCmd::getLiveRoomMicList r;
        r.set_roomid(roomId.toStdString());
        // Asked as v4, which signs v4 in on first use.
        const SimAnswer a = member("v4").http.post("LiveRoomCmd.getLiveRoomMicList", r);
        LiveRoomResp::getLiveRoomMicListResp resp;
        a.as(&resp);
        QStringList out;
        for (const auto &e : resp.list()) {
            QString who;
            // Reverse lookup from user id to handle; a user no member matches leaves the handle
            // empty, so the output reads like "a1:1 :0".
            for (const QString &k : m_members.keys())
                if (m_members[k]->userId == QString::fromStdString(e.userid()))
                    who = k;
            out << QStringLiteral("%1:%2").arg(who).arg(e.status());
        }
        return out.join(' ');
    }
    LiveRoomResp::getLiveRoomLiveListResp liveList(const QString &roomId)
    {
        LiveRoomCmd::getLiveRoomLiveList r;
        r.set_roomid(roomId.toStdString());
        LiveRoomResp::getLiveRoomLiveListResp resp;
        // A failed or unparsable answer leaves resp at its defaults, the same as an empty list.
        member("v4").http.post("LiveRoomCmd.getLiveRoomLiveList", r).as(&resp);
        return resp;
    }

    void startSim()
    {
        m_members.clear();
        m_sim = std::make_unique<YSimServer>();
        YSimConfig c;
        // Port 0 on every listener lets the system pick free ports, which are read back through
        // ports().
        c.businessPort = c.resourcePort = c.broadcastPort = c.controlPort = c.livePort = 0;
        c.protoKeyPath = QStringLiteral(YANTO_SIM_PROTOKEY_FILE);
        c.logRequests = qEnvironmentVariableIsSet("YANTO_SIM_TEST_LOG");
        QString error;
        QVERIFY2(m_sim->start(c, &error), qPrintable(error));
    }
    void stopSim()
    {
        // Members are cleared first, so their sockets close before the simulator goes away.
        m_members.clear();
        m_sim.reset();
    }
};
