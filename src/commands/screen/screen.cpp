// SET COLOR TO and ERASE.
#include "devices/screen.h"

#include "commands/opcode_handlers.h"
#include "core/run_state.h"
#include "forms/get_list.h"
#include "forms/say.h"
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

// 62 ERASE: the screen cleared, the @ position at the top left corner, the
// pending GETs dropped.
void op_erase() {
  clear_screen();
  at_state.screen_row = at_state.screen_col = 0;
  clear_gets();
}
