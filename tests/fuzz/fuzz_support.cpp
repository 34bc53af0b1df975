#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_config.h"
#include "commands/machine/user_memory.h"
#include "commands/output/listing.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/dbf.h"
#include "database/indexing.h"
#include "database/ndx.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "forms/field_editor.h"
#include "forms/get_list.h"
#include "forms/say.h"
#include "machine/caches.h"
#include "machine/control.h"
#include "memvars/variables.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/keys.h"
#include "platform/memory_files.h"
#include "platform/system.h"
#include "run/interpreter.h"
#include "startup/start.h"
#include "values/compiler.h"
#include "values/decimal.h"
#include "values/stack.h"

namespace fuzz {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "fuzz: cannot read %s (build the fuzz targets first)\n", path.c_str());
    std::abort();
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
    bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Once per process: the platform as the executable's options would set it,
// with a fixed date and time so that runs repeat.
void set_up_platform() {
  static bool done = false;
  if (done) return;
  done = true;
  platform::fix_date(platform::Date{1986, 7, 4});
  platform::fix_time(platform::TimeOfDay{10, 20, 30});
  platform::set_printer_file("/dev/null", false);
  platform::set_current_drive('A');
}

// Every piece of the run state (machine/interpreter.h lists them) back to
// what a new process has. start_program resets the interpreter, the control
// state, the value stack, the variables and user memory itself; the rest is
// reset here. The file-static state of the commands (a COPY, APPEND, SORT
// in progress ...) is set up afresh by each command when it starts, and the
// run's end (QUIT's closing or the abort) has closed every file, so what
// they still hold refers to nothing that is used again.
void reset_run_state() {
  reset_work_areas();
  for (AreaIndex& ai : area_indexes) ai = AreaIndex{};
  output = OutputState{};
  screen_state = ScreenState{};
  code_cache = CodeCache{};
  text_cache = TextCache{};
  macro_compiler = MacroCompiler{};
  number_operand[0] = NumberOperand{};
  number_operand[1] = NumberOperand{};
  text_transfer = TextTransfer{};
  editor = EditorState{};
  listing = ListingState{};
  at_state = AtState{};
  clear_gets();
  interp = Interpreter{};
  control = ControlState{};
  abort_in_progress = false;
  reset_value_stack();
  clear_variables();
  startup_facts = StartupFacts{};
  platform::set_current_drive('A');
}

}  // namespace

const Files& harness_program(const std::string& name) {
  static std::map<std::string, Files> programs;
  auto found = programs.find(name);
  if (found != programs.end()) return found->second;
  Files& f = programs[name];
  std::string base = std::string(FUZZ_PROGRAM_DIR) + "/" + name + "/" + build::program_name;
  f[std::string(build::program_name) + ".OV1"] = read_file(base + ".OV1");
  f[std::string(build::program_name) + ".OV2"] = read_file(base + ".OV2");
  return f;
}

std::string typed_line(const uint8_t* data, size_t size) {
  std::string keys;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    if (b < 0x20 || b == 0x7F) b = ' ';
    keys += static_cast<char>(b);
    if (b == '{') keys += '{';
  }
  keys += '\n';
  return keys;
}

int run(const Files& files, const std::string& key_script, long instruction_budget) {
  set_up_platform();
  std::vector<platform::ScriptKey> keys;
  std::string error;
  if (!platform::parse_key_script(key_script, keys, error)) return -1;

  platform::MemoryFileSystem fs;
  for (const auto& [name, bytes] : files) fs.contents(name) = bytes;
  platform::use_file_system(&fs);
  platform::install_console(platform::make_headless_console(std::move(keys)));
  platform::console().transcript = nullptr;
  reset_run_state();
  fuzz_instruction_budget = instruction_budget;

  int status = run_program({build::program_name});
  // A statement plan that differs from its instructions (DBRT_PLANS=verify
  // in the environment) is a fault: the fuzzer keeps the input.
  if (status == exit_plan_differs) std::abort();

  fuzz_instruction_budget = -1;
  platform::console().restore();
  std::string printer_error;
  platform::printer_close(printer_error);
  // Handles left open point into this file system: close what the run left
  // (an area released without closing after a failed write), then go back.
  reset_work_areas();
  platform::use_file_system(nullptr);
  return status;
}

std::vector<uint8_t> small_data_file(const std::vector<std::string>& names) {
  const int length = 1 + 8 + 6 + 1;
  std::vector<uint8_t> b(dbf_header_size, 0);
  b[0] = dbf_version;
  b[1] = static_cast<uint8_t>(names.size());
  b[2] = static_cast<uint8_t>(names.size() >> 8);
  b[3] = 7, b[4] = 4, b[5] = 86;
  b[6] = length;
  struct Field {
    const char* name;
    char type;
    uint8_t width, decimals;
  } fields[] = {{"NAME", 'C', 8, 0}, {"NUM", 'N', 6, 2}, {"OK", 'L', 1, 0}};
  int at = 8;
  for (const Field& f : fields) {
    std::memcpy(&b[at], f.name, std::strlen(f.name));
    b[at + 11] = static_cast<uint8_t>(f.type);
    b[at + 12] = f.width;
    b[at + 15] = f.decimals;
    at += 16;
  }
  b[at] = dbf_field_end;
  for (size_t i = 0; i < names.size(); ++i) {
    char record[length + 1];
    std::snprintf(record, sizeof record, " %-8.8s%6.2f%c", names[i].c_str(), 1.5 + double(i),
                  i % 2 ? 'T' : 'F');
    b.insert(b.end(), record, record + length);
  }
  b.push_back(dbf_end_mark);
  while (b.size() % dbf_block_size) b.push_back(dbf_end_mark);
  return b;
}

}  // namespace fuzz
