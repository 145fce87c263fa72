#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Reads one HTTP/1.x response off a byte stream: status line, headers, and a body
// framed by Content-Length, chunked transfer coding or the end of the connection.
// Interim 1xx answers are skipped. Bytes after the response stay in the buffer.
class YHttpResponseParser final
{
public:
    enum class Result { NeedMore, Complete, Error };

    // Header block larger than this is refused: no server of ours sends one.
    static constexpr int MaxHeaderBytes = 64 * 1024;
    // A QByteArray holds at most 2 GiB; refuse before getting near it.
    static constexpr qint64 MaxBodyBytes = qint64(1) << 30;

    // Consumes what it can from the front of buffer.
    Result feed(QByteArray* buffer);
    // The peer closed the connection: completes a body that runs to the end.
    Result finishAtEof();
    // For the next response on the same connection.
    void reset() { *this = YHttpResponseParser(); }

    int status() const { return m_status; }
    QByteArray reasonPhrase() const { return m_reason; }
    // In the order received; names as sent.
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    QByteArray body() const { return m_body; }
    // Whether the connection may carry another request after this answer.
    bool keepAlive() const { return m_keepAlive; }
    // Nothing of a response has arrived yet.
    bool untouched() const { return !m_sawBytes; }
    QByteArray errorText() const { return m_error; }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, ToEof, Done, Failed };

    Result parseHead(QByteArray* buffer);
    Result fail(const char* why);

    Stage m_stage = Stage::Head;
    bool m_sawBytes = false;
    int m_status = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    qint64 m_remaining = 0; // of the body or of the current chunk
    bool m_keepAlive = true;
    QByteArray m_error;
};
