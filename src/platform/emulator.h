// The emulated 8086 that runs the machine-code routines a program puts into
// user memory. The host cannot run real-mode code, and never tries: every
// instruction of a routine is carried out by libx86emu over the memory below.
// The library is opened at the first CALL (emulator.cpp says why).
//
// Linear memory of the emulated machine (nothing else exists):
//
//   address            size    content
//   0x10000-0x1FFFF    64 KB   user memory: the routine's segment, 0x1000
//   0x2F000-0x2FFFF    4 KB    the routine's stack: segment 0x2000, offsets
//                              0xF000 to 0xFFFF, SP = 0xFFFC on entry
//   0x30000                    the return address of the call, 0x3000:0000
//
// A routine is entered by a far call: CS:IP = 0x1000:entry, the return
// address 0x3000:0000 on the stack, CX = 0x1000, BX = 0, every other register
// 0 (SS = 0x2000), the flags 0x0002. It ends when it executes at the return
// address (its far return), or with a near return that takes the offset of
// that return address off the entry frame (routines of the time written for
// single-segment machines end so): both count as returning.
//
// What a routine may not do ends it at once, with the instruction that tried
// it named: a read, write or instruction fetch outside user memory and the
// stack (an access that runs past the end of a segment included), a software
// interrupt (INT n, INT3, INTO), a processor fault (division by zero, a
// quotient too large for its register, an invalid opcode, ...) and HLT.
// Division errors are found before the instruction runs (the emulator would
// divide on the host and let the host trap): the routine stops with its
// registers and memory as they were before the division. The run-time has nothing to offer behind
// an interrupt, and no DOS or BIOS exists here.
//
// I/O ports behave as on a PC that has no device at them: IN reads all ones
// (0xFF, 0xFFFF), OUT is ignored. Routines of the time probed hardware such
// as clock cards this way and went on when none answered.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t routine_segment = 0x1000;
inline constexpr uint16_t routine_stack_segment = 0x2000;
inline constexpr unsigned routine_stack_size = 4096;

enum class RoutineStop : uint8_t {
  running,            // the slice of instructions ran out
  returned,           // far return, or a near return off the entry frame
  read_outside,       // `address`: the linear address read
  write_outside,      // `address`: the linear address written
  execute_outside,    // `address`: the linear address of the instruction
  interrupt,          // `number`: INT number (3 for INT3, 4 for INTO)
  fault,              // `number`: 0 division by zero, 6 invalid opcode, ...
  division_overflow,  // a quotient too large for its register (DIV, IDIV)
  halt,               // HLT
};

struct RoutineResult {
  RoutineStop stop = RoutineStop::running;
  uint8_t number = 0;
  uint32_t address = 0;
  uint16_t cs = 0, ip = 0;  // the instruction that stopped the routine
  uint64_t executed = 0;    // instructions since routine_start
};

// The emulator library, by its soname: the ABI of the x86emu.h the run-time
// is built with (Debian: libx86emu-dev to build, libx86emu3 to run). It is
// loaded at the first call, so a missing or damaged library shows only then.
inline constexpr const char* emulator_library_name = "libx86emu.so.3";

// Whether a routine can run.
enum class RoutineSetup : uint8_t {
  ready,
  no_library,  // the library cannot be loaded, or lacks a function used here
  no_memory,   // the library could not make a machine
};

// Makes a fresh machine for a call of the routine at `entry` of user memory
// (`memory` holds its 65,536 bytes and stays in use until the routine ends).
// Anything but `ready` leaves nothing to run.
RoutineSetup routine_start(uint8_t* memory, uint16_t entry);

// Runs at most `instructions` more instructions, then reports where the
// routine stands. After any stop other than `running` the routine is over.
RoutineResult routine_run(uint32_t instructions);

}  // namespace platform
