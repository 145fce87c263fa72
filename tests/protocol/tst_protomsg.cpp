/*
 * Tests YProtoMsg, the wrapper that builds protobuf messages by file and type name from the
 * definitions that setUpDefinitions makes available, reads and writes their fields by name, and
 * moves them to and from wire bytes. Each slot runs in its own temporary directory: init copies
 * the protoFiles fixture there, makes it current and sets up definitions, and cleanup releases
 * them and restores the old directory, so no state carries between tests. Calls that are expected
 * to end the process run in a child through childMain, which picks one scenario by its mode
 * string. Several tests build wire bytes by hand with varint, tag and lengthDelimited, and compare
 * the wrapper's decoding with the protobuf library's own.
 */
#include "YProtoMsg.h"
#include "YTestChild.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kProbeFile = QStringLiteral("Probe.proto");
const QString kProbe = QStringLiteral("Probe.all");

// Looks at the type's descriptor, not at the message's content, so it answers true for a declared
// field even when that field is unset. The && stops before message() is dereferenced when the
// wrapper is invalid.
bool hasDescriptorField(const YProtoMsg &msg, const char *name)
{
    return msg.isValid() && msg.message()->GetDescriptor()->FindFieldByName(name) != nullptr;
}

// Entry for a child run: each mode makes one call that should end the process with the text
// fatalPaths expects. Reaching return 0 means that call let the process go on.
int childMain(const QString &mode)
{
    setUpDefinitions();
    YProtoMsg msg;
    // Unlike tryCreate, create is used here because its failure on a missing or broken file is the
    // fatal path under test.
    if (mode == QLatin1String("missingDefinition")) {
        msg.create(QStringLiteral("Nowhere.proto"), QStringLiteral("Nowhere.msg"));
    } else if (mode == QLatin1String("brokenDefinition")) {
        msg.create(QStringLiteral("Broken.proto"), QStringLiteral("Broken.half"));
    } else {
        // In the field modes the probe type is created first, so the only failure left is the
        // unknown field name.
        msg.create(kProbeFile, kProbe);
        int value = 0;
        if (mode == QLatin1String("missingFieldGet"))
            msg.getInt32(QStringLiteral("noSuchField"), &value);
        else if (mode == QLatin1String("missingFieldSet"))
            msg.setString(QStringLiteral("Text"), QStringLiteral("x")); // names compare exactly
        else if (mode == QLatin1String("missingFieldHas"))
            msg.hasField(QStringLiteral("nope"));
    }
    return 0;
}

} // namespace

class TestProtoMsg final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folderPrecedence_data();
    void folderPrecedence();
    void tryCreateFailures_data();
    void tryCreateFailures();
    void emptyMessageRoundTrip();
    void valuesRoundTrip();
    void repeatedGettersAppend();
    void repeatedMessagesThroughAttach();
    void invalidWrapperDoesNothing();
    void wrongAccessorIsRefused();
    void garbageDoesNotParse();
    void decodesLikeTheLibrary_data();
    void decodesLikeTheLibrary();
    void parseReplacesEarlierContent();
    void messageOutlivesRelease();
    void travelsThroughQueuedCalls();
    void fatalPaths_data();
    void fatalPaths();

private:
    // Created in init and deleted in cleanup, so each test slot gets an empty directory.
    QTemporaryDir *m_dir = nullptr;
    // Restored in cleanup before the temporary directory is deleted, so the process never sits in
    // a removed folder.
    QString m_oldCwd;
};

namespace {

// Encodes base-128 with the low 7 bits first and the high bit set on every byte except the last.
// Example: 300 gives 0xac 0x02. The do-while writes one 0x00 byte for 0, and a negative value cast
// to quint64 takes ten bytes.
QByteArray varint(quint64 v)
{
    QByteArray out;
    do {
        char byte = char(v & 0x7f);
        v >>= 7;
        if (v)
            byte = char(byte | 0x80);
        out.append(byte);
    } while (v);
    return out;
}

// The protobuf key is the field number shifted left by three, ORed with the wire type: tag(1, 0)
// is 0x08 and tag(5, 2) is 0x2a.
QByteArray tag(int number, int wireType)
{
    return varint(quint64(number) << 3 | quint64(wireType));
}

// Wire type 2, then the byte count, then the bytes: lengthDelimited(8, "a") is 0x42 0x01 'a'.
QByteArray lengthDelimited(int number, const QByteArray &bytes)
{
    return tag(number, 2) + varint(quint64(bytes.size())) + bytes;
}

} // namespace

