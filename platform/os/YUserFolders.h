#pragma once

#include <QString>

// Where the program writes. Run from a folder it can write (the build's
// runnable tree), every file stays where it always was, relative to the working
// folder, so nothing stored there moves. Installed read-only, each kind of file
// goes to the user's XDG folder for it, under "yantolive"; read-only defaults
// still come from the working folder.
namespace YUserFolders {

enum class Kind {
    Config, // settings overrides, remembered accounts, the updater's state
    Data,   // logs, crash reports
    Cache,  // downloaded tables and pictures
};

// Decided once per process, from the working folder at the first call.
bool perUser();
// Where `relative` is written: unchanged when not per-user, else under the
// kind's folder. Absolute paths stay as they are. A trailing '/' is kept,
// since some settings are joined to file names without a separator.
QString place(Kind kind, const QString &relative);
// Writes a scratch file where the folder is or would be created: permissions,
// read-only mounts and a plain file in the way all show, also for root.
bool canWriteFolder(const QString &folder);

} // namespace YUserFolders
