#include "platform/files.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/file_system.h"

namespace platform {
namespace {

std::array<std::string, 26> drive_dirs;
char default_letter = 'A';

bool equal_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

struct SplitName {
  std::string dir;   // host directory with trailing '/', or empty for the current one
  std::string base;  // the name inside it
  bool ok = false;
};

SplitName split_dos_name(const std::string& dos_name) {
  SplitName out;
  std::string rest = dos_name;
  char letter = default_letter;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    letter = ascii_upper(rest[0]);
    rest = rest.substr(2);
  }
  if (rest.empty() || rest.find('/') != std::string::npos || rest.find('\\') != std::string::npos ||
      rest.find("..") != std::string::npos || rest.find('\0') != std::string::npos)
    return out;
  // SET DEFAULT may name any character; only a letter names a drive.
  if (letter < 'A' || letter > 'Z') return out;
  out.dir = drive_dirs[letter - 'A'];
  if (!out.dir.empty() && out.dir.back() != '/') out.dir += '/';
  out.base = rest;
  out.ok = true;
  return out;
}

// Finds an existing entry of dir whose name equals base ignoring case.
std::string existing_entry(const std::string& dir, const std::string& base) {
  std::string found;
  for (const std::string& name : file_system().list(dir)) {
    if (name == base) return name;
    if (found.empty() && equal_ignoring_case(name, base)) found = name;
  }
  return found;
}

// Splits a name into its 8.3 parts; false when it does not fit them.
bool split_8_3(const std::string& name, std::string& stem, std::string& ext) {
  size_t dot = name.rfind('.');
  stem = dot == std::string::npos ? name : name.substr(0, dot);
  ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  return !stem.empty() && stem.size() <= 8 && ext.size() <= 3 &&
         stem.find('.') == std::string::npos;
}

bool part_matches(const std::string& pattern, const std::string& part, size_t width) {
  std::string p;
  for (char c : pattern) {
    if (c == '*') {
      while (p.size() < width) p += '?';
      break;
    }
    p += c;
  }
  for (size_t i = 0; i < width; ++i) {
    char pc = i < p.size() ? p[i] : ' ';
    char nc = i < part.size() ? part[i] : ' ';
    if (pc == '?') continue;
    if (ascii_upper(pc) != ascii_upper(nc)) return false;
  }
  return true;
}

}  // namespace

void map_drive(char letter, const std::string& host_dir) {
  char upper = ascii_upper(letter);
  if (upper >= 'A' && upper <= 'Z') drive_dirs[upper - 'A'] = host_dir;
}

void set_current_drive(char letter) {
  default_letter = ascii_upper(letter);
}

char current_drive() {
  return default_letter;
}

std::string host_path(const std::string& dos_name) {
  SplitName s = split_dos_name(dos_name);
  if (!s.ok) return {};
  std::string entry = existing_entry(s.dir, s.base);
  return s.dir + (entry.empty() ? upper_cased(s.base) : entry);
}

bool same_file(const std::string& dos_name, const std::string& other_dos_name) {
  std::string a = host_path(dos_name);
  std::string b = host_path(other_dos_name);
  if (a.empty() || b.empty()) return false;
  // Checked on the host directly: the identity of a file is no data that a
  // fault-injecting layer would alter.
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b;
}

// Plain POSIX calls rather than std::filesystem: the latter brings the C++
// library's locale machinery into the executable, several hundred kilobytes
// that every run would map and relocate at start-up.
std::string canonical_host_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

bool host_entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Each handle's file position is kept here, so that a seek costs no system
// call and a read or write is one pread or pwrite: record and index work
// seeks before nearly every block it moves.
namespace {
std::vector<int64_t> positions;

int64_t* position_of(int handle) {
  if (handle < 0) return nullptr;
  if (static_cast<size_t>(handle) >= positions.size())
    positions.resize(static_cast<size_t>(handle) + 1, -1);
  return &positions[static_cast<size_t>(handle)];
}

// A handle just opened starts at offset 0, whatever an earlier file with the
// same descriptor number left behind.
int fresh(int fd) {
  if (int64_t* pos = position_of(fd)) *pos = 0;
  return fd;
}

// The position of a handle never seen by file_seek: the descriptor's own.
int64_t current_position(int handle) {
  int64_t* pos = position_of(handle);
  if (!pos) return -1;
  if (*pos < 0) *pos = file_system().position(handle);
  return *pos;
}
}  // namespace

