// The interpreter state and loop.
//
// Instruction encoding (OV1 file, instruction n at byte offset 3 x n):
//
//    byte 0      byte 1         byte 2
//   +--------+--------------+--------------+
//   | opcode | operand low  | operand high |
//   +--------+--------------+--------------+
//
// Opcode 0x00-0x7F: command, dispatched through the opcode table.
// Opcode 0x80-0xFF: address form. Bits 0-2 select the form, bits 3-6 are the
// top four bits of a 20-bit value whose low 16 bits are the operand:
//   form 0  call the instruction at value
//   form 1  push the constant at text address value (OV2)
//   form 2  select the format procedure at instruction value (switch 9 on)
//   forms 3-7 never occur in a valid program file (error 25).
#pragma once

#include <cstdint>

enum NextStep : uint8_t { step_advance = 0, step_jump = 1, step_positioned = 2 };

struct Interpreter {
  int32_t counter = 0;          // index of the instruction being executed
  const uint8_t* ip = nullptr;  // next instruction inside the resident code page
  uint8_t opcode = 0;
  uint16_t operand = 0;  // a handler may change it before a relative jump
  uint8_t next_step = step_advance;
  int32_t format_procedure = 0;
  uint16_t switches = 0x00FF;  // bit n is switch n
};

extern Interpreter interp;

void set_switch(int n);
void clear_switch(int n);
inline bool test_switch(int n) {
  return (interp.switches >> n) & 1;
}

// Sets counter to index, makes its page resident and asks the loop not to
// advance.
void jump_to(int32_t index);

// Enters the loop at the current state. Leaves only by ending the process
// (a ProcessEnd exception caught by the entry point).
[[noreturn]] void run();

// Runs one address-form instruction (forms 0 to 2); used by the loop.
void run_address_form(uint8_t opcode, uint16_t operand);
