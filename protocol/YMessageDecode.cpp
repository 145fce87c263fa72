/*
 * Maps a numeric protocol id to its message name, and builds a YProtoMsg from a name and payload,
 * showing or posting an error box and returning a null pointer if parsing fails.
 */
#include "YMessageDecode.h"

#include "YDialogs.h"
#include "YProtoIdMap.h"

QString protoNameForId(quint16 protoId)
{
    return protoIdMapValue(QString::number(protoId));
}

YProtoMsgPtr decodeMessage(const QString &name, const QByteArray &payload, YDecodeBox box)
{
    YProtoMsgPtr msg(new YProtoMsg);
    msg->create(protoFileForName(name), name);
    if (!msg->parse(payload)) {
        const QString text = QStringLiteral("反序列化失败，请开发人员检查通讯或代码。");
        if (box == YDecodeBox::Post)
            postErrorBox(text);
        else
            showErrorBox(text);
        return YProtoMsgPtr();
    }
    return msg;
}
