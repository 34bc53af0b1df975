// Files held in memory, for tests that need no disk: a path is a file's
// whole name ("DIR/NAME" or "NAME"), directories are the prefixes before a
// "/". Handles count up from 3, and a closed handle's number is not reused.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

class MemoryFileSystem : public FileSystem {
 public:
  // The bytes of a file, created empty when it is missing.
  std::vector<uint8_t>& contents(const std::string& path) { return files_[path]; }
  bool exists(const std::string& path) const { return files_.count(path) != 0; }

  int open(const std::string& path, OpenMode mode) override;
  int create(const std::string& path) override;
  long read(int handle, void* buffer, unsigned count, int64_t offset) override;
  long write(int handle, const void* buffer, unsigned count, int64_t offset) override;
  int seek(int handle, int64_t offset) override;
  int64_t position(int handle) override;
  long size(int handle) override;
  int truncate(int handle, uint32_t length) override;
  int close(int handle) override;
  int remove(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  std::vector<std::string> list(const std::string& dir) override;
  bool is_regular_file(const std::string& path) override;
  void sync() override {}

 private:
  struct Open {
    std::string path;
    bool writable = false;
  };
  std::vector<uint8_t>* file_of(int handle, bool for_write);
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<int, Open> open_;
  int next_handle_ = 3;
};

}  // namespace platform
