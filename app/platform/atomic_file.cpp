#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#include <cstdio>
#endif

namespace platform {

namespace {

bool crashBeforeRename = false;

bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

bool replaceFile(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
  return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  // rename() replaces the target in one step: readers see the old or the new file.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
  const QString tempPath = path + QStringLiteral(".tmp");
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath()))
    return fail(error, QStringLiteral("cannot create the folder"));
  {
    QFile temp(tempPath);
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return fail(error, temp.errorString());
    if (temp.write(bytes) != bytes.size() || !temp.flush() || !syncToDisk(temp)) {
      const QString reason = temp.errorString();
      temp.close();
      QFile::remove(tempPath);
      return fail(error, reason);
    }
  }
  if (crashBeforeRename) return fail(error, QStringLiteral("simulated crash before the rename"));
  if (!replaceFile(tempPath, path)) {
    QFile::remove(tempPath);
    return fail(error, QStringLiteral("cannot replace the file"));
  }
  return true;
}

bool appendToFile(const QString& path, const QByteArray& bytes, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return fail(error, file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush() || !syncToDisk(file))
    return fail(error, file.errorString());
  return true;
}

namespace detail {

void simulateCrashBeforeRename(bool enabled) { crashBeforeRename = enabled; }

}  // namespace detail

}  // namespace platform
