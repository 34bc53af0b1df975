// POKE, PEEK(), SET CALL TO and LOAD: the commands that fill and read user
// memory. CALL is in call.cpp.
#include "commands/machine/user_memory.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/filename.h"
#include "platform/files.h"
#include "values/stack.h"

UserMemory user_memory;

namespace {

constexpr uint8_t default_routine[] = {0x8E, 0xD9, 0x90, 0x90, 0x8E, 0xC1, 0xCB};
constexpr int default_routine_at = 0x126;
static_assert(default_routine_at + sizeof default_routine - 1 == default_call_address);

// Error 40 for an address outside user memory, with the address.
[[noreturn]] void address_outside(uint32_t address) {
  raise_error(err_address_outside, " : address outside user memory : " + std::to_string(address));
}

// A user-memory address popped off the value stack (error 11 when it is not a
// number; a negative number counts by its magnitude).
uint32_t pop_address() {
  uint32_t address = static_cast<uint32_t>(pop_integer(1));
  if (address >= user_memory_size) address_outside(address);
  return address;
}

}  // namespace

void reset_user_memory() {
  // At the first reset the memory is still the process's fresh zero pages:
  // writing zeros over them would make the system hand the run 64 KB it may
  // never use.
  static bool fresh = true;
  if (!fresh) std::memset(user_memory.bytes, 0, sizeof user_memory.bytes);
  fresh = false;
  std::memcpy(user_memory.bytes + default_routine_at, default_routine, sizeof default_routine);
  user_memory.call_address = default_call_address;
  std::memset(user_memory.call_block, 0, sizeof user_memory.call_block);
  user_memory.call_name[0] = 0;
}

// ---------------------------------------------------------------------------
// LOAD

namespace {

// The file read through a 512-byte buffer, one character at a time.
struct HexReader {
  int handle = -1;
  const char* name = nullptr;
  uint8_t buffer[512];
  long length = 0, position = 0;

  // The next character, or -1 at the end of the file.
  int next() {
    if (position == length) {
      length = platform::file_read(handle, buffer, sizeof buffer);
      if (length < 0) raise_error(err_read, name);
      position = 0;
      if (length == 0) return -1;
    }
    return buffer[position++];
  }

  // Passes over everything up to and including the next colon; false when
  // the file ends first.
  bool skip_past_colon() {
    for (int c = next(); c != -1; c = next())
      if (c == ':') return true;
    return false;
  }
};

[[noreturn]] void damaged(const char* name, const char* what) {
  raise_error(err_hex_file_damaged, std::string(" : ") + what + " : " + name);
}

// "0"-"9" give 0-9, an upper-case letter counts from "A" = 10, anything else
// from "a" = 10 (so that a damaged record loads whatever its characters give).
uint8_t hex_digit(int c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A' + 10);
  return static_cast<uint8_t>(c - 'a' + 10);
}

// Two hex digits, the first the high half; false at the end of the file.
bool hex_byte(HexReader& in, uint8_t& out) {
  int high = in.next();
  if (high == -1) return false;
  int low = in.next();
  if (low == -1) return false;
  out = static_cast<uint8_t>(hex_digit(high) * 16 + hex_digit(low));
  return true;
}

// One record after its colon into user memory; false at the end record (or
// at the end of the file where a record would begin).
bool load_record(HexReader& in) {
  int first = in.next();
  if (first == -1) return false;
  int second = in.next();
  if (second == -1) damaged(in.name, "HEX record cut off by the end of the file");
  const int n = static_cast<uint8_t>(hex_digit(first) * 16 + hex_digit(second));
  if (n == 0) return false;
  uint8_t high, low, type, data[255];
  bool whole = hex_byte(in, high) && hex_byte(in, low) && hex_byte(in, type);
  for (int i = 0; whole && i < n; ++i) whole = hex_byte(in, data[i]);
  if (!whole) damaged(in.name, "HEX record cut off by the end of the file");
  const uint32_t address = uint32_t{high} << 8 | low;
  if (address + n > user_memory_size) damaged(in.name, "HEX record runs past address 65535");
  std::memcpy(user_memory.bytes + address, data, n);
  // The checksum and the line end are passed over, not checked.
  return in.skip_past_colon();
}

}  // namespace

void load_hex_file(const char* name) {
  HexReader in;
  in.name = name;
  in.handle = platform::file_open(name, platform::OpenMode::read);
  if (in.handle == -1) raise_error(err_open, name);
  try {
    // The load starts after the second colon: the first record is passed
    // over (normally an address record of the assembler).
    if (in.skip_past_colon() && in.skip_past_colon())
      while (load_record(in)) {
      }
  } catch (const NumberedError&) {
    platform::file_close(in.handle);
    throw;
  }
  platform::file_close(in.handle);
}

// ---------------------------------------------------------------------------
// Opcodes

// 49 LOAD: pops the file name (".HEX" by default).
void op_load() {
  std::string name = make_file_name(pop_name(), ".HEX");
  load_hex_file(name.c_str());
}

// 74 SET CALL TO: pops the routine's address.
void op_set_call() {
  user_memory.call_address = static_cast<uint16_t>(pop_address());
}

// 101 POKE: operand = number of values + 1. The values lie above the
// address, the last one on top; the first is written at the address itself.
void op_poke() {
  const int n = interp.operand - 1;
  if (n < 0 || n > poke_value_limit) {
    raise_error(err_bad_dcode, " (POKE of " + std::to_string(n) + " values, at most 130)");
  }
  uint8_t values[poke_value_limit];
  for (int i = n - 1; i >= 0; --i) values[i] = static_cast<uint8_t>(pop_integer(1));
  const uint32_t address = pop_address();
  if (address + n > user_memory_size) address_outside(address + n - 1);
  std::memcpy(user_memory.bytes + address, values, n);
}

// 102 PEEK(): pops the address, pushes the byte; a value that is not a number
// gives the invalid value.
void op_peek() {
  const int32_t address = pop_integer(4);
  if (address == -1) {
    push_invalid();
    return;
  }
  if (address >= user_memory_size) address_outside(static_cast<uint32_t>(address));
  push_integer(user_memory.bytes[address]);
}
