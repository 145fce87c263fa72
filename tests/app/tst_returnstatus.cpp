/*
 * Checks the status-code text table of the YReturnStatus singleton. Each case writes a JSON
 * fixture into a temporary folder, loads it, and reads texts by code and language index, or
 * through statusText and logStatus, which follow the "Language" setting of YGlobalConfig. init and
 * cleanup destroy both singletons, so every data row starts from an empty table and fresh
 * settings.
 */
#include "YGlobalConfig.h"
#include "YReturnStatus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each row holds the code as decimal text, then the name, then one text per language. The data
// rows below show how damaged rows behave: code 8 given as a number and "9x" give no text, the
// four-cell row 7 has no third text, and the null and plain-string rows do not make load fail.
const QByteArray StatusFile = R"({
  "keys": ["status", "name", "zh_cn", "tw_cn", "en"],
  "values": [
    ["1", "SUCCESS", "成功", "成功了", "Success"],
    ["101", "DIAMOND_NOT_ENOUGH", "钻石不足", "鑽石不足", "Not enough diamonds"],
    ["7", "X", "a", "b"],
    [8, "NUMBER_CODE", "n", "n", "n"],
    ["9x", "BAD_CODE", "bad", "bad", "bad"],
    null,
    "not a row",
    ["-200", "NET", "zz", "zz", "zz"],
    ["12", 5, null, ["t"], "e"]
  ]
})";

} // namespace

class TestReturnStatus final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void text_data();
    void text();
    void statusTextFollowsLanguage_data();
    void statusTextFollowsLanguage();
    void loadResult_data();
    void loadResult();
    void laterLoadAddsAndReplaces();
    void shippedFileLoads();

private:
    // Every call writes the same file name, so each fixture replaces the previous one. The path is
    // returned even if opening fails, which leaves load to report the missing file.
    QString writeTemp(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("ResultStatus.json"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

    QTemporaryDir m_dir;
};

void TestReturnStatus::init()
{
    // Both singletons are dropped here, so texts and settings left by an earlier data row or test
    // function cannot leak into this one.
    YReturnStatus::destroyInstance();
    YGlobalConfig::destroyInstance();
}

void TestReturnStatus::cleanup()
{
    YReturnStatus::destroyInstance();
    YGlobalConfig::destroyInstance();
}

void TestReturnStatus::text_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("expected");

    // Index 0, 1 and 2 pick the text columns in the order of "keys". Indices 3 and -1 fall outside
    // that range and give an empty string.
    QTest::newRow("zh") << 1 << 0 << "成功";
    QTest::newRow("tw") << 1 << 1 << "成功了";
    QTest::newRow("en") << 1 << 2 << "Success";
    QTest::newRow("unknown language index") << 1 << 3 << "";
    QTest::newRow("negative language index") << 101 << -1 << "";
    QTest::newRow("short row, third column") << 7 << 2 << "";
    QTest::newRow("short row, second column") << 7 << 1 << "b";
    QTest::newRow("numeric code skipped") << 8 << 0 << "";
    QTest::newRow("non-decimal code skipped") << 9 << 0 << "";
    QTest::newRow("non-string cells") << 12 << 0 << "";
    QTest::newRow("non-string cells, en") << 12 << 2 << "e";
    QTest::newRow("unknown code") << 999 << 0 << "";
    // The live SDK's codes are in no table; their boxes must not come up empty.
    QTest::newRow("live SDK not signed in") << 8003 << 0 << "直播服务未登录，请稍后重试";
    // Neither 8003 nor 8050 has a row in StatusFile, so these texts come from text() itself.
    QTest::newRow("live SDK relay lost") << 8050 << 1 << "无法连接直播服务器";
    // StatusFile has its own -200 row with "zz" texts, yet every index, even 9, expects one fixed
    // text. For -200, neither the file nor the language changes the result.
    QTest::newRow("-200 zh ignores the file") << -200 << 0 << "网络错误";
    QTest::newRow("-200 en") << -200 << 2 << "网络错误";
    QTest::newRow("-200 any index") << -200 << 9 << "网络错误";
}

void TestReturnStatus::text()
{
    QFETCH(int, code);
    QFETCH(int, language);
    QFETCH(QString, expected);

    // ignoreMessage also fails the case if this debug line never appears, so every successful load
    // must log it exactly as shown.
    QTest::ignoreMessage(QtDebugMsg, "ResultStatus.json加载完毕");
    QVERIFY(YReturnStatus::instance()->load(writeTemp(StatusFile)));
    QCOMPARE(YReturnStatus::instance()->text(code, language), expected);
}

