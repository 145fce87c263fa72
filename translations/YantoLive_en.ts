<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>YConnMicUserAvatars</name>
    <message>
        <source>主持人</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>连麦观众</source>
        <translation>On mic</translation>
    </message>
    <message>
        <source>主持位空闲，点击上麦</source>
        <translation>Host seat free: click to take it</translation>
    </message>
</context>
<context>
    <name>YCrashReportAnswerer</name>
    <message>
        <source>正在发送错误报告…</source>
        <translation>Sending the error report…</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>错误报告发送失败（%1/%2）：%3</source>
        <translation>The error report could not be sent (%1/%2): %3</translation>
    </message>
</context>
<context>
    <name>YCrashReportDialog</name>
    <message>
        <source>错误报告</source>
        <translation>Error report</translation>
    </message>
    <message>
        <source>程序上次意外退出了。发送错误报告可以帮助我们解决这个问题。</source>
        <translation>The program quit unexpectedly last time. Sending an error report helps us fix the problem.</translation>
    </message>
    <message>
        <source>名字</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>邮箱</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>报告内容</source>
        <translation>Report contents</translation>
    </message>
    <message>
        <source>不发送</source>
        <translation>Don&apos;t send</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
</context>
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
    <name>YGiftPanel</name>
    <message>
        <source>整蛊</source>
        <translation>Prank</translation>
    </message>
    <message>
        <source>经典</source>
        <translation>Classic</translation>
    </message>
    <message>
        <source>魔法</source>
        <translation>Magic</translation>
    </message>
    <message>
        <source>游戏</source>
        <translation>Games</translation>
    </message>
    <message>
        <source>印章</source>
        <translation>Stamps</translation>
    </message>
    <message>
        <source>包裹</source>
        <translation>Bag</translation>
    </message>
</context>
<context>
    <name>YGlobalConfig</name>
    <message>
        <source>配置文件“%1”有误：</source>
        <translation>The settings file “%1” has errors:</translation>
    </message>
    <message>
        <source>以下设置的值应为带双引号的文本：%1</source>
        <translation>These settings must be text in double quotes: %1</translation>
    </message>
    <message>
        <source>以下设置缺失或为空：%1</source>
        <translation>These settings are missing or empty: %1</translation>
    </message>
    <message>
        <source>找不到配置文件“%1”。</source>
        <translation>The settings file “%1” was not found.</translation>
    </message>
    <message>
        <source>无法读取配置文件“%1”：%2</source>
        <translation>The settings file “%1” cannot be read: %2</translation>
    </message>
    <message>
        <source>配置文件“%1”是空的。</source>
        <translation>The settings file “%1” is empty.</translation>
    </message>
    <message>
        <source>配置文件“%1”已损坏：第 %2 行第 %3 列处不是有效的 JSON。</source>
        <translation>The settings file “%1” is damaged: it is not valid JSON at line %2, column %3.</translation>
    </message>
    <message>
        <source>配置文件“%1”已损坏：内容应是一个 JSON 对象（{ ... }）。</source>
        <translation>The settings file “%1” is damaged: it must hold one JSON object ({ ... }).</translation>
    </message>
    <message>
        <source>程序将继续运行，但依赖这些设置的功能可能无法使用。</source>
        <translation>The program goes on, but what depends on these settings may not work.</translation>
    </message>
    <message>
        <source>修复或重新安装之前无法登录。</source>
        <translation>Signing in is not possible until the file is repaired or the program is reinstalled.</translation>
    </message>
    <message>
        <source>无法登录：配置文件“%1”中缺少设置 %2。请修复该文件或重新安装程序。</source>
        <translation>Cannot sign in: the settings file “%1” lacks the setting %2. Please repair the file or reinstall the program.</translation>
    </message>
    <message>
        <source>以下文件夹无法写入，日志、登录记录、头像和礼物图片将无法保存，部分图片可能无法显示：</source>
        <translation>These folders cannot be written, so logs, remembered accounts, avatars and gift pictures cannot be saved and some pictures may not show:</translation>
    </message>
    <message>
        <source>请检查这些文件夹的权限，或把程序放到可以写入的位置。</source>
        <translation>Please check the permissions of these folders, or move the program to a place that can be written.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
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
    <name>YLiveAudioBar</name>
    <message>
        <source>声音采集-开</source>
        <translation>Sound capture: on</translation>
    </message>
    <message>
        <source>声音采集-关</source>
        <translation>Sound capture: off</translation>
    </message>
