/*
 * Reads, writes and installs the update package format described in the header. parse walks the
 * bytes with a big-endian QDataStream and rejects the whole package at the first malformed,
 * oversized, unsafe or repeated entry. serialize writes the same layout back. install checks every
 * path again and refuses links among existing folders. It then writes all entry bytes into a
 * staging folder inside the target, renames each staged file over its destination and removes the
 * staging folder. isSafePackagePath is the one path rule that both parse and install apply.
 */
#include "YUpdatePackage.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

constexpr char kMagic[] = "YPKG1\n";
// The size counts the six characters of kMagic without its terminating NUL.
constexpr int kMagicSize = 6;
// The declared entry count is checked against this bound before any entry is read, so a huge count
// fails at once.
constexpr quint32 kMaxEntries = 100000;
constexpr quint8 kTypeFile = 0;

// Stores why in *error when a destination is given and returns false, so each check can end in a
// single return.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool isSafePackagePath(const QString &path)
{
    // Rejects empty paths, paths over 1024 characters and paths starting with a slash.
    if (path.isEmpty() || path.size() > 1024 || path.startsWith(QLatin1Char('/')))
        return false;
    // Backslashes, colons and NUL characters are refused outright. A name therefore has no second
    // kind of separator, no drive-style prefix and no embedded terminator.
    if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')) || path.contains(QChar(0)))
        return false;
    // Refusing empty, "." and ".." parts also rules out doubled or trailing slashes. For example,
    // "bin/../x" fails on its second part, while "bin/app" passes.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool YUpdatePackage::parse(const QByteArray &bytes, YUpdatePackage *out, QString *error)
{
    // out is cleared first so a reused object never mixes in old entries. After a failure it may
    // still hold the entries read before the error.
    out->entries.clear();
    // The minimum is the magic plus the 4-byte count, so an empty package (count 0) is exactly 10
    // bytes.
    if (bytes.size() < kMagicSize + 4 || !bytes.startsWith(QByteArray(kMagic, kMagicSize)))
        return fail(error, QStringLiteral("not an update package"));
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::BigEndian);
    in.skipRawData(kMagicSize);
    quint32 count = 0;
    in >> count;
    if (count > kMaxEntries)
        return fail(error, QStringLiteral("too many files in the package"));
    QSet<QString> seen;
    for (quint32 i = 0; i < count; ++i) {
        quint16 pathSize = 0;
        in >> pathSize;
        QByteArray rawPath(pathSize, Qt::Uninitialized);
        // readRawData returns fewer bytes than asked when the data ends inside the path.
        if (in.readRawData(rawPath.data(), pathSize) != pathSize)
            return fail(error, QStringLiteral("package is cut short"));
        quint8 type = 0;
        quint32 mode = 0;
        quint64 size = 0;
        in >> type >> mode >> size;
        // The stream status goes bad if the fixed fields run past the end, so this one test covers
        // all three reads.
        if (in.status() != QDataStream::Ok)
            return fail(error, QStringLiteral("package is cut short"));
        const QString path = QString::fromUtf8(rawPath);
        // Decoding and re-encoding must give back the same bytes. This rejects invalid UTF-8 that
        // fromUtf8 would otherwise replace quietly.
        if (path.toUtf8() != rawPath || !isSafePackagePath(path))
            return fail(error, QStringLiteral("package names an unsafe path: %1").arg(path));
        if (type != kTypeFile)
            return fail(error, QStringLiteral("package holds something other than a file: %1").arg(path));
        if (seen.contains(path))
            return fail(error, QStringLiteral("package names a file twice: %1").arg(path));
        seen.insert(path);
        // left counts the bytes after this entry's header. A declared size beyond it fails here,
        // before mid and skipRawData take the data.
        const qint64 left = bytes.size() - in.device()->pos();
        if (size > quint64(left))
            return fail(error, QStringLiteral("package is cut short"));
        YUpdatePackageEntry entry;
        entry.path = path;
        // Only the permission bits are kept, so set-id and type bits are dropped. For example,
        // 0104755 becomes 0755.
        entry.mode = mode & 0777;
        entry.data = bytes.mid(int(in.device()->pos()), int(size));
        in.skipRawData(int(size));
        out->entries.append(entry);
    }
    // Bytes after the declared last entry are an error, so the declared count must account for the
    // whole array.
    if (!in.atEnd())
        return fail(error, QStringLiteral("package has bytes after its last file"));
    return true;
}

