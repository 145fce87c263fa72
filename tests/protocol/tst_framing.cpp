/*
 * Checks the framing helpers on byte level. unpackResponse splits a body into packet number, id,
 * state and payload, and unpackFrame does the same after the two length bytes. frameLength tells
 * how many bytes a whole frame needs, given the bytes buffered so far. packRequestBody and
 * packFrameBody build the client's outgoing bytes. The last test ties packing to frameLength, so a
 * packed frame is exactly what a reader would cut from the stream.
 */
#include "YProtoFraming.h"

#include <QTest>

class TestFraming final : public QObject
{
    Q_OBJECT

private slots:
    void unpackResponseFields_data();
    void unpackResponseFields();
    void unpackFrameDropsLengthBytes();
    void frameLengthFromBuffer_data();
    void frameLengthFromBuffer();
    void packRequestBodyLayout_data();
    void packRequestBodyLayout();
    void packFrameBodyLayout_data();
    void packFrameBodyLayout();
};

void TestFraming::unpackResponseFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("packet");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("payload");

    // Bytes 00 01 give packet 1, 03 e9 give id 1001 and 00 01 give state 1, with nothing left for
    // the payload.
    QTest::newRow("header only") << QByteArray::fromHex("000103e90001") << 1 << 1001 << 1 << QByteArray();
    QTest::newRow("with payload") << QByteArray::fromHex("ffff000000030a0278") << 65535 << 0 << 3
                                  << QByteArray::fromHex("0a0278");
    // Bytes are read unsigned, never sign-extended.
    QTest::newRow("high bits") << QByteArray::fromHex("80ff7f80fffe00") << 0x80ff << 0x7f80 << 0xfffe
                               << QByteArray(1, '\0');
    // Callers reject short bodies; the decoder itself must still stay inside them.
    QTest::newRow("short") << QByteArray::fromHex("0102") << 0x0102 << 0 << 0 << QByteArray();
    // The lone byte ab becomes the high byte of state, with 0 for the missing low byte, giving
    // 0xab00 and an empty payload.
    QTest::newRow("five bytes") << QByteArray::fromHex("01020304ab") << 0x0102 << 0x0304 << 0xab00 << QByteArray();
    // Empty input gives all fields zero, not a read past the end.
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << QByteArray();
}

void TestFraming::unpackResponseFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, packet);
    QFETCH(int, id);
    QFETCH(int, state);
    QFETCH(QByteArray, payload);

    const UnPackagedMessage msg = unpackResponse(bytes);
    QCOMPARE(int(msg.packetNumber), packet);
    QCOMPARE(int(msg.protoId), id);
    QCOMPARE(int(msg.state), state);
    QCOMPARE(msg.payload, payload);
}

void TestFraming::unpackFrameDropsLengthBytes()
{
    // The payload is 3 bytes, so the length field is 6 + 3 = 9; it is skipped, not checked.
    const UnPackagedMessage msg = unpackFrame(QByteArray::fromHex("0009" "0007" "07d1" "0001" "0a0161"));
    QCOMPARE(int(msg.packetNumber), 7);
    QCOMPARE(int(msg.protoId), 2001);
    QCOMPARE(int(msg.state), 1);
    QCOMPARE(msg.payload, QByteArray::fromHex("0a0161"));
}

void TestFraming::frameLengthFromBuffer_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<int>("length");

    // With fewer than two bytes, the missing length bytes count as zero. An empty buffer asks for
    // the 2 length bytes, and a lone 01 gives 256 + 0 + 2 = 258.
    QTest::newRow("empty buffer waits for the length") << QByteArray() << 2;
    QTest::newRow("one byte: low byte missing") << QByteArray::fromHex("01") << 256 + 2;
    QTest::newRow("1,254 -> 512") << QByteArray::fromHex("01fe") << 512;
    QTest::newRow("0,255 -> 257") << QByteArray::fromHex("00ff") << 257;
    // ffff gives 65535 + 2 = 65537, and bytes past the length field do not matter.
    QTest::newRow("largest") << QByteArray::fromHex("ffff00") << 65537;
    // A zero length means the frame is just its two length bytes; the broadcast channel treats
    // such frames as too short.
    QTest::newRow("zero length") << QByteArray::fromHex("0000") << 2;
}

void TestFraming::frameLengthFromBuffer()
{
    QFETCH(QByteArray, buffer);
    QFETCH(int, length);
    QCOMPARE(frameLength(buffer), length);
}

void TestFraming::packRequestBodyLayout_data()
{
    QTest::addColumn<quint32>("counter");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // The layout is the counter's low 16 bits, then the id, then the body, with no length field.
    // 65536 wraps to 0, and 0x1234abcd keeps only abcd.
    QTest::newRow("first, empty body: 4 bytes") << quint32(0) << 1001 << QByteArray() << QByteArray::fromHex("000003e9");
    QTest::newRow("second") << quint32(1) << 1001 << QByteArray("ab") << QByteArray::fromHex("000103e96162");
    QTest::newRow("wraps at 65536") << quint32(65536) << 7 << QByteArray() << QByteArray::fromHex("00000007");
    QTest::newRow("low 16 bits") << quint32(0x1234abcd) << 0xfffe << QByteArray() << QByteArray::fromHex("abcdfffe");
}

void TestFraming::packRequestBodyLayout()
{
    QFETCH(quint32, counter);
    QFETCH(int, id);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(packRequestBody(counter, quint16(id), body).toHex(), expected.toHex());
}

void TestFraming::packFrameBodyLayout_data()
{
    QTest::addColumn<quint32>("counter");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // This is the request body with its length in front. The length counts packet number, id and
    // body, so a 3-byte body gives length 7, and counter 0x10001 wraps to 1.
    QTest::newRow("empty body") << quint32(0) << 6 << QByteArray() << QByteArray::fromHex("000400000006");
    QTest::newRow("body") << quint32(3) << 5 << QByteArray::fromHex("0a0131") << QByteArray::fromHex("00070003000" "50a0131");
    QTest::newRow("wraps") << quint32(0x10001) << 0x102 << QByteArray() << QByteArray::fromHex("000400010102");
}

void TestFraming::packFrameBodyLayout()
{
    QFETCH(quint32, counter);
    QFETCH(int, id);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    const QByteArray frame = packFrameBody(counter, quint16(id), body);
    QCOMPARE(frame.toHex(), expected.toHex());
    // What the client sends must be what a server would cut from the stream.
    QCOMPARE(frameLength(frame) - 2, 4 + body.size());
}

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
