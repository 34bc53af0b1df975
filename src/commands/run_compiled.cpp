/*
 * Runs the run-time compiler's code in three-byte steps, an opcode byte then a 16-bit operand, low
 * byte first. Address-form opcodes push the constant at that offset, the end opcode stops, and any
 * other opcode goes to its handler.
 */
#include "commands/run_compiled.h"

#include "commands/opcode_handlers.h"
#include "core/run_state.h"
#include "values/compiler.h"
#include "values/stack.h"

void run_compiled() {
  const MacroCompiler& mc = macro_compiler;
  uint8_t saved_opcode = interp.opcode;
  uint16_t saved_operand = interp.operand;
  uint8_t saved_step = interp.next_step;
  // Bounded by what was written, so code left by a failed compilation cannot
  // run past its end.
  for (int pc = 0; pc + 3 <= mc.code_pos; pc += 3) {
    uint8_t opcode = mc.code[pc];
    uint16_t operand = static_cast<uint16_t>(mc.code[pc + 1] | mc.code[pc + 2] << 8);
    // Set before dispatch, because handlers read their operand from the interpreter state.
    interp.opcode = opcode;
    interp.operand = operand;
    if (opcode & address_form_bit) {
      // An offset past the constants stops the run rather than reading beyond them.
      if (operand >= mc.const_len) break;
      push_constant(mc.constants + operand);
    } else if (opcode == compiled_end_opcode) {
      break;
    } else {
      opcode_handlers[opcode]();
    }
  }
  interp.opcode = saved_opcode;
  interp.operand = saved_operand;
  interp.next_step = saved_step;
}
