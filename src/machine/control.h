// Control flow: calls and returns, the keyboard check, the normal end.
#pragma once

#include <cstdint>

inline constexpr int call_stack_size = 30;

struct ControlState {
  int32_t call_stack[call_stack_size];
  int depth = 0;
  int32_t exit_slot[2] = {0, 0};
  uint16_t next_count = 0;
  uint16_t slot_count = 0;
  uint8_t last_key = 0xFF;  // last ordinary key seen by keyboard_check
};

extern ControlState control;

// The call form: push the return position and continue at target.
void call_to(int32_t target);
// Polls the keyboard once: ESC, Ctrl-S and Ctrl-P act; other keys go to last_key.
void keyboard_check();
// The normal end: closes the databases and the alternate file, restores the
// Ctrl-Break state and the screen, ends the process.
[[noreturn]] void quit_program(int status = 0);
