/*
 * Tests YUpdatePackage: a package built in memory must survive serialize and parse, then install
 * into a folder by replacing files, creating subfolders and leaving no staging folder behind.
 * rawPackage writes the byte format by hand so parse can be fed packages the writer would not
 * produce, and each of those must be refused with a message. A last test checks that install
 * refuses a target whose subfolder is a symbolic link before it writes any file.
 */
#include "YUpdatePackage.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One entry written by hand, so the tests can build what the writer never would.
QByteArray rawPackage(const QList<std::tuple<QByteArray, quint8, QByteArray>> &entries, const QByteArray &tail = {})
{
    // Layout written here: the 6-byte magic, a big-endian 32-bit entry count, then per entry a
    // 16-bit path length, the path bytes, a type byte, a fixed mode 0644 and a 64-bit data length
    // ahead of the data. tail goes after the last entry and is not counted.
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    s.writeRawData("YPKG1\n", 6);
    s << quint32(entries.size());
    for (const auto &[path, type, data] : entries) {
        s << quint16(path.size());
        s.writeRawData(path.constData(), int(path.size()));
        s << type << quint32(0644) << quint64(data.size());
        s.writeRawData(data.constData(), int(data.size()));
    }
    s.writeRawData(tail.constData(), int(tail.size()));
    return out;
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, so checks compare against an empty array
    // instead of failing on the open.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestUpdatePackage final : public QObject
{
    Q_OBJECT

private slots:
    void roundTripAndInstall();
    void refusesUnsafePackages_data();
    void refusesUnsafePackages();
    void refusesLinkedFolderInTarget();
};

void TestUpdatePackage::roundTripAndInstall()
{
    // The three entries cover an executable with mode 0755, a nested path with non-ASCII
    // characters and a file with no data.
    YUpdatePackage package;
    package.entries = {{QStringLiteral("YantoLive"), 0755, "new program"},
                       {QStringLiteral("skin/新皮肤/style.qss"), 0644, "QWidget{}"},
                       {QStringLiteral("empty.txt"), 0644, QByteArray()}};
    YUpdatePackage parsed;
    QString error;
    QVERIFY2(YUpdatePackage::parse(package.serialize(), &parsed, &error), qPrintable(error));
    QCOMPARE(parsed.entries.size(), 3);
    QCOMPARE(parsed.entries[1].path, QStringLiteral("skin/新皮肤/style.qss"));

    QTemporaryDir dir;
    QFile old(dir.filePath(QStringLiteral("YantoLive")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old program");
    old.close();
    // The target already holds an old YantoLive, so install must overwrite it, give it the
    // executable bit, create skin/新皮肤 and still write the empty file.
    QVERIFY2(parsed.install(dir.path(), &error), qPrintable(error));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("YantoLive"))), QByteArray("new program"));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("YantoLive"))).isExecutable());
    QCOMPARE(readFile(dir.filePath(QStringLiteral("skin/新皮肤/style.qss"))), QByteArray("QWidget{}"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("empty.txt"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".yanto-update-staging"))));
}

void TestUpdatePackage::refusesUnsafePackages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    using E = std::tuple<QByteArray, quint8, QByteArray>;
    QTest::newRow("parent folder") << rawPackage({E{"../evil", 0, "x"}});
    QTest::newRow("parent inside") << rawPackage({E{"skin/../../evil", 0, "x"}});
    QTest::newRow("absolute") << rawPackage({E{"/tmp/evil", 0, "x"}});
    QTest::newRow("backslash") << rawPackage({E{"..\\evil", 0, "x"}});
    QTest::newRow("empty part") << rawPackage({E{"skin//x", 0, "x"}});
    QTest::newRow("dot part") << rawPackage({E{"./x", 0, "x"}});
    QTest::newRow("empty path") << rawPackage({E{"", 0, "x"}});
    // Type byte 1 carries a folder path as its data; every accepted raw entry in these tests uses
    // type 0.
    QTest::newRow("link entry") << rawPackage({E{"lib", 1, "/etc"}});
    QTest::newRow("twice") << rawPackage({E{"a", 0, "1"}, E{"a", 0, "2"}});
    QTest::newRow("invalid utf-8") << rawPackage({E{"a\xff", 0, "1"}});
    QTest::newRow("bytes after the end") << rawPackage({E{"a", 0, "1"}}, "junk");
    // The entry declares 5 data bytes, but chopping 2 leaves only 3, so the package ends inside
    // the entry.
    QTest::newRow("cut short") << rawPackage({E{"a", 0, "12345"}}).chopped(2);
    QTest::newRow("wrong magic") << QByteArray("PK\x03\x04 zip file");
    QByteArray hugeCount = rawPackage({});
    // Bytes 0..5 are the magic and 6..9 the big-endian count, so byte 9 is its lowest: the count
    // changes from 0 to 255 while no entry follows.
    hugeCount[9] = char(0xff);
    QTest::newRow("absurd entry count") << hugeCount;
}

void TestUpdatePackage::refusesUnsafePackages()
{
    QFETCH(QByteArray, bytes);
    YUpdatePackage parsed;
    QString error;
    // Every row must fail and explain why; what parsed holds after a failure is not checked.
    QVERIFY(!YUpdatePackage::parse(bytes, &parsed, &error));
    QVERIFY(!error.isEmpty());
}

void TestUpdatePackage::refusesLinkedFolderInTarget()
{
    QTemporaryDir target;
    QTemporaryDir outside;
    // skin in the target is a symbolic link to another temporary folder, so writing skin/a.qss
    // would land outside the target.
    QVERIFY(QFile::link(outside.path(), target.filePath(QStringLiteral("skin"))));
    YUpdatePackage package;
    package.entries = {{QStringLiteral("marker.txt"), 0644, "new"}, {QStringLiteral("skin/a.qss"), 0644, "x"}};
    QString error;
    // marker.txt comes first in the list, yet it must not exist afterwards: the linked folder is
    // found before any entry is written.
    QVERIFY(!package.install(target.path(), &error));
    QVERIFY(error.contains(QLatin1String("skin")));
    // Refused before anything was written.
    QVERIFY(QDir(outside.path()).isEmpty());
    QVERIFY(!QFile::exists(target.filePath(QStringLiteral("marker.txt"))));
}

QTEST_APPLESS_MAIN(TestUpdatePackage)
#include "tst_updatepackage.moc"
