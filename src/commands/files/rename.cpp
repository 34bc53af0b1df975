// RENAME: gives the files that match a name the new name, position by
// position; a target that exists or is in use is reported and skipped.
#include <string>
#include <vector>

#include "commands/files/catalogue.h"
#include "commands/opcode_handlers.h"
#include "database/filename.h"
#include "devices/output.h"
#include "platform/files.h"
#include "values/stack.h"

using namespace catalogue;

namespace {

bool is_empty_name(const std::string& name) {
  return name.size() == 3 && (name[2] == '.' || name[2] == empty_name_marker);
}

// Builds the target of one RENAME match: new copied position by position,
// a "?" taking the match's character at the same place (before the point)
// or at the same distance after the point.
std::string rename_target(const std::string& pattern, const std::string& match) {
  size_t pattern_dot = pattern.find('.', 2);
  size_t match_dot = match.find('.', 2);
  std::string target;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '?') {
      target += c;
    } else if (pattern_dot == std::string::npos || i < pattern_dot) {
      size_t limit = match_dot == std::string::npos ? match.size() : match_dot;
      if (i < limit) target += match[i];
    } else if (match_dot != std::string::npos) {
      size_t at = match_dot + (i - pattern_dot);
      if (at < match.size()) target += match[at];
    }
  }
  return target;
}

void rename_one(const std::string& pattern, const std::string& match) {
  std::string target = rename_target(pattern, match);
  if (exists_on_host(target)) {
    new_line();
    print_text("File ");
    print_text(target);
    print_text(" already exists ");
  } else if (file_in_use(match)) {
    print_currently_open(match);
  } else if (target.size() < 3 || target[1] != ':' || !is_dos_name(target.substr(2))) {
    new_line();
    print_text(target);
    print_text(" is not a valid file name ");
  } else {
    platform::file_rename(match, target);  // a failure is not reported
  }
}

}  // namespace

// 71: RENAME old TO new ("?" allowed on both sides, "*" refused).
void op_rename() {
  // Both names come off the stack before anything is decided, so that an
  // empty name leaves nothing behind.
  std::string target = make_file_name(pop_name(), ".DBF", true);
  std::string source = make_file_name(pop_name(), ".DBF", true);
  if (is_empty_name(target) || is_empty_name(source)) return;
  if (target.find('*') != std::string::npos || source.find('*') != std::string::npos) {
    print_star_refusal();
    return;
  }
  std::vector<std::string> names = matching_names(source);
  if (names.empty()) {
    print_no_match(source);
    return;
  }
  size_t total = names.size();
  if (total > file_list_size) names.resize(file_list_size);
  for (const std::string& found : names) rename_one(target, drive_of(source) + found);
  print_cut_off(total, "renamed");
}