</context>
<context>
    <name>YLiveFeedArea</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>发送内容不能为空</source>
        <translation>The message cannot be empty</translation>
    </message>
    <message>
        <source>%1 进入了直播间</source>
        <translation>%1 entered the room</translation>
    </message>
    <message>
        <source>%1 分享了直播间</source>
        <translation>%1 shared the room</translation>
    </message>
    <message>
        <source>%1 关注了直播间</source>
        <translation>%1 followed the room</translation>
    </message>
    <message>
        <source>%1 为 %2 盖上了印章 %3，有效期为%4分钟</source>
        <translation>%1 stamped %2 with %3, valid for %4 min</translation>
    </message>
    <message>
        <source>为</source>
        <translation>stamped</translation>
    </message>
    <message>
        <source>盖上了印章</source>
        <translation>with the stamp</translation>
    </message>
    <message>
        <source>，有效期为%1分钟</source>
        <translation>, valid for %1 min</translation>
    </message>
    <message>
        <source>%1送给%2%3%4</source>
        <translation>%1 sent %2 %3 × %4</translation>
    </message>
    <message>
        <source>给</source>
        <translation>sent</translation>
    </message>
    <message>
        <source>送出了%1个</source>
        <translation>%1 ×</translation>
    </message>
    <message>
        <source>选择了整蛊项目 </source>
        <translation>chose the prank </translation>
    </message>
    <message>
        <source>管理员控麦</source>
        <translation>Admin took control of the mics</translation>
    </message>
    <message>
        <source>管理员放麦</source>
        <translation>Admin released the mics</translation>
    </message>
    <message>
        <source>整蛊菜单</source>
        <translation>Prank menu</translation>
    </message>
    <message>
        <source>最多输入%1个字</source>
        <translation>At most %1 characters</translation>
    </message>
    <message>
        <source>最多输入%1个字，多出的部分没有输入</source>
        <translation>At most %1 characters; the rest was not entered</translation>
    </message>
    <message>
        <source>消息太长，没有发出</source>
        <translation>Message too long; it was not sent</translation>
    </message>
    <message>
        <source>没有发出（错误 %1）</source>
        <translation>Not sent (error %1)</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Not sent</translation>
    </message>
