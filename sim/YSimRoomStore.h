#pragma once

#include "YSimStorePart.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

struct YSimRoom
{
    QString roomId;
    QString name;
    int kind = 0; // 1 an anchor's own room, 2 a guild channel
    QString unionId;
    QString ownerId;
    QString password;
    int logoTime = 0;
};

// Rooms and moderation: rooms and who is in them, own rooms and their logos,
// guilds and their channels, mutes and kicks (times in seconds since the epoch).
class YSimRoomStore final : public YSimStorePart
{
public:
    using YSimStorePart::YSimStorePart;

    std::optional<YSimRoom> room(const QString &roomId);
    QString roomOfUser(const QString &userId); // the latest entered
    QStringList roomsOfUser(const QString &userId);
    bool enterRoom(const QString &roomId, const QString &userId); // false: already in
    bool leaveRoom(const QString &roomId, const QString &userId);  // false: was not in
    QStringList roomMembers(const QString &roomId);
    QStringList occupiedRooms(); // rooms with at least one member

    // Creates the anchor's own room or renames it; a non-empty logo replaces the
    // stored one and moves its version on.
    bool saveOwnRoom(const QString &roomId, const QString &ownerId, const QString &name, const QByteArray &logo);
    QByteArray roomLogo(const QString &roomId);
    bool setRoomPassword(const QString &roomId, const QString &password); // empty: none

    struct GuildChannels
    {
        QString unionId;
        QString name;
        int logoTime = 0;
        std::optional<int> job; // the asking user's job when a member
        QVector<QPair<QString, QString>> channels; // room id, name
    };
    QVector<GuildChannels> guildChannels(const QString &userId);
    bool guildExists(const QString &unionId);
    std::optional<int> guildJob(const QString &unionId, const QString &userId);

    bool setMuted(const QString &roomId, const QString &userId, bool muted);
    bool isMuted(const QString &roomId, const QString &userId);
    bool setKickedUntil(const QString &roomId, const QString &userId, qint64 untilSecs);
    qint64 kickedUntil(const QString &roomId, const QString &userId);
};
