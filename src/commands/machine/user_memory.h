// User memory: the 64 KB that POKE, PEEK(), LOAD and CALL address, kept
// apart from every byte of the run-time's own, and the machine-code call.
//
// Layout a CALL gives it (A = call_address):
//
//   address      content during a CALL
//   0-255        the parameter block (call_block), copied in before the
//                routine starts and back after it ends; these addresses keep
//                the block afterwards
//   the prologue 8E D9 90 90 8E C1 (MOV DS,CX; NOP; NOP;
//                MOV ES,CX): the routine is entered here; the six bytes that
//                lay there are put back after the call
//   A            the routine
//
// Parameter block, by the type of the variable given with CALL ... WITH:
//
//   type        byte 0   bytes 1 and on
//   none        0xFF     not filled
//   C           length L the L characters (a character of code 0, 0xFF in
//                        a value, as 0x00), then 0x00
//   N           6        the packed number (memvars/packed.h)
//   L           1        0xFF true, 0x00 false
//   U, X        the block is left as it was
//
// At start-up bytes 0x126 to 0x12C hold the default routine 8E D9 90 90 8E C1
// CB and call_address is 300 (0x12C), where its far return lies: a CALL
// before any SET CALL TO returns at once. The rest of user memory starts
// zeroed and is never cleared again.
//
// Bounds this run-time keeps (the original trusted its programs):
// - POKE, PEEK() and SET CALL TO take addresses 0 to 65535; a POKE must end
//   at 65535 at the latest, and carries at most 130 values.
// - CALL needs A of 262 or more, so that the prologue lies above the block.
// - A routine runs at most 100 million instructions, in slices of one
//   million between which the keyboard (ESC) and termination signals are
//   checked; what else a routine may not do is listed in
//   platform/emulator.h. Each ends the run with a numbered error.
// - LOAD: see load_hex_file.
#pragma once

#include <cstdint>

inline constexpr int user_memory_size = 65536;
inline constexpr int call_block_size = 256;
inline constexpr int call_name_size = 11;  // 10 characters and a terminator
inline constexpr int poke_value_limit = 130;
inline constexpr int prologue_size = 6;
inline constexpr uint16_t default_call_address = 300;
// The lowest CALL address: the prologue must lie above the parameter block.
inline constexpr uint32_t lowest_call_address = call_block_size + prologue_size;
#ifndef MOVA_FUZZING
inline constexpr uint64_t routine_instruction_budget = 100'000'000;
inline constexpr uint32_t routine_slice = 1'000'000;
#else
// Fuzzing builds only (tests/fuzz): the instrumented emulator would take
// longer than a fuzzer allows one input to run out the full budget.
inline constexpr uint64_t routine_instruction_budget = 200'000;
inline constexpr uint32_t routine_slice = 100'000;
#endif

struct UserMemory {
  uint8_t bytes[user_memory_size];
  uint16_t call_address;
  uint8_t call_block[call_block_size];
  char call_name[call_name_size];
};

extern UserMemory user_memory;

// Start-up: zeroed memory with the default routine, call_address 300.
void reset_user_memory();

// Reads a LOAD file into user memory (the name already made with ".HEX").
//
// Records are read from the one after the file's second colon: length (two
// hex digits), address (four), type (two, ignored), data, then everything up
// to the next colon is skipped (checksum and line end are not checked).
// Digits are not validated: "0"-"9" are 0-9, an upper-case letter counts
// from "A" = 10, any other character from "a" = 10.
//
// The load ends at a record of length 0, and also when the file ends where a
// record would begin (a file without the end record loads every whole record
// it has). A record cut off by the file's end, or one that would run past
// address 65535, stops the run with the file named, before any byte of that
// record is written. Error 49: the file cannot be opened; 51: a read failed.
void load_hex_file(const char* name);

// Runs a CALL of the routine at call_address with call_block already built:
// prologue, block in, the routine, block out, bytes put back.
void call_routine();
