#include "startup/start.h"

#include <cstdio>
#include <string>

#include "build_config.h"
#include "commands/machine/user_memory.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/caches.h"
#include "machine/control.h"
#include "memvars/variables.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"
#include "run/interpreter.h"
#include "run/statement_plans.h"
#include "values/stack.h"

void start_failure(StartFailure kind, const std::string& text, const std::string& detail) {
  static const char* const messages[] = {
      "Error opening file : ", "Error reading file : ", "Not enough memory !"};
  std::string line = messages[static_cast<int>(kind)] + text;
  put_char(0x07);
  new_line();
  for (char c : line) put_char(static_cast<uint8_t>(c));
  new_line();
  // The screen is gone when the run ends in a terminal, and a batch job's
  // log is its standard error: say it there too, with where we looked.
  std::fprintf(stderr, "%s: %s%s%s\n", build::program_name, line.c_str(),
               detail.empty() ? "" : "; ", detail.c_str());
  end_process(exit_startup_failure);
}

bool open_program_files(const std::string& prefix, std::string& code_path, std::string& text_path,
                        int& code_handle, int& text_handle) {
  code_path = prefix + build::program_name + ".OV1";
  text_path = prefix + build::program_name + ".OV2";
  text_handle = -1;
  code_handle = platform::file_open_host(code_path);
  if (code_handle == -1) return false;
  text_handle = platform::file_open_host(text_path);
  return text_handle != -1;
}

namespace {

// DBRT_PLANS, words separated by commas: "off" runs every instruction one
// by one; "count" reports, when the run ends, the statements the plans ran
// and the pages and windows the caches read (run/statement_plans.h), so
// that with "off,count" a run with plans and one without can be compared
// read for read; "verify" checks every run of a plan against the
// instructions it stands for (run/plan_verify.h).
struct PlansSetting {
  bool off = false;
  bool count = false;
  bool verify = false;
};
PlansSetting plans_setting() {
  std::string value;
  platform::get_env("DBRT_PLANS", value);
  PlansSetting setting;
  for (size_t start = 0; start <= value.size();) {
    size_t end = value.find(',', start);
    if (end == std::string::npos) end = value.size();
    const std::string word = value.substr(start, end - start);
    setting.off |= word == "off";
    setting.count |= word == "count";
    setting.verify |= word == "verify";
    start = end + 1;
  }
  return setting;
}

std::string folder_of(const std::string& prefix) {
  return prefix.empty() ? "the current folder" : "\"" + prefix + "\"";
}

void find_program_files(const std::vector<std::string>& args, int& code, int& text) {
  StartupFacts& f = startup_facts;
  auto failed_path = [&] { return code == -1 ? f.code_path : f.text_path; };
  if (args.size() >= 2) {
    if (!open_program_files(args[1], f.code_path, f.text_path, code, text))
      start_failure(StartFailure::opening, failed_path(), "looked under " + folder_of(args[1]));
    return;
  }
  if (open_program_files("", f.code_path, f.text_path, code, text)) return;
  std::string qel;
  if (!platform::get_env("QEL", qel))
    start_failure(StartFailure::opening, failed_path(),
                  "looked in the current folder; QEL is not set");
  if (code != -1) platform::file_close(code);
  if (!open_program_files(qel, f.code_path, f.text_path, code, text))
    start_failure(StartFailure::opening, failed_path(),
                  "looked in the current folder, then under QEL=" + folder_of(qel));
}

// An instruction file of zero length is a failed copy or compile, not a
// program. (A text file may be empty: a program need not have constants.)
void refuse_empty(int handle, const std::string& path) {
  if (platform::file_size(handle) == 0)
    start_failure(StartFailure::reading, path, "the file is empty (0 bytes)");
}

}  // namespace

void start_program(const std::vector<std::string>& args) {
  int code = -1, text = -1;
  find_program_files(args, code, text);
  refuse_empty(code, startup_facts.code_path);
  switch (fill_caches(code, text)) {
    case 1:
      start_failure(StartFailure::reading, startup_facts.code_path);
    case 2:
      start_failure(StartFailure::reading, startup_facts.text_path);
    default:
      break;
  }
  const PlansSetting plans = plans_setting();
  reset_statement_plans(!plans.off, plans.verify);
  reset_value_stack();
  clear_variables();
  reset_user_memory();
  platform::Date d = platform::today();
  set_system_date(d.year, d.month, d.day);
  startup_facts.break_check = platform::get_break_check();
  platform::set_break_check(false);
  interp = Interpreter{};
  interp.ip = code_cache.buffer[0];
  control = ControlState{};
  abort_in_progress = false;
}

int run_program(const std::vector<std::string>& args) {
  try {
    screen_setup();
    start_program(args);
    screen_clear_all();
    run();
  } catch (const ProcessEnd& e) {
    if (plans_setting().count)
      std::fprintf(stderr,
                   "statement plans run: %ld; code pages read: %ld; text windows read: %ld\n",
                   statement_plans_run(), code_cache.reads, text_cache.reads);
    return e.status;
  }
}
