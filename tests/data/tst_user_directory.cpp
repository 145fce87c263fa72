/*
 * Tests the user directory layer: the first-letter and nickname helpers, the file-id check, the
 * notifying setters of YUserInfo, the row bookkeeping of YUserInfoModel, and logo download.
 * initTestCase points the configuration at a temporary user path, an own user id, a default logo
 * and the local HTTP server, and registers the answers the logo slots fetch. Logo results come
 * back as promises; outcome waits on one and turns a rejection into its error, or into status 1
 * when it resolved, so both ends compare the same way. Downloaded logos are expected as JPEG files
 * under the own user's directory, and refused bytes must leave no file behind.
 */
#include "YFirstLetter.h"
#include "YGlobalConfig.h"
#include "YHttpComm.h"
#include "YPathSafety.h"
#include "YSimPictures.h"
#include "YUserInfo.h"
#include "YUserInfoModel.h"
#include "YantoPromiseError.h"
#include "support/YLoopStall.h"
#include "support/YTinyHttpServer.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QtTest>

using QtPromise::QPromise;

namespace {

// An 8 by 8 PNG, the size downloadLogoStoresJpeg checks in the stored file.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Waits for the promise and gives its rejection, or an empty error with status 1
// when it resolved.
template <typename T>
YantoPromiseError outcome(const QPromise<T> &promise)
{
    // Status 1 marks a resolved promise; the rejections checked here carry status 0, so the two
    // cannot be confused.
    YantoPromiseError result{QString(), 1};
    // The fail handler must return a T to keep the promise's type, hence T(). wait() returns once
    // the promise has settled.
    promise.fail([&result](const YantoPromiseError &e) { result = e; return T(); }).wait();
    return result;
}

// QPromise<void> needs its own version, because its fail handler returns nothing and the generic
// T() would not compile.
template <>
YantoPromiseError outcome(const QPromise<void> &promise)
{
    YantoPromiseError result{QString(), 1};
    promise.fail([&result](const YantoPromiseError &e) { result = e; }).wait();
    return result;
}

// Lists every file below dir, relative to it and sorted, so a test can show a failed download
// wrote nothing anywhere under the root.
QStringList filesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestUserDirectory final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstLetter_data();
    void firstLetter();
    void nickNameDecoding_data();
    void nickNameDecoding();
    void safeIds_data();
    void safeIds();
    void settersNotify_data();
    void settersNotify();
    void modelRowsAndRoles();
    void modelAnnouncesChanges();
    void modelKeepsOrderThroughLeaves_data();
    void modelKeepsOrderThroughLeaves();
    void logoTimeZeroAndInvalid();
    void downloadLogoStoresJpeg();
    void downloadLogoFailuresSettle_data();
    void downloadLogoFailuresSettle();
    void sltGetLogoDoesNotMarkLoaded();
    void refusedAvatarShowsTheDefault_data();
    void refusedAvatarShowsTheDefault();

private:
    QTemporaryDir m_dir;
    YTinyHttpServer m_http;
};

void TestUserDirectory::initTestCase()
{
    QVERIFY(m_dir.isValid());
    YGlobalConfig *config = YGlobalConfig::instance();
    // Logo files are expected at this path followed by the own user id 10001 and
    // logo/users/<id>.jpg.
    config->setValue("userPath", m_dir.filePath("user") + "/");
    config->setValue("userid", "10001");
    // logoPath falls back to this value when a logo time is 0 or an avatar is refused.
    config->setValue("defautLogo", "skin/default_logo.png");
    config->setValue("cloudRes", m_http.base());
    m_http.setAnswer("/good.png", 200, pngBytes());
    m_http.setAnswer("/garbage", 200, "this is no picture");
    m_http.setAnswer("/bomb", 200, YSimPictures::bomb(20000));
    m_http.setAnswer("/html", 200, "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>");
    const QByteArray good = pngBytes();
    m_http.setAnswer("/truncated", 200, good.left(good.size() / 2));
    // Paths under /app/logo/user/<id> are what getLogo fetches, while the other paths are handed
    // to downloadLogo directly.
    m_http.setAnswer("/app/logo/user/20002", 200, pngBytes());
}