// The order matters: setUpDefinitions runs last, once the copied protoFiles folder is in the
// current directory.
void TestProtoMsg::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(copyTree(protocolFixture(QStringLiteral("protoFiles")), m_dir->filePath(QStringLiteral("protoFiles"))));
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    QVERIFY(setUpDefinitions());
}

// Definitions are released before the directory is left and deleted.
void TestProtoMsg::cleanup()
{
    releaseDefinitions();
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

// Each row copies a different Prec.proto variant into the listed folders. "winner" is the field
// that only the variant expected to win declares. Together the rows place request before response,
// and response before the root folder.
void TestProtoMsg::folderPrecedence_data()
{
    QTest::addColumn<QStringList>("copies"); // fixture folders that hold Prec.proto
    QTest::addColumn<QString>("winner");

    QTest::newRow("request first") << QStringList{"request", "response", "root"} << "from_request";
    QTest::newRow("response before root") << QStringList{"response", "root"} << "from_response";
    QTest::newRow("root last") << QStringList{"root"} << "from_root";
    QTest::newRow("request over root") << QStringList{"request", "root"} << "from_request";
}

void TestProtoMsg::folderPrecedence()
{
    QFETCH(QStringList, copies);
    QFETCH(QString, winner);

    // Maps fixture folder names to where they go under the copied protoFiles tree.
    const QHash<QString, QString> target{{"request", "protoFiles/request"},
                                         {"response", "protoFiles/response"},
                                         {"root", "protoFiles"}};
    // The copies are made after init has set up the definitions, so tryCreate has to look files up
    // when it is called.
    for (const QString &folder : copies) {
        const QString to = QDir(target.value(folder)).filePath(QStringLiteral("Prec.proto"));
        QVERIFY(QFile::copy(protocolFixture(QStringLiteral("precedence/%1/Prec.proto").arg(folder)), to));
    }
    YProtoMsg msg;
    QVERIFY(msg.tryCreate(QStringLiteral("Prec.proto"), QStringLiteral("Prec.which")));
    // On failure this prints the descriptor that was actually loaded.
    QVERIFY2(hasDescriptorField(msg, winner.toUtf8().constData()), qPrintable(msg.message()->GetDescriptor()->DebugString().c_str()));
}

void TestProtoMsg::tryCreateFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("setUp");
    QTest::addColumn<bool>("created");

    // For tryCreate to succeed, the type must be defined in the named file or in a file it
    // imports. The last row releases the definitions first.
    QTest::newRow("defined") << kProbeFile << kProbe << true << true;
    // Types of files imported on the way are in the pool as well.
    QTest::newRow("type of an imported file") << kProbeFile << "ProbeItem.item" << true << true;
    QTest::newRow("missing file") << "Nowhere.proto" << "Nowhere.msg" << true << false;
    QTest::newRow("syntax error") << "Broken.proto" << "Broken.half" << true << false;
    QTest::newRow("name not defined") << kProbeFile << "Probe.none" << true << false;
    QTest::newRow("file holds other names") << "UserCmd.proto" << "RoomResult.EnterRoomBroadcast" << true << false;
    QTest::newRow("no definitions set up") << kProbeFile << kProbe << false << false;
}

void TestProtoMsg::tryCreateFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(bool, setUp);
    QFETCH(bool, created);

    // Only the last row releases the definitions. cleanup releases them again, which this test
    // relies on being harmless.
    if (!setUp)
        releaseDefinitions();
    YProtoMsg msg;
    QCOMPARE(msg.tryCreate(file, name), created);
    // A failed tryCreate must leave the wrapper wholly empty: invalid, with an empty type name and
    // a null message.
    QCOMPARE(msg.isValid(), created);
    QCOMPARE(msg.typeName(), created ? name : QString());
    QCOMPARE(msg.message() != nullptr, created);
}

