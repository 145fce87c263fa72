// The HTTP response reader of the business POSTs, fed whole and cut at every byte.

#include <QTest>

#include "YHttpResponseParser.h"

namespace {

// Records whether the result came from feed (Complete, Error) or from finishAtEof (the AtEof
// pair). This way a body that should run until close cannot pass by completing early, and the
// reverse cannot pass either.
enum class End { Complete, CompleteAtEof, Error, ErrorAtEof };

struct Outcome
{
    // Defaults to Error, so an Outcome left unset never looks like a success.
    End end = End::Error;
    int status = 0;
    QByteArray body;
    bool keepAlive = false;
    QByteArray leftover;
};

// Feeds the bytes in two pieces cut at `cut`, then ends the stream if it is not done.
Outcome run(const QByteArray& input, int cut)
{
    YHttpResponseParser parser;
    QByteArray buffer;
    Outcome out;
    YHttpResponseParser::Result r = YHttpResponseParser::Result::NeedMore;
    buffer = input.left(cut);
    // For cut 0 this first call sees an empty buffer and must return NeedMore without failing.
    r = parser.feed(&buffer);
    // What follows a complete answer is not the parser's to take.
    buffer += input.mid(cut);
    // If the first call already returned Complete or Error, the appended rest is never fed and
    // must come back untouched as leftover.
    if (r == YHttpResponseParser::Result::NeedMore)
        r = parser.feed(&buffer);
    if (r == YHttpResponseParser::Result::NeedMore) {
        // Only a stream still wanting bytes after the whole input is told the connection closed.
        r = parser.finishAtEof();
        out.end = r == YHttpResponseParser::Result::Complete ? End::CompleteAtEof : End::ErrorAtEof;
    } else {
        out.end = r == YHttpResponseParser::Result::Complete ? End::Complete : End::Error;
    }
    // These are read on every path, including after an error, and are compared only for outcomes
    // other than End::Error.
    out.status = parser.status();
    out.body = parser.body();
    out.keepAlive = parser.keepAlive();
    // The parser removes what it consumed from the buffer, so what remains here is the leftover
    // compared by the rows.
    out.leftover = buffer;
    return out;
}

} // namespace

// Registers End with the meta-type system so it can be a QTest data column and travel through
// QFETCH.
Q_DECLARE_METATYPE(End)

class TstHttpResponseParser final : public QObject
{
    Q_OBJECT

private slots:
    void responses_data();
    void responses();
    void oversizedInputIsRefusedEarly_data();
    void oversizedInputIsRefusedEarly();
};

