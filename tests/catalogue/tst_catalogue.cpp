// Checks the generated definition files and proto-id map against the message
// list and against the fields the client code sets and reads by name.

#include "LiveRoomResp.pb.h"
#include "MyResp.pb.h"
#include "UserResp.pb.h"
#include "YCatalogueIds.h"

#include <google/protobuf/compiler/importer.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
namespace pbc = google::protobuf::compiler;

namespace {

// Returns the root of the deployed program, whose protoFiles and Config/Protokey.json are checked.
// It is empty when the variable is unset, which initTestCase rejects.
QString deployDir()
{
    return qEnvironmentVariable("YANTO_DEPLOY_DIR");
}

// Returns the root of the source tree, which holds catalogue/messages.list and the generator
// fixtures.
QString sourceDir()
{
    return qEnvironmentVariable("YANTO_SOURCE_DIR");
}

// Collects the importer's errors instead of printing them, so the tests can show them in failure
// messages and require none at the end.
class CollectErrors final : public pbc::MultiFileErrorCollector {
public:
    void AddError(const std::string& file, int line, int column, const std::string& message) override
    {
        errors << QStringLiteral("%1:%2:%3: %4")
                      .arg(QString::fromStdString(file))
                      .arg(line + 1)
                      .arg(column + 1)
                      .arg(QString::fromStdString(message));
    }
    QStringList errors;
};

// The same lookup order the client uses: request, response, then the root.
struct Definitions {
    // DiskSourceTree searches its mappings in the order they were added and uses the first folder
    // that holds the file, so a name in request hides the same name in response or the root. The
    // importer keeps pointers to tree and errors. Those members are declared before it, so they
    // are built first and destroyed last.
    explicit Definitions(const QString& root)
    {
        tree.MapPath("", QDir(root).filePath("protoFiles/request").toStdString());
        tree.MapPath("", QDir(root).filePath("protoFiles/response").toStdString());
        tree.MapPath("", QDir(root).filePath("protoFiles").toStdString());
        importer = std::make_unique<pbc::Importer>(&tree, &errors);
    }

    // Imports "<part before the first dot>.proto" and finds the full name in it.
    const Descriptor* find(const QString& fullName)
    {
        // "MyResp.getUserOptListResp" gives "MyResp.proto", and the full name is then looked up in
        // the importer's pool. A file that fails to parse, or that does not define the name, gives
        // nullptr, and any parse error stays in errors.
        const QString file = fullName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".proto");
        if (!importer->Import(file.toStdString()))
            return nullptr;
        return importer->pool()->FindMessageTypeByName(fullName.toStdString());
    }

    // The folder (relative to protoFiles) the client would load the file from.
    QString folderOf(const QString& fullName)
    {
        const QString file = fullName.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".proto");
        std::string disk;
        // Uses the same mapping order as find, so the answer is the folder actually read. False
        // means no mapped folder has the file, and the empty result then differs from every listed
        // folder.
        if (!tree.VirtualFileToDiskFile(file.toStdString(), &disk))
            return QString();
        const QString dir = QFileInfo(QString::fromStdString(disk)).absolutePath();
        // The path is made relative to deployDir()/protoFiles, so it comes out as "request",
        // "response" or "." for protoFiles itself, the same spellings readList stores.
        return QDir(QDir(deployDir()).filePath("protoFiles")).relativeFilePath(dir);
    }

    pbc::DiskSourceTree tree;
    CollectErrors errors;
    std::unique_ptr<pbc::Importer> importer;
};

// Read independently of the generator, so that a generator fault shows up as
// a difference between list and descriptors.
struct ListField {
    // One field line of the list. The type is kept in the list's own spelling, such as "int32" or
    // the short name of an element type.
    int number = 0;
    bool repeated = false;
    QString type;
    QString name;
};

struct ListMessage {
    QString fullName;
    QString folder;
    // True for "type" lines, which are element types used inside other messages and get no id.
    bool isType = false;
    // The id token is read with toInt, so a missing or non-numeric token gives 0.
    int id = 0;
    // The fifth token of the line, empty when the line has none.
    QString reply;
    QVector<ListField> fields;
};

// Reads the list line by line. An unreadable file gives an empty list, which initTestCase rejects
// through its size check.
QVector<ListMessage> readList(const QString& path)
{
    QVector<ListMessage> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QString file;
    QString folder;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine());
        // Cuts from '#' to the end of the line. Without a '#', indexOf gives -1 and left(-1) keeps
        // the whole line.
        line = line.left(line.indexOf(QLatin1Char('#'))).trimmed();
        const QStringList t = line.split(blanks, Qt::SkipEmptyParts);
        if (t.isEmpty())
            continue;
        if (t[0] == QLatin1String("file")) {
            file = t.value(1);
            // Sets the file and folder for every message line until the next "file" line.
            // "broadcast" becomes "." to match folderOf's spelling of the protoFiles root.
            folder = t.value(2) == QLatin1String("broadcast") ? QStringLiteral(".") : t.value(2);
        } else if (t[0] == QLatin1String("message") || t[0] == QLatin1String("type")) {
            ListMessage m;
            m.fullName = file + QLatin1Char('.') + t.value(1);
            m.folder = folder;
            m.isType = t[0] == QLatin1String("type");
            m.id = t.value(2).toInt();
            m.reply = t.value(4);
            out << m;
        } else if (!out.isEmpty()) {
            ListField fd;
            fd.number = t.value(0).toInt();
            fd.repeated = t.value(1) == QLatin1String("repeated");
            // The "repeated" label shifts the later tokens by one. "2 repeated int64 stamps" gives
            // number 2, repeated, type int64 and name stamps, while "1 string userId" gives type
            // string and name userId.
            fd.type = t.value(fd.repeated ? 2 : 1);
            fd.name = t.value(fd.repeated ? 3 : 2);
            out.last().fields << fd;
        }
    }
    return out;
}

