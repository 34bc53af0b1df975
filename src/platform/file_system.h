// The file operations behind every file the run-time touches, as an
// interface (as the console is one): the host's files, an in-memory set of
// files for fast tests, and a fault-injecting layer over either that fails
// chosen calls, so that tests can reach the error paths of every reader and
// writer (errors 48 to 53) that real disks hardly ever take.
//
// files.h resolves DOS names to host paths and keeps each handle's position;
// the operations below work on host paths and explicit offsets.
//
// The short-read rule, for every implementation: a read at or past the end
// of the file is no failure; it returns the number of bytes the file held
// there (0 past the end). What the caller's buffer then holds beyond that
// count is files.h's business: file_read sets it to the fill byte the caller
// names.
//
// Failures return -1 and leave errno set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class OpenMode { read, read_write };

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing regular file; a handle (0 or more) or -1.
  virtual int open(const std::string& path, OpenMode mode) = 0;
  // Creates the file, or empties an existing one, for reading and writing.
  virtual int create(const std::string& path) = 0;
  // Up to count bytes at offset; the number moved, or -1.
  virtual long read(int handle, void* buffer, unsigned count, int64_t offset) = 0;
  virtual long write(int handle, const void* buffer, unsigned count, int64_t offset) = 0;
  // Whether the handle may be positioned at offset (files.h keeps the
  // position itself): 0 or -1.
  virtual int seek(int handle, int64_t offset) = 0;
  // The position of a handle opened outside this interface.
  virtual int64_t position(int handle) = 0;
  virtual long size(int handle) = 0;
  virtual int truncate(int handle, uint32_t length) = 0;
  virtual int close(int handle) = 0;
  virtual int remove(const std::string& path) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // The names of the entries of a directory ("" the current one), "." and
  // ".." left out; empty when it cannot be read.
  virtual std::vector<std::string> list(const std::string& dir) = 0;
  virtual bool is_regular_file(const std::string& path) = 0;
  // Makes the system write back its disk buffers.
  virtual void sync() = 0;
};

// The host's own files.
FileSystem& host_file_system();

// The file system every operation of files.h uses; the host's unless a test
// or the fault hook put another in place. use_file_system(nullptr) goes back
// to the host's.
FileSystem& file_system();
void use_file_system(FileSystem* fs);

}  // namespace platform
