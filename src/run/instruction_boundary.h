// The duties at the boundary between two instructions, for the dispatcher
// and for the statement plans' loop runner alike, so that both do them at
// the same instructions and in the same way:
// - after a taken jump, before the next instruction, the keyboard check
//   (machine/control.h);
// - before each instruction starts, in fuzzing builds, the instruction
//   budget (run/interpreter.h).
//
// The dispatcher calls start_instructions(1) before every instruction. A
// runner that does `count` instructions in one step asks
// instructions_may_start(count) before it changes anything; on false it
// does none of them and leaves them to the dispatcher, which ends the run
// at exactly the instruction where the budget runs out. Otherwise it calls
// start_instructions(count).
#pragma once

#include "machine/control.h"
#include "core/errors.h"
#include "run/interpreter.h"

inline bool instructions_may_start([[maybe_unused]] long count) {
#ifdef MOVA_FUZZING
  return fuzz_instruction_budget < 0 || fuzz_instruction_budget >= count;
#else
  return true;
#endif
}

// Ends the run as the key script's end does when the budget cannot start
// all count instructions.
inline void start_instructions([[maybe_unused]] long count) {
#ifdef MOVA_FUZZING
  if (fuzz_instruction_budget < 0) return;
  if (fuzz_instruction_budget < count) quit_program(exit_input_exhausted);
  fuzz_instruction_budget -= count;
#endif
}

// The boundary after a taken jump, with the machine at the jump.
inline void after_taken_jump() {
  keyboard_check();
}
