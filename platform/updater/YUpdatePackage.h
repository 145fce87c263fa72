#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An update package: "YPKG1\n", a 32-bit entry count, then per entry a 16-bit
// path length, the UTF-8 path, a type byte, a 32-bit mode and a 64-bit size
// followed by the bytes; numbers big-endian. Only plain files (type 0) with
// relative paths inside the target folder are accepted: no absolute paths,
// no "." or ".." parts, no backslashes, no links, no duplicates.

struct YUpdatePackageEntry
{
    QString path;
    quint32 mode = 0644;
    QByteArray data;
};

struct YUpdatePackage
{
    QList<YUpdatePackageEntry> entries;

    // False with the reason for anything malformed or unsafe.
    static bool parse(const QByteArray &bytes, YUpdatePackage *out, QString *error);
    QByteArray serialize() const;

    // Writes every file over targetDir. Everything is first written into a
    // staging folder inside targetDir, then moved into place, so a failure
    // while writing leaves the installed files as they were. A path whose
    // folders in targetDir are links is refused.
    bool install(const QString &targetDir, QString *error) const;
};

bool isSafePackagePath(const QString &path);
