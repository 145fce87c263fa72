/*
 * Buffers what one connection has to send. push appends a message and, once over the queue limit,
 * sheds the oldest media. take moves as much as the socket budget allows into flight, and written
 * gives that budget back as the socket reports progress.
 */
#include "YRelayOutQueue.h"

bool YRelayOutQueue::push(const QByteArray &bytes, bool media)
{
    m_items.push_back({bytes, media});
    m_queuedBytes += bytes.size();
    auto it = m_items.begin();
    // Walks from the oldest item and removes only media, which can include the item just pushed.
    // With a 100-byte limit and 90 bytes of chat queued, pushing 30 bytes of media drops that
    // media and returns true.
    while (m_queuedBytes > m_queueLimit && it != m_items.end()) {
        if (it->media) {
            m_queuedBytes -= it->bytes.size();
            ++m_droppedMedia;
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    return m_queuedBytes <= m_queueLimit;
}

QVector<QByteArray> YRelayOutQueue::take()
{
    QVector<QByteArray> out;
    // An empty socket always takes one message, however large.
    while (!m_items.empty() && (m_inFlight == 0 || m_inFlight + m_items.front().bytes.size() <= m_socketBudget)) {
        QByteArray bytes = std::move(m_items.front().bytes);
        m_items.pop_front();
        m_queuedBytes -= bytes.size();
        m_inFlight += bytes.size();
        out.append(std::move(bytes));
    }
    return out;
}

void YRelayOutQueue::written(qint64 bytes)
{
    // Clamps at zero, so a report larger than the tracked in-flight count never makes it negative.
    m_inFlight = bytes >= m_inFlight ? 0 : m_inFlight - bytes;
}
