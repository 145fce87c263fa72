#pragma once

#include <QByteArray>
#include <QVector>

#include <deque>

// What one relay connection still has to send. At most `socketBudget` bytes sit
// in the socket unsent; the rest waits here. Past `queueLimit` the oldest media
// is dropped; if chat and control alone are still past it, the client cannot
// keep up and must be disconnected (chat is never dropped silently).
class YRelayOutQueue final
{
public:
    YRelayOutQueue(qint64 socketBudget, qint64 queueLimit) : m_socketBudget(socketBudget), m_queueLimit(queueLimit) {}

    // false: over the limit even without media; disconnect the client.
    bool push(const QByteArray &bytes, bool media);
    // Messages to hand to the socket now.
    QVector<QByteArray> take();
    // The socket reports bytes it has sent.
    void written(qint64 bytes);

    qint64 queuedBytes() const { return m_queuedBytes; }
    qint64 inFlightBytes() const { return m_inFlight; }
    int droppedMedia() const { return m_droppedMedia; }

private:
    struct Item
    {
        QByteArray bytes;
        bool media = false;
    };

    const qint64 m_socketBudget;
    const qint64 m_queueLimit;
    std::deque<Item> m_items;
    qint64 m_queuedBytes = 0;
    qint64 m_inFlight = 0;
    int m_droppedMedia = 0;
};
