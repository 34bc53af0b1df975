/*
 * Implements the file-system interface on the host with POSIX calls. Reads and writes go through
 * pread and pwrite at explicit offsets, so no descriptor's own position moves. A file-scope
 * pointer names the implementation that file_system() hands out. It starts at the host object,
 * use_file_system swaps it, and null restores the host.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool regular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

class HostFileSystem : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode) override {
    int fd = ::open(path.c_str(), (mode == OpenMode::read ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!regular(fd)) {
      ::close(fd);
      // Set after the close, which may itself change errno. A directory or other non-regular file
      // is refused, and its descriptor is closed rather than leaked.
      errno = EISDIR;
      return -1;
    }
    return fd;
  }
  int create(const std::string& path) override {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  long read(int handle, void* buffer, unsigned count, int64_t offset) override {
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
      // Short transfers loop on, and EINTR retries. A read of 100 bytes where only 40 remain past
      // offset returns 40, stopping at n == 0.
      ssize_t n = ::pread(handle, p + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
  }
  long write(int handle, const void* buffer, unsigned count, int64_t offset) override {
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
      ssize_t n = ::pwrite(handle, p + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        // Once some bytes have landed, their count is returned rather than -1, so the caller sees
        // a partial write.
        if (done == 0) return -1;
        break;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
  }
  // Only validates the arguments: files.h keeps the position itself, so no lseek is made.
  int seek(int handle, int64_t offset) override { return handle < 0 || offset < 0 ? -1 : 0; }
  // Asks the descriptor itself, for handles whose position files.h has not yet tracked.
  int64_t position(int handle) override { return ::lseek(handle, 0, SEEK_CUR); }
  long size(int handle) override {
    struct stat st;
    if (fstat(handle, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
  }
  int truncate(int handle, uint32_t length) override {
    return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? 0 : -1;
  }
  int close(int handle) override { return ::close(handle) == 0 ? 0 : -1; }
  int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : -1; }
  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
  }
  std::vector<std::string> list(const std::string& dir) override {
    std::vector<std::string> out;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(d);
    return out;
  }
  bool is_regular_file(const std::string& path) override {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  void sync() override { ::sync(); }
};

HostFileSystem host;
FileSystem* current = &host;

}  // namespace

FileSystem& host_file_system() {
  return host;
}

FileSystem& file_system() {
  return *current;
}

void use_file_system(FileSystem* fs) {
  current = fs ? fs : &host;
}

}  // namespace platform
