/*
 * Judges bytes or cached files as pictures in a fixed order of cheap checks before the costly
 * decode: emptiness, byte count, the format read from the header, the size in the header, then the
 * full decode and a check of the real size. The Later functions run this work on a two-thread pool
 * through a QFutureWatcher parented to the caller's object, so the result comes back on that
 * object's thread. fetchToCache chains an HTTP download into this path and writes the cache file
 * only after the bytes pass.
 */
#include "YPictureGuard.h"

#include "YFileUtil.h"
#include "YHttpComm.h"
#include "YantoPromiseError.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPointer>
#include <QUrl>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace YPictureGuard {

namespace {

// Vector formats have no pixel size to check before rendering and are never
// served as pictures.
bool isRasterFormat(const QByteArray &format)
{
    static const QList<QByteArray> formats{"png", "jpeg", "jpg", "gif", "bmp"};
    return formats.contains(format.toLower());
}

// Two threads: pictures must not crowd out other pool work, and one slow decode
// must not hold up the rest.
QThreadPool *picturePool()
{
    // Destroyed at exit after waiting for what still runs.
    static QThreadPool pool;
    // The comma expression calls setMaxThreadCount once, while the static is initialized, and C++
    // runs that initialization on one thread only.
    static const bool sized = (pool.setMaxThreadCount(2), true);
    Q_UNUSED(sized)
    return &pool;
}

} // namespace

Result decode(const QByteArray &bytes)
{
    Result result;
    // Empty input keeps the default verdict Missing, which refused() does not count.
    if (bytes.isEmpty())
        return result;
    // Checked before any reader exists, so an oversized buffer is never parsed at all.
    if (bytes.size() > MaxBytes) {
        result.verdict = Verdict::TooLarge;
        return result;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // format() only inspects the header; a header no reader recognizes gives an empty or unlisted
    // format and is refused here.
    if (!isRasterFormat(reader.format())) {
        result.verdict = Verdict::NotAPicture;
        return result;
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        result.verdict = Verdict::Damaged;
        return result;
    }
    // For example, a header of 2049 x 10 is refused because its width exceeds 2048, before any
    // pixels are allocated.
    if (size.width() > MaxSide || size.height() > MaxSide) {
        result.verdict = Verdict::TooLarge;
        return result;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        result.verdict = Verdict::Damaged;
        return result;
    }
    // A reader that understated the size in its header.
    if (image.width() > MaxSide || image.height() > MaxSide) {
        result.verdict = Verdict::TooLarge;
        return result;
    }
    result.verdict = Verdict::Accepted;
    result.image = image;
    return result;
}

Result decodeFile(const QString &path)
{
    QFile file(path);
    // An empty path or an unreadable file gives Missing rather than a refusal, so
    // checkCacheFileLater deletes nothing for it.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return Result();
    if (file.size() > MaxBytes) {
        Result result;
        result.verdict = Verdict::TooLarge;
        return result;
    }
    // Reading up to MaxBytes + 1 lets decode refuse a file that grew past the limit after the size
    // check.
    return decode(file.read(MaxBytes + 1));
}

QString describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted:
        return QStringLiteral("图片可用");
    case Verdict::Missing:
        return QStringLiteral("没有图片数据");
    case Verdict::NotAPicture:
        return QStringLiteral("不是图片");
    case Verdict::TooLarge:
        return QStringLiteral("图片过大");
    case Verdict::Damaged:
        return QStringLiteral("图片已损坏");
    }
    // Reached only for a value outside the enum's five members.
    return QString();
}

void runLater(QObject *owner, std::function<Result()> work, std::function<void(const Result &)> done)
{
    // The watcher is the owner's child: deleting the owner deletes it, and a result
    // that finishes later reaches no one. Without an owner it lives until done ran.
    auto *watcher = new QFutureWatcher<Result>(owner);
    // With the watcher as context, the slot runs on the watcher's thread; the result is copied
    // before deleteLater, and done runs after it.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, watcher, [watcher, done = std::move(done)] {
        const Result result = watcher->result();
        watcher->deleteLater();
        done(result);
    });
    // The future is set only after the connection exists, so even work that finishes at once still
    // emits finished to the slot.
    watcher->setFuture(QtConcurrent::run(picturePool(), std::move(work)));
}

void decodeLater(QObject *owner, const QByteArray &bytes, std::function<void(const Result &)> done)
{
    runLater(owner, [bytes] { return decode(bytes); }, std::move(done));
}

void checkCacheFileLater(QObject *owner, const QString &path, std::function<void(const Result &)> done)
{
    runLater(
        owner,
        [path] {
            Result result = decodeFile(path);
            if (result.refused()) {
                qWarning().noquote() << QStringLiteral("缓存图片不可用，已删除:") << path << describe(result.verdict);
                // Only refused files are removed; a Missing result leaves the path untouched.
                QFile::remove(path);
            }
            return result;
        },
        std::move(done));
}

void fetchToCache(QObject *owner, const QString &url, const QString &path, std::function<void(const Result &)> done)
{
    // The QPointer lets deliver drop the result once owner is gone, even though runLater then
    // receives a null owner and still runs its completion.
    QPointer<QObject> alive(owner);
    auto deliver = [alive, done](const Result &result) {
        if (alive && done)
            done(result);
    };
    YHttpComm::instance()
        ->get(QUrl(url))
        .then([alive, url, path, deliver](const QByteArray &body) {
            // The cache is filled even when the owner went meanwhile.
            runLater(
                alive.data(),
                [body, url, path] {
                    const Result result = decode(body);
                    if (result.accepted()) {
                        // The original downloaded bytes are cached, not a re-encoded image.
                        writeFileAtomically(path, body);
                    } else {
                        qWarning().noquote() << QStringLiteral("下载的图片不可用，不缓存:") << url << describe(result.verdict);
                        if (result.refused())
                            QFile::remove(path);
                    }
                    return result;
                },
                deliver);
        })
        .fail([url, deliver](const YantoPromiseError &error) {
            qWarning().noquote() << QStringLiteral("图片下载失败:") << url << error.text << error.status;
            // A failed download reaches done as Missing, so it cannot be mistaken for refused
            // bytes.
            deliver(Result());
        });
}

} // namespace YPictureGuard
