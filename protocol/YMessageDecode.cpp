#include "YMessageDecode.h"

#include "YDialogs.h"
#include "YProtoIdMap.h"

QString protoNameForId(quint16 protoId)
{
    return protoIdMapValue(QString::number(protoId));
}

YProtoMsgPtr decodeMessage(const QString &name, const QByteArray &payload)
{
    YProtoMsgPtr msg(new YProtoMsg);
    msg->create(protoFileForName(name), name);
    if (!msg->parse(payload)) {
        showErrorBox(QStringLiteral("反序列化失败，请开发人员检查通讯或代码。"));
        return YProtoMsgPtr();
    }
    return msg;
}
