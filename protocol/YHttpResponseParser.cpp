/*
 * A state machine that turns a growing receive buffer into one HTTP/1.x response. feed() is called
 * with whatever bytes have arrived and loops over m_stage: parseHead() waits for the empty line
 * that ends the header block, checks the status line and header names, skips interim answers and
 * chooses how the body is framed; the body stages then consume exactly the framed bytes and leave
 * any later bytes in the buffer. finishAtEof() is called when the peer closes the connection. Each
 * refusal goes through fail(), and reset() must be called before the next response on the same
 * connection.
 */
#include "YHttpResponseParser.h"

namespace {

// A chunk-size line or a trailer line longer than this is not from a real server.
constexpr int kMaxLineBytes = 8 * 1024;

// The token characters allowed in a header name; any other byte fails that header.
bool isTokenChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
           || c == '_' || c == '.' || c == '!' || c == '#' || c == '$' || c == '%' || c == '&'
           || c == '\'' || c == '*' || c == '+' || c == '^' || c == '`' || c == '|' || c == '~';
}

// One line off the front of buffer without its CR LF (a bare LF is taken too);
// false while the line is not complete.
bool takeLine(QByteArray* buffer, QByteArray* line)
{
    // Only LF is searched for, so "abc\r\n" and "abc\n" both give "abc"; a CR elsewhere in the
    // line stays.
    const int nl = buffer->indexOf('\n');
    if (nl < 0)
        return false;
    *line = buffer->left(nl);
    if (line->endsWith('\r'))
        line->chop(1);
    buffer->remove(0, nl + 1);
    return true;
}

bool parseDecimal(const QByteArray& text, qint64* value)
{
    // At most 18 digits keeps v * 10 below the qint64 maximum; empty text, signs and spaces fail.
    if (text.isEmpty() || text.size() > 18)
        return false;
    qint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

bool listHasToken(const QByteArray& value, const QByteArray& token)
{
    const QList<QByteArray> parts = value.split(',');
    for (const QByteArray& part : parts) {
        // The token must be given in lower case; for example "Keep-Alive, Upgrade" contains
        // "keep-alive".
        if (part.trimmed().toLower() == token)
            return true;
    }
    return false;
}

} // namespace

YHttpResponseParser::Result YHttpResponseParser::fail(const char* why)
{
    // The failure sticks: from now on feed() and finishAtEof() both return Error.
    m_stage = Stage::Failed;
    m_error = why;
    return Result::Error;
}

