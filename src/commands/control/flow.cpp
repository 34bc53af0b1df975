// The control-flow commands: jumps, RETURN, QUIT [TO], INKEY(), NEXT scopes
// and exit slots.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "machine/caches.h"
#include "machine/control.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/system.h"
#include "values/decimal.h"
#include "values/stack.h"

void op_jump() {
  interp.next_step = step_jump;
}

void op_jump_if_false() {
  int pos = pop_value();
  const uint8_t* d = value_data(pos);
  switch (type_of(pos)) {
    case 'L':
      if (!is_true(d[0])) interp.next_step = step_jump;
      break;
    case 'N':
      if (type_byte(pos) & 0x80) {
        if (d[1] & 0x40) interp.next_step = step_jump;
      } else {
        // A numeric field's text, read by the number reader used everywhere
        // else: "  0A5" reads as 0 and is false, as Z = 0 is true.
        vstack.operand_a = pos;
        load_operand(0);
        if (number_operand[0].is_zero) interp.next_step = step_jump;
      }
      break;
    case 'U':
    case 'X':
      raise_error(err_syntax_or_type);
    default:
      break;
  }
}

void op_return() {
  if (control.depth == 0) quit_program();
  interp.counter = control.call_stack[--control.depth];
  locate();
  interp.next_step = step_positioned;
}

// ---------------------------------------------------------------------------
// QUIT TO
//
// Each command is split into words at spaces (at most 128 characters are
// looked at); its first word, upper-cased, names the program. The program is
// looked for in the current directory, then in each directory of PATH, whose
// entries may be separated by ";" or ":" (see docs/quit_to.md). Runs of
// spaces separate words like one space: on the original system the words were
// joined back into one command tail, where empty words left no trace, so no
// empty argument reaches the child here either.
//
// Host file names are case-sensitive while the program's names are not: the
// first word is tried as written, then upper-cased, then lower-cased.

namespace {

constexpr int command_scan_limit = 128;
constexpr char check_marker[] = "%%%%%%%%.%%%";

int start_child(std::vector<std::string>& words) {
  std::string written = words[0];
  std::string upper = upper_cased(written), lower = written;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string* spellings[] = {&written, &upper, &lower};
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && *spellings[i] == written) continue;
    if (i == 2 && lower == upper) continue;
    words[0] = *spellings[i];
    int status = platform::run_child(words);
    if (status != -1) return status;
  }
  return -1;
}

void run_command(const char* command) {
  char line[command_scan_limit + 1];
  size_t len = std::strlen(command);
  if (len > command_scan_limit) len = command_scan_limit;
  std::memcpy(line, command, len);
  line[len] = 0;

  std::vector<std::string> words;
  for (char* p = line; *p;) {
    while (*p == ' ') ++p;
    char* start = p;
    while (*p && *p != ' ') ++p;
    if (p > start) words.emplace_back(start, static_cast<size_t>(p - start));
  }
  std::string name = upper_cased(words.empty() ? std::string() : words[0]);
  bool check = name == "CHECK";
  if (check)
    if (std::FILE* f = std::fopen(check_marker, "wb")) std::fclose(f);

  screen_reset();
  print_text(name);
  new_line();
  // Our own buffered output (the transcript, the printer file) must reach its
  // destination before the child writes to the same places.
  std::fflush(nullptr);
  // The child gets the terminal as the user's shell left it; the next screen
  // or key operation takes it back.
  platform::console().restore();
  if (words.empty() || start_child(words) == -1) {
    print_text("Command not found");
    new_line();
  }
  if (check) std::remove(check_marker);
}

}  // namespace

void op_quit() {
  unsigned count = interp.operand;
  if (count == 0) quit_program();
  close_all_databases();
  // The commands lie on the stack one after the other, the last one on top:
  // pop them all (checking each), then walk them from the first one up. The
  // walk never goes past the old top, whatever the count says.
  int old_top = vstack.top;
  int first = 0;
  for (unsigned i = 0; i < count; ++i) {
    int pos = pop_value();
    if (type_of(pos) != 'C') raise_error(err_text_expected);
    first = pos;
  }
  char command[command_scan_limit + 1];
  int pos = first;
  for (unsigned i = 0; i < count && pos <= old_top; ++i) {
    const char* text = value_text(pos);
    size_t len = std::strlen(text);
    size_t keep = len > command_scan_limit ? command_scan_limit : len;
    std::memcpy(command, text, keep);
    command[keep] = 0;
    pos += static_cast<int>(len) + 2;  // terminator, then the next type byte
    run_command(command);
  }
  new_line();
  new_line();
}

// INKEY(): the oldest key typed ahead, each once (a special key as its scan
// code); 0xFF, the character with code 0, when none waits.
void op_inkey() {
  const bool found = platform::type_ahead_waiting();
  // A program that polls in a loop: the console may wait a moment (terminal)
  // or end a run whose key script can no longer answer (headless).
  platform::note_inkey(found);
  uint8_t key = 0xFF;
  if (found) {
    platform::RawKey k = platform::type_ahead_take();
    key = k.ch != 0 ? k.ch : k.scan;
  }
  push_byte('C');
  push_byte(key);
  end_value();
}

// ---------------------------------------------------------------------------
// NEXT scopes and exit slots

void start_next_scope(uint16_t n, bool with_slot) {
  if (n == 0) {
    new_line();
    print_text("Illegal scope number, Assumed 1");
    n = 1;
  }
  if (with_slot)
    control.slot_count = static_cast<uint16_t>(n - 1);
  else
    control.next_count = static_cast<uint16_t>(n - 1);
}

void op_next_scope() {
  require_open();
  start_next_scope(static_cast<uint16_t>(pop_integer(1) & 0xFFFF), interp.operand != 0);
}

void op_next_step() {
  if (control.next_count == 0)
    interp.next_step = step_jump;
  else
    --control.next_count;
}

namespace {

void set_slot(int k) {
  control.exit_slot[k] = interp.counter + static_cast<int16_t>(interp.operand);
}

// Only slots 0 and 1 exist; the compiler writes no other number, and the low
// bit keeps a damaged operand inside the two slots.
void jump_through_slot(int k) {
  if (control.exit_slot[k & 1] != 0) jump_to(control.exit_slot[k & 1]);
}

}  // namespace

void op_set_slot0() {
  set_slot(0);
}
void op_set_slot1() {
  set_slot(1);
}
void op_jump_slot() {
  jump_through_slot(interp.operand);
}

void op_next_slot() {
  if (control.slot_count != 0)
    --control.slot_count;
  else
    jump_through_slot(interp.operand);
}