// Message fields are named by the message's short name, as the list writes element types. Other
// fields use protobuf's lower-case type name, such as "int32" or "bytes".
QString typeName(const FieldDescriptor* fd)
{
    if (fd->type() == FieldDescriptor::TYPE_MESSAGE)
        return QString::fromStdString(fd->message_type()->name());
    return QString::fromLatin1(fd->type_name());
}

// The proto-id map as the client holds it: one table, both orientations,
// numbers as text with at most six significant digits.
QHash<QString, QString> loadMapBothWays(const QString& path, QStringList* problems)
{
    QHash<QString, QString> map;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *problems << QStringLiteral("cannot open ") + path;
        return map;
    }
    // A file that does not parse as a JSON object gives an empty object. The map then comes back
    // empty with no problem recorded, and the callers' size checks fail instead.
    const QJsonObject obj = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!it.value().isDouble()) {
            *problems << it.key() + QStringLiteral(": value is not a number");
            continue;
        }
        // With 'g' format and precision 6, ids up to 65535 stay plain digits, so 101 becomes "101"
        // and compares equal to QString::number of the listed id.
        const QString text = QString::number(it.value().toDouble(), 'g', 6);
        // Checked before either orientation is inserted, so a repeated name, a repeated id, or a
        // name equal to some id text is reported. The entry is still inserted and overwrites the
        // earlier one.
        if (map.contains(it.key()) || map.contains(text))
            *problems << it.key() + QStringLiteral(" / ") + text + QStringLiteral(" collides with an earlier entry");
        map.insert(it.key(), text);
        map.insert(text, it.key());
    }
    return map;
}

// What the client code sets on requests and reads from answers and broadcasts.
// "reply" rows are read from the request's answer type; nested elements of
// repeated message fields are written as a dotted path.
struct Use {
    const char* message;
    // True when the field is read from the answer type that replyOf gives for message, not from
    // message itself.
    bool fromReply;
    const char* path; // empty: the message only has to exist
    // The expected type_name() of the path's last step, for example "int32" or "string".
    const char* type;
    // Applies only to the last step. Every earlier step of a dotted path must be a repeated
    // message.
    bool repeated;
};

