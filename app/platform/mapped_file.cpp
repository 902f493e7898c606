/*
 * Maps a regular file by first reserving zero-filled anonymous memory for the file plus the room,
 * then laying the file's pages over the start of that range. The object handed out owns the whole
 * range, and its destructor unmaps it. On builds without the Unix calls, map() returns null for
 * every path, which sends callers to their ordinary way of reading.
 */
#include "platform/mapped_file.h"

#include <QFile>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#define DAYBERN_MAPPED_FILES 1
#endif

namespace platform {

MappedFile::MappedFile(const char* data, std::size_t size, std::size_t readable, std::size_t mapped)
    : data_(data), size_(size), readable_(readable), mapped_(mapped) {}

#ifdef DAYBERN_MAPPED_FILES

namespace {

std::size_t pageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t roundUp(std::size_t bytes) {
  // With 4096-byte pages, 5000 bytes become 9095 / 4096 * 4096 = 8192, while 8192 stays 8192.
  return (bytes + pageSize() - 1) / pageSize() * pageSize();
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::map(const QString& path, std::size_t room,
                                                  QString* error) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error && errno != ENOENT) *error = QStringLiteral("%1: %2").arg(path, strerror(errno));
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
    ::close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // The room past the end reads as zeros: the rest of the file's last page
  // is zero-filled, and the pages after it are an empty reservation.
  const std::size_t mapped = roundUp(size + room);
  // Holding the whole range first means that MAP_FIXED below replaces only pages reserved here,
  // and that the room directly follows the file.
  void* reserved = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  // Populated at once: the reader goes through every page straight away.
  void* file =
      mmap(reserved, roundUp(size), PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd, 0);
  ::close(fd);
  // The mapping does not need the descriptor once it is made, so closing it before this check
  // serves both outcomes.
  if (file == MAP_FAILED) {
    munmap(reserved, mapped);
    return nullptr;
  }
  return std::shared_ptr<const MappedFile>(
      new MappedFile(static_cast<const char*>(file), size, mapped, mapped));
}

MappedFile::~MappedFile() { munmap(const_cast<char*>(data_), mapped_); }

void MappedFile::releasePages() const {
  madvise(const_cast<char*>(data_), roundUp(size_), MADV_DONTNEED);
}

#else

std::shared_ptr<const MappedFile> MappedFile::map(const QString&, std::size_t, QString*) {
  return nullptr;
}

MappedFile::~MappedFile() = default;

void MappedFile::releasePages() const {}

#endif

}  // namespace platform