YHttpResponseParser::Result YHttpResponseParser::parseHead(QByteArray* buffer)
{
    // Where the header block ends: the first empty line.
    int end = -1;
    int lineStart = 0;
    for (;;) {
        // Scans without consuming anything and gives up when no LF has arrived yet or the LF lies
        // beyond MaxHeaderBytes.
        const int nl = buffer->indexOf('\n', lineStart);
        if (nl < 0 || nl >= MaxHeaderBytes)
            break;
        // The trailing CR is not counted, so a line of just "\r\n" has length 0.
        const int length = nl - lineStart - ((nl > lineStart && buffer->at(nl - 1) == '\r') ? 1 : 0);
        // An empty line at the very start does not end the block; it is later taken as the status
        // line and fails there.
        if (length == 0 && lineStart > 0) {
            end = nl + 1;
            break;
        }
        lineStart = nl + 1;
    }
    if (end < 0) {
        // With no end found, more than MaxHeaderBytes already buffered is refused; otherwise the
        // parser waits for more bytes.
        if (buffer->size() > MaxHeaderBytes)
            return fail("response header too large");
        return Result::NeedMore;
    }

    QByteArray head = buffer->left(end);
    buffer->remove(0, end);
    QByteArray line;
    takeLine(&head, &line);

    // HTTP/1.x SP 3DIGIT [SP reason]
    if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ')
        return fail("bad status line");
    // For "HTTP/1.1 200 OK": index 7 is '1', index 8 a space, indices 9 to 11 are "200", index 12
    // a space, and the reason starts at 13; "HTTP/1.1 204" with exactly 12 bytes has an empty
    // reason.
    const char minor = line.at(7);
    if (minor < '0' || minor > '9')
        return fail("bad status line");
    qint64 status = 0;
    if (!parseDecimal(line.mid(9, 3), &status) || status < 100 || (line.size() > 12 && line.at(12) != ' '))
        return fail("bad status line");
    const QByteArray reason = line.mid(13);

    QList<QPair<QByteArray, QByteArray>> headers;
    while (takeLine(&head, &line) && !line.isEmpty()) {
        const int colon = line.indexOf(':');
        // A colon at position 0 would mean an empty name.
        if (colon <= 0)
            return fail("bad header line");
        const QByteArray name = line.left(colon);
        for (char c : name) {
            if (!isTokenChar(c))
                return fail("bad header name");
        }
        // Repeated names stay as separate entries in their original order.
        headers.append({name, line.mid(colon + 1).trimmed()});
    }

    // The interim head has already been removed from the buffer and nothing of it is kept; the
    // stage stays Head, so feed() sees the buffer shrink and parses the next head.
    if (status < 200) {
        // Interim answer (100 Continue and the like); the real one follows. We never
        // ask to switch protocols, so 101 is not followed.
        if (status == 101)
            return fail("unexpected protocol switch");
        return Result::NeedMore;
    }

    m_status = int(status);
    m_reason = reason;
    m_headers = headers;
    // HTTP/1.0 defaults to closing and 1.1 and later to keep-alive; a Connection header overrides
    // this, and "close" wins if both tokens are listed.
    m_keepAlive = minor >= '1';

    bool chunked = false;
    bool otherCoding = false;
    bool haveLength = false;
    qint64 length = 0;
    for (const auto& h : qAsConst(m_headers)) {
        const QByteArray name = h.first.toLower();
        if (name == "connection") {
            if (listHasToken(h.second, "close"))
                m_keepAlive = false;
            else if (listHasToken(h.second, "keep-alive"))
                m_keepAlive = true;
        } else if (name == "transfer-encoding") {
            const QList<QByteArray> codings = h.second.split(',');
            // Only the last coding decides: "gzip, chunked" is chunked, while "chunked, gzip" is
            // read until the connection ends. A later Transfer-Encoding header replaces an earlier
            // one.
            chunked = codings.last().trimmed().toLower() == "chunked";
            otherCoding = !chunked;
        } else if (name == "content-length") {
            qint64 value = 0;
            // A repeated Content-Length must agree: "10" followed by "12" fails.
            if (!parseDecimal(h.second, &value) || (haveLength && value != length))
                return fail("bad content length");
            haveLength = true;
            length = value;
        }
    }

    // 204 and 304 never carry a body, whatever the headers say.
    if (m_status == 204 || m_status == 304) {
        m_stage = Stage::Done;
        return Result::Complete;
    }
    // Chunked framing takes precedence over any Content-Length.
    if (chunked) {
        m_stage = Stage::ChunkSize;
    } else if (otherCoding || !haveLength) {
        // Only the end of the connection ends this body.
        m_keepAlive = false;
        m_stage = Stage::ToEof;
    } else {
        if (length > MaxBodyBytes)
            return fail("response body too large");
        m_remaining = length;
        // The reservation is capped at 1 MiB so that a large declared length is not allocated up
        // front.
        m_body.reserve(int(qMin<qint64>(length, 1024 * 1024)));
        m_stage = Stage::Body;
    }
    return Result::NeedMore;
}