// Each row becomes one data row of clientFieldUses. A row with an empty path, such as
// "UserCmd.offline", only checks that the name has an id and that its definition loads.
const Use kUses[] = {
    // sign-in
    {"UserCmd.login", false, "paramKey", "string", true},
    {"UserCmd.login", false, "paramValue", "string", true},
    {"UserCmd.login", true, "userId", "string", false},
    {"UserCmd.login", true, "tickToken", "string", false},
    {"UserCmd.logon", false, "userId", "string", false},
    {"UserCmd.logon", false, "tickToken", "string", false},
    {"UserCmd.logon", false, "relogon", "bool", false},
    {"UserCmd.logon", true, "serverId", "string", false},
    {"UserCmd.logon", true, "tlsSig", "string", false},
    {"UserCmd.logon", true, "dataVersions", "int32", true},
    {"UserCmd.logon", true, "host", "string", false},
    {"UserCmd.logon", true, "port", "int32", false},
    {"UserCmd.logon", true, "roomId", "string", false},
    {"UserCmd.offline", false, "", "", false},
    {"UserCmd.logonTcp", false, "userId", "string", false},
    {"UserCmd.logonTcp", false, "tickToken", "string", false},
    {"UserCmd.heartBeat", false, "", "", false},
    {"HeartBeatCmd.heartBeat", false, "", "", false},
    // rooms
    {"RoomCmd.enter", false, "roomId", "string", false},
    {"RoomCmd.enter", false, "password", "string", false},
    {"RoomCmd.leave", false, "roomId", "string", false},
    {"RoomCmd.action", false, "roomId", "string", false},
    {"RoomCmd.action", false, "actType", "int32", false},
    {"RoomCmd.action", false, "targetId", "string", false},
    {"RoomCmd.action", false, "position", "int32", false},
    {"RoomCmd.getOnlines", false, "roomIds", "string", true},
    {"RoomCmd.getOnlines", false, "type", "int32", false},
    {"RoomCmd.getOnlines", true, "datas", "int32", true},
    // live rooms
    {"LiveRoomCmd.canOpenLive", false, "", "", false},
    {"LiveRoomCmd.openLiveRoom", false, "name", "string", false},
    {"LiveRoomCmd.openLiveRoom", false, "position", "string", false},
    {"LiveRoomCmd.openLiveRoom", false, "isPCMode", "bool", false},
    {"LiveRoomCmd.openLiveRoom", false, "aspectRatioType", "int32", false},
    {"LiveRoomCmd.openLiveRoom", false, "logoBytes", "bytes", false},
    {"LiveRoomCmd.createLiveRoom", false, "name", "string", false},
    {"LiveRoomCmd.createLiveRoom", false, "position", "string", false},
    {"LiveRoomCmd.createLiveRoom", false, "logoBytes", "bytes", false},
    {"LiveRoomCmd.createLiveRoom", true, "roomId", "string", false},
    {"LiveRoomCmd.enterUnionLiveRoom", false, "unionLiveRoomId", "string", false},
    {"LiveRoomCmd.enterUnionLiveRoom", false, "position", "int32", false},
    {"LiveRoomCmd.getLiveRoomData", false, "roomId", "string", false},
    {"LiveRoomCmd.getLiveRoomData", true, "micAdminId", "string", false},
    {"LiveRoomCmd.getLiveRoomData", true, "roomMode", "int32", false},
    {"LiveRoomCmd.getLiveRoomData", true, "controlMicId", "string", false},
    {"LiveRoomCmd.getLiveRoomData", true, "prankStat", "bool", false},
    {"LiveRoomCmd.getLiveRoomData", true, "prank", "int32", false},
    {"LiveRoomCmd.getLiveRoomData", true, "rescue", "int32", false},
    {"LiveRoomCmd.getLiveRoomData", true, "prankIds", "string", true},
    {"LiveRoomCmd.getLiveRoomData", true, "prankNums", "int32", true},
    {"LiveRoomCmd.setMirror", false, "flag", "bool", false},
    {"LiveRoomCmd.forbidMsg", false, "userId", "string", false},
    {"LiveRoomCmd.forbidMsg", false, "roomId", "string", false},
    {"LiveRoomCmd.forbidMsg", false, "flag", "bool", false},
    {"LiveRoomCmd.setLiveRoomManagerMic", false, "roomId", "string", false},
    {"LiveRoomCmd.setLiveRoomManagerMic", false, "flag", "bool", false},
    {"LiveRoomCmd.setLiveRoomManagerMic", false, "confirm", "bool", false},
    {"LiveRoomCmd.setLiveRoomOpenMic", false, "roomId", "string", false},
    {"LiveRoomCmd.setLiveRoomOpenMic", false, "flag", "bool", false},
    {"LiveRoomCmd.getLiveRoomIsOpenMic", false, "roomId", "string", false},
    {"LiveRoomCmd.getLiveRoomIsOpenMic", true, "flag", "bool", false},
    {"LiveRoomCmd.modifyLiveRoom", false, "roomId", "string", false},
    {"LiveRoomCmd.modifyLiveRoom", false, "keys", "string", true},
    {"LiveRoomCmd.modifyLiveRoom", false, "values", "string", true},
    {"LiveRoomCmd.getPrankList", false, "roomId", "string", false},
    {"LiveRoomCmd.getPrankList", false, "anchorId", "string", false},
    {"LiveRoomCmd.getPrankList", true, "datas", "string", true},
    {"LiveRoomCmd.addPrank", false, "roomId", "string", false},
    {"LiveRoomCmd.addPrank", false, "item", "string", false},
    {"LiveRoomCmd.delPrank", false, "roomId", "string", false},
    {"LiveRoomCmd.delPrank", false, "item", "string", false},
    {"LiveRoomCmd.clearPrankStat", false, "roomId", "string", false},
    {"LiveRoomCmd.getOnlineMembers", false, "roomId", "string", false},
    {"LiveRoomCmd.getOnlineMembers", false, "start", "int32", false},
    {"LiveRoomCmd.getOnlineMembers", false, "end", "int32", false},
    {"LiveRoomCmd.getOnlineMembers", true, "members.memberId", "string", false},
    {"LiveRoomCmd.getLiveRoomMicList", false, "roomId", "string", false},
    {"LiveRoomCmd.getLiveRoomMicList", true, "list.userId", "string", false},
    {"LiveRoomCmd.getLiveRoomMicList", true, "list.status", "int32", false},
    {"LiveRoomCmd.getLiveRoomMicList", true, "list.micTime", "int32", false},
    {"LiveRoomCmd.getLiveRoomMicList", true, "list.micType", "int32", false},
    {"LiveRoomCmd.getLiveRoomLiveList", false, "roomId", "string", false},
    {"LiveRoomCmd.getLiveRoomLiveList", true, "liveList", "string", true},
    {"LiveRoomCmd.getLiveRoomLiveList", true, "liveUserId", "string", false},
    {"LiveRoomCmd.getLiveRoomLiveList", true, "liveTime", "int32", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "familyId", "string", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "list.unionId", "string", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "list.unionName", "string", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "list.logoTime", "int32", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "list.isMember", "bool", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "list.rooms.roomName", "string", false},
    {"LiveRoomCmd.getUnionChannelInfos", true, "list.rooms.roomId", "string", false},
    {"LiveRoomCmd.getNameAndLogo", true, "name", "string", false},
    {"LiveRoomCmd.getNameAndLogo", true, "logoTime", "int32", false},
    {"LiveRoomCmd.getLiveUserInfo", false, "userId", "string", false},
    {"LiveRoomCmd.getLiveUserInfo", false, "roomId", "string", false},
    {"LiveRoomCmd.getLiveUserInfo", true, "friends", "int32", false},
    {"LiveRoomCmd.getLiveUserInfo", true, "contribute", "int32", false},
    {"LiveRoomCmd.getLiveUserInfo", true, "forbidTime", "int32", false},
    {"LiveRoomCmd.getOverLiveTotal", true, "maxOnlineCount", "int32", false},
    {"LiveRoomCmd.getOverLiveTotal", true, "diamondTotal", "int32", false},
    {"LiveRoomCmd.getOverLiveTotal", true, "newFriendCount", "int32", false},
    // gifts, stamps, users
    {"BagCmd.sendGiftNew", false, "userId", "string", false},
    {"BagCmd.sendGiftNew", false, "giftId", "string", false},
    {"BagCmd.sendGiftNew", false, "giftNum", "int32", false},
    {"BagCmd.sendGiftNew", false, "roomId", "string", false},
    {"BagCmd.sendPackageGift", false, "userId", "string", false},
    {"BagCmd.sendPackageGift", false, "giftId", "string", false},
    {"BagCmd.sendPackageGift", false, "num", "int32", false},
    {"BagCmd.sendPackageGift", false, "roomId", "string", false},
    {"BagCmd.getGiftList", true, "goods.goodsId", "string", false},
    {"BagCmd.getGiftList", true, "goods.num", "int32", false},
    {"MyCmd.sendStamp", false, "userId", "string", false},
    {"MyCmd.sendStamp", false, "stampId", "int32", false},
    {"MyCmd.sendStamp", false, "stampActionType", "int32", false},
    {"MyCmd.sendStamp", false, "roomId", "string", false},
    {"MyCmd.getUserOptList", false, "userIds", "string", true},
    {"MyCmd.getUserOptList", false, "type", "int64", false},
    {"MyCmd.getUserOptList", true, "list.liveDiamond", "int32", false},
    {"MyCmd.getUserOptList", true, "list.ingots", "double", false},
    {"MyCmd.getUserOptList", true, "list.thirdIconurl", "string", false},
    {"MyCmd.getUserOptList", true, "list.nickName", "string", false},
    {"MyCmd.getUserOptList", true, "list.userId", "string", false},
    {"MyCmd.getUserOptList", true, "list.logoTime", "int32", false},
    {"MyCmd.getUserOptList", true, "list.sex", "int32", false},
    {"MyCmd.getUserOptList", true, "list.vipLv", "int32", false},
    {"MyCmd.getUserOptList", true, "list.funlevel", "int32", false},
    {"MyCmd.getUserOptList", true, "list.livelevel", "int32", false},
    {"MyCmd.getUserOptList", true, "list.stampId", "int32", false},
    {"MyCmd.getUnionUserOptList", false, "userIds", "string", true},
    {"MyCmd.getUnionUserOptList", false, "type", "int64", false},
    {"MyCmd.getUnionUserOptList", false, "unionId", "string", false},
    {"MyCmd.getUnionUserOptList", true, "list.userId", "string", false},
    {"MyCmd.getUnionUserOptList", true, "list.nickName", "string", false},
    {"MyCmd.getUnionUserOptList", true, "list.logoTime", "int32", false},
    {"MyCmd.getUnionUserOptList", true, "list.sex", "int32", false},
    {"MyCmd.getUnionUserOptList", true, "list.vipLv", "int32", false},
    {"MyCmd.getUnionUserOptList", true, "list.funlevel", "int32", false},
    {"MyCmd.getUnionUserOptList", true, "list.livelevel", "int32", false},
    {"MyCmd.getUnionUserOptList", true, "list.stampId", "int32", false},
    {"MyCmd.getUnionUserOptList", true, "list.unionJobId", "int32", false},
    {"MyCmd.getUserDetail", false, "detail", "bool", false},
    {"MyCmd.getUserDetail", false, "userId", "string", false},
    {"MyCmd.getUserDetail", true, "nickName", "string", false},
    {"MyCmd.getUserDetail", true, "logoTime", "int32", false},
    {"MyCmd.getUserDetail", true, "sex", "int32", false},
    {"MyCmd.getUserDetail", true, "level", "int32", false},
    {"MyCmd.getUserDetail", true, "funlevel", "int32", false},
    {"MyCmd.getUserDetail", true, "livelevel", "int32", false},
    {"MyCmd.getUserDetail", true, "petLevel", "int32", false},
    {"MyCmd.getUserDetail", true, "petVipLv", "int32", false},
    {"MyCmd.getUserDetail", true, "vipLv", "int32", false},
    {"MyCmd.getUserDetail", true, "hotlevel", "int32", false},
    {"MyCmd.getUserDetail", true, "friends", "int32", false},
    {"MyCmd.getUserDetail", true, "stampId", "int32", false},
    {"MyCmd.getUserDetail", true, "stampUserId", "string", false},
    {"MyCmd.getUserDetail", true, "stampNickName", "string", false},
    {"MyCmd.getUserDetail", true, "stampOverTime", "int64", false},
    {"ChannelCmd.getMyChannelList", false, "type", "int32", false},
    {"ChannelCmd.getMyChannelList", false, "subChanel", "bool", false},
    {"ChannelCmd.getMyChannelList", true, "joins.roomId", "string", false},
    {"ChannelCmd.getMyChannelList", true, "joins.roomName", "string", false},
    {"ChannelCmd.getMyChannelList", true, "joins.unionId", "string", false},
    {"ChannelCmd.getMyChannelList", true, "joins.unionName", "string", false},
    {"ChannelCmd.getMyChannelList", true, "joins.jobId", "int32", false},
    {"ChannelCmd.getMyChannelList", true, "joins.channels.roomId", "string", false},
    {"ChannelCmd.getMyChannelList", true, "joins.channels.roomName", "string", false},
    {"ChannelCmd.getMyChannelList", true, "creates.roomId", "string", false},
    {"ChannelCmd.getMyChannelList", true, "creates.roomName", "string", false},
    {"ChannelCmd.getMyChannelList", true, "creates.unionId", "string", false},
    {"ChannelCmd.getMyChannelList", true, "creates.unionName", "string", false},
    {"ChannelCmd.getMyChannelList", true, "creates.jobId", "int32", false},
    {"ChannelCmd.getMyChannelList", true, "creates.channels.roomId", "string", false},
    {"ChannelCmd.getMyChannelList", true, "creates.channels.roomName", "string", false},
    {"UserCertificationCmd.getUserCertification", true, "status", "int32", false},
    {"UserCertificationCmd.postUserCertification", false, "", "", false},
    // broadcasts
    {"RoomResult.EnterRoomBroadcast", false, "userId", "string", false},
    {"RoomResult.EnterRoomBroadcast", false, "nickName", "string", false},
    {"RoomResult.EnterRoomBroadcast", false, "onlineNum", "int32", false},
    {"RoomResult.LeaveRoomBroadcast", false, "userId", "string", false},
    {"RoomResult.LeaveRoomBroadcast", false, "onlineNum", "int32", false},
    {"RoomResult.RoomActionBroadcast", false, "roomId", "string", false},
    {"RoomResult.RoomActionBroadcast", false, "actType", "int32", false},
    {"RoomResult.RoomActionBroadcast", false, "userId", "string", false},
    {"RoomResult.RoomActionBroadcast", false, "targetId", "string", false},
    {"RoomResult.RoomActionBroadcast", false, "position", "int32", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "type", "int32", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "fromUserId", "string", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "fromNickName", "string", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "toUserId", "string", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "toNickName", "string", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "giftId", "string", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "giftNum", "int32", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "groupNum", "int32", false},
    {"LiveResult.LiveRoomSendGiftBroadcast", false, "income", "int32", false},
    {"LiveResult.LiveRoomManagerMicBroadcast", false, "flag", "bool", false},
    {"LiveResult.LiveRoomManagerMicBroadcast", false, "managerId", "string", false},
    {"LiveResult.UpdatePrankDataBroadcast", false, "prankStat", "bool", false},
    {"LiveResult.UpdatePrankDataBroadcast", false, "prank", "int32", false},
    {"LiveResult.UpdatePrankDataBroadcast", false, "rescue", "int32", false},
    {"LiveResult.UpdatePrankDataBroadcast", false, "prankIds", "string", true},
    {"LiveResult.UpdatePrankDataBroadcast", false, "prankNums", "int32", true},
    {"LiveResult.LiveRoomControlMicBroadcast", false, "flag", "bool", false},
    {"LiveResult.UpdateRoomModeBroadcast", false, "roomMode", "int32", false},
    {"LiveResult.LiveScreenBroadcast", false, "type", "int32", false},
    {"LiveResult.LiveScreenBroadcast", false, "nickName", "string", false},
    {"UserResult.stampBroadcast", false, "userId", "string", false},
    {"UserResult.stampBroadcast", false, "stampId", "int32", false},
    {"UserResult.stampBroadcast", false, "stampActionType", "int32", false},
    {"UserResult.stampBroadcast", false, "nickName", "string", false},
    {"UserResult.stampBroadcast", false, "sendUserId", "string", false},
    {"UserResult.stampBroadcast", false, "sendNickName", "string", false},
};

