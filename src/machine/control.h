// Control flow: calls and returns, NEXT scopes and exit slots, the keyboard
// check, QUIT and QUIT TO, the normal end.
#pragma once

#include <cstdint>

#include "core/keyboard_check.h"

inline constexpr int call_stack_size = 30;

struct ControlState {
  int32_t call_stack[call_stack_size];
  int depth = 0;
  int32_t exit_slot[2] = {0, 0};  // absolute positions; 0 = not set
  uint16_t next_count = 0;        // plain NEXT scope (opcodes 87/0 and 88)
  uint16_t slot_count = 0;        // NEXT scope left through an exit slot (87/1 and 48)
};

extern ControlState control;

// Key codes the keyboard check acts on.
inline constexpr uint8_t key_ctrl_c = 3;
inline constexpr uint8_t key_ctrl_p = 16;
inline constexpr uint8_t key_ctrl_s = 19;
inline constexpr uint8_t key_esc = 27;

// Pushes a return position on the call stack; a 31st entry stops the run
// with a clear error instead of writing past the stack. The call form and
// READ with a format procedure use it.
void push_return(int32_t position);
// Sets counter to index, makes its page resident and asks the loop not to
// advance.
void jump_to(int32_t index);
// The call form: push the return position and continue at target.
void call_to(int32_t target);
// The question ESC asks while switch 5 is on: "Are you sure? (Y/N)"; the
// answer Y ends the program as QUIT does.
void confirm_escape();
// Polls the keyboard once: ESC, Ctrl-S and Ctrl-P act; other keys wait in
// the type-ahead queue (platform/console.h). keyboard_check
// (core/keyboard_check.h) calls it when needed, once start-up has made it
// the keyboard_check_action.
void keyboard_check_now();
// ESC while SET ESCAPE is on: rings the bell, asks "Are you sure? (Y/N)"
// and ends the run on Y; otherwise returns.
void confirm_escape();
// Ends the run through quit_program when a termination signal has arrived or
// an output device has failed (outside the abort, which finishes on its own).
void end_if_stop_requested();
// The normal end: closes the databases and the alternate file, restores the
// Ctrl-Break state and the screen, ends the process. When a close fails,
// the other files are closed all the same and the first failure is raised
// (the abort then ends the run with status 1).
[[noreturn]] void quit_program(int status = 0);

// The counting part of opcode 87, past its database check: starts a NEXT
// scope of n records (0 is taken as 1, with a message).
void start_next_scope(uint16_t n, bool with_slot);