void TestUserDirectory::firstLetter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");

    QTest::newRow("lower-case latin keeps case") << "alice" << "a";
    QTest::newRow("upper-case latin") << "Bob" << "B";
    QTest::newRow("digit") << "9号" << "9";
    // Empty input gives a one-character string holding code 0, not an empty string.
    QTest::newRow("empty gives code 0") << "" << QString(QChar(0));
    QTest::newRow("first code of A") << "啊" << "A";
    QTest::newRow("A range") << "阿狸" << "A";
    QTest::newRow("D range") << "丁一" << "D";
    QTest::newRow("L range") << "李四" << "L";
    QTest::newRow("W range") << "王五" << "W";
    QTest::newRow("Z range") << "张三" << "Z";
    QTest::newRow("Y range") << "一" << "Y";
    // Hanzi map to a letter through code ranges. A character outside every range, a level-2 hanzi,
    // a character not encodable in GBK and a full-width letter each give '#'.
    QTest::newRow("code between A and B") << "澳门" << "#";
    QTest::newRow("gap after X") << "迅" << "#";
    QTest::newRow("gap after Z") << "座" << "#";
    QTest::newRow("level-2 hanzi") << "亍" << "#";
    QTest::newRow("not in GBK") << QString::fromUtf8("\xF0\x9F\x98\x80x") << "#";
    QTest::newRow("full-width letter") << "Ａ" << "#";
}

void TestUserDirectory::firstLetter()
{
    QFETCH(QString, name);
    QFETCH(QString, letter);
    QCOMPARE(firstLetterOf(name), letter);
}

void TestUserDirectory::nickNameDecoding_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("utf-8 escapes") << "%E5%BC%A0%E4%B8%89" << "张三";
    QTest::newRow("mixed") << "Tom%20%E7%8C%AB" << "Tom 猫";
    // Percent escapes are decoded as UTF-8 bytes; a percent sign not followed by two hex digits is
    // left as it is.
    QTest::newRow("lone percent kept") << "100%" << "100%";
    QTest::newRow("not an escape") << "50%开心" << "50%开心";
    QTest::newRow("bad hex kept") << "%zz%4" << "%zz%4";
}

void TestUserDirectory::nickNameDecoding()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(decodeNickName(in), out);
}

void TestUserDirectory::safeIds_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("safe");

    QTest::newRow("number") << "10001" << true;
    QTest::newRow("tag") << "room_A-1" << true;
    // Ids containing a path separator or "..", empty ids, a 65-character id and non-ASCII digits
    // are all refused.
    QTest::newRow("parent dirs") << "../../x" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("too long") << QString(65, QLatin1Char('1')) << false;
    QTest::newRow("non-ascii digit") << "١٢" << false;
}

void TestUserDirectory::safeIds()
{
    QFETCH(QString, id);
    QFETCH(bool, safe);
    QCOMPARE(isSafeFileId(id), safe);
}

void TestUserDirectory::settersNotify_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    // Each level property is written as 7 through the meta-object, so a property without a NOTIFY
    // signal fails its row.
    for (const char *name : {"level", "liveLevel", "hotLevel", "funLevel", "vipLevel", "petLevel",
                             "petVipLv"})
        QTest::newRow(name) << QByteArray(name) << QVariant(7);
    QTest::newRow("nikeName") << QByteArray("nikeName") << QVariant(QStringLiteral("猫"));
    QTest::newRow("logoPath") << QByteArray("logoPath") << QVariant(QStringLiteral("/x.jpg"));
}

void TestUserDirectory::settersNotify()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);

    YUserInfo user;
    user.setUserId("42");
    const QMetaObject *meta = user.metaObject();
    // indexOfProperty gives -1 for an unknown name, and property(-1) is invalid, so a misspelt row
    // fails at the next check.
    const QMetaProperty prop = meta->property(meta->indexOfProperty(property.constData()));
    QVERIFY(prop.isValid());
    QVERIFY(prop.hasNotifySignal());

    QSignalSpy notify(&user, prop.notifySignal());
    QSignalSpy changed(&user, &YUserBaseInfo::sigDataChanged);
    QVERIFY(prop.write(&user, value));
    QCOMPARE(prop.read(&user), value);
    // The same value again still notifies: setters do not compare.
    QVERIFY(prop.write(&user, value));
    QCOMPARE(notify.count(), 2);
    QCOMPARE(changed.count(), 2);
    // sigDataChanged carries the user's id as its first argument.
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("42"));
}

