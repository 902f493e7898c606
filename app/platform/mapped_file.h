#pragma once
// A file's bytes mapped into memory read-only instead of copied into the
// heap. The mapped pages belong to the system's file cache: once let go
// (releasePages) they no longer count against the program, and reading them
// again brings them back from the cache (or the disk) without a copy. This
// is how a large account's offline copy is held once started: its rows are
// read into records, and their JSON text, needed only when the copy is
// written again or a local change is laid over a row, stays in the file.
//
// The mapping shows the file as it is on disk, so it must only map files
// that are replaced whole (written to a temporary and renamed over), never
// rewritten in place: a renamed-over file lives on unchanged while it is
// mapped. Cutting such a file short in place would end the program at the
// next read of a page past the new end.

#include <QString>

#include <cstddef>
#include <memory>

namespace platform {

class MappedFile {
 public:
  // The file at `path` mapped whole, with `room` readable zero bytes past
  // its end (for parsers that read ahead); null when it cannot be mapped
  // (then read it the usual way) or is empty. `error` gets why, for a file
  // that exists but could not be opened.
  static std::shared_ptr<const MappedFile> map(const QString& path, std::size_t room,
                                               QString* error = nullptr);
  ~MappedFile();

  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The bytes readable from data(): the size and the room after it.
  std::size_t readable() const { return readable_; }

  // Lets the resident pages go; the bytes stay readable (and the same).
  void releasePages() const;

 private:
  MappedFile(const char* data, std::size_t size, std::size_t readable, std::size_t mapped);

  const char* data_;
  std::size_t size_;
  std::size_t readable_;
  std::size_t mapped_;  // the whole reservation, room included
};

using MappedFilePtr = std::shared_ptr<const MappedFile>;

}  // namespace platform
