#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

class QObject;

// Pictures from the resource host (avatars, gift pictures, badge icons) and the
// files cached from them are outside input: a page of HTML, a cut-off download or
// a 20000 x 20000 "picture" of a few hundred kilobytes must neither freeze the
// window nor end up in the cache. The size is read from the header before
// anything is decoded, and decoding runs on a pool thread.
namespace YPictureGuard {

// The largest picture the window draws is the 200-px own avatar; the host is asked
// for 256-px avatars and 138-px gifts. Eight times that still takes an outside
// avatar served at its own size, while an accepted picture decodes to at most
// 16 MB and a few tens of milliseconds.
constexpr int MaxSide = 2048;
// No picture of that size comes near this many bytes; it also bounds what is read
// of a cache file.
constexpr qint64 MaxBytes = 8 * 1024 * 1024;

enum class Verdict {
    Accepted,
    Missing,     // no bytes, or the file cannot be read
    NotAPicture, // no raster format we show (an HTML page, a text, an unknown header)
    TooLarge,    // beyond MaxSide or MaxBytes, refused before decoding
    Damaged,     // the header reads but the picture does not decode (cut off, corrupt)
};

struct Result
{
    Verdict verdict = Verdict::Missing;
    QImage image; // null unless accepted
    bool accepted() const { return verdict == Verdict::Accepted; }
    // Bytes arrived but are no acceptable picture (as opposed to none at all).
    bool refused() const
    {
        return verdict == Verdict::NotAPicture || verdict == Verdict::TooLarge || verdict == Verdict::Damaged;
    }
};

// Safe on any thread. Only raster formats (PNG, JPEG, GIF, BMP) are taken.
Result decode(const QByteArray &bytes);
Result decodeFile(const QString &path);
// For log lines.
QString describe(Verdict verdict);

// Runs work on the picture pool and hands its result to done on owner's thread,
// from its event loop; done is dropped when owner is destroyed first. A null owner
// means the calling thread, and done always runs. work must touch nothing but what
// it captured.
void runLater(QObject *owner, std::function<Result()> work, std::function<void(const Result &)> done);
void decodeLater(QObject *owner, const QByteArray &bytes, std::function<void(const Result &)> done);
// A cache file that is refused is removed before done runs, so it cannot be read
// again on the window's thread; a missing file is reported as Missing.
void checkCacheFileLater(QObject *owner, const QString &path, std::function<void(const Result &)> done);

// Downloads a picture and caches its bytes at path only when they pass the guard;
// refused bytes also remove an older file there. done, when given, gets the
// result on owner's thread as above (Missing for a failed download).
void fetchToCache(QObject *owner, const QString &url, const QString &path,
                  std::function<void(const Result &)> done = {});

} // namespace YPictureGuard