</context>
<context>
    <name>YLiveListItem</name>
    <message>
        <source>主播名称</source>
        <translation>Anchor name</translation>
    </message>
    <message>
        <source>倒计时</source>
        <translation>Countdown</translation>
    </message>
    <message>
        <source>顺序</source>
        <translation>Order</translation>
    </message>
    <message>
        <source>审批中</source>
        <translation>Pending</translation>
    </message>
    <message>
        <source>剩余 %1s</source>
        <translation>%1s left</translation>
    </message>
    <message>
        <source>同意</source>
        <translation>Accept</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>时长加倍</source>
        <translation>Double time</translation>
    </message>
    <message>
        <source>下播</source>
        <translation>Take off air</translation>
    </message>
    <message>
        <source>上播</source>
        <translation>Put on air</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>YLiveMgr</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>房间状态改变为审批模式</source>
        <translation>The room now needs approval to join the mics</translation>
    </message>
    <message>
        <source>房间状态改变为自由模式</source>
        <translation>The room&apos;s mics are now open to all</translation>
    </message>
    <message>
        <source>观众拒绝连麦</source>
        <translation>The viewer declined to join the mic</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Live初始化失败</source>
        <translation>The live service could not start</translation>
    </message>
    <message>
        <source>开播已取消</source>
        <translation>Going live was cancelled</translation>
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
    <name>YLivePanel</name>
    <message>
        <source>Yanto直播</source>
        <translation>Yanto Live</translation>
    </message>
    <message>
        <source>XXX的直播间</source>
        <translation>XXX&apos;s room</translation>
    </message>
    <message>
        <source>12345678</source>
        <translation>12345678</translation>
    </message>
    <message>
        <source>客服热线：400-820-6688（09:00-21:00）</source>
        <translation>Support: 400-820-6688 (09:00-21:00)</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>主播名称</source>
        <translation>Anchor name</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>粉丝:</source>
        <translation>Fans:</translation>
    </message>
    <message>
        <source>本日人气：</source>
        <translation>Popularity today:</translation>
    </message>
    <message>
        <source>主播麦序</source>
        <translation>Anchor queue</translation>
    </message>
    <message>
        <source>(0)</source>
        <translation>(0)</translation>
    </message>
    <message>
        <source>排   麦</source>
        <translation>Queue</translation>
    </message>
    <message>
        <source>在线观众</source>
        <translation>Viewers</translation>
    </message>
    <message>
        <source>连麦申请</source>
        <translation>Mic requests</translation>
    </message>
    <message>
        <source>开麦</source>
        <translation>On</translation>
    </message>
    <message>
        <source>闭麦</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>下麦</source>
        <translation>Drop</translation>
    </message>
    <message>
        <source>加时</source>
        <translation>+Time</translation>
    </message>
    <message>
        <source>说点什么吧…</source>
        <translation>Say something…</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>声音</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>话筒</source>
        <translation>Mic</translation>
    </message>
    <message>
        <source>声音采集-关</source>
        <translation>Sound capture: off</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>整蛊</source>
        <translation>Prank</translation>
    </message>
    <message>
        <source>开始直播</source>
        <translation>Go live</translation>
    </message>
    <message>
        <source>退出房间</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>未知模式</source>
        <translation>Unknown mode</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>清先退出排麦或下播</source>
        <translation>Please leave the queue or end your show first</translation>
    </message>
    <message>
        <source>%1的直播间</source>
        <translation>%1&apos;s room</translation>
    </message>
    <message>
        <source>所选文件不是图片，请重新选择</source>
        <translation>The selected file is not an image. Please choose another.</translation>
    </message>
    <message>
        <source>主持人要抱你上播，是否同意？</source>
        <translation>The host wants to bring you on air. Do you agree?</translation>
    </message>
    <message>
        <source>连接断开，已强制退出房间</source>
        <translation>Connection lost. You have left the room.</translation>
    </message>
    <message>
        <source>请先退出直播间</source>
        <translation>Please leave the room first</translation>
    </message>
    <message>
        <source>你的账户已在其他设备上登录</source>
        <translation>Your account has signed in on another device</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>未通过实名认证</source>
        <translation>Real-name verification not passed</translation>
    </message>
    <message>
        <source>开播失败（错误码 %1）</source>
        <translation>Could not go live (error %1)</translation>
    </message>
    <message>
        <source>服务器未响应，已在本机退出房间</source>
        <translation>The server did not answer; you have left the room on this computer</translation>
    </message>
</context>
<context>
    <name>YLiveQueueArea</name>
    <message>
        <source>排   麦</source>
        <translation>Queue</translation>
    </message>
    <message>
        <source>退出排麦</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>下   播</source>
        <translation>End</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>没有主持人，不能申请排麦</source>
        <translation>There is no host, so you cannot join the queue</translation>
    </message>
</context>
<context>
    <name>YLiveRoomMemberDelegate</name>
    <message>
        <source>查看资料</source>
        <translation>View profile</translation>
    </message>
    <message>
        <source>送礼物给TA</source>
        <translation>Send a gift</translation>
    </message>
    <message>
        <source>给TA盖章</source>
        <translation>Give a stamp</translation>
    </message>
    <message>
        <source>禁言</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>踢出直播间</source>
        <translation>Kick out</translation>
    </message>
    <message>
        <source>5分钟内不许进入</source>
        <translation>Ban for 5 minutes</translation>
    </message>
    <message>
        <source>30分钟内不许进入</source>
        <translation>Ban for 30 minutes</translation>
    </message>
    <message>
        <source>24小时内不许进入</source>
        <translation>Ban for 24 hours</translation>
    </message>
    <message>
        <source>解除禁言</source>
        <translation>Unmute</translation>
    </message>
</context>
<context>
    <name>YLiveVideoArea</name>
    <message>
        <source>未检测到摄像头</source>
        <translation>No camera found</translation>
    </message>
    <message>
        <source>请选择摄像头</source>
        <translation>Please choose a camera</translation>
    </message>