int file_open(const std::string& dos_name, OpenMode mode) {
  std::string path = host_path(dos_name);
  if (path.empty()) return -1;
  int handle = file_system().open(path, mode);
  return handle < 0 ? -1 : fresh(handle);
}

int file_create(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  if (path.empty()) return -1;
  int handle = file_system().create(path);
  return handle < 0 ? -1 : fresh(handle);
}

int file_open_host(const std::string& path) {
  int handle = file_system().open(path, OpenMode::read);
  if (handle < 0) {
    // Program files copied from DOS often carry upper-case names: match the
    // last part of the path ignoring case.
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string entry = existing_entry(dir, path.substr(dir.size()));
    if (entry.empty()) return -1;
    handle = file_system().open(dir + entry, OpenMode::read);
  }
  return handle < 0 ? -1 : fresh(handle);
}

long file_read(int handle, void* buffer, unsigned count, uint8_t fill) {
  int64_t pos = current_position(handle);
  if (pos < 0) return -1;
  long done = file_system().read(handle, buffer, count, pos);
  if (done < 0) return -1;
  std::memset(static_cast<char*>(buffer) + done, fill, count - static_cast<unsigned long>(done));
  *position_of(handle) = pos + done;
  return done;
}

long file_write(int handle, const void* buffer, unsigned count) {
  int64_t pos = current_position(handle);
  if (pos < 0) return -1;
  long done = file_system().write(handle, buffer, count, pos);
  if (done < 0) return -1;
  *position_of(handle) = pos + done;
  return done;
}

long file_seek(int handle, uint32_t offset) {
  int64_t* pos = position_of(handle);
  if (!pos || file_system().seek(handle, offset) < 0) return -1;
  *pos = offset;
  return static_cast<long>(offset);
}

long file_size(int handle) {
  return file_system().size(handle);
}

uint64_t file_size_limit() {
  struct rlimit r {};
  if (getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(r.rlim_cur);
}

int file_truncate(int handle, uint32_t length) {
  return file_system().truncate(handle, length);
}

int file_close(int handle) {
  if (int64_t* pos = position_of(handle)) *pos = -1;
  return file_system().close(handle);
}

int file_delete(const std::string& dos_name) {
  std::string path = host_path(dos_name);
  if (path.empty()) return -1;
  return file_system().remove(path);
}

int file_rename(const std::string& from, const std::string& to) {
  std::string a = host_path(from);
  std::string b = host_path(to);
  if (a.empty() || b.empty()) return -1;
  return file_system().rename(a, b);
}

bool dos_name_matches(const std::string& pattern, const std::string& name) {
  std::string pstem, pext, nstem, next;
  size_t dot = pattern.rfind('.');
  pstem = dot == std::string::npos ? pattern : pattern.substr(0, dot);
  pext = dot == std::string::npos ? "" : pattern.substr(dot + 1);
  if (!split_8_3(name, nstem, next)) return false;
  return part_matches(pstem, nstem, 8) && part_matches(pext, next, 3);
}

std::vector<std::string> find_files(const std::string& dos_pattern) {
  std::vector<std::string> out;
  SplitName s = split_dos_name(dos_pattern);
  if (!s.ok) return out;
  for (const std::string& name : file_system().list(s.dir)) {
    if (!file_system().is_regular_file(s.dir + name)) continue;
    if (dos_name_matches(s.base, name)) out.push_back(upper_cased(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void flush_disk_buffers() {
  file_system().sync();
}

}  // namespace platform
