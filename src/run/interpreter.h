// The interpreter loop: fetches each instruction of the resident code page
// and runs it, an address form itself and a command through its handler.
#pragma once

#include <cstdint>

#include "core/errors.h"
#include "core/run_state.h"

#ifdef MOVA_FUZZING
// Fuzzing builds only (tests/fuzz): the number of instructions the loop may
// still start; at 0 the run ends as the key script's end does (QUIT's
// closing, exit_input_exhausted), so that a fuzzed program that loops for
// ever still ends. Negative: no limit. Release builds have no such check.
extern long fuzz_instruction_budget;
#endif

// Enters the loop at the current state. Leaves only by ending the process
// (a ProcessEnd exception caught by the entry point).
[[noreturn]] void run();

// Runs one address-form instruction (forms 0 to 2); used by the loop.
void run_address_form(uint8_t opcode, uint16_t operand);

// Runs count instructions one by one, without plans or fused pairs, from
// the instruction the dispatcher has just read (ip past it): the reference
// the statement plans are checked against (DBRT_PLANS=verify). The machine
// is left as the dispatcher leaves it after running the last one's handler
// (its next_step not yet done); when that one moved on by itself (an
// address form), the instruction after it is read as well.
void run_instructions(long count);

// Runs the abort for an error caught by the loop; ends the process.
[[noreturn]] void abort_run(const NumberedError& e);
