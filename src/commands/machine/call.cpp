// CALL [WITH variable]: the parameter block, the prologue and the run of the
// routine in the emulated 8086 (platform/emulator.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/machine/user_memory.h"
#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "machine/control.h"
#include "memvars/packed.h"
#include "memvars/variables.h"
#include "platform/emulator.h"
#include "values/stack.h"

namespace {

// MOV DS,CX; NOP; NOP; MOV ES,CX: the routine starts with DS = ES = its
// segment, which CX holds on entry.
constexpr uint8_t prologue[prologue_size] = {0x8E, 0xD9, 0x90, 0x90, 0x8E, 0xC1};
constexpr uint8_t block_no_variable = 0xFF;

// What the block was built from, to rebuild the value after the call.
struct Passed {
  uint8_t type = 0;  // type byte of the variable's value
  int decimals = 0;  // of a number
};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Fills the block from the value at pos, by its type; a value of any other
// type leaves the block as it was.
void build_block(int pos, Passed& passed) {
  uint8_t* block = user_memory.call_block;
  const uint8_t* data = value_data(pos);
  passed.type = type_byte(pos);
  switch (type_of(pos)) {
    case 'C': {
      // A stored string has at most 254 characters: they and the 0x00 after
      // them fit the block.
      int length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(data)));
      if (length > call_block_size - 2) length = call_block_size - 2;
      block[0] = static_cast<uint8_t>(length);
      for (int i = 0; i < length; ++i) block[1 + i] = data[i] == 0xFF ? 0 : data[i];
      block[1 + length] = 0;
      break;
    }
    case 'N':
      vstack.operand_a = pos;
      block[0] = packed_size;
      passed.decimals = pack_number(block + 1);
      break;
    case 'L':
      block[0] = 1;
      block[1] = is_true(data[0]) ? 0xFF : 0x00;
      break;
    default:
      break;
  }
}

// Pushes the value the routine left in the block, as the type it went in.
void push_block_value(const Passed& passed) {
  const uint8_t* block = user_memory.call_block;
  switch (passed.type & 0x7F) {
    case 'C': {
      push_byte('C');
      // Each 0x00 among the characters is a character of code 0 (0xFF).
      for (int i = 1; i <= block[0]; ++i) push_byte(block[i] == 0 ? 0xFF : block[i]);
      end_value();
      break;
    }
    case 'N':
      unpack_number(block + 1, passed.decimals);
      break;
    case 'L':
      push_logical(block[1] != 0);
      break;
    default:
      // No data: storing it raises error 10.
      push_byte(passed.type);
      end_value();
      break;
  }
}

std::string where(const platform::RoutineResult& r) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", r.cs, r.ip);
  return text;
}

std::string hex(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%XH", n);
  return text;
}

// What the routine did that ended it.
std::string what_stopped(const platform::RoutineResult& r) {
  using platform::RoutineStop;
  constexpr uint32_t stack_segment_base = uint32_t{platform::routine_stack_segment} << 4;
  const bool in_stack_segment =
      r.address >= stack_segment_base && r.address < stack_segment_base + 0x10000;
  switch (r.stop) {
    case RoutineStop::read_outside:
    case RoutineStop::write_outside:
      if (in_stack_segment) return "ran out of its stack of 4096 bytes";
      return std::string(r.stop == RoutineStop::read_outside ? "read" : "wrote") +
             " outside user memory (linear address " + hex(r.address) + ")";
    case RoutineStop::execute_outside:
      return "jumped outside user memory (linear address " + hex(r.address) + ")";
    case RoutineStop::interrupt:
      return "called interrupt " + hex(r.number);
    case RoutineStop::fault:
      if (r.number == 0) return "divided by zero";
      if (r.number == 6) return "met an instruction the 8086 does not have";
      return "caused processor fault " + std::to_string(r.number);
    case RoutineStop::division_overflow:
      return "overflowed a division (a quotient too large for its register)";
    case RoutineStop::halt:
      return "halted the processor (HLT)";
    default:
      return "stopped";
  }
}

// Runs the routine in slices, checking the keyboard and signals between
// them, until it returns; anything else ends the run with an error.
platform::RoutineResult run_routine(uint16_t entry) {
  // A missing emulator library ends the CALL as a routine that could not
  // run at all: the same error as a routine stopped, with the reason named
  // (docs/startup.md).
  switch (platform::routine_start(user_memory.bytes, entry)) {
    case platform::RoutineSetup::ready:
      break;
    case platform::RoutineSetup::no_library:
      raise_error(err_routine_stopped, std::string(" : the machine-code emulator (") +
                                           platform::emulator_library_name + ") cannot be loaded");
    case platform::RoutineSetup::no_memory:
      raise_error(err_routine_stopped, " : no memory for the machine-code emulator");
  }
  for (;;) {
    platform::RoutineResult r = platform::routine_run(routine_slice);
    if (r.stop != platform::RoutineStop::running || r.executed >= routine_instruction_budget)
      return r;
    keyboard_check();
  }
}

}  // namespace

void call_routine() {
  const uint32_t a = user_memory.call_address;
  if (a < lowest_call_address) {
    raise_error(err_call_address,
                " : CALL address below 262 (the parameter block) : " + std::to_string(a));
  }
  uint8_t* memory = user_memory.bytes;
  uint8_t saved[prologue_size];
  std::memcpy(saved, memory + a - prologue_size, prologue_size);
  std::memcpy(memory + a - prologue_size, prologue, prologue_size);
  std::memcpy(memory, user_memory.call_block, call_block_size);
  platform::RoutineResult r;
  try {
    r = run_routine(static_cast<uint16_t>(a - prologue_size));
  } catch (...) {
    std::memcpy(memory + a - prologue_size, saved, prologue_size);
    throw;
  }
  std::memcpy(user_memory.call_block, memory, call_block_size);
  std::memcpy(memory + a - prologue_size, saved, prologue_size);
  if (r.stop == platform::RoutineStop::running) {
    raise_error(err_routine_budget, " : machine routine still running after " +
                                        std::to_string(routine_instruction_budget) +
                                        " instructions, at " + where(r));
  }
  if (r.stop != platform::RoutineStop::returned)
    raise_error(err_routine_stopped, " : machine routine " + what_stopped(r) + " at " + where(r));
}

// 90 CALL: operand 1 with a variable (its name on the stack), 0 without.
void op_call() {
  if (interp.operand > 1) raise_error(err_bad_dcode);
  const bool with = interp.operand == 1;
  Passed passed;
  char* name = user_memory.call_name;
  if (with) {
    const char* given = pop_name();
    int n = 0;
    for (; n < call_name_size - 1 && given[n]; ++n) name[n] = upper(given[n]);
    name[n] = 0;
    char lookup[call_name_size];
    std::memcpy(lookup, name, call_name_size);
    push_variable(lookup);
    build_block(pop_value(), passed);
  } else {
    user_memory.call_block[0] = block_no_variable;
  }
  call_routine();
  if (!with) return;
  push_block_value(passed);
  store_variable(pop_value(), name);
}
