// SET COLOR TO and ERASE.
#include "machine/interpreter.h"
#include "machine/opcode_table.h"
#include "screen/screen.h"
#include "values/stack.h"

void op_set_color() {
  if (interp.operand == 0) return;
  if (interp.operand == 2) {
    int32_t v = pop_integer(4);
    if (v != -1) screen_state.normal_attr = static_cast<uint8_t>(v);
  }
  int32_t v = pop_integer(4);
  if (v != -1) screen_state.enhanced_attr = static_cast<uint8_t>(v);
  use_normal();
}

// The @ position and the pending GET list are reset here too once full-screen
// input exists.
void op_erase() {
  clear_screen();
}
