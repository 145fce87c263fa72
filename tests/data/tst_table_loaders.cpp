/*
 * Feeds the gift, stamp and cute-number managers files in a keys/values table form built in
 * memory, then checks what each one keeps. The table helper writes a header of column names and
 * one array of cells per row in column order, so a test drops a column simply by removing it from
 * the list. Each manager is a process-wide instance, so a load replaces or merges into state left
 * by earlier slots. initTestCase sets the icon directory and a fixed clock before any slot runs.
 */
#include "YCuteNumberMgr.h"
#include "YGiftListMgr.h"
#include "YGlobalConfig.h"
#include "YUserStampMgr.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The full set of gift columns, in the order the header lists them. A file whose header lacks one
// of them is expected to fail to load; the test drops sequenceid.
const QStringList kGiftColumns{"alterdatetime", "animationname", "descs", "duration", "endtime",
                               "giftid", "giftlabelid", "giftname", "gifttype", "id",
                               "pranktype", "price", "sequenceid", "showarea", "starttime",
                               "valid"};
// The cute-number columns. cuteNumbersExpiryAndKeep drops operatorloginname to make a file that
// must be rejected.
const QStringList kCuteColumns{"cutenumber", "cutetypeid", "datatype", "endtime", "id",
                               "istimerange", "operatorloginname", "sociatynumber",
                               "starttime", "type", "updatetime"};

// Builds a keys/values file from rows given as column -> cell; a row that is not an
// object is written as JSON null.
QByteArray table(const QStringList &columns, const QList<QJsonValue> &rows)
{
    QJsonArray values;
    for (const QJsonValue &row : rows) {
        if (!row.isObject()) {
            values.append(QJsonValue::Null);
            continue;
        }
        QJsonArray cells;
        // Cells follow the column list, not the object's key order, so every row has one entry per
        // column and a key the row lacks still holds its position.
        for (const QString &column : columns)
            cells.append(row.toObject().value(column));
        values.append(cells);
    }
    return QJsonDocument(QJsonObject{{"keys", QJsonArray::fromStringList(columns)},
                                     {"values", values}})
        .toJson(QJsonDocument::Compact);
}

// One gift row. Columns it does not set are absent from the object, so their cells carry no value.
QJsonObject gift(const QString &id, const QString &name, bool valid, int price = 10)
{
    return QJsonObject{{"giftid", id},        {"giftname", name},  {"valid", valid},
                       {"price", price},      {"gifttype", 3},     {"pranktype", 1},
                       {"endtime", "2030-01-02 03:04:05"}};
}

QJsonObject cute(const QString &user, const QString &number, const QString &end)
{
    // datatype is given as the number 5, but the manager is expected to give it back as the text
    // "5".
    return QJsonObject{{"sociatynumber", user}, {"cutenumber", number}, {"cutetypeid", "2"},
                       {"datatype", 5},         {"endtime", end}};
}

} // namespace

class TestTableLoaders final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void giftRows();
    void giftMissingColumnEmptiesMap();
    void stampPrices_data();
    void stampPrices();
    void stampMissingColumn();
    void cuteNumbersExpiryAndKeep();
    void cuteIcons();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestTableLoaders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Icon local paths are built under this directory, as cuteIcons checks.
    YGlobalConfig::instance()->setValue(QStringLiteral("iconDir"), m_dir.filePath("icons"));
    // Pins the manager's clock to a fixed moment, so each end time in cuteNumbersExpiryAndKeep
    // falls on a known side of it: the row marked expired is earlier, and the others are later.
    YCuteNumberMgr::instance()->setClockForTesting(
        [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); });
}

// Writes the bytes under the temporary directory and returns the path, or an empty string if the
// file cannot be opened. The QFile closes when it goes out of scope, so the data is on disk before
// a manager reads it.
QString TestTableLoaders::write(const QString &name, const QByteArray &bytes)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return file.fileName();
}