void TestUserDirectory::modelRowsAndRoles()
{
    YUserInfoModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    for (const char *id : {"1", "2", "3"}) {
        // The model is expected to own these users: a removed one is later deleted, as the
        // QPointer check shows.
        auto *user = new YUserInfo;
        user->setUserId(id);
        user->setNikeName(QStringLiteral("名%1").arg(id));
        user->setFirstLetter("M");
        model.addUser(user);
    }
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(inserted.count(), 3);
    QVERIFY(model.hasUser("2"));
    QCOMPARE(model.user("2")->nikeName(), QStringLiteral("名2"));
    QCOMPARE(model.user("9"), nullptr);

    const QModelIndex second = model.index(1);
    QCOMPARE(model.data(second, Qt::DisplayRole).toString(), QStringLiteral("名2"));
    QCOMPARE(model.data(second, YUserInfoModel::UserIdRole).toString(), QStringLiteral("2"));
    QCOMPARE(model.data(second, YUserInfoModel::UserNameRole).toString(), QStringLiteral("名2"));
    QCOMPARE(model.data(second, YUserInfoModel::FirstLetterRole).toString(), QStringLiteral("M"));
    QVERIFY(!model.data(second, YUserInfoModel::LogoTimeRole).isValid());
    // An index past the last row gives an invalid variant, as does LogoTimeRole for a user with no
    // logo time.
    QVERIFY(!model.data(model.index(5), Qt::DisplayRole).isValid());
    // Role numbers start one past Qt::UserRole (256); 257 names userId and 261 names firstLetter.
    QCOMPARE(model.roleNames().value(257), QByteArray("userId"));
    QCOMPARE(model.roleNames().value(261), QByteArray("firstLetter"));

    // Removing an unknown id changes nothing and emits no rowsRemoved.
    model.removeUser("9");
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(removed.count(), 0);

    QPointer<YUserInfo> gone = model.user("2");
    model.removeUser("2");
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(removed.count(), 1);
    // Argument 1 of rowsRemoved is the first removed row, here the second row, 1.
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QVERIFY(!model.hasUser("2"));
    // The removed user is deleted through the deferred-delete queue, so those events are flushed
    // before the QPointer can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    QCOMPARE(model.data(model.index(1), YUserInfoModel::UserIdRole).toString(), QStringLiteral("3"));

    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(reset.count(), 1);
    QVERIFY(!model.hasUser("1"));
}

void TestUserDirectory::modelAnnouncesChanges()
{
    YUserInfoModel model;
    for (const char *id : {"1", "2"}) {
        auto *user = new YUserInfo;
        user->setUserId(id);
        model.addUser(user);
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.user("2")->setNikeName(QStringLiteral("新名"));
    QCOMPARE(changed.count(), 1);
    // A name change on one user is reported as dataChanged at that user's row, row 1.
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("新名"));
}

// Members come and go in a scattered order, many enough that the rows are packed
// again on the way; the model must name the rows a plain list would name.
void TestUserDirectory::modelKeepsOrderThroughLeaves_data()
{
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("comeBackEvery");
    QTest::newRow("one member") << 1 << 1 << 0;
    QTest::newRow("all leave, scattered") << 300 << 7 << 0;
    QTest::newRow("leaves and returns") << 300 << 113 << 3;
    QTest::newRow("last to first") << 97 << 96 << 5;
}

