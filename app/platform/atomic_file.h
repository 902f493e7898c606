#pragma once
// The one way the app replaces a file: write a temporary file of a unique
// name beside it, flush, rename over the target. A crash before the rename
// leaves the previous file intact; a file of the user's that happens to be
// named like a temporary one is never touched. A symbolic link is followed:
// the file it points to is replaced, the link stays.
//
// The program's own data (its folders and files under the application-data
// folder) is the user's alone: folders 0700, files 0600.

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

enum class FileAccess {
  ownerOnly,  // the program's data: a new or replaced file gets 0600, a new folder 0700
  asUsual,    // a file the user chose (an export): the umask's, or the replaced file's, mode
};

// Returns false (with a reason in *error when given) when any step fails; the
// target is then unchanged. Creates the parent folder when it is missing.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         FileAccess access = FileAccess::ownerOnly);

// A replacement cut off between its write and its rename (the process
// killed, the power gone) leaves its temporary file beside the target, named
// "<target's name>.part-XXXXXX" (six letters or digits). Removes, from the
// folder, the regular files of exactly that form whose target name ownFile
// accepts; any other name, a folder and a link stay. So do the
// "<target's name>.XXXXXX" files that earlier versions left: a user's copy
// ("snapshot.<user>.json.backup") has that form too. Returns how many went.
int removeLeftoverTemporaries(const QString& folder,
                              const std::function<bool(const QString& targetName)>& ownFile);
// The same for the one file at path (and, when path is a link, beside the
// file it points to).
int removeLeftoverTemporaries(const QString& path);

// Adds bytes at the end of the file (created 0600 when missing) and syncs
// them to disk before it returns. A failed or short write is a failure, and
// the file is cut back to what it held; a crash may leave a cut-off end,
// never a change to what was there before.
bool appendToFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Creates the folder with its missing parents, each made 0700; false when it
// cannot be made.
bool makePrivateFolder(const QString& path);

// makePrivateFolder, and a folder that is already there loses group and other
// access (not what it holds, which a private folder keeps from others); false
// when it cannot be made.
bool ensurePrivateFolder(const QString& path);

// Takes group and other access away from the folder and everything in it that
// the user owns, without following links: data left by an earlier version or
// under another umask. The owner's own bits stay (a folder the user made
// 0500 stays 0500).
void tightenPrivateFolder(const QString& path);

namespace detail {
// For tests: while enabled, writes stop after the temporary file is complete
// and synced, and report failure, leaving that file behind as a process that
// died just before the rename would.
void simulateCrashBeforeRename(bool enabled);
}  // namespace detail

}  // namespace platform
