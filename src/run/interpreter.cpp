#include "run/interpreter.h"

#include <cstdio>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "devices/output.h"
#include "machine/caches.h"
#include "machine/control.h"
#include "run/instruction_boundary.h"
#include "memvars/variables.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "run/statement_plans.h"
#include "values/stack.h"

#ifdef MOVA_FUZZING
long fuzz_instruction_budget = -1;
#endif

namespace {

inline void advance() {
  interp.counter += 1;
  if ((interp.counter & 511) == 0) locate();
}

}  // namespace

void run_address_form(uint8_t opcode, uint16_t operand) {
  uint32_t value = (uint32_t{(opcode >> 3) & 0x0Fu} << 16) | operand;
  switch (opcode & 7) {
    case form_call:
      call_to(static_cast<int32_t>(value));
      return;
    case form_constant:
      push_constant(fetch_text(value));
      advance();
      return;
    case form_format:
      interp.format_procedure = static_cast<int32_t>(value);
      set_switch(switch_format_procedure);
      advance();
      return;
    default:  // never written by the compiler
      raise_error(err_bad_dcode);
  }
}

namespace {

// Reads the instruction at interp.ip into interp, leaving ip past it.
[[gnu::always_inline]] inline void fetch() {
  const uint8_t* ip = interp.ip;
  interp.opcode = ip[0];
  interp.operand = get_u16(ip + 1);
  interp.ip = ip + 3;
}

// Moves on from the instruction just run as its next_step asks.
[[gnu::always_inline]] inline void finish_step() {
  switch (interp.next_step) {
    case step_advance:
      advance();
      break;
    case step_jump: {
      after_taken_jump();
      const int32_t from = interp.counter;
      interp.counter += static_cast<int16_t>(interp.operand);
      // The running page is always the code cache's most recent one:
      // a jump inside it needs no search.
      if ((interp.counter >> 9) == (from >> 9))
        interp.ip += 3 * (interp.counter - from - 1);
      else
        locate();
      interp.next_step = step_advance;
      break;
    }
    default:
      interp.next_step = step_advance;
      break;
  }
}

}  // namespace

void run_instructions(long count) {
  for (long i = 0;;) {
    bool pending = true;
    if (interp.opcode & address_form_bit) {
      run_address_form(interp.opcode, interp.operand);
      pending = false;
    } else {
      opcode_handlers[interp.opcode]();
    }
    if (++i == count && pending) return;
    if (pending) finish_step();
    start_instructions(1);
    fetch();
    if (i == count) return;
  }
}

void run() {
  bool input_exhausted = false;
  for (;;) {
    try {
      if (input_exhausted) quit_program(exit_input_exhausted);
      for (;;) {
        start_instructions(1);
        fetch();
        // A statement starts with a name or a constant: there a statement
        // plan may run it whole; a name followed by its lookup runs as one.
        if (interp.opcode & address_form_bit) {
          if ((interp.opcode & 7) != form_constant || !run_statement_plan()) {
            run_address_form(interp.opcode, interp.operand);
            continue;
          }
        } else if (interp.opcode != opcode_SHORT || !(run_statement_plan() || fused_push_name())) {
          opcode_handlers[interp.opcode]();
        }
        finish_step();
      }
    } catch (const NumberedError& e) {
      abort_run(e);
    } catch (const platform::InputExhausted&) {
      // The key script is used up while the program waits for a key: end as
      // QUIT does, so that nothing is lost.
      std::fputs("input exhausted\n", stderr);
      input_exhausted = true;
    }
  }
}