// Scans the generated catalogue entries in order and compares their byte views as Latin-1. It
// returns the entry's reply name, or an empty string when the name is not listed or has no reply.
QString replyOf(const QString& fullName)
{
    for (const auto& e : YCatalogue::kEntries) {
        if (QLatin1String(e.fullName.data(), int(e.fullName.size())) == fullName)
            return QString::fromLatin1(e.replyName.data(), int(e.replyName.size()));
    }
    return QString();
}

} // namespace

class TestCatalogue final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void generatedFilesMatchList();
    void clientFieldUses_data();
    void clientFieldUses();
    void certificationRequestSharesWireForm();
    void protoKeyMapBothWays();
    void generatedClassesAgreeWithDynamicMessages();
    void generatorRejectsBadList_data();
    void generatorRejectsBadList();
    void generatorWritesFoldersAndMap();

private:
    // Read once in initTestCase and shared by generatedFilesMatchList and protoKeyMapBothWays.
    QVector<ListMessage> m_list;
};

void TestCatalogue::initTestCase()
{
    // A failure in initTestCase skips every other test function, so the run stops before any path
    // is built from an empty variable.
    QVERIFY2(!deployDir().isEmpty() && !sourceDir().isEmpty(), "YANTO_DEPLOY_DIR / YANTO_SOURCE_DIR not set");
    m_list = readList(QDir(sourceDir()).filePath("catalogue/messages.list"));
    // readList returns an empty list when the file cannot be read. This check catches that case,
    // as well as a list that yields too few messages.
    QVERIFY(m_list.size() > 100);
}

