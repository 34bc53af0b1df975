/*
 * Keeps each file as a byte vector keyed by its path and each handle as a path plus a writable
 * flag. Every handle operation goes through file_of, which finds the current bytes of the handle's
 * path, so open handles see a remove or rename at once.
 */
#include "platform/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

// EBADF for an unknown handle or a write through a read-only one, ENOENT once the path is gone; a
// file re-created under the path is found again.
std::vector<uint8_t>* MemoryFileSystem::file_of(int handle, bool for_write) {
  auto o = open_.find(handle);
  if (o == open_.end() || (for_write && !o->second.writable)) {
    errno = EBADF;
    return nullptr;
  }
  auto f = files_.find(o->second.path);
  if (f == files_.end()) {  // removed while open
    errno = ENOENT;
    return nullptr;
  }
  return &f->second;
}

int MemoryFileSystem::open(const std::string& path, OpenMode mode) {
  if (!exists(path)) {
    errno = ENOENT;
    return -1;
  }
  open_[next_handle_] = {path, mode == OpenMode::read_write};
  return next_handle_++;
}

int MemoryFileSystem::create(const std::string& path) {
  // Existing contents are emptied; the handle is always writable and creation never fails.
  files_[path].clear();
  open_[next_handle_] = {path, true};
  return next_handle_++;
}

long MemoryFileSystem::read(int handle, void* buffer, unsigned count, int64_t offset) {
  std::vector<uint8_t>* f = file_of(handle, false);
  if (!f || offset < 0) return -1;
  // At or past the end a read returns 0; otherwise at most the bytes left.
  if (static_cast<uint64_t>(offset) >= f->size()) return 0;
  size_t n = std::min<size_t>(count, f->size() - static_cast<size_t>(offset));
  std::memcpy(buffer, f->data() + offset, n);
  return static_cast<long>(n);
}

long MemoryFileSystem::write(int handle, const void* buffer, unsigned count, int64_t offset) {
  std::vector<uint8_t>* f = file_of(handle, true);
  if (!f || offset < 0) return -1;
  size_t end = static_cast<size_t>(offset) + count;
  // The gap before the offset is filled with zeros: 2 bytes at offset 10 of a 4-byte file make it
  // 12 bytes, bytes 4 to 9 zero.
  if (f->size() < end) f->resize(end, 0);
  if (count) std::memcpy(f->data() + offset, buffer, count);
  return static_cast<long>(count);
}

int MemoryFileSystem::seek(int handle, int64_t offset) {
  // No file position is kept, since reads and writes carry their offsets: seek only checks its
  // arguments, and position gives 0 for any valid handle.
  return file_of(handle, false) && offset >= 0 ? 0 : -1;
}

int64_t MemoryFileSystem::position(int handle) {
  return file_of(handle, false) ? 0 : -1;
}

long MemoryFileSystem::size(int handle) {
  std::vector<uint8_t>* f = file_of(handle, false);
  return f ? static_cast<long>(f->size()) : -1;
}

int MemoryFileSystem::truncate(int handle, uint32_t length) {
  std::vector<uint8_t>* f = file_of(handle, true);
  if (!f) return -1;
  f->resize(length, 0);
  return 0;
}

int MemoryFileSystem::close(int handle) {
  if (open_.erase(handle) == 0) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

int MemoryFileSystem::remove(const std::string& path) {
  if (files_.erase(path) == 0) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  auto f = files_.find(from);
  if (f == files_.end()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<uint8_t> bytes = std::move(f->second);
  files_.erase(f);
  // A file already at the destination is replaced, and handles on the old path follow the bytes.
  files_[to] = std::move(bytes);
  for (auto& [handle, o] : open_)
    if (o.path == from) o.path = to;
  return 0;
}

std::vector<std::string> MemoryFileSystem::list(const std::string& dir) {
  // Only direct children, relative to dir, in path order: for "DIR", "DIR/A" gives "A" and
  // "DIR/SUB/B" is skipped; an empty dir lists top-level names.
  std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  std::vector<std::string> out;
  for (const auto& [path, bytes] : files_) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = path.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) out.push_back(rest);
  }
  return out;
}

bool MemoryFileSystem::is_regular_file(const std::string& path) {
  return exists(path);
}

}  // namespace platform