void TestTableLoaders::giftRows()
{
    // Six rows: a valid gift, an invalid one, a null row, two rows sharing id g3, and g4, whose
    // end time does not parse. Three gifts survive, because the invalid and null rows are dropped
    // and the repeated id is stored once.
    const QString path = write("gifts.json", table(kGiftColumns, {
        gift("g1", "玫瑰", true, 1), gift("g2", "invalid", false), QJsonValue(),
        gift("g3", "first", true), gift("g3", "second", true, 99),
        QJsonObject{{"giftid", "g4"}, {"valid", true}, {"endtime", "not a date"}}}));
    YGiftListMgr *mgr = YGiftListMgr::instance();
    QVERIFY(mgr->load(path));

    QCOMPARE(mgr->gifts().size(), 3);
    QVERIFY(!mgr->gifts().contains("g2"));
    QCOMPARE(mgr->giftName("g1"), QStringLiteral("玫瑰"));
    QCOMPARE(mgr->gift("g1").price, 1);
    QCOMPARE(mgr->gift("g1").gifttype, 3);
    QCOMPARE(mgr->gift("g1").pranktype, 1);
    const QDateTime end = QDateTime::fromString("2030-01-02 03:04:05", "yyyy-MM-dd HH:mm:ss");
    // endtime is held as an int of seconds since the epoch, read from the same text and format,
    // which QDateTime parses as local time.
    QCOMPARE(mgr->gift("g1").endtime, static_cast<int>(end.toSecsSinceEpoch()));
    // A later row with the same id wins.
    QCOMPARE(mgr->giftName("g3"), QStringLiteral("second"));
    QCOMPARE(mgr->gift("g3").price, 99);
    // An end time that does not parse gives 0 instead of dropping the row.
    QCOMPARE(mgr->gift("g4").endtime, 0);
    // An unknown id gives an empty name rather than an error.
    QCOMPARE(mgr->giftName("nope"), QString());
}

void TestTableLoaders::giftMissingColumnEmptiesMap()
{
    YGiftListMgr *mgr = YGiftListMgr::instance();
    // A good load comes first, so the empty map afterwards shows that a failed load clears earlier
    // contents instead of keeping them.
    QVERIFY(mgr->load(write("gifts-ok.json", table(kGiftColumns, {gift("g1", "a", true)}))));
    QCOMPARE(mgr->gifts().size(), 1);

    // Never read, but required all the same.
    QStringList columns = kGiftColumns;
    columns.removeAll("sequenceid");
    QVERIFY(!mgr->load(write("gifts-short.json", table(columns, {gift("g1", "a", true)}))));
    QVERIFY(mgr->gifts().isEmpty());
}

void TestTableLoaders::stampPrices_data()
{
    QTest::addColumn<QJsonValue>("prices");
    QTest::addColumn<int>("price30");
    QTest::addColumn<int>("price60");

    // prices is split on ';' into the 30 and 60 prices. A missing part, text that is no number, an
    // empty string or an absent cell each give 0.
    QTest::newRow("both") << QJsonValue("30;60") << 30 << 60;
    QTest::newRow("one part") << QJsonValue("100") << 100 << 0;
    QTest::newRow("not numbers") << QJsonValue("x;y") << 0 << 0;
    QTest::newRow("empty") << QJsonValue("") << 0 << 0;
    QTest::newRow("missing cell") << QJsonValue() << 0 << 0;
}

void TestTableLoaders::stampPrices()
{
    QFETCH(QJsonValue, prices);
    QFETCH(int, price30);
    QFETCH(int, price60);

    const QStringList columns{"stampId", "name", "grade", "prices"};
    QJsonObject row{{"stampId", "5"}, {"name", "大神"}, {"grade", 2}};
    // The "missing cell" row passes a null value, so the row object gets no prices key at all.
    if (!prices.isNull())
        row.insert("prices", prices);
    // A second, null row is added and must not count. Stamp "5" is looked up by text in stamps()
    // and by number in stampName.
    QVERIFY(YUserStampMgr::instance()->load(write("stamps.json", table(columns, {row, QJsonValue()}))));

    const QHash<QString, YStampInfo> &stamps = YUserStampMgr::instance()->stamps();
    QCOMPARE(stamps.size(), 1);
    QCOMPARE(stamps.value("5").price30, price30);
    QCOMPARE(stamps.value("5").price60, price60);
    QCOMPARE(stamps.value("5").grade, 2);
    QCOMPARE(YUserStampMgr::instance()->stampName(5), QStringLiteral("大神"));
}