// Each listed message exists in the folder its file belongs to, with exactly
// the listed fields: same numbers, labels and types, nothing more.
void TestCatalogue::generatedFilesMatchList()
{
    // A single Definitions serves the whole loop: each file is imported once, and the errors
    // gathered across all messages are checked after the loop.
    Definitions defs(deployDir());
    for (const auto& m : m_list) {
        const Descriptor* d = defs.find(m.fullName);
        QVERIFY2(d, qPrintable(m.fullName + QLatin1Char(' ') + defs.errors.errors.join(QLatin1Char('\n'))));
        QCOMPARE(defs.folderOf(m.fullName), m.folder);
        // Proto2 is required so that singular fields carry presence, which the check inside the
        // loop relies on.
        QCOMPARE(d->file()->syntax(), google::protobuf::FileDescriptor::SYNTAX_PROTO2);
        // With equal counts and every listed name found, the descriptor can hold no field that the
        // list lacks.
        QCOMPARE(d->field_count(), m.fields.size());
        for (const auto& lf : m.fields) {
            const FieldDescriptor* fd = d->FindFieldByName(lf.name.toStdString());
            QVERIFY2(fd, qPrintable(m.fullName + QLatin1Char('.') + lf.name));
            QCOMPARE(fd->number(), lf.number);
            QCOMPARE(fd->is_repeated(), lf.repeated);
            QCOMPARE(typeName(fd), lf.type);
            // Every singular field must record whether it was set, because the client tests
            // presence on some of them.
            if (!fd->is_repeated())
                QVERIFY2(fd->has_presence(), qPrintable(m.fullName + QLatin1Char('.') + lf.name));
        }
    }
    QVERIFY2(defs.errors.errors.isEmpty(), qPrintable(defs.errors.errors.join(QLatin1Char('\n'))));
}

