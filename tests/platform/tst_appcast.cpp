/*
 * Tests the appcast update-feed reader in three parts. compareVersions orders dotted version
 * strings. parseAppcast turns RSS bytes into a YAppcast with its items and an ok flag or error
 * text. newestItem picks, from a parsed feed, the item to offer above a given current version.
 * Each data-driven test fills a row table in its _data slot and reads the rows back with QFETCH.
 */
#include "YAppcast.h"

#include <QtTest>

class TestAppcast final : public QObject
{
    Q_OBJECT

private slots:
    void compareVersions_data();
    void compareVersions();
    void readsItemsAndPicksNewest();
    void refusesWhatIsNotAFeed_data();
    void refusesWhatIsNotAFeed();
};

// Each row's expected value is the sign of compareVersions(a, b): 1 when a is newer, 0 when they
// tie, -1 when a is older.
void TestAppcast::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");

    QTest::newRow("equal") << "1.0.0.1" << "1.0.0.1" << 0;
    // Parts are compared as numbers, so 10 > 9 and the result is 1, although "1.10" sorts before
    // "1.9" as text.
    QTest::newRow("numeric, not text") << "1.10.0.0" << "1.9.0.0" << 1;
    QTest::newRow("missing parts are zero") << "1.0" << "1.0.0.0" << 0;
    QTest::newRow("longer is newer when the rest ties") << "1.0.0.1" << "1.0" << 1;
    QTest::newRow("leading zeros") << "1.02" << "1.2" << 0;
    QTest::newRow("older") << "0.9.9.9" << "1.0.0.0" << -1;
    QTest::newRow("huge part does not overflow") << "1.99999999999999999999" << "1.9" << 1;
    QTest::newRow("non-number part counts as zero") << "1.x" << "1.0" << 0;
    QTest::newRow("spaces around") << " 2.0 " << "2.0" << 0;
}

// Each row is checked in both directions, so the comparison must be antisymmetric: swapping a and
// b negates the result, and a tie of 0 stays 0.
void TestAppcast::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(::compareVersions(a, b), expected);
    QCOMPARE(::compareVersions(b, a), -expected);
}

void TestAppcast::readsItemsAndPicksNewest()
{
    // The items cover both places a version may sit (an enclosure attribute or a yu:version
    // element), a relative enclosure address, CDATA notes, an item with no enclosure and a
    // negative length.
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:yu="https://yanto.example/xml/update">
 <channel>
  <title>YantoLive</title>
  <item>
   <title>1.2</title>
   <description><![CDATA[<p>修复</p>]]></description>
   <enclosure url="pkg/1.2.ypk" length="10" yu:version="1.2" yu:dsaSignature="c2ln"/>
  </item>
  <item>
   <title>1.10</title>
   <yu:version>1.10</yu:version>
   <description>newest</description>
   <enclosure url="http://h/1.10.ypk" length="20" yu:dsaSignature="c2lnMg=="/>
  </item>
  <item><title>no package</title><yu:version>9.0</yu:version></item>
  <item><title>bad length</title><enclosure url="http://h/x" length="-5" yu:version="0.1"/></item>
 </channel>
</rss>)";
    const YAppcast feed = parseAppcast(xml, QUrl(QStringLiteral("http://host:1/app/appcast.xml")));
    QVERIFY2(feed.ok, qPrintable(feed.error));
    // All four items are kept, including those that cannot be installed; only newestItem leaves
    // them out.
    QCOMPARE(feed.items.size(), 4);
    QCOMPARE(feed.items[0].url, QUrl(QStringLiteral("http://host:1/app/pkg/1.2.ypk")));
    QCOMPARE(feed.items[0].notes, QStringLiteral("<p>修复</p>"));
    QCOMPARE(feed.items[0].signature, QByteArray("c2ln"));
    QCOMPARE(feed.items[1].version, QStringLiteral("1.10"));
    // The length "-5" is read as -1.
    QCOMPARE(feed.items[3].length, qint64(-1));

    // 9.0 has no package address and is not offered.
    const YAppcastItem *newest = newestItem(feed, QStringLiteral("1.0"));
    QVERIFY(newest);
    QCOMPARE(newest->version, QStringLiteral("1.10"));
    QCOMPARE(newest->length, qint64(20));
    // When the current version equals the newest installable one, nothing is offered and the
    // result is null.
    QVERIFY(!newestItem(feed, QStringLiteral("1.10")));
}

void TestAppcast::refusesWhatIsNotAFeed_data()
{
    QTest::addColumn<QByteArray>("xml");
    // Every row must come back with ok false, a non-empty error and no items.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << QByteArray("<rss><channel><item><title>x");
    QTest::newRow("html page") << QByteArray("<html><body>502</body></html>");
    QTest::newRow("not xml") << QByteArray("{\"version\":\"9\"}");
    QTest::newRow("nested items") << QByteArray("<rss><item><item/></item></rss>");
}

void TestAppcast::refusesWhatIsNotAFeed()
{
    QFETCH(QByteArray, xml);
    const YAppcast feed = parseAppcast(xml);
    QVERIFY(!feed.ok);
    QVERIFY(!feed.error.isEmpty());
    QVERIFY(feed.items.isEmpty());
}

// No QApplication is created, because these tests parse bytes only.
QTEST_APPLESS_MAIN(TestAppcast)
#include "tst_appcast.moc"
