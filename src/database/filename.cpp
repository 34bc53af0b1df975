/*
 * Turns a name given by a program into an upper-case DOS file name with a drive letter, and checks
 * it against files already open. take_file_name pops the text off the value stack, shapes it
 * through make_file_name with its kind's default extension, and raises error 1 when name_in_use
 * matches the open alternate file or a data or index file of an open area.
 */
#include "database/filename.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/errors.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "values/stack.h"

// Example: "b:customer.data" upper-cases to "B:CUSTOMER.DATA"; the name part "B:CUSTOMER" fits the
// 10-character limit, the extension is cut to ".DAT", and the result is "B:CUSTOMER.DAT", with no
// default added.
std::string make_file_name(const char* text, const char* default_extension, bool allow_empty) {
  std::string t = upper_cased(text);
  bool has_drive = t.size() >= 2 && t[1] == ':';
  size_t dot = t.find('.');
  std::string name = dot == std::string::npos ? t : t.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : t.substr(dot);
  if (ext.size() > 4) ext.resize(4);
  size_t name_limit = has_drive ? 10 : 8;
  if (name.size() > name_limit) name.resize(name_limit);
  char drive = has_drive ? name[0] : platform::current_drive();
  std::string rest = (has_drive ? name.substr(2) : name) + ext;
  std::string out = std::string(1, drive) + ":";
  if (rest.empty()) {
    if (!allow_empty) raise_error(err_empty_file_name);
    // An empty text gives the default drive, ":" and the 0xAE marker; "B:" alone gives "B:.".
    return out + (t.empty() ? std::string(1, empty_name_marker) : std::string("."));
  }
  out += rest;
  // Any point suppresses the default extension, even a lone one as in "X.".
  if (dot == std::string::npos) out += default_extension;
  return out;
}

void take_file_name(FileKind kind, char* destination, bool allow_empty) {
  // Indexed by FileKind, so this order must follow the enum's values.
  static const char* const extensions[] = {".DBF", ".NDX", ".TXT"};
  std::string name = make_file_name(pop_name(), extensions[kind], allow_empty);
  if (name_in_use(name.c_str())) raise_error(err_file_in_use, name);
  std::snprintf(destination, file_name_size, "%s", name.c_str());
}

namespace {
// The same DOS name, or another name that reaches the same host file (another
// drive letter on the same folder, a different case on the host).
bool names_one_file(const char* open_name, const char* name) {
  return std::strcmp(open_name, name) == 0 || platform::same_file(open_name, name);
}
}  // namespace

bool name_in_use(const char* name) {
  if (output.alternate_handle != -1 && names_one_file(output.alternate_name.c_str(), name))
    return true;
  for (int a = area_primary; a <= area_secondary; ++a) {
    if (!area_open(a)) continue;
    const WorkArea& wa = areas[a];
    if (names_one_file(wa.file_name, name)) return true;
    if (!wa.index_open) continue;
    // Index names count only while the area's index is open; the first empty slot ends the list.
    for (int s = 0; s < index_slot_count && wa.index_names[s][0]; ++s)
      if (names_one_file(wa.index_names[s], name)) return true;
  }
  return false;
}

void require_file(const char* name) {
  if (platform::find_files(name).empty()) raise_error(err_no_such_file, name);
}
