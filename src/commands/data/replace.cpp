// REPLACE: the start of the command on the current record, one field at a
// time, and the index maintenance at its end.
#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/indexing.h"
#include "database/workarea.h"
#include "platform/ascii.h"
#include "values/stack.h"

// 3 REPLACE begin: new replaced-field lists; branch over the command when the
// record is marked deleted.
void op_replace_start() {
  begin_field_changes();
  if (is_deleted()) interp.next_step = step_jump;
}

// 69 REPLACE one field: pops the value, then the field name (an area prefix
// "P." or "S." is dropped; the current area is meant).
void op_replace() {
  int value = pop_value();
  vstack.operand_a = value;
  char t = type_of(value);
  if (t == 'U' || t == 'X') raise_error(err_syntax_or_type);
  char* name = pop_name();
  if (name[0] && name[1] == '.') name += 2;
  upper_case(name);
  vstack.operand_a = value;
  if (!replace_field(current_area, name)) raise_error(err_item_not_found, name);
}

// 25 REPLACE end: every listed index whose key holds a replaced field gets
// the record's new key.
void op_replace_end() {
  index_replace(current());
}