void TstHttpResponseParser::responses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<End>("end");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");
    QTest::addColumn<QByteArray>("leftover");

    QTest::newRow("content length, kept alive")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << End::Complete << 200
        << QByteArray("hello") << true << QByteArray();
    // The explicit length 44 is needed because of the NUL byte: 17 for the status line, 19 for the
    // length header, 2 for the blank line and 6 for the body.
    QTest::newRow("binary body with CR LF inside")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n\r\n\0\r\n\xff", 44) << End::Complete << 200
        << QByteArray("\r\n\0\r\n\xff", 6) << true << QByteArray();
    // The start of a second answer right after the 2-byte body must be left in the buffer for the
    // next parse.
    QTest::newRow("bytes of a next answer stay")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1") << End::Complete << 200
        << QByteArray("ok") << true << QByteArray("HTTP/1.1");
    QTest::newRow("error status keeps its body")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone") << End::Complete << 404
        << QByteArray("gone") << true << QByteArray();
    QTest::newRow("connection close")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx") << End::Complete << 200
        << QByteArray("x") << false << QByteArray();
    // HTTP/1.0 defaults to closing, so keepAlive is false without a Connection header.
    QTest::newRow("HTTP/1.0 closes unless asked")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << End::Complete << 200 << QByteArray("x")
        << false << QByteArray();
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx") << End::Complete
        << 200 << QByteArray("x") << true << QByteArray();
    // With neither a length nor chunking, only the close ends the body, so the result is
    // CompleteAtEof and the connection is not kept.
    QTest::newRow("no length: body runs to the end")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil close") << End::CompleteAtEof << 200
        << QByteArray("until close") << false << QByteArray();
    // Chunk sizes are hex: 3 gives "abc" and A gives ten bytes. The ";x=y" extension and the
    // trailer after the 0 chunk add nothing to the body.
    QTest::newRow("chunked with extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << End::Complete << 200 << QByteArray("abc0123456789") << true << QByteArray();
    // The length of 99 is ignored. Taking it would leave the answer waiting for bytes that never
    // come.
    QTest::newRow("chunked wins over a length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n")
        << End::Complete << 200 << QByteArray("ok") << true << QByteArray();
    // The interim answer is consumed whole, and the status and body reported are those of the 201
    // that follows.
    QTest::newRow("interim 100 Continue is skipped")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nhi")
        << End::Complete << 201 << QByteArray("hi") << true << QByteArray();
    QTest::newRow("204 has no body")
        << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << End::Complete << 204 << QByteArray() << true
        << QByteArray();
    QTest::newRow("bare LF line ends")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << End::Complete << 200 << QByteArray("ok")
        << true << QByteArray();

    // This is an error at close, but the row still checks that the status and the partial body
    // were kept.
    QTest::newRow("cut short in the body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort")
                                           << End::ErrorAtEof << 200 << QByteArray("short") << true << QByteArray();
    // An unfinished head is left in the buffer unconsumed, and the status stays 0.
    QTest::newRow("cut short in the head") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << End::ErrorAtEof << 0
                                           << QByteArray() << true << QByteArray("HTTP/1.1 200 OK\r\nContent-Le");
    QTest::newRow("chunked cut before the last chunk")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n") << End::ErrorAtEof << 200
        << QByteArray("ok") << true << QByteArray();
    // For Error rows, responses() compares only the end, so the remaining columns are never
    // checked.
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << End::Error << 0 << QByteArray() << true
                              << QByteArray();
    QTest::newRow("status not three digits") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << End::Error << 0
                                             << QByteArray() << true << QByteArray();
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << End::Error
                                     << 0 << QByteArray() << true << QByteArray();
    QTest::newRow("two different lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << End::Error << 0
        << QByteArray() << true << QByteArray();
    QTest::newRow("header line without colon") << QByteArray("HTTP/1.1 200 OK\r\nbroken\r\n\r\n") << End::Error << 0
                                               << QByteArray() << true << QByteArray();
    QTest::newRow("bad chunk size")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << End::Error << 200
        << QByteArray() << true << QByteArray();
    // After the 2 data bytes the parser expects CR LF, and "XY" in its place is refused.
    QTest::newRow("chunk without its CR LF")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokXY0\r\n\r\n") << End::Error
        << 200 << QByteArray("ok") << true << QByteArray();
    QTest::newRow("switching protocols is not followed")
        << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n") << End::Error << 0 << QByteArray()
        << true << QByteArray();
}

// Each row is replayed with the input split at every position.
void TstHttpResponseParser::responses()
{
    QFETCH(QByteArray, input);
    QFETCH(End, end);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);
    QFETCH(QByteArray, leftover);

    // Wherever the network cuts the stream, the outcome is the same.
    for (int cut = 0; cut <= input.size(); ++cut) {
        const Outcome out = run(input, cut);
        const QByteArray where = "cut at " + QByteArray::number(cut);
        QVERIFY2(out.end == end, where.constData());
        if (end == End::Error)
            continue; // what a refused answer leaves behind is never used
        QVERIFY2(out.status == status, where.constData());
        QVERIFY2(out.body == body, where.constData());
        QVERIFY2(out.keepAlive == keepAlive, where.constData());
        QVERIFY2(out.leftover == leftover, where.constData());
    }
}

// Each row passes a limit within a single feed, with no end of the stream given.
void TstHttpResponseParser::oversizedInputIsRefusedEarly_data()
{
    QTest::addColumn<QByteArray>("input");
    // The header value alone is MaxHeaderBytes long and no blank line ever arrives.
    QTest::newRow("endless header") << "HTTP/1.1 200 OK\r\nX: " + QByteArray(YHttpResponseParser::MaxHeaderBytes, 'a');
    QTest::newRow("length past the limit")
        << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(YHttpResponseParser::MaxBodyBytes + 1) + "\r\n\r\n";
    QTest::newRow("chunk past the limit") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                        "7fffffffffff\r\n");
    // 20000 digits with no line end, so the size line itself must be capped.
    QTest::newRow("endless chunk-size line")
        << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray(20000, '0');
}

void TstHttpResponseParser::oversizedInputIsRefusedEarly()
{
    // Refused as soon as the limit is passed, without waiting for (or allocating)
    // what the peer announced.
    QFETCH(QByteArray, input);
    YHttpResponseParser parser;
    QByteArray buffer = input;
    QCOMPARE(parser.feed(&buffer), YHttpResponseParser::Result::Error);
    // A refusal must also leave a message explaining it.
    QVERIFY(!parser.errorText().isEmpty());
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TstHttpResponseParser)
#include "tst_httpresponseparser.moc"
