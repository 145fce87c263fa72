// The simulator's own codecs against byte vectors written out by hand.

#include "YSimHttp.h"
#include "YSimWire.h"

#include <QTest>

// Each slot checks one codec of the simulator: server frames and response bodies, request bodies,
// the incremental client frame reader, and the HTTP request parser.
class TestSimWire : public QObject
{
    Q_OBJECT

private slots:
    void serverBytes()
    {
        // responseBody writes its first three arguments as big-endian 16-bit words and appends the
        // payload, so 0x0102, 0x5211, 3 and "ab" give 01 02 52 11 00 03 61 62.
        QCOMPARE(YSimWire::responseBody(0x0102, 0x5211, 3, "ab"), QByteArray::fromHex("0102521100036162"));
        // A server frame is a 16-bit length, three 16-bit words and the payload. The length counts
        // the six header bytes after it, so an empty payload gives 0006.
        QCOMPARE(YSimWire::serverFrame(1, 0xBB9, 1, QByteArray()), QByteArray::fromHex("0006" "0001" "0BB9" "0001"));
        // A 504-byte payload gives a length of 504 + 6 = 510, written 01 FE, which checks that the
        // high byte is carried.
        QCOMPARE(YSimWire::serverFrame(0, 1, 1, QByteArray(254 + 250, 'x')).left(2), QByteArray::fromHex("01FE"));
        // One byte past kMaxServerPayload would overflow the 16-bit length, so serverFrame returns
        // an empty array instead of a frame.
        QVERIFY(YSimWire::serverFrame(0, 1, 1, QByteArray(YSimWire::kMaxServerPayload + 1, 'x')).isEmpty());
        // At exactly kMaxServerPayload the length field reaches 0xFFFF, and the frame is that many
        // bytes plus the two bytes of the length itself.
        QCOMPARE(YSimWire::serverFrame(0, 1, 1, QByteArray(YSimWire::kMaxServerPayload, 'x')).size(), 0xFFFF + 2);
    }

