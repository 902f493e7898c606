#include "platform/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
// Takes group and other access away from a path that is no link, and only
// when the user owns it. What the owner may do is left as it is: a folder the
// user made read-only stays so.
void tighten(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  if (info.st_uid != ::geteuid()) return;
  const mode_t mode = info.st_mode & 07777;
  const mode_t wanted = mode & ~static_cast<mode_t>(077);
  if (mode == wanted) return;
  ::chmod(native.constData(), wanted);
}
#endif

// Asks the system to put the file's bytes on the disk. A full disk may show
// only here, after every write() went through.
bool syncToDisk(QFileDevice& file) {
#ifdef Q_OS_WIN
  return _commit(file.handle()) == 0;
#else
  return ::fsync(file.handle()) == 0;
#endif
}

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Why a write failed. A short write sets no error of the device's own; the
// system's reason (a full disk, a size limit) is then the last call's.
QString writeError(const QFileDevice& file) {
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return errno != 0 ? systemError() : QStringLiteral("the file was cut short");
}

// The random part of the name a replacement gives its temporary file.
bool isTemporarySuffix(QStringView suffix) {
  if (suffix.size() != 6) return false;
  return std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  });
}

}  // namespace

int removeLeftoverTemporaries(const QString& folder,
                              const std::function<bool(const QString& targetName)>& ownFile) {
  const QDir dir(folder);
  if (!dir.exists()) return 0;
  int removed = 0;
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isFile()) continue;
    const QString name = entry.fileName();
    const qsizetype dot = name.size() - 7;
    if (dot <= 0 || name[dot] != u'.' || !isTemporarySuffix(QStringView(name).mid(dot + 1)))
      continue;
    if (!ownFile(name.left(dot))) continue;
    if (QFile::remove(entry.filePath())) ++removed;
  }
  return removed;
}

int removeLeftoverTemporaries(const QString& path) {
  const auto beside = [](const QFileInfo& file) {
    const QString name = file.fileName();
    return removeLeftoverTemporaries(file.absolutePath(),
                                     [&name](const QString& target) { return target == name; });
  };
  const QFileInfo info(path);
  int removed = beside(info);
  // A replacement of a link writes beside the file the link points to.
  if (info.isSymLink()) removed += beside(QFileInfo(info.symLinkTarget()));
  return removed;
}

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

bool ensurePrivateFolder(const QString& path) {
  if (!makePrivateFolder(path)) return false;
#ifndef Q_OS_WIN
  tighten(QDir::cleanPath(QDir(path).absolutePath()));
#endif
  return true;
}

void tightenPrivateFolder(const QString& path) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
#else
  if (!QFileInfo(path).isDir() || QFileInfo(path).isSymLink()) return;
  tighten(path);
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    if (info.isSymLink()) continue;
    tighten(info.filePath());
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
  // own, and renames over it on commit. Unbuffered, so that a write the disk
  // cannot take fails here: commit() flushes a buffer but renames over the
  // target even when that flush failed. Whatever fails, cancelWriting()
  // makes sure the temporary file goes and the target stays.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return fail(error, file.errorString());
  const auto failWith = [&file, error](const QString& reason) {
    file.cancelWriting();
    return fail(error, reason);
  };
  if (access == FileAccess::ownerOnly && !file.setPermissions(kOwnerFile))
    return failWith(file.errorString());
  errno = 0;
  if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError)
    return failWith(writeError(file));
  if (!syncToDisk(file)) return failWith(systemError());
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
  // Unbuffered: a short write shows at once instead of in a later flush.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, kOwnerFile))
    return fail(error, file.errorString());
  const qint64 before = file.size();
  const auto failWith = [&file, before, error](const QString& reason) {
    // What part of the text got there is cut off again: the file keeps
    // exactly what it held, and a later append never follows a cut-off line.
    file.resize(before);
    return fail(error, reason);
  };
  errno = 0;
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError)
    return failWith(writeError(file));
  if (!syncToDisk(file)) return failWith(systemError());
  return true;
}

namespace detail {

void simulateCrashBeforeRename(bool enabled) { crashBeforeRename = enabled; }

}  // namespace detail

}  // namespace platform
