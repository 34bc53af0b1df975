// The literal instructions and the argument-less functions DATE() and TIME().
#include <cstdio>

#include "commands/opcode_handlers.h"
#include "core/run_state.h"
#include "devices/output.h"
#include "platform/system.h"
#include "values/operator_codes.h"
#include "values/stack.h"

// Operand bit 7: logical (bit 8 gives .T.); otherwise 0 to 2 characters
// (short_literal_text).

void op_short_literal() {
  uint16_t v = interp.operand;
  if (v & short_logical_flag) {
    push_logical(v & short_true_flag);
    return;
  }
  char text[3];
  short_literal_text(v, text);
  push_character(text);
}

void op_integer_literal() {
  push_integer(interp.operand);
}

void op_date() {
  push_character(output.system_date);
}

void op_time() {
  platform::TimeOfDay t = platform::now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  push_character(text);
}