    void requestBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("packetNumber");
        QTest::addColumn<int>("protoId");
        QTest::addColumn<QByteArray>("payload");
        // A body of exactly four bytes is a packet number and a proto id with an empty payload.
        QTest::newRow("empty message") << QByteArray::fromHex("FFFE03E9") << true << 0xFFFE << 1001 << QByteArray();
        // Bytes after the first four are the payload, here 0A 01, with packet 1 and proto id
        // 0x03E9 = 1001.
        QTest::newRow("with message") << QByteArray::fromHex("000103E90A01") << true << 1 << 1001 << QByteArray::fromHex("0A01");
        // Three bytes cannot hold both 16-bit fields, so parsing fails and the other columns are
        // never read.
        QTest::newRow("three bytes") << QByteArray::fromHex("000103") << false << 0 << 0 << QByteArray();
    }
    void requestBody()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        YSimWire::ClientPacket p;
        QCOMPARE(YSimWire::parseRequestBody(body, &p), ok);
        if (ok) {
            QFETCH(int, packetNumber);
            QFETCH(int, protoId);
            QFETCH(QByteArray, payload);
            // Comparing through int against 0xFFFE from the first row checks that the packet
            // number is read unsigned, as 65534 and not a negative value.
            QCOMPARE(int(p.packetNumber), packetNumber);
            QCOMPARE(int(p.protoId), protoId);
            QCOMPARE(p.payload, payload);
        }
    }

    // Client frames carry a 16-bit length that counts the packet number, proto id and payload
    // after it. Frame a has length 6 with a two-byte payload, and frame b has length 4 with none.
    void frameReader()
    {
        YSimWire::FrameReader reader;
        YSimWire::ClientPacket p;
        const QByteArray a = QByteArray::fromHex("0006" "0007" "03EC" "0A00");
        const QByteArray b = QByteArray::fromHex("0004" "0008" "03ED");
        // One byte at a time: nothing until the last byte of the first frame.
        for (int i = 0; i < a.size() - 1; ++i) {
            reader.append(a.mid(i, 1));
            QCOMPARE(reader.next(&p), YSimWire::FrameReader::Result::NeedMore);
        }
        // The rest of a, all of b and the first three bytes of another b arrive together: two
        // whole frames and a partial one.
        reader.append(a.right(1) + b + b.left(3));
        // The reader yields one frame per next() call in arrival order: packet 7, proto id 0x03EC
        // = 1004, payload 0A 00.
        QCOMPARE(reader.next(&p), YSimWire::FrameReader::Result::Frame);
        QCOMPARE(int(p.packetNumber), 7);
        QCOMPARE(int(p.protoId), 1004);
        QCOMPARE(p.payload, QByteArray::fromHex("0A00"));
        QCOMPARE(reader.next(&p), YSimWire::FrameReader::Result::Frame);
        QCOMPARE(int(p.protoId), 1005);
        QVERIFY(p.payload.isEmpty());
        // The three trailing bytes are not a whole frame, so they stay buffered for the next
        // append.
        QCOMPARE(reader.next(&p), YSimWire::FrameReader::Result::NeedMore);
        QCOMPARE(reader.buffered(), 3);

        YSimWire::FrameReader bad;
        // A declared length of 3 is shorter than the four bytes of packet number and proto id, so
        // the reader reports Bad rather than waiting for more.
        bad.append(QByteArray::fromHex("0003000000"));
        QCOMPARE(bad.next(&p), YSimWire::FrameReader::Result::Bad);
    }

    // The result column mirrors YSimHttpParser::Result as an int, and errorStatus is the HTTP
    // status the parser picks for a rejected request.
    void httpParser_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result"); // 0 need more, 1 complete, 2 error
        QTest::addColumn<int>("errorStatus");
        QTest::addColumn<QByteArray>("body");
        // Only Content-Length bytes form the body, and the trailing XX are left for the next
        // request.
        QTest::newRow("post") << QByteArray("POST /yanto HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcdXX") << 1 << 0 << QByteArray("abcd");
        QTest::newRow("no body") << QByteArray("GET /app/data/X?3 HTTP/1.1\r\nHost: a\r\n\r\n") << 1 << 0 << QByteArray();
        QTest::newRow("body pending") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab") << 0 << 0 << QByteArray();
        QTest::newRow("head pending") << QByteArray("POST / HTTP/1.1\r\nContent-Len") << 0 << 0 << QByteArray();
        // The parser below is built with 100, so a declared body of 101 is refused with 413 before
        // any body bytes arrive.
        QTest::newRow("too large") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n") << 2 << 413 << QByteArray();
        // A length too big for any integer, a negative length and two differing lengths are each
        // answered with 400.
        QTest::newRow("huge length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n") << 2 << 400 << QByteArray();
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 2 << 400 << QByteArray();
        QTest::newRow("two lengths") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << 2 << 400 << QByteArray();
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 2 << 501 << QByteArray();
        QTest::newRow("bad version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 2 << 505 << QByteArray();
        QTest::newRow("no path") << QByteArray("GET yanto HTTP/1.1\r\n\r\n") << 2 << 400 << QByteArray();
        QTest::newRow("bad header") << QByteArray("GET / HTTP/1.1\r\nno colon here\r\n\r\n") << 2 << 400 << QByteArray();
        // A head that grows to 20000 bytes without its blank line ends with 431 instead of waiting
        // for more.
        QTest::newRow("endless head") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'a') << 2 << 431 << QByteArray();
    }
    void httpParser()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(int, errorStatus);
        QFETCH(QByteArray, body);
        const YSimHttpParser parser(100);
        YSimHttpRequest request;
        int status = -1;
        QByteArray buffer = bytes;
        // On success parse consumes the request it completes from the front of the buffer.
        QCOMPARE(int(parser.parse(&buffer, &request, &status)), result);
        if (result == 2)
            QCOMPARE(status, errorStatus);
        if (result == 1)
            QCOMPARE(request.body, body);
        if (result == 0)
            QCOMPARE(buffer, bytes); // nothing taken yet
    }

    // Two requests sit back to back in one buffer. Each parse takes exactly one, so the second
    // call finds the POST.
    void httpRequestParts()
    {
        const YSimHttpParser parser(100);
        QByteArray buffer("GET /app/logo/gift/1?imageView2/0/w/1/h/1&3 HTTP/1.0\r\n"
                          "Cookie: a=1; YSESSION=abc\r\nConnection: keep-alive\r\n\r\n"
                          "POST /yanto HTTP/1.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        YSimHttpRequest r;
        int status = 0;
        QCOMPARE(parser.parse(&buffer, &r, &status), YSimHttpParser::Result::Complete);
        // The path stops at '?', and everything after it is the query, slashes and '&' included.
        QCOMPARE(r.path, QByteArray("/app/logo/gift/1"));
        QCOMPARE(r.query, QByteArray("imageView2/0/w/1/h/1&3"));
        // cookie() picks one name out of a header that holds several pairs separated by "; ".
        QCOMPARE(r.cookie("YSESSION"), QByteArray("abc"));
        // The first request is HTTP/1.0, so keep-alive comes from its Connection header. The
        // second is HTTP/1.1 with Connection: close.
        QVERIFY(r.keepAlive);
        QCOMPARE(parser.parse(&buffer, &r, &status), YSimHttpParser::Result::Complete);
        QCOMPARE(r.method, QByteArray("POST"));
        QVERIFY(!r.keepAlive);
        // Nothing remains after the second parse, because Content-Length: 0 ends the POST at its
        // blank line.
        QVERIFY(buffer.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSimWire)
#include "tst_simwire.moc"