</context>
<context>
    <name>YLoginWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source> 主播</source>
        <translation>Anchor</translation>
    </message>
    <message>
        <source>主持人</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>账号/手机号</source>
        <translation>Account / phone number</translation>
    </message>
    <message>
        <source>文件版本号：</source>
        <translation>File version: </translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>请核对账号密码</source>
        <translation>Please check your account and password</translation>
    </message>
    <message>
        <source>登录Yanto失败</source>
        <translation>Could not sign in to Yanto</translation>
    </message>
    <message>
        <source>登录中...</source>
        <translation>Signing in...</translation>
    </message>
</context>
<context>
    <name>YMicListItem</name>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>连麦类型</source>
        <translation>Mic type</translation>
    </message>
    <message>
        <source>连麦</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Decline</translation>
    </message>
    <message>
        <source>倒计时</source>
        <translation>Countdown</translation>
    </message>
    <message>
        <source>语音</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>连接中</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>剩余 %1s</source>
        <translation>%1s left</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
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
    <name>YPrankCounter</name>
    <message>
        <source>清零进入下一局</source>
        <translation>Reset for the next round</translation>
    </message>
</context>
<context>
    <name>YPrankItem</name>
    <message>
        <source>项目</source>
        <translation>Item</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>YPrankItemEditer</name>
    <message>
        <source>输入整蛊项目</source>
        <translation>Enter a prank</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>整蛊项目不小于一个字</source>
        <translation>A prank needs at least one character</translation>
    </message>
</context>
<context>
    <name>YPrankMenu</name>
    <message>
        <source>整蛊菜单</source>
        <translation>Prank menu</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>YPrankOptionPanel</name>
    <message>
        <source>整蛊编辑</source>
        <translation>Edit pranks</translation>
    </message>
    <message>
        <source>整蛊菜单</source>
        <translation>Prank menu</translation>
    </message>
    <message>
        <source>增加菜单</source>
        <translation>Add item</translation>
    </message>
    <message>
        <source>发菜单</source>
        <translation>Send menu</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>YReturnStatus</name>
    <message>
        <source>直播服务参数错误</source>
        <translation>Invalid request to the live service</translation>
    </message>
    <message>
        <source>直播服务尚未初始化</source>
        <translation>The live service has not started</translation>
    </message>
    <message>
        <source>直播服务未登录，请稍后重试</source>
        <translation>Not signed in to the live service; please try again shortly</translation>
    </message>
    <message>
        <source>直播服务签名无效或已过期，请重新登录</source>
        <translation>The live service sign-in has expired; please sign in again</translation>
    </message>
    <message>
        <source>已在直播房间中</source>
        <translation>Already in a live room</translation>
    </message>
    <message>
        <source>尚未进入该直播间</source>
        <translation>You have not entered this room</translation>
    </message>
    <message>
        <source>不在直播房间中</source>
        <translation>Not in a live room</translation>
    </message>
    <message>
        <source>当前角色没有此权限</source>
        <translation>Your role may not do this</translation>
    </message>
    <message>
        <source>消息过长</source>
        <translation>The message is too long</translation>
    </message>
    <message>
        <source>消息内容为空</source>
        <translation>The message is empty</translation>
    </message>
    <message>
        <source>你已被禁言</source>
        <translation>You have been muted</translation>
    </message>
    <message>
        <source>无法连接直播服务器</source>
        <translation>Cannot reach the live server</translation>
    </message>
    <message>
        <source>直播服务器响应超时</source>
        <translation>The live server did not answer in time</translation>
    </message>
    <message>
        <source>账号已在其他设备上登录直播服务</source>
        <translation>Your account signed in to the live service on another device</translation>
    </message>
    <message>
        <source>直播房间已被结束</source>
        <translation>The live room was ended</translation>
    </message>
    <message>
        <source>直播服务器应答异常</source>
        <translation>Unexpected answer from the live server</translation>
    </message>
    <message>
        <source>直播服务正忙，请稍后重试</source>
        <translation>The live service is busy; please try again shortly</translation>
    </message>
    <message>
        <source>无法打开设备</source>
        <translation>The device could not be opened</translation>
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
    <name>YSendGiftPanel</name>
    <message>
        <source>赠送礼物</source>
        <translation>Send a gift</translation>
    </message>
    <message>
        <source>送给主播</source>
        <translation>To the anchor</translation>
    </message>
    <message>
        <source>礼物名称</source>
        <translation>Gift name</translation>
    </message>
    <message>
        <source>(单价)</source>
        <translation>(each)</translation>
    </message>
    <message>
        <source>赠送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>赠送数量不能超过%1</source>
        <translation>You can send at most %1</translation>
    </message>
