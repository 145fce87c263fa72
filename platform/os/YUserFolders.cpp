/*
 * Decides once per process whether files are written relative to the working folder or under
 * per-kind XDG folders, and maps relative paths to match. The decision comes from canWriteFolder
 * on the working folder at the first call to folders().
 */
#include "YUserFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

struct Folders
{
    bool perUser = false;
    QString config;
    QString data;
    QString cache;
};

QString xdgFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + QStringLiteral("/yantolive");
}

// The log handler asks from any thread, also while statics are destroyed at
// exit: set up once and never freed.
const Folders &folders()
{
    static const Folders *decided = [] {
        auto *f = new Folders;
        f->perUser = !YUserFolders::canWriteFolder(QDir::currentPath());
        if (f->perUser) {
            f->config = xdgFolder(QStandardPaths::GenericConfigLocation);
            f->data = xdgFolder(QStandardPaths::GenericDataLocation);
            f->cache = xdgFolder(QStandardPaths::GenericCacheLocation);
        }
        return f;
    }();
    return *decided;
}

} // namespace

bool YUserFolders::perUser()
{
    return folders().perUser;
}

QString YUserFolders::place(Kind kind, const QString &relative)
{
    const Folders &f = folders();
    // Example, per-user with Config: "logs/" becomes the generic config location plus
    // "/yantolive/logs/", since cleanPath drops the trailing slash and it is added back below.
    if (!f.perUser || QDir::isAbsolutePath(relative))
        return relative;
    const QString &base = kind == Kind::Config ? f.config : kind == Kind::Data ? f.data : f.cache;
    QString placed = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (relative.endsWith(QLatin1Char('/')))
        placed += QLatin1Char('/');
    return placed;
}

bool YUserFolders::canWriteFolder(const QString &folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Walks up to the nearest existing ancestor. A path with no existing ancestor returns false,
    // and an existing file in the way fails the directory check.
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).absolutePath();
        if (parent == path)
            return false;
        path = parent;
    }
    if (!QFileInfo(path).isDir())
        return false;
    QTemporaryFile probe(path + QStringLiteral("/.yanto-write-check-XXXXXX"));
    // The probe file is removed when it goes out of scope.
    return probe.open();
}
