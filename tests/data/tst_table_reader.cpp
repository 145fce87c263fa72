/*
 * Checks the low-level table reader and its cell helpers, then the status-text table built on
 * them. readTable and readTableData fill a name-to-position column map and the raw row array, and
 * report false for any container they cannot use. tableCell picks a row's cell by column name, and
 * cellText, cellInt and cellBool convert it. YReturnStatus is a shared instance that is reset and
 * seeded with two codes before each row, so a load's effect on existing codes can be seen.
 */
#include "YReturnStatus.h"
#include "YTableReader.h"

#include <QTemporaryDir>
#include <QtTest>

class TestTableReader final : public QObject
{
    Q_OBJECT

private slots:
    void container_data();
    void container();
    void missingFile();
    void cells_data();
    void cells();
    void statusTable_data();
    void statusTable();
};

void TestTableReader::container_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("columns"); // name=index, sorted
    QTest::addColumn<int>("rows");

    // The null row still counts: the reader hands back the raw row array and leaves skipping null
    // rows to its callers.
    QTest::newRow("plain") << QByteArray(R"({"keys":["a","b"],"values":[[1,2],[3,4],null]})")
                           << true << "a=0 b=1" << 3;
    // A repeated name maps to its last position, 2 rather than 0.
    QTest::newRow("name twice keeps last position")
        << QByteArray(R"({"keys":["a","b","a"],"values":[]})") << true << "a=2 b=1" << 0;
    QTest::newRow("keys without values is an empty table")
        << QByteArray(R"({"keys":["a"]})") << true << "a=0" << 0;
    QTest::newRow("values without keys") << QByteArray(R"({"values":[[1]]})") << true << "" << 1;
    // An explicit null for either part fails, while a missing part does not. When values is null,
    // the columns already read from keys are still reported.
    QTest::newRow("keys null") << QByteArray(R"({"keys":null,"values":[]})") << false << "" << 0;
    QTest::newRow("values null") << QByteArray(R"({"keys":["a"],"values":null})") << false
                                 << "a=0" << 0;
    QTest::newRow("not json") << QByteArray("{\"keys\":[") << false << "" << 0;
    QTest::newRow("empty file") << QByteArray() << false << "" << 0;
    // A key that is not a string is skipped but still takes its position, so b stays at 1.
    QTest::newRow("non-string key is skipped, positions kept")
        << QByteArray(R"({"keys":[7,"b"],"values":[]})") << true << "b=1" << 0;
}

void TestTableReader::container()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(QString, columns);
    QFETCH(int, rows);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("t.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();

    YTableColumns cols;
    QJsonArray rowList;
    QCOMPARE(readTable(file.fileName(), cols, rowList), ok);
    QStringList names;
    // Columns are turned into sorted name=index text, so the map's iteration order does not
    // matter.
    for (auto it = cols.cbegin(); it != cols.cend(); ++it)
        names << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    names.sort();
    QCOMPARE(names.join(QLatin1Char(' ')), columns);
    QCOMPARE(rowList.size(), rows);
}

void TestTableReader::missingFile()
{
    YTableColumns cols;
    QJsonArray rows;
    QVERIFY(!readTable(QStringLiteral("/nonexistent/table.json"), cols, rows));
}

void TestTableReader::cells_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("flag");

    // keys: s, n, b
    QTest::newRow("string") << QByteArray(R"(["x", 1, true])") << "s" << "x" << 0 << false;
    // cellText turns numbers into text and cellInt reads numeric text, so the two views agree for
    // both kinds of cell.
    QTest::newRow("integer") << QByteArray(R"(["x", 42, true])") << "n" << "42" << 42 << false;
    QTest::newRow("numeric text") << QByteArray(R"(["17", 1, true])") << "s" << "17" << 17 << false;
    // A fraction, or a value too large for an int such as 1e12, gives 0 from cellInt, while
    // cellText still shows the value, 1e12 as its full digits.
    QTest::newRow("fraction is no int") << QByteArray(R"(["x", 1.5, true])") << "n" << "1.5" << 0
                                        << false;
    QTest::newRow("bool") << QByteArray(R"(["x", 1, true])") << "b" << "" << 0 << true;
    // A row shorter than the column's position, or an unknown column, gives a default cell: empty
    // text, 0 and false.
    QTest::newRow("beyond row end is default") << QByteArray(R"(["x"])") << "b" << "" << 0 << false;
    QTest::newRow("unknown column is default") << QByteArray(R"(["x", 1, true])") << "zz" << ""
                                               << 0 << false;
    QTest::newRow("huge number is no int") << QByteArray(R"(["x", 1e12, true])") << "n"
                                           << "1000000000000" << 0 << false;
}

void TestTableReader::cells()
{
    QFETCH(QByteArray, row);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(bool, flag);

    YTableColumns cols;
    QJsonArray rows;
    // The single row is spliced into a fixed header, so each data row gives only the cells and the
    // column to read.
    QVERIFY(readTableData(R"({"keys":["s","n","b"],"values":[)" + row + "]}", cols, rows));
    const QJsonValue cell = tableCell(rows.at(0).toArray(), cols, column);
    QCOMPARE(cellText(cell), text);
    QCOMPARE(cellInt(cell), number);
    QCOMPARE(cellBool(cell), flag);
}

void TestTableReader::statusTable_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("zh");
    QTest::addColumn<QString>("en");

    // Columns are found by name, so any order works. The checks read zh_cn as language 0 and en as
    // language 2.
    QTest::newRow("columns in any order")
        << QByteArray(R"({"keys":["en","status","tw_cn","zh_cn","name"],)"
                      R"("values":[["bad","11","錯","错","N"],null]})")
        << true << 11 << "错" << "bad";
    QTest::newRow("status that is no number lands on 0")
        << QByteArray(R"({"keys":["status","name","zh_cn","tw_cn","en"],"values":[["x","N","零","零","zero"]]})")
        << true << 0 << "零" << "zero";
    // Without the en column nothing is stored: loadTable returns false and code 11 keeps its
    // seeded texts.
    QTest::newRow("missing column stores nothing")
        << QByteArray(R"({"keys":["status","name","zh_cn","tw_cn"],"values":[["11","N","新","新"]]})")
        << false << 11 << "旧" << "old";
    QTest::newRow("short row gives empty texts")
        << QByteArray(R"({"keys":["status","name","zh_cn","tw_cn","en"],"values":[["11","N","短"]]})")
        << true << 11 << "短" << "";
    // For code -200 the file's texts are ignored, and both languages give the same fixed text.
    QTest::newRow("network error text is fixed")
        << QByteArray(R"({"keys":["status","name","zh_cn","tw_cn","en"],"values":[["-200","N","别的","別的","x"]]})")
        << true << -200 << "网络错误" << "网络错误";
}

void TestTableReader::statusTable()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(int, code);
    QFETCH(QString, zh);
    QFETCH(QString, en);

    // Dropping the shared table makes each row start with only the two codes seeded below.
    YReturnStatus::destroyInstance();
    const QSharedPointer<YReturnStatus> table = YReturnStatus::instance();
    table->setEntry(11, "old", "旧", "舊", "old");
    table->setEntry(12, "keep", "保留", "保留", "keep");

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("status.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();

    QCOMPARE(table->loadTable(file.fileName()), ok);
    QCOMPARE(table->text(code, 0), zh);
    QCOMPARE(table->text(code, 2), en);
    // Codes the table does not name keep their texts.
    QCOMPARE(table->text(12, 0), QStringLiteral("保留"));
}

QTEST_GUILESS_MAIN(TestTableReader)
#include "tst_table_reader.moc"
