#pragma once

#include "YSimRelaySeam.h"

#include <QList>
#include <QString>

class YSimCore;
class YSimDispatch;
class YSimControl;

// Mutes and kicks in rooms. Kicks and mutes are kept with their end time, so
// they outlive a restart of the simulator.
class YSimModeration final
{
public:
    explicit YSimModeration(YSimCore &core) : m_core(core) {}
    void registerOn(YSimDispatch &dispatch, YSimControl &control);

    bool isMuted(const QString &userId, const QString &roomId);
    // Seconds since the epoch until which the member may not enter; 0: may enter.
    qint64 kickedUntil(const QString &userId, const QString &roomId);

    // Kicks target out of the room for that many minutes (5, 30 or 1440); the
    // status to answer with.
    int kick(const QString &roomId, const QString &actor, const QString &target, int minutes);

    void addKickListener(YSimRelaySeam::KickListener listener) { m_kickListeners.append(std::move(listener)); }

private:
    YSimCore &m_core;
    QList<YSimRelaySeam::KickListener> m_kickListeners;
};