// A fresh message has nothing set, so it serializes to an empty array, and a repeated field has
// size 0.
void TestProtoMsg::emptyMessageRoundTrip()
{
    YProtoMsg msg;
    QVERIFY(msg.create(kProbeFile, kProbe));
    QVERIFY(!msg.hasField(QStringLiteral("i32")));
    QVERIFY(!msg.hasField(QStringLiteral("text")));
    QCOMPARE(msg.fieldSize(QStringLiteral("numbers")), 0);
    QCOMPARE(msg.serialize(), QByteArray());

    YProtoMsg back;
    QVERIFY(back.create(kProbeFile, kProbe));
    QVERIFY(back.setInt32(QStringLiteral("i32"), 5));
    // Parsing an empty array succeeds and clears the field that was set before.
    QVERIFY(back.parse(QByteArray())); // replaces, so the 5 is gone
    QVERIFY(!back.hasField(QStringLiteral("i32")));
    QCOMPARE(back.serialize(), QByteArray());

    YProtoMsg proto3;
    QVERIFY(proto3.create(QStringLiteral("UserCmd.proto"), QStringLiteral("UserCmd.heartBeat")));
    QCOMPARE(proto3.serialize(), QByteArray());
    QVERIFY(proto3.parse(QByteArray()));
}

void TestProtoMsg::valuesRoundTrip()
{
    // The emoji is outside the Basic Multilingual Plane, so it tests the conversion of surrogate
    // pairs to four-byte UTF-8.
    const QString chinese = QStringLiteral("主播小雨🎤 房间");
    // The explicit length of 7 keeps the leading NUL byte and the 0xff byte. The const char*
    // constructor without a size would stop at the NUL.
    const QByteArray raw("\x00\xff\x01 raw", 7);

    YProtoMsg out;
    QVERIFY(out.create(kProbeFile, kProbe));
    QVERIFY(out.setInt32(QStringLiteral("i32"), -123456));
    // The value has bits above 32 as well as a low bit, so any truncation to 32 bits would show up
    // as 1.
    QVERIFY(out.setInt64(QStringLiteral("i64"), Q_INT64_C(0x0001000000000001)));
    QVERIFY(out.setBool(QStringLiteral("flag"), true));
    QVERIFY(out.setString(QStringLiteral("text"), chinese));
    QVERIFY(out.setBytes(QStringLiteral("raw"), raw));
    QVERIFY(out.addString(QStringLiteral("words"), QStringLiteral("一")));
    // An empty string is a real element of the repeated field and keeps its place.
    QVERIFY(out.addString(QStringLiteral("words"), QString()));
    QVERIFY(out.addString(QStringLiteral("words"), QStringLiteral("three")));
    QVERIFY(out.hasField(QStringLiteral("text")));

    // Same object first, then through the wire form into a fresh message.
    QString text;
    QVERIFY(out.getString(QStringLiteral("text"), &text));
    QCOMPARE(text, chinese);

    YProtoMsg in;
    QVERIFY(in.create(kProbeFile, kProbe));
    QVERIFY(in.parse(out.serialize()));
    int i32 = 0;
    qint64 i64 = 0;
    bool flag = false;
    // Starts at 1.5 to prove that getDouble writes the default 0.0 for an unset field and still
    // returns true.
    double real = 1.5;
    QString raw2;
    QVERIFY(in.getInt32(QStringLiteral("i32"), &i32));
    QVERIFY(in.getInt64(QStringLiteral("i64"), &i64));
    QVERIFY(in.getBool(QStringLiteral("flag"), &flag));
    QVERIFY(in.getDouble(QStringLiteral("real"), &real));
    QVERIFY(in.getString(QStringLiteral("text"), &text));
    QCOMPARE(i32, -123456);
    QCOMPARE(i64, Q_INT64_C(0x0001000000000001));
    QVERIFY(flag);
    QCOMPARE(real, 0.0);
    QVERIFY(!in.hasField(QStringLiteral("real")));
    QCOMPARE(text, chinese);
    // raw is read through reflection as a std::string with an explicit length, so the NUL and 0xff
    // bytes are compared too.
    QCOMPARE(in.message()->GetReflection()->GetString(*in.message(), in.message()->GetDescriptor()->FindFieldByName("raw")),
             std::string(raw.constData(), size_t(raw.size())));
    QStringList words;
    QVERIFY(in.getRepeatedString(QStringLiteral("words"), &words));
    QCOMPARE(words, (QStringList{QStringLiteral("一"), QString(), QStringLiteral("three")}));
}

