// The operand of instruction 8, INTERACT (an extension): the full-screen
// commands. Declared once for the run-time and for the compiler.
#pragma once

#include <cstdint>

// The command, in the low four bits of the operand; the bits above hold a
// count or flags where the command takes them.
enum InteractCommand : uint8_t {
  interact_append = 0,         // APPEND
  interact_edit = 1,           // EDIT, CHANGE: the current record
  interact_edit_record = 2,    // EDIT n: pops n
  interact_browse = 3,         // BROWSE [FIELDS list]: bits 4-11 the names popped
  interact_insert_after = 4,   // INSERT
  interact_insert_before = 5,  // INSERT BEFORE
  interact_create = 6,         // CREATE file: pops the file name
  interact_create_ask = 7,     // CREATE: asks for the file name
  interact_modify = 8,         // MODIFY STRUCTURE
  interact_report = 9,         // REPORT without FORM: bits 4-5 REPORT's opening flags
};
inline constexpr int interact_command_bits = 4;