void TestReturnStatus::statusTextFollowsLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zh_cn") << "zh_cn" << 101 << "钻石不足";
    QTest::newRow("tw_cn") << "tw_cn" << 101 << "鑽石不足";
    QTest::newRow("other") << "en" << 101 << "Not enough diamonds";
    QTest::newRow("no text") << "zh_cn" << 4242 << "";
    QTest::newRow("-200") << "tw_cn" << -200 << "网络错误";
}

void TestReturnStatus::statusTextFollowsLanguage()
{
    QFETCH(QString, language);
    QFETCH(int, code);
    QFETCH(QString, expected);

    QTest::ignoreMessage(QtDebugMsg, "ResultStatus.json加载完毕");
    QVERIFY(YReturnStatus::instance()->load(writeTemp(StatusFile)));
    YGlobalConfig::instance()->setValue(QStringLiteral("Language"), language);

    // The lookup itself is quiet; the places that report a code log it.
    QCOMPARE(statusText(code), expected);
    // The expected warning is built from the same pair. For example it is "state == 101 钻石不足", or
    // "state == 4242 " with a trailing space when there is no text.
    QTest::ignoreMessage(QtWarningMsg,
                         QStringLiteral("state == %1 %2").arg(code).arg(expected).toUtf8().constData());
    QCOMPARE(logStatus(code), expected);
}

void TestReturnStatus::loadResult_data()
{
    QTest::addColumn<QByteArray>("json"); // "<none>": no file
    QTest::addColumn<bool>("result");
    // Taken together, these rows show that load returns false only for a missing file, JSON that
    // does not parse, or a null "values". A missing or non-array "values" and an empty list still
    // count as success.
    QTest::newRow("missing file") << QByteArray("<none>") << false;
    QTest::newRow("broken json") << QByteArray(R"({"values": [["1", "A")") << false;
    QTest::newRow("values null") << QByteArray(R"({"values": null})") << false;
    QTest::newRow("values missing") << QByteArray(R"({"keys": []})") << true;
    QTest::newRow("values not an array") << QByteArray(R"({"values": "x"})") << true;
    QTest::newRow("empty list") << QByteArray(R"({"values": []})") << true;
}

void TestReturnStatus::loadResult()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, result);

    auto status = YReturnStatus::instance();
    // This entry is set before loading, so the check after load shows that no load, failed or not,
    // clears what the table already held.
    status->setEntry(50, QStringLiteral("ROOM"), QStringLiteral("房间"), QString(), QString());
    const QString path = json == "<none>" ? m_dir.filePath(QStringLiteral("absent.json"))
                                          : writeTemp(json);
    if (result)
        QTest::ignoreMessage(QtDebugMsg, "ResultStatus.json加载完毕");
    QCOMPARE(status->load(path), result);
    // Nothing already loaded is lost, whatever the outcome.
    QCOMPARE(status->text(50, 0), QStringLiteral("房间"));
}

void TestReturnStatus::laterLoadAddsAndReplaces()
{
    auto status = YReturnStatus::instance();
    QTest::ignoreMessage(QtDebugMsg, "ResultStatus.json加载完毕");
    QVERIFY(status->load(writeTemp(StatusFile)));
    QTest::ignoreMessage(QtDebugMsg, "ResultStatus.json加载完毕");
    // This file shares code 1 with the first file and adds code 300. Code 1 takes the new text and
    // name, while 101 from the first file survives.
    QVERIFY(status->load(writeTemp(R"({"values": [["1", "OK", "好", "好", "ok"], ["300", "N", "新", "新", "new"]]})")));

    QCOMPARE(status->text(1, 0), QStringLiteral("好"));
    QCOMPARE(status->name(1), QStringLiteral("OK"));
    QCOMPARE(status->text(300, 2), QStringLiteral("new"));
    QCOMPARE(status->text(101, 0), QStringLiteral("钻石不足"));
}

void TestReturnStatus::shippedFileLoads()
{
    // The simulator answers with these codes; the client must have a text for each.
    const QString shipped = qEnvironmentVariable("YANTO_SOURCE_DIR")
                            + QStringLiteral("/runtime/Config/ResultStatus.json");
    auto status = YReturnStatus::instance();
    QTest::ignoreMessage(QtDebugMsg, "ResultStatus.json加载完毕");
    QVERIFY(status->load(shipped));
    for (int code : {1, 3, 52, 53, 244}) {
        for (int language : {0, 1, 2})
            QVERIFY2(!status->text(code, language).isEmpty(), qPrintable(QString::number(code)));
    }
}

QTEST_GUILESS_MAIN(TestReturnStatus)
#include "tst_returnstatus.moc"
