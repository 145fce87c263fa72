#pragma once

#include <QJsonObject>
#include <QString>

// How many demo bots run and how busy they are. Rates are per bot and per
// minute; the defaults keep a room lively without flooding it.
struct YSimBotSettings
{
    int count = 0;                // viewer bots, 0..kMaxViewers
    double chatPerMinute = 3;
    double giftPerMinute = 0.5;
    double stampPerMinute = 0.1;
    double screenPerMinute = 0.3; // follows and shares
    double micPerMinute = 0.1;    // applications for the microphone queue
    bool anchor = false;          // the anchor bot streams in a guild channel
    QString anchorRoom = QStringLiteral("30002");
    int pollMs = 1000;            // how often the bots look for rooms that opened

    static constexpr int kMaxViewers = 40;
    static constexpr double kMaxRate = 600;

    // Applies the keys present in args on top of *this; false and *error when
    // a value has the wrong type or is out of range (nothing is changed then).
    bool apply(const QJsonObject &args, QString *error);
    QJsonObject toJson() const;
};
