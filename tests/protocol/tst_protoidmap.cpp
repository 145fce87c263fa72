/*
 * Tests the proto id map, which loads a JSON file into a two-way lookup between message names and
 * numeric ids. It covers four behaviours: loading members, keeping the previous map when a load
 * fails, deriving the .proto file from a name, and looking up ids. A failed id lookup ends the
 * process, so that case runs childMain in a child process and checks its fatal message. init
 * clears the global map before every test function, so no test sees entries left by another.
 */
#include "YProtoIdMap.h"
#include "YTestChild.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The file name is always Protokey.json, so each call overwrites the previous file in the same
// directory. An empty path is returned when opening fails.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("Protokey.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}

// Runs in the child process and loads the file by relative name. It returns 0 for a zero id and 3
// otherwise.
int childMain(const QString &mode)
{
    clearProtoIdMap();
    loadProtoIdMap(QStringLiteral("Protokey.json"));
    // Both return only when the map answers; otherwise the process ends here.
    const int id = protoIdForName(mode);
    return id == 0 ? 0 : 3;
}

} // namespace

class TestProtoIdMap final : public QObject
{
    Q_OBJECT

private slots:
    // Clears the process-wide map before each test function.
    void init() { clearProtoIdMap(); }

    void loadsMembers_data();
    void loadsMembers();
    void failedLoadKeepsMap_data();
    void failedLoadKeepsMap();
    void fileForName_data();
    void fileForName();
    void idForName();
    void idForNameMissingEndsProcess_data();
    void idForNameMissingEndsProcess();
};

void TestProtoIdMap::loadsMembers_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each entry has the form key=value and is split at the first equals sign.
    QTest::addColumn<QStringList>("present"); // key=value pairs that must be in the map
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("number value, name as key")
        << QByteArray(R"({"RoomCmd.enter": 1001})")
        << QStringList{"RoomCmd.enter=1001", "1001=RoomCmd.enter"} << QStringList();
    QTest::newRow("string value, id as key")
        << QByteArray(R"({"1001": "RoomCmd.enter"})")
        << QStringList{"RoomCmd.enter=1001", "1001=RoomCmd.enter"} << QStringList();
    QTest::newRow("string id as value")
        << QByteArray(R"({"RoomCmd.leave": "1002"})")
        << QStringList{"RoomCmd.leave=1002", "1002=RoomCmd.leave"} << QStringList();
    // Numeric ids are stored as integer text, so "1001.0" and "1001.00" must not appear as keys.
    QTest::newRow("number id as float text")
        << QByteArray(R"({"RoomCmd.enter": 1001.0, "UserCmd.login": 65535, "A.b": 123456})")
        << QStringList{"1001=RoomCmd.enter", "65535=UserCmd.login", "A.b=123456"} << QStringList{"1001.0", "1001.00"};
    // Only numbers and strings make entries. true, null, objects and arrays leave nothing in
    // either direction.
    QTest::newRow("other value kinds are skipped")
        << QByteArray(R"({"A.t": true, "A.n": null, "A.o": {"x": 1}, "A.a": [1], "A.ok": 7})")
        << QStringList{"A.ok=7", "7=A.ok"} << QStringList{"A.t", "A.n", "A.o", "A.a", "true", "1"};
    // A UTF-8 name must round-trip unchanged into the map.
    QTest::newRow("Chinese text survives")
        << QByteArray(R"({"3001": "房间.进入"})") << QStringList{QStringLiteral("房间.进入=3001")} << QStringList();
}

void TestProtoIdMap::loadsMembers()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    QTemporaryDir dir;
    QVERIFY(loadProtoIdMap(writeFile(dir, json)));
    for (const QString &pair : present) {
        const int eq = pair.indexOf(QLatin1Char('='));
        QCOMPARE(protoIdMapValue(pair.left(eq)), pair.mid(eq + 1));
    }
    for (const QString &key : absent)
        QVERIFY2(protoIdMapValue(key).isEmpty(), qPrintable(key));
}

void TestProtoIdMap::failedLoadKeepsMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("createFile");

    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("broken json") << QByteArray(R"({"UserCmd.login": )") << true;
    QTest::newRow("empty file") << QByteArray() << true;
}

void TestProtoIdMap::failedLoadKeepsMap()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, createFile);

    QTemporaryDir dir;
    // Loads a known map first so the failed load can be shown to leave it as it was.
    QVERIFY(loadProtoIdMap(writeFile(dir, R"({"UserCmd.login": 1})")));
    // In the missing case the path names a file that was never written.
    const QString path = createFile ? writeFile(dir, json) : dir.filePath(QStringLiteral("none.json"));
    QVERIFY(!loadProtoIdMap(path));
    // Both directions of the old entry must still be there.
    QCOMPARE(protoIdMapValue(QStringLiteral("UserCmd.login")), QStringLiteral("1"));
    QCOMPARE(protoIdMapValue(QStringLiteral("1")), QStringLiteral("UserCmd.login"));
}

void TestProtoIdMap::fileForName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");

    // The file is the text before the first dot plus ".proto"; later dots are ignored.
    QTest::newRow("plain") << "RoomCmd.enter" << "RoomCmd.proto";
    QTest::newRow("first dot only") << "RoomResult.Enter.Nested" << "RoomResult.proto";
    QTest::newRow("broadcast") << "LiveResult.LiveRoomSendGiftBroadcast" << "LiveResult.proto";
}

void TestProtoIdMap::fileForName()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(protoFileForName(name), file);
}

void TestProtoIdMap::idForName()
{
    QTemporaryDir dir;
    // Entries written as id-to-name and as name-to-id must both answer a lookup by name.
    QVERIFY(loadProtoIdMap(writeFile(dir, R"({"2003": "RoomResult.RoomActionBroadcast", "UserCmd.login": 1})")));
    QCOMPARE(protoIdForName(QStringLiteral("RoomResult.RoomActionBroadcast")), 2003);
    QCOMPARE(protoIdForName(QStringLiteral("UserCmd.login")), 1);
}

void TestProtoIdMap::idForNameMissingEndsProcess_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("name not in the map") << "RoomCmd.enter";
    // "0x10" is not decimal text, so it fails like a name that is absent.
    QTest::newRow("id text not decimal") << "Bad.id";
}

void TestProtoIdMap::idForNameMissingEndsProcess()
{
    QFETCH(QString, name);

    QTemporaryDir dir;
    writeFile(dir, R"({"Bad.id": "0x10", "UserCmd.login": 1})");
    QVERIFY(installStandInRepairer(dir.path()));

    // The child is expected to die with this message followed by the name. An empty return means
    // its exit matched.
    const QString differs = checkFatalChild(
        name, dir.path(), QStringLiteral("找不到正确的protoName to protoID映射，可能是Protokey.json文件丢失或损坏") + name);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// Lets the test binary also start as the child that runs childMain.
YANTO_TEST_MAIN_WITH_CHILD(TestProtoIdMap, childMain)
#include "tst_protoidmap.moc"