// Repeated getters append to the caller's list instead of replacing it: {1, 2, 3} plus the field's
// {4, 5, 6} gives six values.
void TestProtoMsg::repeatedGettersAppend()
{
    YProtoMsg msg;
    QVERIFY(msg.create(kProbeFile, kProbe));
    // The values go in through reflection, so the getter is shown to read whatever the message
    // holds.
    auto *m = msg.message();
    const auto *numbers = m->GetDescriptor()->FindFieldByName("numbers");
    for (int v : {4, 5, 6})
        m->GetReflection()->AddInt32(m, numbers, v);
    QVERIFY(msg.addString(QStringLiteral("words"), QStringLiteral("b")));

    QList<int> list{1, 2, 3};
    QVERIFY(msg.getRepeatedInt32(QStringLiteral("numbers"), &list));
    QCOMPARE(list, (QList<int>{1, 2, 3, 4, 5, 6}));
    QStringList words{QStringLiteral("a")};
    QVERIFY(msg.getRepeatedString(QStringLiteral("words"), &words));
    QCOMPARE(words, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // fieldSize counts the field's own elements (3), not the caller's list.
    QCOMPARE(msg.fieldSize(QStringLiteral("numbers")), 3);
    QVERIFY(msg.hasField(QStringLiteral("numbers")));
}

void TestProtoMsg::repeatedMessagesThroughAttach()
{
    // Built by hand on the wire: items {name "甲" count 2} {name "b" children {count 7}}
    YProtoMsg msg;
    QVERIFY(msg.create(kProbeFile, kProbe));
    // The bytes are parsed into the probe message, and fieldSize then reports the two items
    // elements.
    QVERIFY(msg.parse(QByteArray::fromHex("4a070a03e794b21002" "4a070a01621a021007")));
    QCOMPARE(msg.fieldSize(QStringLiteral("items")), 2);

    QStringList names;
    QList<int> counts;
    for (int i = 0; i < msg.fieldSize(QStringLiteral("items")); ++i) {
        google::protobuf::Message *element = nullptr;
        // The element pointer belongs to the parent message. attach wraps it without taking
        // ownership, so item can go out of scope at the end of each iteration.
        QVERIFY(msg.mutableRepeatedMessage(QStringLiteral("items"), i, &element));
        YProtoMsg item;
        QVERIFY(item.attach(element));
        QString name;
        int count = -1;
        QVERIFY(item.getString(QStringLiteral("name"), &name));
        QVERIFY(item.getInt32(QStringLiteral("count"), &count));
        names << name;
        counts << count;
        if (i == 1) {
            google::protobuf::Message *child = nullptr;
            QVERIFY(item.mutableRepeatedMessage(QStringLiteral("children"), 0, &child));
            YProtoMsg grandChild;
            QVERIFY(grandChild.attach(child));
            QVERIFY(grandChild.getInt32(QStringLiteral("count"), &count));
            QCOMPARE(count, 7);
        }
    } // the attached wrappers must not free their elements
    QCOMPARE(names, (QStringList{QStringLiteral("甲"), QStringLiteral("b")}));
    // The second item has no count, so getInt32 returns true and writes the default 0.
    QCOMPARE(counts, (QList<int>{2, 0}));

    google::protobuf::Message *element = nullptr;
    // Index 2 equals the size and -1 is negative, so both are refused and element stays null. A
    // null out pointer is refused as well.
    QVERIFY(!msg.mutableRepeatedMessage(QStringLiteral("items"), 2, &element));
    QVERIFY(!msg.mutableRepeatedMessage(QStringLiteral("items"), -1, &element));
    QVERIFY(element == nullptr);
    QVERIFY(!msg.mutableRepeatedMessage(QStringLiteral("items"), 0, nullptr));

    YProtoMsg none;
    // Attaching null fails and leaves the wrapper invalid.
    QVERIFY(!none.attach(nullptr));
    QVERIFY(!none.isValid());
}

// On an invalid wrapper every accessor fails and leaves its output untouched. serialize returns an
// empty array.
void TestProtoMsg::invalidWrapperDoesNothing()
{
    YProtoMsg msg;
    QVERIFY(!msg.tryCreate(QStringLiteral("Nowhere.proto"), QStringLiteral("Nowhere.msg")));
    int i = 9;
    QString s = QStringLiteral("keep");
    QList<int> list{1};
    // No field lookup happens on an invalid wrapper, so unknown names are fine here.
    QVERIFY(!msg.hasField(QStringLiteral("x")));
    QCOMPARE(msg.fieldSize(QStringLiteral("x")), 0);
    QVERIFY(!msg.getInt32(QStringLiteral("x"), &i));
    QVERIFY(!msg.getString(QStringLiteral("x"), &s));
    QVERIFY(!msg.getRepeatedInt32(QStringLiteral("x"), &list));
    QVERIFY(!msg.setInt32(QStringLiteral("x"), 1));
    QVERIFY(!msg.setString(QStringLiteral("x"), s));
    QVERIFY(!msg.addString(QStringLiteral("x"), s));
    QVERIFY(!msg.parse(QByteArray("\x08\x01", 2)));
    QCOMPARE(msg.serialize(), QByteArray());
    QCOMPARE(i, 9);
    QCOMPARE(s, QStringLiteral("keep"));
    QCOMPARE(list, QList<int>{1});

    // Valid wrapper, null output pointers.
    QVERIFY(msg.create(kProbeFile, kProbe));
    // With a valid wrapper, null output pointers make the getters fail.
    QVERIFY(!msg.getInt32(QStringLiteral("i32"), nullptr));
    QVERIFY(!msg.getInt64(QStringLiteral("i64"), nullptr));
    QVERIFY(!msg.getBool(QStringLiteral("flag"), nullptr));
    QVERIFY(!msg.getDouble(QStringLiteral("real"), nullptr));
    QVERIFY(!msg.getString(QStringLiteral("text"), nullptr));
    QVERIFY(!msg.getRepeatedString(QStringLiteral("words"), nullptr));

    // clear returns the wrapper to the invalid state with no message.
    msg.clear();
    QVERIFY(!msg.isValid());
    QVERIFY(msg.message() == nullptr);
}

// The accessor must match both the field's type and its label: a singular accessor on a repeated
// field is refused, and so is the reverse. QTest::ignoreMessage also fails the test if the warning
// naming type.field is not logged.
void TestProtoMsg::wrongAccessorIsRefused()
{
    YProtoMsg msg;
    QVERIFY(msg.create(kProbeFile, kProbe));
    QVERIFY(msg.setString(QStringLiteral("text"), QStringLiteral("t")));
    int i = 4;
    QList<int> list;

    QTest::ignoreMessage(QtWarningMsg, "protoMsg字段类型不匹配：Probe.all.text");
    QVERIFY(!msg.getInt32(QStringLiteral("text"), &i));
    QTest::ignoreMessage(QtWarningMsg, "protoMsg字段类型不匹配：Probe.all.numbers");
    QVERIFY(!msg.setInt32(QStringLiteral("numbers"), 1));
    QTest::ignoreMessage(QtWarningMsg, "protoMsg字段类型不匹配：Probe.all.i32");
    QVERIFY(!msg.getRepeatedInt32(QStringLiteral("i32"), &list));
    QTest::ignoreMessage(QtWarningMsg, "protoMsg字段类型不匹配：Probe.all.words");
    QVERIFY(!msg.setString(QStringLiteral("words"), QStringLiteral("w")));
    // The refused getInt32 left i alone, and the refused setters left text as it was.
    QCOMPARE(i, 4);
    QString text;
    QVERIFY(msg.getString(QStringLiteral("text"), &text));
    QCOMPARE(text, QStringLiteral("t"));
}

void TestProtoMsg::garbageDoesNotParse()
{
    YProtoMsg msg;
    QVERIFY(msg.create(kProbeFile, kProbe));
    // Tag 0x0a is field 1 with wire type 2 and announces 5 bytes, but only 3 follow.
    QVERIFY(!msg.parse(QByteArray::fromHex("0a05616263"))); // length runs past the end
    // 0xff is a tag varint whose continuation bit promises a byte that never comes.
    QVERIFY(!msg.parse(QByteArray::fromHex("ff")));
    QVERIFY(!msg.parse(QByteArray::fromHex("0f")));           // wire type 7
}

// Flat proto2 messages take a decoder of our own; whatever the bytes, its outcome and
// content must be the library's.
void TestProtoMsg::decodesLikeTheLibrary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Fields 1 to 11 of Flat.all. Negative values cast to quint64 go out as ten-byte varints, and
    // field 11 is an all-zero 64-bit value.
    QByteArray full = tag(1, 0) + varint(quint64(-7)) + tag(2, 0) + varint(quint64(-9000000000LL))
                      + tag(3, 0) + varint(1);
    full += tag(4, 1) + QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8); // 1.5
    full += lengthDelimited(5, QStringLiteral("主播你好").toUtf8()) + lengthDelimited(6, QByteArray("\x00\xff", 2));
    full += tag(7, 0) + varint(1) + tag(7, 0) + varint(2) + lengthDelimited(8, "a") + lengthDelimited(8, "b");
    full += tag(9, 0) + varint(5) + tag(10, 0) + varint(0) + tag(11, 1) + QByteArray(8, '\0');
    // The row names tell which case each one covers. The test only asks the wrapper to agree with
    // the library, whichever way the library decides.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("every field") << full;
    QTest::newRow("later value wins") << tag(1, 0) + varint(3) + tag(1, 0) + varint(4) + lengthDelimited(5, "x")
                                             + lengthDelimited(5, "y");
    QTest::newRow("int32 beyond 32 bits") << tag(1, 0) + varint(0x1'0000'0005ULL);
    QTest::newRow("bool above 1") << tag(3, 0) + varint(2);
    QTest::newRow("unknown field kept") << tag(1, 0) + varint(1) + tag(99, 0) + varint(7);
    QTest::newRow("wrong wire type") << tag(1, 2) + varint(1) + "z";
    QTest::newRow("packed repeated") << lengthDelimited(7, varint(1) + varint(300) + varint(2));
    QTest::newRow("string past the end") << tag(5, 2) + varint(10) + "abc";
    QTest::newRow("double cut short") << tag(4, 1) + QByteArray(3, '\1');
    // Nine 0xff bytes and a closing 0x7f make the longest varint a 64-bit value can use.
    QTest::newRow("value of ten bytes") << tag(2, 0) + QByteArray(9, '\xff') + QByteArray(1, '\x7f');
    // The length is padded with 0x80 continuation bytes, so its value is 0 spread over ten bytes.
    QTest::newRow("overlong length") << tag(5, 2) + QByteArray(9, '\x80') + QByteArray(1, '\x00');
    // The tag is 0x08 (field 1, varint) padded with continuation bytes.
    QTest::newRow("overlong tag") << QByteArray("\x88\x80\x80\x00", 4) + varint(1);
    // One byte longer than the ten that a 64-bit varint can take.
    QTest::newRow("varint of eleven bytes") << tag(1, 0) + QByteArray(10, '\xff') + QByteArray(1, '\x01');
    QTest::newRow("field number 0") << tag(0, 0) + varint(1);
    QTest::newRow("tag cut short") << QByteArray("\x80", 1);
}

