#pragma once

// The live SDK: sign-in, rooms, roles, room chat, devices and video.
//
// Threads: every operation may be called from any thread and returns at once;
// its callbacks, and the listeners registered below, always run later on a
// thread of the SDK, never inside the call that started the work.

#include "iLiveCommon.h"
#include "iLiveMessage.h"
#include "iLiveVideo.h"

namespace ilive {

// Error codes handed to error callbacks and room-disconnect listeners.
enum E_ErrorCode {
    NO_ERR = 0,
    ERR_INVALID_PARAM = 8001,     // "invalid parameter"
    ERR_NOT_INITED = 8002,        // "SDK not initialised"
    ERR_NOT_LOGGED_IN = 8003,     // "not signed in"
    ERR_BAD_SIGNATURE = 8004,     // "signature invalid or expired"
    ERR_ALREADY_IN_ROOM = 8010,   // "already in a room"
    ERR_ROOM_NOT_ENTERED = 8011,  // "room not entered through the business server"
    ERR_NOT_IN_ROOM = 8024,       // "not in a room"
    ERR_NO_RIGHT = 8030,          // "role may not do this"
    ERR_MSG_TOO_LARGE = 8040,     // "message too large"
    ERR_MSG_EMPTY = 8041,         // "message has no elements"
    ERR_MUTED = 8042,             // "sender is muted in this room"
    ERR_NETWORK = 8050,           // "live relay unreachable" / "connection to the live relay lost"
    ERR_TIMEOUT = 8051,           // "live relay did not answer"
    ERR_FORCE_OFFLINE = 8052,     // "signed in elsewhere"
    ERR_ROOM_ENDED = 8053,        // "the relay ended the room for this member"
    ERR_PROTOCOL = 8054,          // "unexpected answer from the live relay"
    ERR_BUSY = 8060,              // "another sign-in or room operation is running"
    ERR_DEVICE = 8070,            // "device could not be opened" (camera, microphone, player, system sound)
};

// Member-status events.
enum E_EndpointEventId {
    EVENT_ID_NONE = 0,
    EVENT_ID_ENDPOINT_ENTER = 1,
    EVENT_ID_ENDPOINT_EXIT = 2,
    EVENT_ID_ENDPOINT_HAS_CAMERA_VIDEO = 3, // members began publishing camera video
    EVENT_ID_ENDPOINT_NO_CAMERA_VIDEO = 4,  // members stopped publishing it
    EVENT_ID_ENDPOINT_HAS_AUDIO = 5,
    EVENT_ID_ENDPOINT_NO_AUDIO = 6,
};

enum E_AudioCategory {
    AUDIO_CATEGORY_VOICE_CHAT = 0,
    AUDIO_CATEGORY_MEDIA_PLAY_AND_RECORD = 1, // live room: music quality
};

enum E_VideoRecvMode {
    VIDEO_RECV_MODE_SEMI_AUTO_RECV_CAMERA_VIDEO = 0, // ask for each stream
    VIDEO_RECV_MODE_AUTO_RECV_CAMERA_VIDEO = 1,      // receive every camera stream
};

enum E_ScreenRecvMode {
    SCREEN_RECV_MODE_SEMI_AUTO_RECV_SCREEN_VIDEO = 0,
    SCREEN_RECV_MODE_AUTO_RECV_SCREEN_VIDEO = 1,
};

// Rights bits of the room option's authBits.
enum E_AuthBits : uint64_t {
    AUTH_BITS_CREATE_ROOM = 0x01,
    AUTH_BITS_JOIN_ROOM = 0x02,
    AUTH_BITS_SEND_AUDIO = 0x04,
    AUTH_BITS_RECV_AUDIO = 0x08,
    AUTH_BITS_SEND_CAMERA_VIDEO = 0x10,
    AUTH_BITS_RECV_CAMERA_VIDEO = 0x20,
    AUTH_BITS_SEND_SCREEN_VIDEO = 0x40,
    AUTH_BITS_RECV_SCREEN_VIDEO = 0x80,
    AUTH_BITS_ALL = ~uint64_t(0),
};

using ForceOfflineCallback = void (*)();
using iLiveMessageCallback = void (*)(const Message &msg, void *data);
using RoomDisconnectListener = void (*)(int reason, const char *desc, void *data);
using MemStatusListener = void (*)(E_EndpointEventId eventId, const Vector<String> &ids, void *data);
using QualityParamCallback = void (*)(const char *stats, void *data);   // reserved
using DeviceOperationCallback = void (*)(int operation, int code, void *data); // reserved

// Everything createRoom needs, in the order a caller fills it.
struct iLiveRoomOption
{
    E_AudioCategory audioCategory = AUDIO_CATEGORY_MEDIA_PLAY_AND_RECORD;
    uint32_t roomId = 0;                   // numeric room
    E_VideoRecvMode videoRecvMode = VIDEO_RECV_MODE_AUTO_RECV_CAMERA_VIDEO;
    String groupId;                        // the room's chat group (the room id text)
    E_ScreenRecvMode screenRecvMode = SCREEN_RECV_MODE_AUTO_RECV_SCREEN_VIDEO;
    uint64_t authBits = AUTH_BITS_ALL;     // rights mask, kept by the relay
    String controlRole;                    // role name: "LivePcAnchor", "livePcUser"
    String authBuffer;                     // extra room ticket; empty: none
    bool autoRequestCamera = true;
    bool autoRequestScreen = true;
    bool autoRequestMediaFile = true;
    uint32_t qualityIntervalMs = 1000;     // quality report interval (reserved)
    uint32_t joinTimeoutMs = 0;            // 0: the SDK's own request timeout
    String extra;                          // reserved, empty
    RoomDisconnectListener roomDisconnectListener = nullptr;
    MemStatusListener memberStatusListener = nullptr;
    QualityParamCallback qualityParamCallback = nullptr;
    DeviceOperationCallback deviceOperationCallback = nullptr;
    void *data = nullptr;                  // handed to the listeners and the createRoom callbacks
};

// A device: (id, name).
using DeviceList = Vector<Pair<String, String>>;

class iLive
{
public:
    virtual const char *getVersion() = 0;
    // 0 = success.
    virtual int init(int sdkAppId, int accountType, bool imSupport = true, bool forceOffline = false) = 0;
    virtual void release(iLiveSucCallback suc = nullptr, iLiveErrCallback err = nullptr, void *data = nullptr) = 0;
    virtual bool isInited() = 0;
    virtual void setInitOption(int option, const String &value) = 0;
    virtual void setForceOfflineCallback(ForceOfflineCallback cb) = 0;
    virtual void setMessageCallback(iLiveMessageCallback cb, void *data) = 0;
    virtual void setVideoCallback1(iLiveVideoCallback cb, void *data) = 0; // local preview
    virtual void setVideoCallback2(iLiveVideoCallback cb, void *data) = 0; // room members
    virtual void setVideoFormat(E_ColorFormat format) = 0;

