// The handlers too small to belong to a subsystem of their own.
#include "machine/errors.h"
#include "machine/interpreter.h"
#include "machine/opcode_table.h"

void op_nop() {}

void op_unassigned() {
  raise_error(25);
}

void op_switch_on() {
  set_switch(interp.operand & 15);
}

void op_switch_off() {
  clear_switch(interp.operand & 15);
}

void op_clear() {
  not_built("CLEAR");
}
void op_set_default() {
  not_built("SET DEFAULT");
}
void op_reset() {
  not_built("RESET");
}
