#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// What a room is doing right now: its host seat, mode, switches, queues, the
// anchor on air and the prank round. Kept in memory: it lasts as long as a live
// period, and a restarted simulator starts with quiet rooms. Times are on the
// simulator's clock (YSimCore::nowMs), which tests may move on.
struct YSimMicEntry
{
    enum Status { Requested = 1, Linked = 2, Waiting = 4 };
    QString userId;
    int status = Requested;
    int micType = 1;        // 1 voice, otherwise video
    qint64 untilMs = 0;     // end of the link while linked
    bool micClosed = false; // the host closed the member's microphone
};

struct YSimRoomLive
{
    QString hostId;       // the room's host seat (micAdminId); empty: none
    QString controlMicId; // who controls the microphones; empty: nobody
    int roomMode = 0;     // 0 free, 6 approval
    bool openMic = true;  // audience may ask for a link
    bool mirror = false;

    QVector<YSimMicEntry> micQueue;
    QStringList liveList;       // anchors waiting for their turn
    QStringList applicants;     // approval mode: waiting for the host's yes
    QString offeredTo;          // the host offered this anchor to go on air
    QString onAirId;
    qint64 onAirUntilMs = 0;

    bool prankStat = false;
    QHash<QString, int> prankCounts; // gift id -> count this round
    QStringList prankOrder;          // gift ids in the order first sent
    int prank = 0;
    int rescue = 0;
};

// Figures of an anchor's last live period, for the summary at its end.
struct YSimLivePeriod
{
    QString roomId;
    int maxOnline = 0;
    qint64 diamonds = 0;
    int newFollowers = 0;
};

class YSimLiveState final
{
public:
    YSimRoomLive &room(const QString &roomId) { return m_rooms[roomId]; }
    const YSimRoomLive *find(const QString &roomId) const
    {
        const auto it = m_rooms.constFind(roomId);
        return it == m_rooms.constEnd() ? nullptr : &*it;
    }
    QStringList roomIds() const { return m_rooms.keys(); }
    YSimLivePeriod &period(const QString &anchorId) { return m_periods[anchorId]; }
    // The anchor whose period a room's figures count towards, if any.
    QString anchorLiveIn(const QString &roomId) const
    {
        for (auto it = m_periods.constBegin(); it != m_periods.constEnd(); ++it) {
            if (it->roomId == roomId)
                return it.key();
        }
        return {};
    }

private:
    QHash<QString, YSimRoomLive> m_rooms;
    QHash<QString, YSimLivePeriod> m_periods;
};
