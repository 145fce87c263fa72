<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>YDialogs</name>
    <message>
        <source>system error</source>
        <translation>System error</translation>
    </message>
    <message>
        <source>system files might be damaged, maintainer can not to started, please reinstall software.</source>
        <translation>System files might be damaged and the repair tool cannot be started. Please reinstall the software.</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>YGuildLivePanel</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>选择开播频道</source>
        <translation>Choose a channel</translation>
    </message>
    <message>
        <source> 公会：</source>
        <translation> Guild:</translation>
    </message>
    <message>
        <source>频道：</source>
        <translation>Channel:</translation>
    </message>
</context>
<context>
    <name>YHosterLivePanel</name>
    <message>
        <source>进入直播间</source>
        <translation>Enter the room</translation>
    </message>
</context>
<context>
    <name>YLiveNotifyBar</name>
    <message>
        <source>当前预览中，仅自己可见</source>
        <translation>Preview: only you can see this</translation>
    </message>
</context>
<context>
    <name>YOpenLiveOptions</name>
    <message>
        <source>直播间设置</source>
        <translation>Room settings</translation>
    </message>
    <message>
        <source>开播设置</source>
        <translation>Go-live settings</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>设置封面:</source>
        <translation>Cover:</translation>
    </message>
    <message>
        <source>点击更换封面</source>
        <translation>Click to change the cover</translation>
    </message>
    <message>
        <source>选择摄像头：</source>
        <translation>Camera:</translation>
    </message>
    <message>
        <source>设置标题：</source>
        <translation>Title:</translation>
    </message>
    <message>
        <source>开播模式:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>独立开播</source>
        <translation>Solo</translation>
    </message>
    <message>
        <source>公会开播</source>
        <translation>Guild</translation>
    </message>
    <message>
        <source>画面比例 :</source>
        <translation>Picture:</translation>
    </message>
    <message>
        <source>美女直播</source>
        <translation>Beauty</translation>
    </message>
    <message>
        <source>游戏直播</source>
        <translation>Game</translation>
    </message>
    <message>
        <source>开始直播</source>
        <translation>Go live</translation>
    </message>
</context>
<context>
    <name>YOverLiveTotalInfo</name>
    <message>
        <source>直播已结束</source>
        <translation>The live has ended</translation>
    </message>
    <message>
        <source>开播时长：</source>
        <translation>Duration:</translation>
    </message>
    <message>
        <source>收到蓝钻：</source>
        <translation>Diamonds:</translation>
    </message>
    <message>
        <source>观看人数：</source>
        <translation>Viewers:</translation>
    </message>
    <message>
        <source>重新开播</source>
        <translation>Go live again</translation>
    </message>
</context>
<context>
    <name>YRoomOptionPanel</name>
    <message>
        <source>房间设置</source>
        <translation>Room settings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>连麦开关</source>
        <translation>Co-host mic</translation>
    </message>
    <message>
        <source>PK计数开关</source>
        <translation>PK count</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>保存连麦设置失败</source>
        <translation>Could not save the co-host mic setting</translation>
    </message>
    <message>
        <source>保存PK开关失败</source>
        <translation>Could not save the PK count setting</translation>
    </message>
</context>
<context>
    <name>YUnionLivePanel</name>
    <message>
        <source>排麦</source>
        <translation>Join the queue</translation>
    </message>
</context>
<context>
    <name>repairerClass</name>
    <message>
        <source>程序修复工具</source>
        <translation>Program repair tool</translation>
    </message>
    <message>
        <source>你的程序可能已经被损坏,修复器将会帮你完成程序的修复。</source>
        <translation>Your program may have been damaged. The repair tool will repair it for you.</translation>
    </message>
</context>
</TS>
