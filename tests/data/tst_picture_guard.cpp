// The picture guard: what it takes, what it refuses before decoding, that results
// reach their owner on its thread (and never a deleted one), and that only
// accepted bytes stay in the cache.
#include "YGlobalConfig.h"
#include "YPictureGuard.h"
#include "YSimPictures.h"
#include "support/YLoopStall.h"
#include "support/YTinyHttpServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using YPictureGuard::Verdict;

// Registers Verdict with the meta-type system so QTest::addColumn<Verdict> and QFETCH can carry it
// in data rows.
Q_DECLARE_METATYPE(YPictureGuard::Verdict)

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Gives a solid-colour RGB32 picture of the given size, encoded as PNG unless another format is
// named. The rows use it to sit exactly on YPictureGuard::MaxSide or one pixel past it.
QByteArray picture(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, format);
}

// An HTML page served where a picture is expected; the rows expect the verdict NotAPicture for it.
QByteArray htmlPage()
{
    return "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head><body></body></html>\n";
}

// Spins the event loop until done() and gives the longest time it stood still.
template <typename Done>
qint64 longestStall(Done done, int timeoutMs = 10000)
{
    // The stall meter must live across the whole loop. Its 10 ms ticker only fires while
    // processEvents runs, so any gap it records is time the loop spent blocked inside some
    // handler.
    const YLoopStall stall;
    QElapsedTimer total;
    total.start();
    // Gives up after timeoutMs so a result that never arrives ends the wait, and the caller fails
    // on its own has_value check instead of hanging. Each processEvents call is capped at 20 ms.
    while (!done() && total.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return stall.longestMs();
}

} // namespace

// One bomb, built once, and one HTTP server are shared by all rows, so each fetchToCache row adds
// its answer to the same server under its own path.
class TestPictureGuard final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decode_data();
    void decode();
    void deliveredOnTheOwnersThreadOnlyWhileItLives();
    void cacheFiles_data();
    void cacheFiles();
    void fetchToCache_data();
    void fetchToCache();

private:
    QByteArray m_bomb;
    YTinyHttpServer m_http;
};

void TestPictureGuard::initTestCase()
{
    // Reused by the decode, cacheFiles and fetchToCache rows; the check keeps its encoded size
    // under 1 MiB.
    m_bomb = YSimPictures::bomb(20000);
    QVERIFY(m_bomb.size() < 1024 * 1024);
}

void TestPictureGuard::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QSize>("size");

    // One encoded PNG feeds several rows: the truncated and header-only rows cut it, and the
    // too-many-bytes row pads it.
    const QByteArray good = picture(138, 138);
    QTest::newRow("png") << good << Verdict::Accepted << QSize(138, 138);
    QTest::newRow("jpeg") << picture(256, 200, "JPG") << Verdict::Accepted << QSize(256, 200);
    QTest::newRow("bmp") << picture(40, 20, "BMP") << Verdict::Accepted << QSize(40, 20);
    // A boundary pair: exactly MaxSide wide is accepted, and one pixel more in either direction is
    // TooLarge.
    QTest::newRow("widest taken") << picture(YPictureGuard::MaxSide, 1) << Verdict::Accepted
                                  << QSize(YPictureGuard::MaxSide, 1);
    QTest::newRow("one wider") << picture(YPictureGuard::MaxSide + 1, 1) << Verdict::TooLarge << QSize();
    QTest::newRow("one taller") << picture(1, YPictureGuard::MaxSide + 1) << Verdict::TooLarge << QSize();
    QTest::newRow("picture bomb") << m_bomb << Verdict::TooLarge << QSize();
    // The same generator at 300 gives a 300 by 300 picture that is accepted, so the bomb row is
    // refused for its size, not for the kind of content.
    QTest::newRow("small bomb is a picture") << YSimPictures::bomb(300) << Verdict::Accepted << QSize(300, 300);
    QTest::newRow("html page") << htmlPage() << Verdict::NotAPicture << QSize();
    QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>")
                         << Verdict::NotAPicture << QSize();
    // Half a valid PNG is Damaged, which is kept apart from NotAPicture, the verdict the HTML and
    // SVG rows get; the first 40 bytes alone are Damaged too.
    QTest::newRow("truncated png") << good.left(good.size() / 2) << Verdict::Damaged << QSize();
    QTest::newRow("header only") << good.left(40) << Verdict::Damaged << QSize();
    // Empty input is Missing, the only verdict other than Accepted for which refused() is false.
    QTest::newRow("empty") << QByteArray() << Verdict::Missing << QSize();
    // A valid picture followed by MaxBytes zero bytes is over the byte limit whatever its
    // dimensions, so it is TooLarge.
    QTest::newRow("too many bytes") << good + QByteArray(int(YPictureGuard::MaxBytes), '\0') << Verdict::TooLarge
                                    << QSize();
}

void TestPictureGuard::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Verdict, verdict);
    QFETCH(QSize, size);

    QElapsedTimer clock;
    clock.start();
    const YPictureGuard::Result result = YPictureGuard::decode(bytes);
    QCOMPARE(result.verdict, verdict);
    if (verdict == Verdict::Accepted)
        QCOMPARE(result.image.size(), size);
    else
        QVERIFY(result.image.isNull());
    // refused() must be true for TooLarge, NotAPicture and Damaged, and false for Accepted and
    // Missing.
    QCOMPARE(result.refused(), verdict != Verdict::Accepted && verdict != Verdict::Missing);
    // A refusal by size costs the header only, not the decode.
    if (verdict == Verdict::TooLarge)
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
}

