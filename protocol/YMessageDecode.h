#pragma once

#include <QByteArray>
#include <QString>

#include "YProtoMsg.h"

// The receive side shared by the request client and the broadcast channel.

// The full name a server packet's id stands for; empty when the map has none.
QString protoNameForId(quint16 protoId);

// How the box for an undecodable payload comes up: at once, or posted by a caller that
// is handling a broadcast frame and must not block on it.
enum class YDecodeBox { Show, Post };

// A new message of type `name`, from its definition file, holding the decoded payload.
// A payload that does not decode raises the error box and gives null; a definition that
// cannot be created ends the process through the repair path.
YProtoMsgPtr decodeMessage(const QString &name, const QByteArray &payload, YDecodeBox box = YDecodeBox::Show);