</context>
<context>
    <name>YSendStampPanel</name>
    <message>
        <source>赠送印章</source>
        <translation>Give a stamp</translation>
    </message>
    <message>
        <source>盖给主播</source>
        <translation>Stamp the anchor</translation>
    </message>
    <message>
        <source>(单价)</source>
        <translation>(each)</translation>
    </message>
    <message>
        <source>30分钟</source>
        <translation>30 min</translation>
    </message>
    <message>
        <source>60分钟</source>
        <translation>60 min</translation>
    </message>
    <message>
        <source>赠送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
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
    <name>YUpdateAnswerer</name>
    <message>
        <source>软件更新</source>
        <translation>Software update</translation>
    </message>
</context>
<context>
    <name>YUpdateDialog</name>
    <message>
        <source>软件更新</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>更新说明：</source>
        <translation>Release notes:</translation>
    </message>
    <message>
        <source>跳过此版本</source>
        <translation>Skip this version</translation>
    </message>
    <message>
        <source>以后提醒我</source>
        <translation>Remind me later</translation>
    </message>
    <message>
        <source>安装</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>YantoLive %1 已发布，当前版本为 %2。是否现在安装？</source>
        <translation>YantoLive %1 is out; you have %2. Install it now?</translation>
    </message>
</context>
<context>
    <name>YUpdateWorker</name>
    <message>
        <source>YantoLive 由软件包 %1 安装，请用系统的软件包管理器（例如 apt）更新到 %2。</source>
        <translation>YantoLive was installed by the package %1; update it to %2 with the system&apos;s package manager (for example apt).</translation>
    </message>
    <message>
        <source>更新地址无效</source>
        <translation>The update address is not valid</translation>
    </message>
    <message>
        <source>无法获取更新信息：%1</source>
        <translation>Could not get the update information: %1</translation>
    </message>
    <message>
        <source>更新信息无法读取：%1</source>
        <translation>The update information cannot be read: %1</translation>
    </message>
    <message>
        <source>更新包过大</source>
        <translation>The update package is too large</translation>
    </message>
    <message>
        <source>更新包长度不符</source>
        <translation>The update package has the wrong size</translation>
    </message>
    <message>
        <source>下载超时</source>
        <translation>The download timed out</translation>
    </message>
    <message>
        <source>更新包下载失败：%1</source>
        <translation>The update package could not be downloaded: %1</translation>
    </message>
    <message>
        <source>更新包签名无效：%1</source>
        <translation>The update package signature is not valid: %1</translation>
    </message>
    <message>
        <source>更新包无法使用：%1</source>
        <translation>The update package cannot be used: %1</translation>
    </message>
    <message>
        <source>无法保存更新包</source>
        <translation>Could not save the update package</translation>
    </message>
    <message>
        <source>无法启动更新程序</source>
        <translation>Could not start the updater</translation>
    </message>
</context>
<context>
    <name>YUserInfoPanel</name>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>123456789</source>
        <translation>123456789</translation>
    </message>
    <message>
        <source>财富等级</source>
        <translation>Wealth level</translation>
    </message>
    <message>
        <source>Lv12</source>
        <translation>Lv12</translation>
    </message>
    <message>
        <source>盖章</source>
        <translation>Stamp</translation>
    </message>
    <message>
        <source>30分钟后过期</source>
        <translation>Expires in 30 min</translation>
    </message>
    <message>
        <source>盖章人：</source>
        <translation>Stamped by:</translation>
    </message>
    <message>
        <source>粉丝</source>
        <translation>Fans</translation>
    </message>
    <message>
        <source>123</source>
        <translation>123</translation>
    </message>
    <message>
        <source>送礼物</source>
        <translation>Send gift</translation>
    </message>
    <message>
        <source>%1分钟后过期</source>
        <translation>Expires in %1 min</translation>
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