void TestPictureGuard::deliveredOnTheOwnersThreadOnlyWhileItLives()
{
    QObject owner;
    bool delivered = false;
    QThread *thread = nullptr;
    YPictureGuard::decodeLater(&owner, picture(64, 64), [&](const YPictureGuard::Result &result) {
        delivered = result.accepted();
        thread = QThread::currentThread();
    });
    QVERIFY(!delivered); // never inside the call
    // QTRY_VERIFY spins the event loop until delivery. The callback must then have run on the
    // application's main thread, where owner lives, whatever thread did the decoding.
    QTRY_VERIFY(delivered);
    QCOMPARE(thread, QCoreApplication::instance()->thread());

    auto *gone = new QObject;
    bool called = false;
    // The work sleeps 100 ms so the owner is deleted while the work is still running. The 400 ms
    // wait gives a result time to arrive, and the callback must still not run because its owner is
    // gone.
    YPictureGuard::runLater(
        gone,
        [] {
            QThread::msleep(100);
            return YPictureGuard::decode(picture(8, 8));
        },
        [&called](const YPictureGuard::Result &) { called = true; });
    delete gone;
    QTest::qWait(400);
    QVERIFY(!called);
}

void TestPictureGuard::cacheFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<bool>("kept");

    const QByteArray good = picture(138, 138);
    QTest::newRow("good") << good << Verdict::Accepted << true;
    QTest::newRow("bomb from an older version") << m_bomb << Verdict::TooLarge << false;
    QTest::newRow("html") << htmlPage() << Verdict::NotAPicture << false;
    QTest::newRow("truncated") << good.left(good.size() / 2) << Verdict::Damaged << false;
}

void TestPictureGuard::cacheFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Verdict, verdict);
    QFETCH(bool, kept);

    QTemporaryDir dir;
    const QString path = dir.filePath("ABCDEF");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();

    QObject owner;
    std::optional<YPictureGuard::Result> result;
    // The file is checked while longestStall keeps the loop turning. The verdict must arrive
    // within the 10 s limit, with no single stall of 500 ms or more.
    YPictureGuard::checkCacheFileLater(&owner, path, [&result](const YPictureGuard::Result &r) { result = r; });
    const qint64 stall = longestStall([&result] { return result.has_value(); });
    QVERIFY(result);
    QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
    QCOMPARE(result->verdict, verdict);
    // Only an Accepted file stays on disk; each refused one must have been deleted by the check.
    QCOMPARE(QFile::exists(path), kept);

    result.reset();
    // A path with no file behind it gives Missing rather than one of the refusal verdicts.
    YPictureGuard::checkCacheFileLater(&owner, dir.filePath("none"), [&result](const YPictureGuard::Result &r) { result = r; });
    QTRY_VERIFY(result);
    QCOMPARE(result->verdict, Verdict::Missing);
}

void TestPictureGuard::fetchToCache_data()
{
    QTest::addColumn<QByteArray>("served"); // empty: the host answers 404
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("cachedAfter"); // "new", "old" or "none"

    const QByteArray good = picture(138, 138);
    QTest::newRow("good replaces") << good << Verdict::Accepted << "new";
    QTest::newRow("bomb removes") << m_bomb << Verdict::TooLarge << "none";
    QTest::newRow("html removes") << htmlPage() << Verdict::NotAPicture << "none";
    QTest::newRow("truncated removes") << good.left(good.size() / 2) << Verdict::Damaged << "none";
    QTest::newRow("failed download keeps") << QByteArray() << Verdict::Missing << "old";
}

void TestPictureGuard::fetchToCache()
{
    QFETCH(QByteArray, served);
    QFETCH(Verdict, verdict);
    QFETCH(QString, cachedAfter);

    // Each row gets its own path, taken from its percent-encoded data tag, so answers set by
    // earlier rows on the shared server cannot reach it. The empty row sets no answer and so gets
    // the server's 404.
    const QByteArray path = "/pictures/" + QByteArray(QTest::currentDataTag()).toPercentEncoding();
    if (!served.isEmpty())
        m_http.setAnswer(path, 200, served);
    QTemporaryDir dir;
    const QString file = dir.filePath("cached");
    // A 10 by 10 picture is cached before the fetch, so the row can tell the old file kept from
    // new bytes written.
    const QByteArray old = picture(10, 10);
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(old) == old.size());
    out.close();

    QObject owner;
    std::optional<YPictureGuard::Result> result;
    YPictureGuard::fetchToCache(&owner, m_http.base() + QString::fromLatin1(path), file,
                                [&result](const YPictureGuard::Result &r) { result = r; });
    const qint64 stall = longestStall([&result] { return result.has_value(); });
    QVERIFY(result);
    QVERIFY2(stall < 500, qPrintable(QString::number(stall)));
    QCOMPARE(result->verdict, verdict);
    QFile in(file);
    // "none" means the old file was removed as well, "new" means the served bytes replaced it
    // exactly, and "old" means the failed download left it untouched.
    if (cachedAfter == "none") {
        QVERIFY(!in.exists());
    } else {
        QVERIFY(in.open(QIODevice::ReadOnly));
        QCOMPARE(in.readAll(), cachedAfter == "new" ? served : old);
    }
}

QTEST_MAIN(TestPictureGuard)
#include "tst_picture_guard.moc"