void TestProtoMsg::decodesLikeTheLibrary()
{
    QFETCH(QByteArray, bytes);
    YProtoMsg msg;
    QVERIFY(msg.create(QStringLiteral("Flat.proto"), QStringLiteral("Flat.all")));
    const bool ok = msg.parse(bytes);

    // A fresh message of the same type from New() is the reference. Content is compared through
    // serialization only when both sides accepted the bytes.
    std::unique_ptr<google::protobuf::Message> reference(msg.message()->New());
    QCOMPARE(ok, reference->ParseFromArray(bytes.constData(), bytes.size()));
    if (ok)
        QCOMPARE(msg.serialize(), QByteArray::fromStdString(reference->SerializeAsString()));
}

// parse replaces what was there: the text set before is gone, the i32 from the first parse is gone
// after the second, and numbers keeps one element instead of reaching two.
void TestProtoMsg::parseReplacesEarlierContent()
{
    YProtoMsg msg;
    QVERIFY(msg.create(QStringLiteral("Flat.proto"), QStringLiteral("Flat.all")));
    QVERIFY(msg.setString(QStringLiteral("text"), QStringLiteral("set before")));
    QVERIFY(msg.parse(tag(1, 0) + varint(1)));
    QVERIFY(!msg.hasField(QStringLiteral("text")));

    QVERIFY(msg.parse(tag(7, 0) + varint(9)));
    QVERIFY(!msg.hasField(QStringLiteral("i32")));
    QCOMPARE(msg.fieldSize(QStringLiteral("numbers")), 1);
    QVERIFY(msg.parse(tag(7, 0) + varint(8)));
    QCOMPARE(msg.fieldSize(QStringLiteral("numbers")), 1);
}

