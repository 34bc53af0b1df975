// A file system that passes every call to another one but fails the calls a
// test names: the nth open (create counts as an open), read, write, seek or
// close from the time it was put in place fails with a chosen errno, or a
// read or write moves fewer bytes than asked. In the manner of LevelDB's
// ErrorEnv, only the named calls fail.
//
// Unit tests build one over a MemoryFileSystem or the host's and put it in
// place with use_file_system. End-to-end runs set the environment variable
// named by file_faults_variable, which start-up reads (see
// install_file_faults_from_environment): a comma-separated list of faults
//   CALL:N            the Nth CALL fails with EIO
//   CALL:N:ERRNO      ... with that errno (a number, or EIO, ENOSPC, EACCES,
//                     EBADF, ENOENT, EROFS)
//   CALL:N:short=K    the Nth read or write moves only K bytes
//   CALL:N:signal=S   the Nth CALL goes through, and signal S is sent to the
//                     run just before it (a signal arriving in the middle of
//                     a command, at a known point)
// where CALL is open, read, write, seek or close, and N counts from 1.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

enum class FileCall { open, read, write, seek, close };
inline constexpr int file_call_kinds = 5;

struct FileFault {
  FileCall call = FileCall::read;
  long nth = 1;    // which call of that kind, counted from 1
  int error = 0;   // errno of the failure (EIO when 0 and keep < 0)
  long keep = -1;  // 0 or more: a short read or write of this many bytes instead
  int signal = 0;  // not 0: no failure, this signal is sent instead
};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
  void add(const FileFault& f) { faults_.push_back(f); }
  // From now on every fault applied is noted on standard error ("file
  // fault: write 3"), so that a test walking the failure points of a run
  // knows when its fault was reached and when the run made fewer calls.
  void note_hits() { note_hits_ = true; }
  // Calls of a kind made so far.
  long calls(FileCall c) const { return counts_[static_cast<int>(c)]; }

  int open(const std::string& path, OpenMode mode) override;
  int create(const std::string& path) override;
  long read(int handle, void* buffer, unsigned count, int64_t offset) override;
  long write(int handle, const void* buffer, unsigned count, int64_t offset) override;
  int seek(int handle, int64_t offset) override;
  int64_t position(int handle) override { return inner_.position(handle); }
  long size(int handle) override { return inner_.size(handle); }
  int truncate(int handle, uint32_t length) override { return inner_.truncate(handle, length); }
  int close(int handle) override;
  int remove(const std::string& path) override { return inner_.remove(path); }
  int rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  std::vector<std::string> list(const std::string& dir) override { return inner_.list(dir); }
  bool is_regular_file(const std::string& path) override { return inner_.is_regular_file(path); }
  void sync() override { inner_.sync(); }

 private:
  // Counts the call; the fault that applies to it, or nullptr.
  const FileFault* next(FileCall c);
  // The same, after sending the signal of a fault that only sends one.
  const FileFault* failing(FileCall c);
  FileSystem& inner_;
  std::vector<FileFault> faults_;
  std::array<long, file_call_kinds> counts_{};
  bool note_hits_ = false;
};

// Reads a fault list in the form above; false (out unchanged) when it is
// malformed.
bool parse_file_faults(const std::string& text, std::vector<FileFault>& out);

inline constexpr const char* file_faults_variable = "DBRT_FILE_FAULTS";

// When the variable is set, puts a FaultyFileSystem over the host's in place
// for the rest of the run, noting each fault it applies on standard error;
// false when the variable is set but malformed.
bool install_file_faults_from_environment();

}  // namespace platform
