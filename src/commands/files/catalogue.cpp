// LIST FILES (DISPLAY FILES), and what the commands that work on files by
// name share: LIST FILES, DELETE FILE (delete_file.cpp), RENAME (rename.cpp).
//
// Names these commands see. A drive's folder may hold host files whose names
// are no DOS names: long, with blanks, control characters or bytes above
// 0x7E. The directory search already passes over names that do not fit 8.3;
// these commands also pass over every name holding a character that a DOS
// name cannot hold (anything but letters, digits and ! # $ % & ' ( ) - @ ^ _
// ` { } ~), so a listing never prints bytes that upset the terminal and no
// command touches such a file. Lower-case names are shown, and matched, in
// upper case.
//
// Files in use. A file is in use when it is the alternate file, an open data
// file or an open index file. DELETE FILE and RENAME refuse such a file with
// the message "<name> is currently open" whichever drive letter names it
// (two letters may map to one folder): names are compared by the host file
// they resolve to.
//
// Limits. LIST FILES without a skeleton and RENAME collect at most 256
// names, in name order. Further matches are left alone and the command says
// so on a line of its own ("Only the first 256 files are listed" or
// "... renamed"), never silently.
//
// RENAME never replaces a file: a target that exists (whatever its kind) is
// reported with "File <name> already exists " and skipped. A target that
// the wildcards make into no DOS name (an empty name part, for instance) is
// reported with "<name> is not a valid file name " and skipped.
#include "commands/files/catalogue.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/keyboard_check.h"
#include "core/run_state.h"
#include "database/filename.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "platform/files.h"
#include "values/stack.h"

namespace catalogue {

bool is_dos_name_char(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// True when a found name is a DOS name: a name part of 1 to 8 and an
// extension of up to 3 characters, all of them DOS name characters.
bool is_dos_name(const std::string& name) {
  size_t dot = name.find('.');
  size_t stem = dot == std::string::npos ? name.size() : dot;
  size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (stem == 0 || stem > 8 || ext > 3) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (i != dot && !is_dos_name_char(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The DOS names in the pattern's folder that match it, sorted.
std::vector<std::string> matching_names(const std::string& pattern) {
  std::vector<std::string> names = platform::find_files(pattern);
  std::erase_if(names, [](const std::string& n) { return !is_dos_name(n); });
  return names;
}

std::string drive_of(const std::string& name) {
  return name.substr(0, 2);
}

// The host file a DOS name resolves to, made canonical when it exists.
std::string host_file(const std::string& dos_name) {
  std::string path = platform::host_path(dos_name);
  if (path.empty()) return path;
  return platform::canonical_host_path(path);
}

bool same_file(const std::string& a, const char* b) {
  if (a == b) return true;
  std::string ha = host_file(a), hb = host_file(b);
  return !ha.empty() && ha == hb;
}

// The alternate file, an open data file or an open index file.
bool file_in_use(const std::string& full) {
  if (name_in_use(full.c_str())) return true;
  if (output.alternate_handle != -1 && same_file(full, output.alternate_name.c_str())) return true;
  for (int a = area_primary; a <= area_secondary; ++a) {
    if (!area_open(a)) continue;
    const WorkArea& wa = areas[a];
    if (same_file(full, wa.file_name)) return true;
    if (!wa.index_open) continue;
    for (int s = 0; s < index_slot_count && wa.index_names[s][0]; ++s)
      if (same_file(full, wa.index_names[s])) return true;
  }
  return false;
}

bool exists_on_host(const std::string& dos_name) {
  std::string path = platform::host_path(dos_name);
  return !path.empty() && platform::host_entry_exists(path);
}

// The refusal's text is the system's own, byte for byte; its last word is
// DOS's term for a name that may hold wildcards.
constexpr char star_refusal[] =
    " * is not allowed for file speci"
    "fication ";

void print_star_refusal() {
  new_line();
  print_text(star_refusal);
}

void print_no_match(const std::string& name) {
  new_line();
  print_text("No match for ");
  print_text(name);
}

void print_currently_open(const std::string& name) {
  new_line();
  print_text(name);
  print_text(" is currently open ");
}

void print_cut_off(size_t total, const char* verb) {
  if (total <= file_list_size) return;
  new_line();
  print_text("Only the first 256 files are ");
  print_text(verb);
}

}  // namespace catalogue

using namespace catalogue;

namespace {

constexpr int list_like_bit = 2;
constexpr int list_on_bit = 1;

// The 12-column form of a found name: the name part padded to 8, the
// separator, the extension padded to 3.
void print_name_column(const std::string& name, char separator) {
  keyboard_check();
  size_t dot = name.find('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  for (char c : stem) put_char(static_cast<uint8_t>(c));
  print_spaces(8 - static_cast<int>(stem.size()));
  put_char(static_cast<uint8_t>(separator));
  for (char c : ext) put_char(static_cast<uint8_t>(c));
  print_spaces(3 - static_cast<int>(ext.size()));
}

// One line of the data-file listing: record count and date of last update
// when the file starts as a data file does.
void print_data_file_line(char drive, const std::string& name) {
  print_name_column(name, ' ');
  uint8_t head[128];
  long got = 0;
  int handle = platform::file_open(std::string(1, drive) + ":" + name, platform::OpenMode::read);
  if (handle != -1) {
    got = platform::file_read(handle, head, sizeof head);
    platform::file_close(handle);
  }
  if (got > 1 && head[0] == 2) {
    print_spaces(5);
    // The count and the date are read from the first 128 bytes only; a
    // file cut off inside them shows zeros there, never stale bytes.
    if (got < 6) std::memset(head + got, 0, static_cast<size_t>(6 - got));
    print_text(zero_padded(static_cast<unsigned>(head[1] | head[2] << 8), 5));
    print_spaces(5);
    for (int i = 0; i < 3; ++i) {
      if (i) print_text("/");
      print_text(zero_padded(head[3 + i], 2));
    }
    new_line();
  } else {
    new_line();
    print_text("Not A dBASE II Data Base File");
    new_line();
  }
}

void list_like(const std::vector<std::string>& names) {
  int column = 0;
  for (const std::string& name : names) {
    print_name_column(name, '.');
    if (++column % 4 == 0)
      new_line();
    else
      print_spaces(8);
  }
}

}  // namespace

// 46: LIST FILES [LIKE skeleton] [ON drive].
void op_list_files() {
  std::string skeleton;
  if (interp.operand & list_like_bit) {
    const char* text = pop_name();
    if (!*text) raise_error(err_null_skeleton);
    skeleton = text;
    for (char& c : skeleton) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  char drive = platform::current_drive();
  if (interp.operand & list_on_bit) {
    const char* text = pop_name();
    if (!*text) raise_error(err_null_drive);
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  std::string pattern =
      std::string(1, drive) + ":" + (skeleton.empty() ? "????????.DBF" : skeleton);
  new_line();
  new_line();
  if (skeleton.empty()) {
    print_text("DATABASE FILES   # RCDS    LAST UPDATE");
    new_line();
  }
  std::vector<std::string> names = matching_names(pattern);
  if (names.empty()) {
    print_text("No files");
    new_line();
    return;
  }
  if (!skeleton.empty()) {
    list_like(names);
  } else {
    size_t total = names.size();
    if (total > file_list_size) names.resize(file_list_size);
    for (const std::string& name : names) print_data_file_line(drive, name);
    print_cut_off(total, "listed");
  }
  new_line();
  new_line();
}
