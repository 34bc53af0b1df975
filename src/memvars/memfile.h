// Memory files (SAVE TO, RESTORE FROM) and DISPLAY MEMORY.
//
// A memory file (".MEM") is a sequence of entries, one per variable in slot
// order, then the end marker 0x1A; it is written in whole blocks of 512
// bytes, zero-filled after the marker.
//
//   offset  size        content
//   0       11          name, upper case, padded with 0x00 (at least one)
//   11      1           type letter with bit 7 set: 0xC3 C, 0xCE N, 0xCC L
//   12      1           width: N max(10, display width); C the length; L 0
//   13      2           0x00 0x64
//   15      1           decimals: N the decimal count; C and L 0
//   16      6           N: the packed number (memvars/packed.h)
//   16      1 + length  C: the length, then the characters, 0xFF written as 0x00
//   16      1           L: 0xFF when true, else 0x00
//
// Display width of a number, from the exponent e of its packed form without
// the sign bit: e - 0x3D + decimals when e >= 0x40, else decimals + 3.
#pragma once

#include <cstdint>

inline constexpr int memory_block_size = 512;
inline constexpr uint8_t memory_file_end = 0x1A;
inline constexpr int memory_entry_header = 16;  // bytes before the value

// The DISPLAY MEMORY listing: one line per variable in slot order, then the
// total line. Also printed by the status report after an error.
void display_memory();
