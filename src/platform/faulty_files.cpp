/*
 * Makes chosen file calls fail for tests by standing between the program and another FileSystem.
 * Each open, create, read, write, seek or close first goes through failing. failing counts calls
 * of that kind in counts_ and matches the count against faults_. A matching fault either raises
 * its signal and lets the call through, shortens a read or write, or returns -1 with errno set.
 * Every other call goes to inner_ untouched. Fault lists are parsed from text item by item, split
 * on commas and then colons, and install_file_faults_from_environment puts one static instance
 * over the host's file system.
 */
#include "platform/faulty_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

const char* const call_names[file_call_kinds] = {"open", "read", "write", "seek", "close"};

}  // namespace

const FileFault* FaultyFileSystem::next(FileCall c) {
  // The counter rises on every call, faulted or not, so nth counts all calls of the kind. When two
  // faults name the same call and number, the first one added wins.
  long n = ++counts_[static_cast<int>(c)];
  for (const FileFault& f : faults_) {
    if (f.call != c || f.nth != n) continue;
    if (note_hits_)
      std::fprintf(stderr, "file fault: %s %ld\n", call_names[static_cast<int>(c)], n);
    return &f;
  }
  return nullptr;
}

const FileFault* FaultyFileSystem::failing(FileCall c) {
  const FileFault* f = next(c);
  // A signal fault raises its signal and then returns nullptr, so the call itself still goes
  // through untouched.
  if (f && f->signal) {
    std::raise(f->signal);
    return nullptr;
  }
  return f;
}

namespace {

int fail(const FileFault& f) {
  // An error of 0 falls back to EIO.
  errno = f.error ? f.error : EIO;
  return -1;
}

}  // namespace

int FaultyFileSystem::open(const std::string& path, OpenMode mode) {
  if (const FileFault* f = failing(FileCall::open)) return fail(*f);
  return inner_.open(path, mode);
}

int FaultyFileSystem::create(const std::string& path) {
  if (const FileFault* f = failing(FileCall::open)) return fail(*f);
  return inner_.create(path);
}

long FaultyFileSystem::read(int handle, void* buffer, unsigned count, int64_t offset) {
  const FileFault* f = failing(FileCall::read);
  if (f && f->keep < 0) return fail(*f);
  // A keep at or above count leaves the call whole. For example, short=10 on a read of 512 bytes
  // asks the inner file system for only 10.
  if (f && static_cast<unsigned long>(f->keep) < count) count = static_cast<unsigned>(f->keep);
  return inner_.read(handle, buffer, count, offset);
}

long FaultyFileSystem::write(int handle, const void* buffer, unsigned count, int64_t offset) {
  const FileFault* f = failing(FileCall::write);
  if (f && f->keep < 0) return fail(*f);
  if (f && static_cast<unsigned long>(f->keep) < count) count = static_cast<unsigned>(f->keep);
  return inner_.write(handle, buffer, count, offset);
}

int FaultyFileSystem::seek(int handle, int64_t offset) {
  if (const FileFault* f = failing(FileCall::seek)) return fail(*f);
  return inner_.seek(handle, offset);
}

int FaultyFileSystem::close(int handle) {
  if (const FileFault* f = failing(FileCall::close)) {
    // The handle is given back all the same, as a failed close(2) does.
    inner_.close(handle);
    return fail(*f);
  }
  return inner_.close(handle);
}

namespace {

bool parse_call(const std::string& word, FileCall& out) {
  for (int i = 0; i < file_call_kinds; ++i)
    if (word == call_names[i]) {
      out = static_cast<FileCall>(i);
      return true;
    }
  return false;
}

bool parse_number(const std::string& word, long& out) {
  // At most nine digits, so strtol cannot overflow a long: the largest accepted number is
  // 999999999.
  if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::strtol(word.c_str(), nullptr, 10);
  return true;
}

bool parse_error(const std::string& word, int& out) {
  static const struct {
    const char* name;
    int value;
  } known[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EACCES", EACCES},
               {"EBADF", EBADF}, {"ENOENT", ENOENT}, {"EROFS", EROFS}};
  for (const auto& k : known)
    if (word == k.name) {
      out = k.value;
      return true;
    }
  long n = 0;
  // A number must be nonzero. An error of 0 would only turn into EIO in fail.
  if (!parse_number(word, n) || n == 0) return false;
  out = static_cast<int>(n);
  return true;
}

// The pieces of text between separators, as reading them one by one with
// std::getline gives them (no piece after a final separator, none for an
// empty text). Not done with a string stream: that would bring the C++
// library's locale machinery into the run-time, which every run would then
// map and set up at start.
std::vector<std::string> pieces(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from < text.size()) {
    // For example, "read::x" gives "read", "" and "x", while "read:" gives only "read".
    size_t at = text.find(separator, from);
    if (at == std::string::npos) at = text.size();
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

bool parse_one(const std::string& item, FileFault& f) {
  const std::vector<std::string> parts = pieces(item, ':');
  // Either CALL:N or CALL:N:HOW. For example, "open:2:EIO:x" has four parts and is refused.
  if (parts.size() < 2 || parts.size() > 3) return false;
  if (!parse_call(parts[0], f.call) || !parse_number(parts[1], f.nth) || f.nth < 1) return false;
  if (parts.size() == 2) return true;
  const std::string& how = parts[2];
  if (how.rfind("signal=", 0) == 0) {
    long sig = 0;
    // substr(7) skips "signal=". Only signals 1 to 64 are accepted.
    if (!parse_number(how.substr(7), sig) || sig < 1 || sig > 64) return false;
    f.signal = static_cast<int>(sig);
    return true;
  }
  if (how.rfind("short=", 0) == 0) {
    if (f.call != FileCall::read && f.call != FileCall::write) return false;
    return parse_number(how.substr(6), f.keep);
  }
  return parse_error(how, f.error);
}

}  // namespace

bool parse_file_faults(const std::string& text, std::vector<FileFault>& out) {
  // pieces drops the empty item after a final comma, so that case is refused here. Otherwise
  // "read:1," would pass as one fault.
  if (text.empty() || text.back() == ',') return false;  // an empty last item
  std::vector<FileFault> faults;
  for (const std::string& item : pieces(text, ',')) {
    FileFault f;
    if (!parse_one(item, f)) return false;
    faults.push_back(f);
  }
  if (faults.empty()) return false;
  // Appends only after every item has parsed, so a malformed list leaves out unchanged.
  out.insert(out.end(), faults.begin(), faults.end());
  return true;
}

bool install_file_faults_from_environment() {
  const char* text = std::getenv(file_faults_variable);
  // An unset variable is no error and leaves the current file system in place.
  if (!text) return true;
  std::vector<FileFault> faults;
  if (!parse_file_faults(text, faults)) return false;
  // Lives for the whole run, like the host's file system under it.
  static FaultyFileSystem faulty(host_file_system());
  for (const FileFault& f : faults) faulty.add(f);
  faulty.note_hits();
  use_file_system(&faulty);
  return true;
}

}  // namespace platform
