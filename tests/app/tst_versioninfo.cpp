/*
 * Tests versionInfoString, which reads a named field from the version block inside a program file,
 * and versionFieldFromBlock, which parses a block given as bytes. Deployed programs must report
 * the project version as four dotted numbers. Files that lack a block, are cut short or have
 * damaged headers must return false and clear the output string.
 */
#include "YOsVersion.h"
#include "YVersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestVersionInfo final : public QObject
{
    Q_OBJECT

private slots:
    void builtPrograms_data();
    void builtPrograms();
    void filesWithoutVersion_data();
    void filesWithoutVersion();
    void block_data();
    void block();

private:
    QTemporaryDir m_dir;
};

void TestVersionInfo::builtPrograms_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("field");
    QTest::newRow("YantoLive FileVersion") << "YantoLive" << "FileVersion";
    QTest::newRow("YantoLive ProductVersion") << "YantoLive" << "ProductVersion";
    QTest::newRow("repairer FileVersion") << "repairer" << "FileVersion";
    QTest::newRow("repairer ProductVersion") << "repairer" << "ProductVersion";
}

void TestVersionInfo::builtPrograms()
{
    QFETCH(QString, program);
    QFETCH(QString, field);
    const QString path = qEnvironmentVariable("YANTO_DEPLOY_DIR") + QLatin1Char('/') + program;
    QVERIFY2(QFile::exists(path), qPrintable(path));

    // The output starts as "stale", which shows that the call overwrites it on success and empties
    // it on failure.
    QString out = QStringLiteral("stale");
    QVERIFY(versionInfoString(path, field, &out));
    QCOMPARE(out, QStringLiteral(YANTO_PROJECT_VERSION));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(out).hasMatch());

    // A field the block does not hold.
    out = QStringLiteral("stale");
    QVERIFY(!versionInfoString(path, QStringLiteral("CompanyName"), &out));
    QVERIFY(out.isEmpty());
}

void TestVersionInfo::filesWithoutVersion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // written unless null
    // The deployed program's bytes are read once here, as a real header that the rows below damage
    // in different ways.
    const QByteArray elf = [] {
        QFile f(qEnvironmentVariable("YANTO_DEPLOY_DIR") + QStringLiteral("/YantoLive"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // This program links the reader but has no block of its own.
    QTest::newRow("program linking the reader") << QString() << QByteArray();
    // A name with null contents creates no file, so the path is missing. QByteArray("") is empty
    // but not null, so "empty" becomes a zero-byte file.
    QTest::newRow("missing file") << "absent" << QByteArray();
    QTest::newRow("empty file") << "empty" << QByteArray("");
    QTest::newRow("text file") << "notes.txt" << QByteArray("FileVersion 1.0.0.1\n");
    QTest::newRow("elf magic only") << "magic" << QByteArray("\x7f" "ELF\x02\x01\x01", 7);
    QTest::newRow("truncated program") << "head" << elf.left(4096);
    QByteArray wildOffset = elf;
    // Section table offset far past the end of the file.
    for (int i = 0; i < 8; ++i)
        wildOffset[0x28 + i] = char(0x7f);
    QTest::newRow("section table past the end") << "wild" << wildOffset;
    QByteArray hugeCount = elf;
    // Bytes 0x3C to 0x3F get 0xff, 0xff, 0xfe, 0xff. The reader must give up rather than act on
    // these counts.
    hugeCount[0x3C] = char(0xff);
    hugeCount[0x3D] = char(0xff);
    hugeCount[0x3E] = char(0xfe);
    hugeCount[0x3F] = char(0xff);
    QTest::newRow("bogus section counts") << "counts" << hugeCount;
}

void TestVersionInfo::filesWithoutVersion()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    // An empty name tests this test program itself.
    QString path = QCoreApplication::applicationFilePath();
    if (!name.isEmpty()) {
        path = m_dir.filePath(name);
        if (!contents.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
    }
    QString out = QStringLiteral("stale");
    QVERIFY(!versionInfoString(path, QStringLiteral("FileVersion"), &out));
    QVERIFY(out.isEmpty());
}

void TestVersionInfo::block_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("value");

    // The block starts with the magic "YVB1", followed by NUL-terminated key and value strings in
    // turn, and ends with an empty key. The length must be given because of the embedded NULs: 5 +
    // 12 + 8 + 15 + 8 bytes plus the closing NUL make 49, and the 50th byte is the literal's own
    // terminator.
    const QByteArray good("YVB1\0FileVersion\0" "2.3.4.5\0ProductVersion\0" "9.9.9.9\0\0", 50);
    QTest::newRow("first") << good << "FileVersion" << true << "2.3.4.5";
    QTest::newRow("second") << good << "ProductVersion" << true << "9.9.9.9";
    QTest::newRow("case matters") << good << "fileversion" << false << "";
    // Only key positions are matched, so a value is never found as a field, and an empty field
    // does not match the empty closing key.
    QTest::newRow("a value is not a key") << good << "2.3.4.5" << false << "";
    QTest::newRow("empty field") << good << "" << false << "";
    QTest::newRow("wrong magic") << QByteArray("XVB1\0FileVersion\0" "1\0", 20) << "FileVersion"
                                 << false << "";
    QTest::newRow("key without value") << QByteArray("YVB1\0FileVersion", 16) << "FileVersion"
                                       << false << "";
    // A key placed after the empty closing key is never read.
    QTest::newRow("after the terminator")
        << QByteArray("YVB1\0\0FileVersion\0" "1\0", 21) << "FileVersion" << false << "";
}

void TestVersionInfo::block()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, field);
    QFETCH(bool, found);
    QFETCH(QString, value);
    // The output starts empty and is compared even when the call fails, so a miss must leave it
    // empty.
    QString out;
    QCOMPARE(versionFieldFromBlock(block, field, &out), found);
    QCOMPARE(out, value);
}

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
