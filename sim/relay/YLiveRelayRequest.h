#pragma once

#include "YLiveWire.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// One client message, checked for layout and required fields. Anything else
// (unknown type, missing or oversized field) is Invalid and ends the connection.
struct YLiveRelayRequest
{
    bool valid = false;
    quint8 type = 0;
    quint32 requestId = 0;
    QString userId;          // Login
    QString signature;       // Login
    quint32 roomNum = 0;     // JoinRoom
    QString groupId;         // JoinRoom
    QString role;            // JoinRoom, ChangeRole
    quint64 authBits = 0;    // JoinRoom
    QVector<QByteArray> elems; // GroupMessage: element type byte, then its bytes
    int chatBytes = 0;       // GroupMessage: sum of the elements' data
    bool camera = false;     // PublishState
    YLiveWire::Message media; // VideoFrame, AudioFrame, KeyFrameRequest
};

YLiveRelayRequest readClientRequest(const QByteArray &bytes, QString *why);