void TestCatalogue::clientFieldUses_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fromReply");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("repeated");
    for (const auto& u : kUses) {
        // The tag reads "<message> reply <path>" or "<message> <path>", for example
        // "MyCmd.getUserDetail reply nickName".
        const QString tag = QLatin1String(u.message) + (u.fromReply ? QLatin1String(" reply ") : QLatin1String(" "))
                            + QLatin1String(u.path);
        QTest::newRow(qPrintable(tag)) << QString::fromLatin1(u.message) << u.fromReply
                                       << QString::fromLatin1(u.path) << QString::fromLatin1(u.type) << u.repeated;
    }
}

// Every name the client sends or tests has an id, and every field it sets or
// reads by name is there with the type its accessor expects; a miss would end
// the client through the repair path.
void TestCatalogue::clientFieldUses()
{
    QFETCH(QString, message);
    QFETCH(bool, fromReply);
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(bool, repeated);

    // An id of 0 from idOf means the name is unknown to the generated catalogue.
    QVERIFY2(YCatalogue::idOf(message.toStdString()) != 0, "no id for the name");
    QString target = message;
    if (fromReply) {
        // Reply rows look the field up on the answer type, which must be listed and have its own
        // id as well.
        target = replyOf(message);
        QVERIFY2(!target.isEmpty(), "no answer type listed");
        QVERIFY2(YCatalogue::idOf(target.toStdString()) != 0, "no id for the answer type");
    }
    // Each data row gets a fresh Definitions, so it imports only the file it needs and reports
    // only its own errors.
    Definitions defs(deployDir());
    const Descriptor* d = defs.find(target);
    QVERIFY2(d, qPrintable(target));
    if (path.isEmpty())
        return;

    const QStringList steps = path.split(QLatin1Char('.'));
    const FieldDescriptor* fd = nullptr;
    // Walks a dotted path. For "list.rooms.roomName" on the answer to getUnionChannelInfos, "list"
    // and "rooms" must each be repeated messages whose element type is searched next. "roomName"
    // is the leaf compared after the loop.
    for (int i = 0; i < steps.size(); ++i) {
        fd = d->FindFieldByName(steps[i].toStdString());
        // The failure text shows the path up to the step that is missing, for example
        // "list.rooms".
        QVERIFY2(fd, qPrintable(target + QLatin1String(": no field ") + steps.mid(0, i + 1).join(QLatin1Char('.'))));
        if (i + 1 < steps.size()) {
            QVERIFY2(fd->is_repeated() && fd->type() == FieldDescriptor::TYPE_MESSAGE,
                     qPrintable(steps[i] + QLatin1String(" is not a repeated message")));
            d = fd->message_type();
        }
    }
    // After the loop, fd is the last step, and its type spelling and label must match the row.
    QCOMPARE(QString::fromLatin1(fd->type_name()), type);
    QCOMPARE(fd->is_repeated(), repeated);
}

// The client creates postUserCertification and sends it under the id of
// getUserCertification; the server decodes it as the latter.
void TestCatalogue::certificationRequestSharesWireForm()
{
    Definitions defs(deployDir());
    const Descriptor* sent = defs.find(QStringLiteral("UserCertificationCmd.postUserCertification"));
    const Descriptor* decoded = defs.find(QStringLiteral("UserCertificationCmd.getUserCertification"));
    QVERIFY(sent && decoded);
    // Each field that is sent must exist in the decoded type under the same number, with the same
    // type and label. Names may differ, and the decoded type may have extra fields.
    for (int i = 0; i < sent->field_count(); ++i) {
        const FieldDescriptor* a = sent->field(i);
        const FieldDescriptor* b = decoded->FindFieldByNumber(a->number());
        QVERIFY2(b, a->name().c_str());
        QCOMPARE(b->type(), a->type());
        QCOMPARE(b->is_repeated(), a->is_repeated());
    }
}

