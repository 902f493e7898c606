#include "platform/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

bool crashBeforeRename = false;

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool fail(QString* error, const QString& reason) {
  if (error) *error = reason;
  return false;
}

#ifndef Q_OS_WIN
// chmod of a path that is no link, and only when the user owns it.
void tighten(const QString& path, mode_t mode) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  if (info.st_uid != ::geteuid()) return;
  if ((info.st_mode & 07777) == mode) return;
  ::chmod(native.constData(), mode);
}
#endif

}  // namespace

bool makePrivateFolder(const QString& path) {
  const QString clean = QDir::cleanPath(QDir(path).absolutePath());
  if (QFileInfo(clean).isDir()) return true;
  // Each missing parent on the way is made private too.
  QStringList missing;
  for (QString at = clean; !at.isEmpty() && !QFileInfo::exists(at);
       at = QFileInfo(at).absolutePath()) {
    missing.prepend(at);
    if (QFileInfo(at).absolutePath() == at) break;
  }
  for (const QString& folder : missing) {
    if (!QDir().mkdir(folder, kOwnerFolder) && !QFileInfo(folder).isDir()) return false;
  }
  return QFileInfo(clean).isDir();
}

void tightenPrivateFolder(const QString& path) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
#else
  if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink()) return;
  tighten(path, 0700);
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink()) continue;
    tighten(info.filePath(), info.isDir() ? 0700 : 0600);
  }
#endif
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         FileAccess access) {
  const QFileInfo info(path);
  const bool folderReady = access == FileAccess::ownerOnly ? makePrivateFolder(info.absolutePath())
                                                           : QDir().mkpath(info.absolutePath());
  if (!folderReady) return fail(error, QStringLiteral("cannot create the folder"));
  // QSaveFile writes beside the file a link points to, under a name of its
  // own, and renames over it on commit (flushed to disk first).
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(error, file.errorString());
  if (access == FileAccess::ownerOnly && !file.setPermissions(kOwnerFile)) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return fail(error, reason);
  }
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return fail(error, reason);
  }
  if (crashBeforeRename) {
    file.cancelWriting();
    file.commit();
    return fail(error, QStringLiteral("simulated crash before the rename"));
  }
  if (!file.commit()) return fail(error, file.errorString());
  return true;
}

bool appendToFile(const QString& path, const QByteArray& bytes, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerFile))
    return fail(error, file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush()) return fail(error, file.errorString());
#ifdef Q_OS_WIN
  const bool synced = _commit(file.handle()) == 0;
#else
  const bool synced = ::fsync(file.handle()) == 0;
#endif
  if (!synced) return fail(error, file.errorString());
  return true;
}

namespace detail {

void simulateCrashBeforeRename(bool enabled) { crashBeforeRename = enabled; }

}  // namespace detail

}  // namespace platform