void TestUserDirectory::modelKeepsOrderThroughLeaves()
{
    QFETCH(int, members);
    QFETCH(int, stride);
    QFETCH(int, comeBackEvery);
    YUserInfoModel model;
    QStringList expected;
    auto add = [&](const QString &id) {
        auto *user = new YUserInfo;
        user->setUserId(id);
        model.addUser(user);
        expected << id;
    };
    auto rows = [&model] {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.data(model.index(row), YUserInfoModel::UserIdRole).toString();
        return ids;
    };
    for (int i = 0; i < members; ++i)
        add(QString::number(1000 + i));
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    for (int i = 0; i < members; ++i) {
        // Visits ids in the order i*stride mod members. Because each stride is coprime to its
        // member count, every id leaves exactly once. For 300 and 7: i=0 gives 1000, i=1 gives
        // 1007, and i=43 gives 1001, since 301 mod 300 is 1.
        const QString id = QString::number(1000 + (i * stride) % members);
        const int row = expected.indexOf(id);
        QVERIFY(row >= 0);
        model.removeUser(id);
        expected.removeAt(row);
        // takeLast pops the latest rowsRemoved, whose first row must be where the plain list held
        // the id.
        QCOMPARE(removed.takeLast().at(1).toInt(), row);
        QVERIFY(!model.hasUser(id));
        // Every comeBackEvery-th turn appends a new member under a "back" id, so rows are added
        // while others leave; these ids are never removed.
        if (comeBackEvery && i % comeBackEvery == 0)
            add(QStringLiteral("back") + id);
        // A full comparison every 16 turns, and on the last turn, keeps the 300-member rows cheap.
        if (i % 16 == 0 || i == members - 1) {
            QCOMPARE(rows(), expected);
            // A change is reported at the row the user is shown in now.
            if (!expected.isEmpty()) {
                const QString last = expected.last();
                model.user(last)->setNikeName(QStringLiteral("x"));
                QCOMPARE(changed.takeLast().at(0).value<QModelIndex>().row(), expected.size() - 1);
            }
        }
    }
    QCOMPARE(model.rowCount(), expected.size());
    // After the loop each original id is gone, so removing 1000 again must emit nothing.
    model.removeUser(QStringLiteral("1000"));
    QVERIFY(removed.isEmpty());
}

void TestUserDirectory::logoTimeZeroAndInvalid()
{
    YUserInfo user;
    user.setUserId("20002");
    // A logo time of 0 resolves at once with the default logo and starts no request, as the
    // unchanged pendingCount shows; a negative time is rejected with status 0.
    const int before = YHttpComm::instance()->pendingCount();
    QCOMPARE(outcome(user.updateLogo("20002", 0)).status, 1);
    QCOMPARE(user.logoPath(), QStringLiteral("skin/default_logo.png"));
    QCOMPARE(YHttpComm::instance()->pendingCount(), before);

    const YantoPromiseError error = outcome(user.updateLogo("20002", -2));
    QCOMPARE(error.text, QStringLiteral("LogoTime有误"));
    QCOMPARE(error.status, 0);
}

void TestUserDirectory::downloadLogoStoresJpeg()
{
    YUserInfo user;
    user.setUserId("20002");
    // A nonzero logo time is needed for the download, and it also ends the request's query string.
    user.setLogoTime(3);
    QSignalSpy pathChanged(&user, &YUserBaseInfo::logoPathChanged);

    const QPromise<QString> logo = user.getLogo();
    QString path;
    logo.then([&path](const QString &p) { path = p; }).wait();
    // The file is stored as .jpg under the own user 10001, not under the user whose logo it is.
    const QString expected = m_dir.filePath("user") + "/10001/logo/users/20002.jpg";
    QCOMPARE(path, expected);
    QCOMPARE(user.logoPath(), expected);
    QVERIFY(user.logoLoaded());
    QCOMPARE(pathChanged.count(), 1);
    QImage stored(expected);
    QCOMPARE(stored.size(), QSize(8, 8));
    // The request asks for a 256 by 256 view and ends with the logo time, 3 here.
    QVERIFY(m_http.requests().contains("/app/logo/user/20002?imageView2/0/w/256/h/256&3"));

    // Loaded once: the next call answers from the field without a download.
    const int requests = m_http.requests().size();
    QString again;
    user.getLogo().then([&again](const QString &p) { again = p; }).wait();
    QCOMPARE(again, expected);
    QCOMPARE(m_http.requests().size(), requests);
}

void TestUserDirectory::downloadLogoFailuresSettle_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("ownId");
    QTest::addColumn<QString>("address");

    QTest::newRow("not a picture") << "20002" << "10001" << "/garbage";
    QTest::newRow("picture bomb") << "20002" << "10001" << "/bomb";
    QTest::newRow("truncated") << "20002" << "10001" << "/truncated";
    QTest::newRow("404") << "20002" << "10001" << "/missing";
    QTest::newRow("user id climbs out") << "../../x" << "10001" << "/good.png";
    QTest::newRow("own id climbs out") << "20002" << "../x" << "/good.png";
}