void TestCatalogue::protoKeyMapBothWays()
{
    QStringList problems;
    const QHash<QString, QString> map =
        loadMapBothWays(QDir(deployDir()).filePath("Config/Protokey.json"), &problems);
    // Problems cover an unreadable file, non-number values and collisions between entries, and any
    // one of them fails the test.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

    QSet<QString> listed;
    for (const auto& m : m_list) {
        if (m.isType) {
            // Element types appear in the list but must have no id in the map.
            QVERIFY2(!map.contains(m.fullName), qPrintable(m.fullName + QLatin1String(" is an element type")));
            continue;
        }
        listed << m.fullName;
        const QString idText = map.value(m.fullName);
        // The id text must equal the listed id in decimal, and looking that text up must give back
        // the name.
        QCOMPARE(idText, QString::number(m.id));
        QCOMPARE(map.value(idText), m.fullName);
        bool ok = false;
        const uint id = idText.toUInt(&ok, 10);
        // Ids must be nonzero and fit in 16 bits, so the quint16 cast for entryOf below loses
        // nothing.
        QVERIFY(ok && id >= 1 && id <= 0xFFFF);
        // The generated header must agree with Protokey.json on every id.
        QCOMPARE(uint(YCatalogue::idOf(m.fullName.toStdString())), id);
        const auto* e = YCatalogue::entryOf(quint16(id));
        QVERIFY(e);
        // The generated entry's reply name must equal the list's. A non-empty reply must itself
        // have an id in the map.
        QCOMPARE(QString::fromLatin1(e->replyName.data(), int(e->replyName.size())), m.reply);
        if (!m.reply.isEmpty())
            QVERIFY2(map.contains(m.reply), qPrintable(m.reply));
    }
    // Nothing in the map that the list does not have; ids and names each once.
    QCOMPARE(map.size(), listed.size() * 2);
    // Every listed name gives two map entries, so the size check above leaves no room for unlisted
    // names or repeated ids. The generated table must also hold exactly one entry per listed
    // message.
    QCOMPARE(int(YCatalogue::kEntryCount), listed.size());

    // A receiver finds the type through "<part before the first dot>.proto".
    Definitions defs(deployDir());
    // Goes from name to id text and back to name, the way a received id is resolved, then loads
    // the type through its file.
    for (const QString& name : qAsConst(listed))
        QVERIFY2(defs.find(map.value(map.value(name))), qPrintable(name));
}

// The simulator encodes with the compiled classes and the client decodes with
// dynamic messages from the same files; presence of singular fields must
// survive, since the client tests it on the level fields of user lists.
void TestCatalogue::generatedClassesAgreeWithDynamicMessages()
{
    Definitions defs(deployDir());
    google::protobuf::DynamicMessageFactory factory;

    // Encoded with the compiled class. The first element sets userId, nickName and vipLv, and the
    // second sets only userId.
    MyResp::getUserOptListResp opt;
    auto* first = opt.add_list();
    first->set_userid("30000001");
    first->set_nickname(u8"主播");
    first->set_viplv(0); // present although zero
    opt.add_list()->set_userid("30000002");

    const Descriptor* d = defs.find(QStringLiteral("MyResp.getUserOptListResp"));
    QVERIFY(d);
    std::unique_ptr<google::protobuf::Message> dyn(factory.GetPrototype(d)->New());
    // The compiled class's bytes are parsed by a dynamic message built from the deployed
    // definition files.
    QVERIFY(dyn->ParseFromString(opt.SerializeAsString()));
    const auto* refl = dyn->GetReflection();
    const FieldDescriptor* list = d->FindFieldByName("list");
    QCOMPARE(refl->FieldSize(*dyn, list), 2);
    const auto& e0 = refl->GetRepeatedMessage(*dyn, list, 0);
    const auto& e1 = refl->GetRepeatedMessage(*dyn, list, 1);
    const Descriptor* item = list->message_type();
    QCOMPARE(QString::fromStdString(e0.GetReflection()->GetString(e0, item->FindFieldByName("nickName"))),
             QStringLiteral("主播"));
    // vipLv was set to zero on the first element and must still be present after decoding. On the
    // second element it was never set and must stay absent, like stampId.
    QVERIFY(e0.GetReflection()->HasField(e0, item->FindFieldByName("vipLv")));
    QVERIFY(!e1.GetReflection()->HasField(e1, item->FindFieldByName("vipLv")));
    QVERIFY(!e1.GetReflection()->HasField(e1, item->FindFieldByName("stampId")));

    // And the other way: what the client encodes, the compiled class reads.
    const Descriptor* logonD = defs.find(QStringLiteral("UserResp.logonResp"));
    QVERIFY(logonD);
    std::unique_ptr<google::protobuf::Message> logon(factory.GetPrototype(logonD)->New());
    const auto* lr = logon->GetReflection();
    // The fields are filled through reflection, including two repeated dataVersions values, and
    // the compiled class must read the bytes back.
    lr->SetString(logon.get(), logonD->FindFieldByName("host"), "127.0.0.1");
    lr->SetInt32(logon.get(), logonD->FindFieldByName("port"), 18082);
    lr->AddInt32(logon.get(), logonD->FindFieldByName("dataVersions"), 7);
    lr->AddInt32(logon.get(), logonD->FindFieldByName("dataVersions"), 9);
    UserResp::logonResp compiled;
    QVERIFY(compiled.ParseFromString(logon->SerializeAsString()));
    QCOMPARE(compiled.host(), std::string("127.0.0.1"));
    QCOMPARE(compiled.port(), 18082);
    QCOMPARE(compiled.dataversions_size(), 2);
    QCOMPARE(compiled.dataversions(1), 9);
    // roomId was never set, so the compiled class must report it absent rather than empty.
    QVERIFY(!compiled.has_roomid());
}

