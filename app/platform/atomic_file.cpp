#include "platform/atomic_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

// A replacement's temporary file is "<target's name>.part-" and six random
// letters or digits, a form no other writer uses. (Earlier versions wrote
// through QSaveFile, whose "<name>.XXXXXX" cannot be told from a user's copy
// such as "snapshot.<user>.json.backup"; those files are left alone.)
const QLatin1String kTemporaryMark(".part-");
constexpr int kRandomLength = 6;

bool isRandomPart(QStringView text) {
  if (text.size() != kRandomLength) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
  });
}

QString randomPart() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString text(kRandomLength, Qt::Uninitialized);
  for (QChar& c : text)
    c = QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet) - 1)]);
  return text;
}

// The file a replacement of path writes: path itself, or the end of its chain
// of links (which need not exist yet), so that the links stay links.
QString finalTarget(const QString& path) {
  QFileInfo at(path);
  for (int depth = 0; depth < 128 && at.isSymLink(); ++depth) at.setFile(at.symLinkTarget());
  return at.isSymLink() ? path : at.filePath();
}

// Renames from over to, replacing a file already at to in one step.
bool renameOver(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
  const QString nativeFrom = QDir::toNativeSeparators(from);
  const QString nativeTo = QDir::toNativeSeparators(to);
  return ::MoveFileExW(reinterpret_cast<const wchar_t*>(nativeFrom.utf16()),
                       reinterpret_cast<const wchar_t*>(nativeTo.utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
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
    const qsizetype mark = name.size() - kRandomLength - kTemporaryMark.size();
    if (mark <= 0 || !QStringView(name).mid(mark).startsWith(kTemporaryMark) ||
        !isRandomPart(QStringView(name).mid(mark + kTemporaryMark.size())))
      continue;
    if (!ownFile(name.left(mark))) continue;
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
  if (info.isSymLink()) removed += beside(QFileInfo(finalTarget(path)));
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
  const QString target = finalTarget(path);
  const QFileInfo existing(target);
  if (existing.isDir()) return fail(error, QStringLiteral("a folder is in the way"));
  if (existing.exists() && !existing.isWritable())
    return fail(error, QStringLiteral("the file is read-only"));

  // The temporary file is made new (never a file already there, nor through a
  // link) beside the target, so that the rename stays on one disk. Unbuffered,
  // so that a write the disk cannot take fails here and not in a later flush.
  const QFileDevice::Permissions userBits =
      QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
  const QFileDevice::Permissions wanted =
      access == FileAccess::ownerOnly
          ? kOwnerFile
          : (existing.exists() ? existing.permissions() & ~userBits : QFileDevice::Permissions());
  const QFileDevice::Permissions created =
      access == FileAccess::ownerOnly
          ? kOwnerFile
          : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  const QString base = target + kTemporaryMark;
  QFile file;
  for (int attempt = 0;; ++attempt) {
    file.setFileName(base + randomPart());
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, created))
      break;
    const QFileInfo taken(file.fileName());
    if (attempt == 99 || !(taken.exists() || taken.isSymLink()))
      return fail(error, file.errorString());
  }
  // Whatever fails, the temporary file goes and the target stays as it was.
  const auto failWith = [&file, error](const QString& reason) {
    file.close();
    QFile::remove(file.fileName());
    return fail(error, reason);
  };
  // An existing file keeps its mode (the umask's otherwise); the program's
  // own data is always the user's alone.
  if (wanted != QFileDevice::Permissions() && !file.setPermissions(wanted))
    return failWith(file.errorString());
  errno = 0;
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError)
    return failWith(writeError(file));
  if (!syncToDisk(file)) return failWith(systemError());
  file.close();
  if (file.error() != QFileDevice::NoError) return failWith(file.errorString());
  if (crashBeforeRename) return fail(error, QStringLiteral("simulated crash before the rename"));
  // The system's own reason: errno, or on Windows the last error.
  if (!renameOver(file.fileName(), target)) return failWith(qt_error_string());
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