    // Exactly one of suc / err runs for each of the following.
    virtual void login(const String &userId, const String &sig, iLiveSucCallback suc, iLiveErrCallback err,
                       void *data, const String &extra) = 0;
    virtual void logout(iLiveSucCallback suc, iLiveErrCallback err, void *data = nullptr) = 0;
    virtual bool isLogin() = 0;
    // The callbacks receive roomOption.data.
    virtual void createRoom(const iLiveRoomOption &roomOption, iLiveSucCallback suc, iLiveErrCallback err) = 0;
    // closeDevices 1: the camera and microphone close with the room.
    virtual void quitRoom(iLiveSucCallback suc, iLiveErrCallback err, void *data, int closeDevices) = 0;
    // Reaches every other member of the room's chat group; never echoed back.
    virtual void sendGroupMessage(const Message &msg, iLiveSucCallback suc, iLiveErrCallback err,
                                  void *data = nullptr) = 0;
    virtual void changeRole(const String &role, iLiveSucCallback suc, iLiveErrCallback err,
                            void *data = nullptr) = 0;

    // Devices: fill the list with (id, name) pairs; 0 = success (an empty list too).
    virtual int getCameraList(DeviceList &cameras) = 0;
    virtual int getMicList(DeviceList &mics) = 0;
    virtual int getPlayerList(DeviceList &players) = 0;
    virtual int openCamera(const String &cameraId) = 0;
    virtual int openMic(const String &micId) = 0;
    virtual int openPlayer(const String &playerId) = 0;
    virtual int closeCamera() = 0;
    virtual int closeMic() = 0;
    virtual int setMicVolume(uint32_t volume) = 0;              // 0..100
    virtual int setSystemVoiceInputVolume(uint32_t volume) = 0; // 0..100
    virtual int openSystemVoiceInput(const String &playerPath = String()) = 0; // empty: whole system
    virtual int closeSystemVoiceInput() = 0;
    virtual void setLogPath(const String &path) = 0;

protected:
    virtual ~iLive() = default;
};

} // namespace ilive

// The process's SDK object; null when the SDK cannot be used (or its settings
// switch it off).
YLIVESDK_API ilive::iLive *GetILive();