void TestCatalogue::generatorRejectsBadList_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("expected");

    // Each expected text is a substring of stderr that starts at ":<line>: error:", so the
    // fixture's path printed before it is not part of the match.
    QTest::newRow("duplicate id") << "duplicate-id.list" << ":4: error: duplicate id 101";
    QTest::newRow("duplicate field number") << "duplicate-field-number.list"
                                            << ":5: error: duplicate field number 2 in PingCmd.ping";
    QTest::newRow("unknown type") << "unknown-type.list" << ":3: error: unknown type 'uint32'";
    QTest::newRow("file in two folders") << "file-in-two-folders.list"
                                         << ":4: error: file PingCmd.proto is placed in both request and response";
    QTest::newRow("id beyond 16 bits") << "id-out-of-range.list" << ":2: error: id '65536'";
    QTest::newRow("reply to a request") << "reply-not-a-response.list"
                                        << ":2: error: reply PingCmd.pong of PingCmd.ping";
    QTest::newRow("element type of another file") << "type-from-other-file.list" << ":7: error: unknown type 'Hop'";
}

// A bad list fails the build with the line at fault and writes nothing.
void TestCatalogue::generatorRejectsBadList()
{
    QFETCH(QString, fixture);
    QFETCH(QString, expected);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess gen;
    // The arguments are the list, the output folder, and a path for the id header inside that
    // folder. YANTO_CATALOGUE_GEN is a macro that holds the generator's path.
    gen.start(QStringLiteral(YANTO_CATALOGUE_GEN),
              {QDir(sourceDir()).filePath("tests/catalogue/fixtures/" + fixture), out.path(),
               out.filePath(QStringLiteral("ids.h"))});
    QVERIFY(gen.waitForFinished(30000));
    const QString err = QString::fromUtf8(gen.readAllStandardError());
    QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
    // Exit code 1 and an empty output folder are both required, so the generator must reject the
    // list before it writes any file, the id header included.
    QCOMPARE(gen.exitCode(), 1);
    QVERIFY2(err.contains(expected), qPrintable(err));
    QVERIFY2(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty(),
             "files written for a bad list");
}

void TestCatalogue::generatorWritesFoldersAndMap()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess gen;
    // Called without the header path, since only the definition files and the map are checked
    // here.
    gen.start(QStringLiteral(YANTO_CATALOGUE_GEN),
              {QDir(sourceDir()).filePath("tests/catalogue/fixtures/good.list"), out.path()});
    QVERIFY(gen.waitForFinished(30000));
    QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());

    // Each file of good.list must land in its folder: the Cmd file in request, the Resp file in
    // response, and the Result file in the protoFiles root.
    QVERIFY(QFile::exists(out.filePath("protoFiles/request/PingCmd.proto")));
    QVERIFY(QFile::exists(out.filePath("protoFiles/response/PingResp.proto")));
    QVERIFY(QFile::exists(out.filePath("protoFiles/PingResult.proto")));

    QStringList problems;
    const auto map = loadMapBothWays(out.filePath("Config/Protokey.json"), &problems);
    QVERIFY(problems.isEmpty());
    // Three messages with ids, each stored in both orientations, make 6 entries. The element type
    // PingResp.Hop must get none.
    QCOMPARE(map.size(), 6);
    QCOMPARE(map.value("PingCmd.ping"), QStringLiteral("101"));
    QCOMPARE(map.value("201"), QStringLiteral("PingResp.pingResp"));
    QCOMPARE(map.value("PingResult.pinged"), QStringLiteral("301"));
    QVERIFY(!map.contains("PingResp.Hop"));

    // Reads the generated folders with the same lookup order, to check the nested element type and
    // the int64, double and bytes fields.
    Definitions defs(out.path());
    const Descriptor* resp = defs.find("PingResp.pingResp");
    QVERIFY2(resp, qPrintable(defs.errors.errors.join('\n')));
    const FieldDescriptor* hops = resp->FindFieldByName("hops");
    QVERIFY(hops && hops->is_repeated());
    QCOMPARE(hops->message_type()->full_name(), std::string("PingResp.Hop"));
    QCOMPARE(hops->message_type()->FindFieldByName("ms")->type(), FieldDescriptor::TYPE_DOUBLE);
    const Descriptor* ping = defs.find("PingCmd.ping");
    QVERIFY(ping);
    QCOMPARE(ping->FindFieldByName("stamps")->type(), FieldDescriptor::TYPE_INT64);
    QVERIFY(ping->FindFieldByName("stamps")->is_repeated());
    QCOMPARE(defs.find("PingResult.pinged")->FindFieldByName("blob")->type(), FieldDescriptor::TYPE_BYTES);
}

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