YHttpResponseParser::Result YHttpResponseParser::feed(QByteArray* buffer)
{
    // Recorded so that untouched() can tell a connection that closed before any byte of an answer
    // arrived.
    if (!buffer->isEmpty())
        m_sawBytes = true;
    for (;;) {
        switch (m_stage) {
        case Stage::Head: {
            // If the buffer shrank while the stage is still Head, an interim answer was skipped
            // and the loop runs again.
            const int before = buffer->size();
            const Result r = parseHead(buffer);
            if (r == Result::Error)
                return r;
            // No head taken: wait for more bytes.
            if (m_stage == Stage::Head && buffer->size() == before)
                return Result::NeedMore;
            continue;
        }
        case Stage::Body: {
            // Never takes more than the declared length; bytes beyond it stay for the next
            // response.
            const int take = int(qMin<qint64>(m_remaining, buffer->size()));
            m_body.append(buffer->constData(), take);
            buffer->remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return Result::NeedMore;
            m_stage = Stage::Done;
            return Result::Complete;
        }
        case Stage::ChunkSize: {
            QByteArray line;
            if (!takeLine(buffer, &line)) {
                // While no LF has arrived, more than 8 KiB of pending bytes is refused.
                if (buffer->size() > kMaxLineBytes)
                    return fail("bad chunk size");
                return Result::NeedMore;
            }
            int semi = line.indexOf(';');
            // Chunk extensions after ';' are ignored; for example "1a;name=x" gives a size of 26.
            const QByteArray digits = (semi < 0 ? line : line.left(semi)).trimmed();
            // At most 15 hex digits keeps the size below 2^60, so the loop below cannot overflow.
            if (digits.isEmpty() || digits.size() > 15)
                return fail("bad chunk size");
            qint64 size = 0;
            for (char c : digits) {
                int v = -1;
                if (c >= '0' && c <= '9')
                    v = c - '0';
                else if (c >= 'a' && c <= 'f')
                    v = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    v = c - 'A' + 10;
                if (v < 0)
                    return fail("bad chunk size");
                size = size * 16 + v;
            }
            if (size == 0) {
                m_stage = Stage::Trailers;
                continue;
            }
            // The limit applies to the whole body so far, not to the single chunk.
            if (m_body.size() + size > MaxBodyBytes)
                return fail("response body too large");
            m_remaining = size;
            m_stage = Stage::ChunkData;
            continue;
        }
        case Stage::ChunkData: {
            const int take = int(qMin<qint64>(m_remaining, buffer->size()));
            m_body.append(buffer->constData(), take);
            buffer->remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return Result::NeedMore;
            m_stage = Stage::ChunkDataEnd;
            continue;
        }
        case Stage::ChunkDataEnd: {
            QByteArray line;
            // After the chunk data exactly CR LF must follow; more than 2 bytes without an LF
            // cannot be that.
            if (!takeLine(buffer, &line))
                return buffer->size() > 2 ? fail("bad chunk end") : Result::NeedMore;
            if (!line.isEmpty())
                return fail("bad chunk end");
            m_stage = Stage::ChunkSize;
            continue;
        }
        case Stage::Trailers: {
            QByteArray line;
            if (!takeLine(buffer, &line)) {
                if (buffer->size() > kMaxLineBytes)
                    return fail("bad trailer");
                return Result::NeedMore;
            }
            // Each trailer line is dropped and the loop reads the next one, until an empty line
            // ends the response.
            if (!line.isEmpty())
                continue; // trailer fields carry nothing we use
            m_stage = Stage::Done;
            return Result::Complete;
        }
        case Stage::ToEof:
            // This stage never completes in feed(); only finishAtEof() ends such a body.
            if (m_body.size() + qint64(buffer->size()) > MaxBodyBytes)
                return fail("response body too large");
            m_body.append(*buffer);
            buffer->clear();
            return Result::NeedMore;
        case Stage::Done:
            return Result::Complete;
        case Stage::Failed:
            return Result::Error;
        }
    }
}

YHttpResponseParser::Result YHttpResponseParser::finishAtEof()
{
    // Only a body that runs to the end of the connection completes here; any other unfinished
    // stage fails, including Head when nothing arrived, which callers can detect with untouched().
    switch (m_stage) {
    case Stage::ToEof:
        m_stage = Stage::Done;
        return Result::Complete;
    case Stage::Done:
        return Result::Complete;
    case Stage::Failed:
        return Result::Error;
    default:
        return fail("connection closed before the response was complete");
    }
}
