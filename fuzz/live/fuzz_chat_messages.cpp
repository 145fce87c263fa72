// Room chat arrives from other clients through the relay unchecked: text with the
// prank markers and custom elements that should hold a JSON object. The dispatch must
// survive any bytes in any number of elements.
#include "../fuzz_accept.h"
#include "YLiveMgr.h"
#include "YLiveMgrTestPeer.h"
#include "YUserInfo.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// Set when the dispatch turned the input into something the window shows.
bool shown = false;

YLiveMgr *engine()
{
    static int argc = 1;
    static char name[] = "fuzz_chat_messages";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static YLiveMgr *mgr = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        YLiveMgr *m = YLiveMgr::instance();
        // One known member, so a custom element can be delivered at once; with no room
        // kind an unknown sender starts no detail request.
        auto *member = new YUserInfo;
        member->setUserId(QStringLiteral("10010102"));
        YLiveMgrTestPeer::state(m).memberModel.addUser(member);
        YLiveMgrTestPeer::state(m).roomKind = 0;
        QObject::connect(m, &YLiveMgr::sigRecvLiveRoomMsg, [] { shown = true; });
        QObject::connect(m, &YLiveMgr::sigSendOrRecvPrankMenu, [] { shown = true; });
        QObject::connect(m, &YLiveMgr::sigSelectedPrankItem, [] { shown = true; });
        return m;
    }();
    return mgr;
}

} // namespace

// Input: elements one after the other, each a type byte, a 16-bit big-endian length
// and that many bytes (cut short at the end of the input).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    YLiveImMessage message;
    message.senderId = QStringLiteral("42");
    message.time = 1700000000;
    size_t at = 0;
    while (at + 3 <= size && message.elements.size() < 64) {
        YLiveImMessage::Element element;
        element.type = data[at] % 3;
        const size_t length = (size_t(data[at + 1]) << 8) | data[at + 2];
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        element.data = QByteArray(reinterpret_cast<const char *>(data + at), int(take));
        at += take;
        message.elements.append(element);
    }
    shown = false;
    engine()->dispatchImMessage(message);
    if (shown)
        fuzzAccepted();
    return 0;
}