void TestUserDirectory::downloadLogoFailuresSettle()
{
    QFETCH(QString, userId);
    QFETCH(QString, ownId);
    QFETCH(QString, address);

    // Each row uses a fresh root with the user path nested a few levels down, so an id that climbs
    // out with ".." still lands inside root and would show up in filesUnder.
    QTemporaryDir root;
    YGlobalConfig::instance()->setValue("userPath", root.filePath("a/b/user") + "/");
    YGlobalConfig::instance()->setValue("userid", ownId);

    YUserInfo user;
    user.setUserId(userId);
    const YantoPromiseError error = outcome(user.downloadLogo(m_http.base() + address));
    // The shared configuration is restored before the checks, since a failed QCOMPARE returns from
    // the slot and later slots rely on these values.
    YGlobalConfig::instance()->setValue("userPath", m_dir.filePath("user") + "/");
    YGlobalConfig::instance()->setValue("userid", "10001");

    // Every failure, from bad bytes to a 404 to an unsafe id, rejects with the same text and
    // status 0, and leaves no logo loaded and no file.
    QCOMPARE(error.text, QStringLiteral("获取logo失败"));
    QCOMPARE(error.status, 0);
    QVERIFY(!user.logoLoaded());
    QCOMPARE(filesUnder(root.path()), QStringList());
}

void TestUserDirectory::sltGetLogoDoesNotMarkLoaded()
{
    YUserInfo user;
    user.setUserId("30003");
    // A non-200 status leaves the path unset. A 200 stores the file and sets the path later,
    // through the loop, hence QTRY_COMPARE, without marking the logo loaded.
    user.sltGetLogo(404, pngBytes());
    QCOMPARE(user.logoPath(), QString());
    user.sltGetLogo(200, pngBytes());
    QTRY_COMPARE(user.logoPath(), m_dir.filePath("user") + "/10001/logo/users/30003.jpg");
    QVERIFY(QFile::exists(user.logoPath()));
    QVERIFY(!user.logoLoaded());
}

// Whatever the host sends for an avatar, the window's thread goes on turning and
// the user gets a picture: the avatar, or the default one when the bytes are refused.
void TestUserDirectory::refusedAvatarShowsTheDefault_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("stored");
    const QByteArray good = pngBytes();
    QTest::newRow("picture bomb") << "40001" << YSimPictures::bomb(20000) << false;
    QTest::newRow("html page") << "40002" << QByteArray("<!DOCTYPE html><html></html>") << false;
    QTest::newRow("truncated") << "40003" << good.left(good.size() / 2) << false;
    QTest::newRow("good picture") << "40004" << good << true;
}

void TestUserDirectory::refusedAvatarShowsTheDefault()
{
    QFETCH(QString, userId);
    QFETCH(QByteArray, body);
    QFETCH(bool, stored);
    // Each row has its own user id, and so its own answer path and file, so rows cannot see each
    // other's results.
    m_http.setAnswer("/app/logo/user/" + userId.toLatin1(), 200, body);
    YUserInfo user;
    user.setUserId(userId);
    user.setLogoTime(5);

    // The meter runs from before getLogo, so any blocking decode during the whole fetch would show
    // as a stall of 500 ms or more.
    const YLoopStall stall;
    QString path;
    bool settled = false;
    user.getLogo()
        .then([&](const QString &p) { path = p; })
        .finally([&settled] { settled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(settled, 10000);
    QVERIFY2(stall.longestMs() < 500, qPrintable(QString::number(stall.longestMs())));

    const QString file = m_dir.filePath("user") + "/10001/logo/users/" + userId + ".jpg";
    QCOMPARE(path, stored ? file : QStringLiteral("skin/default_logo.png"));
    QCOMPARE(user.logoPath(), path);
    QCOMPARE(user.logoLoaded(), stored);
    // Refused bytes must leave no file, and only a stored avatar marks the logo loaded.
    QCOMPARE(QFile::exists(file), stored);
}

QTEST_MAIN(TestUserDirectory)
#include "tst_user_directory.moc"
