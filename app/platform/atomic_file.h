#pragma once
// The one way the app replaces a file: write "<path>.tmp", flush, rename over
// the target. A crash before the rename leaves the previous file intact.

#include <QByteArray>
#include <QString>

namespace platform {

// Returns false (with a reason in *error when given) when any step fails; the
// target is then unchanged. Creates the parent folder when it is missing.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Adds bytes at the end of the file (created when missing) and syncs them to
// disk before it returns. A crash may leave a cut-off end, never a change to
// what was there before.
bool appendToFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

namespace detail {
// For tests: while enabled, writes stop after the temporary file is complete
// and report failure, as if the process died just before the rename.
void simulateCrashBeforeRename(bool enabled);
}  // namespace detail

}  // namespace platform