// A message made before releaseDefinitions stays readable and serializable afterwards: 0x2a is
// tag(5, 2), then length 4, then "late". New messages of that type can no longer be made.
void TestProtoMsg::messageOutlivesRelease()
{
    auto msg = YProtoMsgPtr::create();
    QVERIFY(msg->create(kProbeFile, kProbe));
    QVERIFY(msg->setString(QStringLiteral("text"), QStringLiteral("late")));
    releaseDefinitions();

    // Receivers may still hold messages at exit; they must stay readable and free cleanly.
    QString text;
    QVERIFY(msg->getString(QStringLiteral("text"), &text));
    QCOMPARE(text, QStringLiteral("late"));
    QCOMPARE(msg->serialize(), QByteArray::fromHex("2a046c617465"));
    msg.reset();

    YProtoMsg after;
    QVERIFY(!after.tryCreate(kProbeFile, kProbe));
}

class Receiver final : public QObject
{
    Q_OBJECT
public:
    YProtoMsgPtr got;
public slots:
    // Keeps the pointer it is given, so the test can compare it with the one it sent.
    void take(YProtoMsgPtr msg) { got = msg; }
};

void TestProtoMsg::travelsThroughQueuedCalls()
{
    auto msg = YProtoMsgPtr::create();
    QVERIFY(msg->create(kProbeFile, kProbe));
    // The queued call below needs YProtoMsgPtr registered as a metatype.
    QVERIFY(QMetaType::type("YProtoMsgPtr") != QMetaType::UnknownType);

    Receiver receiver;
    QVERIFY(QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection, Q_ARG(YProtoMsgPtr, msg)));
    // A queued call waits for the event loop, so nothing has arrived yet. QTRY_VERIFY then spins
    // the loop until it does.
    QVERIFY(receiver.got.isNull());
    QTRY_VERIFY(!receiver.got.isNull());
    // The same object arrives, not a copy.
    QCOMPARE(receiver.got.data(), msg.data());
}

void TestProtoMsg::fatalPaths_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");

    const QString create = QStringLiteral("make proto消息失败，可能是proto文件丢失或损坏");
    // Two texts: one for a failed create and one for a field name that does not exist.
    const QString field = QStringLiteral("protoMsg访问了不存在的field。");
    QTest::newRow("missing definition") << "missingDefinition" << create;
    QTest::newRow("broken definition") << "brokenDefinition" << create;
    QTest::newRow("missing field, getter") << "missingFieldGet" << field;
    // "Text" differs from the declared "text" only in case, and it still counts as missing.
    QTest::newRow("field names are exact") << "missingFieldSet" << field;
    QTest::newRow("missing field, hasField") << "missingFieldHas" << field;
}

void TestProtoMsg::fatalPaths()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);

    // Prepares the temporary directory that the child runs in. checkFatalChild returns a
    // description of any mismatch, and an empty string when there is none.
    QVERIFY(installStandInRepairer(m_dir->path()));
    const QString differs = checkFatalChild(mode, m_dir->path(), text);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// childMain handles the child runs that fatalPaths starts.
YANTO_TEST_MAIN_WITH_CHILD(TestProtoMsg, childMain)
#include "tst_protomsg.moc"
