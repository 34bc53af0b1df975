// The handlers too small to belong to a subsystem of their own.
#include <cctype>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "forms/get_list.h"
#include "memvars/variables.h"
#include "platform/files.h"
#include "values/stack.h"

void op_nop() {}

void op_unassigned() {
  raise_error(err_bad_dcode);
}

// The handler of every command this version does not carry out yet (see
// opcodes.def): error 25 naming the command by its table row.
void op_not_built() {
  not_built(opcode_table[interp.opcode].mnemonic);
}

void op_switch_on() {
  set_switch(interp.operand & 15);
}

void op_switch_off() {
  clear_switch(interp.operand & 15);
}

// CLEAR (operand 0): drops the format procedure, releases every memory
// variable, closes both work areas and selects PRIMARY. The abort runs it too.
// CLEAR GETS (any other operand): forgets the pending input fields.
void op_clear() {
  if (interp.operand != 0) {
    clear_gets();
    return;
  }
  clear_switch(switch_format_procedure);
  clear_variables();
  close_all_databases();
  select_area(0);
}

// SET DEFAULT TO: the first character of the name, upper-cased, becomes the
// drive of file names given without one; the rest (a colon) is ignored.
void op_set_default() {
  const char* name = pop_name();
  if (*name == 0) raise_error(err_null_drive);
  platform::set_current_drive(*name);
}

// RESET [drive]: the drive name is popped and ignored; then the operating
// system writes back its disk buffers.
void op_reset() {
  if (interp.operand == 0) pop_value();
  platform::flush_disk_buffers();
}
