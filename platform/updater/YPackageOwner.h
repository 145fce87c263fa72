#pragma once

#include <QString>

// The package that installed `file`, by dpkg's file lists in `database` (one
// "<package>.list" per package, one path a line); empty when none lists it.
// A file a package manager put there is its to replace, not ours.
QString yPackageOwner(const QString &file, const QString &database = QStringLiteral("/var/lib/dpkg/info"));
