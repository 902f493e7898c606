#pragma once
// The one way the app replaces a file: write "<path>.tmp", flush, rename over
// the target. A crash before the rename leaves the previous file intact.

#include <QByteArray>
#include <QString>

namespace platform {

// Returns false (with a reason in *error when given) when any step fails; the
// target is then unchanged.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace platform