void TestTableLoaders::stampMissingColumn()
{
    YUserStampMgr *mgr = YUserStampMgr::instance();
    QVERIFY(mgr->load(write("s1.json", table({"stampId", "name", "grade", "prices"},
                                             {QJsonObject{{"stampId", "1"}, {"name", "a"}}}))));
    QCOMPARE(mgr->stamps().size(), 1);
    // Without the prices column the load fails and the map from the first load is emptied, as with
    // gifts.
    QVERIFY(!mgr->load(write("s2.json", table({"stampId", "name", "grade"},
                                              {QJsonObject{{"stampId", "1"}}}))));
    QVERIFY(mgr->stamps().isEmpty());
}

void TestTableLoaders::cuteNumbersExpiryAndKeep()
{
    YCuteNumberMgr *mgr = YCuteNumberMgr::instance();
    // User 400's row is the one the second file renumbers; the trailing null row is skipped.
    QVERIFY(mgr->loadNumbers(write("cute1.json", table(kCuteColumns, {
        cute("100", "888", "2027-01-01 00:00:00"),
        cute("200", "666", "2026-05-31 23:59:59"), // expired
        cute("300", "777", ""),                     // no time limit
        cute("400", "999", "2027-01-01 00:00:00"), QJsonValue()}))));

    QVERIFY(mgr->hasCuteNumber("100"));
    QCOMPARE(mgr->cuteNumber("100").cutenumber, QStringLiteral("888"));
    QCOMPARE(mgr->cuteNumber("100").cutetypeid, QStringLiteral("2"));
    // datatype was written as a number but comes back as text.
    QCOMPARE(mgr->cuteNumber("100").datatype, QStringLiteral("5"));
    QVERIFY(!mgr->hasCuteNumber("200"));
    // An expired user is not stored at all, so its lookup gives an empty record.
    QCOMPARE(mgr->cuteNumber("200").cutenumber, QString());
    QVERIFY(mgr->hasCuteNumber("300"));

    // The second file drops user 100 and renumbers 400: 100 stays, 400 is replaced.
    QVERIFY(mgr->loadNumbers(write("cute2.json", table(kCuteColumns, {
        cute("400", "111", "2027-01-01 00:00:00")}))));
    QCOMPARE(mgr->cuteNumber("100").cutenumber, QStringLiteral("888"));
    QCOMPARE(mgr->cuteNumber("400").cutenumber, QStringLiteral("111"));

    // A broken file changes nothing.
    QStringList columns = kCuteColumns;
    columns.removeAll("operatorloginname");
    QVERIFY(!mgr->loadNumbers(write("cute3.json", table(columns, {cute("500", "1", "")}))));
    QVERIFY(!mgr->hasCuteNumber("500"));
    // The earlier numbers survive the rejected file, unlike the gift and stamp maps, which a
    // failed load empties.
    QVERIFY(mgr->hasCuteNumber("100"));
}

void TestTableLoaders::cuteIcons()
{
    YCuteNumberMgr *mgr = YCuteNumberMgr::instance();
    const QStringList columns{"alterdatetime", "icon", "id", "type"};
    // One id is given as a number and one as text; both are found by their text form.
    QVERIFY(mgr->loadIcons(write("icons.json", table(columns, {
        QJsonObject{{"id", 2}, {"icon", "http://127.0.0.1:1/i/2.png"}},
        QJsonObject{{"id", "7"}, {"icon", "http://127.0.0.1:1/i/7.png"}}, QJsonValue()}))));

    QCOMPARE(mgr->cuteIcon("2").id, QStringLiteral("2"));
    QCOMPARE(mgr->cuteIcon("2").iconUrl, QStringLiteral("http://127.0.0.1:1/i/2.png"));
    // The local path lies under the configured icon directory, with a file name that matches the
    // last segment of the icon URL.
    QCOMPARE(mgr->cuteIcon("2").localPath, m_dir.filePath("icons") + "/2.png");
    QCOMPARE(mgr->cuteIcon("2").name, QString());
    QCOMPARE(mgr->cuteIcon("7").localPath, m_dir.filePath("icons") + "/7.png");
    QCOMPARE(mgr->icons().size(), 2);

    // A file lacking the alterdatetime column fails even with no rows, and the two icons from the
    // earlier load stay.
    QVERIFY(!mgr->loadIcons(write("icons-bad.json", table({"icon", "id", "type"}, {}))));
    QCOMPARE(mgr->icons().size(), 2);
}

QTEST_GUILESS_MAIN(TestTableLoaders)
#include "tst_table_loaders.moc"