QByteArray YUpdatePackage::serialize() const
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.writeRawData(kMagic, kMagicSize);
    // The count, each path length and each size use the widths parse reads back: 32, 16 and 64
    // bits.
    stream << quint32(entries.size());
    for (const YUpdatePackageEntry &e : entries) {
        const QByteArray path = e.path.toUtf8();
        stream << quint16(path.size());
        stream.writeRawData(path.constData(), int(path.size()));
        // kTypeFile is a quint8, so the type takes one byte. The mode is written as stored,
        // without the 0777 mask that parse applies.
        stream << kTypeFile << e.mode << quint64(e.data.size());
        stream.writeRawData(e.data.constData(), int(e.data.size()));
    }
    return out;
}

bool YUpdatePackage::install(const QString &targetDir, QString *error) const
{
    const QDir target(targetDir);
    if (!target.exists())
        return fail(error, QStringLiteral("program folder %1 does not exist").arg(targetDir));
    // Every path is checked before anything is written, so a refused entry stops install with the
    // program folder untouched.
    for (const YUpdatePackageEntry &e : entries) {
        if (!isSafePackagePath(e.path))
            return fail(error, QStringLiteral("unsafe path %1").arg(e.path));
        // A folder of the program that is a link would carry the file elsewhere.
        QString prefix;
        const QStringList parts = e.path.split(QLatin1Char('/'));
        // Each leading part is tested in turn. For "lib/plugins/a.so" that is lib, then
        // lib/plugins, then the file itself, so a link at any level stops the install.
        for (int i = 0; i < parts.size(); ++i) {
            prefix = prefix.isEmpty() ? parts[i] : prefix + QLatin1Char('/') + parts[i];
            if (QFileInfo(target.filePath(prefix)).isSymLink())
                return fail(error, QStringLiteral("%1 is a link; not replaced").arg(prefix));
        }
    }

    const QString stagingName = QStringLiteral(".yanto-update-staging");
    QDir staging(target.filePath(stagingName));
    // A staging folder left by an earlier run is removed first so that mkdir below can create it
    // fresh.
    if (staging.exists() && !staging.removeRecursively())
        return fail(error, QStringLiteral("cannot clear %1").arg(staging.path()));
    if (!target.mkdir(stagingName))
        return fail(error, QStringLiteral("cannot create %1").arg(staging.path()));
    // Used on each failure from here on and on success, so the staging folder is removed in both
    // cases.
    auto dropStaging = [&staging] { staging.removeRecursively(); };

    for (int i = 0; i < entries.size(); ++i) {
        // Staged files are named by entry index. Entries never collide in staging, and the rename
        // loop finds each file by the same number.
        const QString file = staging.filePath(QString::number(i));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(entries[i].data) != entries[i].data.size() || !out.flush()) {
            dropStaging();
            return fail(error, QStringLiteral("cannot write %1").arg(entries[i].path));
        }
        out.close();
        // Maps the Unix mode onto Qt permissions: owner bits also set the User flags, and group
        // and others get only read and execute. Write goes only to the owner. For example, 0644
        // gives owner read and write, group read and others read.
        QFile::setPermissions(file, QFileDevice::Permissions(
                                        (entries[i].mode & 0400 ? QFileDevice::ReadOwner | QFileDevice::ReadUser : 0)
                                        | (entries[i].mode & 0200 ? QFileDevice::WriteOwner | QFileDevice::WriteUser : 0)
                                        | (entries[i].mode & 0100 ? QFileDevice::ExeOwner | QFileDevice::ExeUser : 0)
                                        | (entries[i].mode & 0040 ? QFileDevice::ReadGroup : 0)
                                        | (entries[i].mode & 0010 ? QFileDevice::ExeGroup : 0)
                                        | (entries[i].mode & 0004 ? QFileDevice::ReadOther : 0)
                                        | (entries[i].mode & 0001 ? QFileDevice::ExeOther : 0)));
    }
    // Everything is on disk; now each file replaces the old one in one rename.
    for (int i = 0; i < entries.size(); ++i) {
        const QString dest = target.filePath(entries[i].path);
        // Missing parent folders are created. For "a/b/c" that is target/a/b.
        if (!QDir().mkpath(QFileInfo(dest).absolutePath())) {
            dropStaging();
            return fail(error, QStringLiteral("cannot create the folder of %1").arg(entries[i].path));
        }
        const QByteArray from = QFile::encodeName(staging.filePath(QString::number(i)));
        const QByteArray to = QFile::encodeName(dest);
        // rename replaces an existing destination in one step. The staging folder lies inside the
        // target folder.
        if (::rename(from.constData(), to.constData()) != 0) {
            dropStaging();
            return fail(error, QStringLiteral("cannot replace %1").arg(entries[i].path));
        }
    }
    // On success only the emptied staging folder is left to remove.
    dropStaging();
    return true;
}
