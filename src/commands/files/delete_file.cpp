// DELETE FILE: deletes the files that match a name, leaving those in use.
#include <string>
#include <vector>

#include "commands/files/catalogue.h"
#include "commands/opcode_handlers.h"
#include "database/filename.h"
#include "platform/files.h"
#include "values/stack.h"

using namespace catalogue;

// 45: DELETE FILE name ("?" allowed, "*" refused).
void op_delete_file() {
  std::string name = make_file_name(pop_name(), ".DBF", true);
  if (name.find('*') != std::string::npos) {
    print_star_refusal();
    return;
  }
  std::vector<std::string> names = matching_names(name);
  if (names.empty()) {
    print_no_match(name);
    return;
  }
  for (const std::string& found : names) {
    std::string full = drive_of(name) + found;
    if (file_in_use(full))
      print_currently_open(full);
    else
      platform::file_delete(full);  // a failure is not reported
  }
}
