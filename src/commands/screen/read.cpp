// READ (opcode 92): the pending GET list becomes a form, edited by the field
// editor; every field is then stored back into its database field or
// memory variable. With a format procedure selected (switch 9), one
// execution of READ runs the procedure, which draws the form on the hidden
// page and registers its GETs, and returns to the same READ; the next
// execution shows that page at once and edits.
#include "commands/screen/read.h"

#include <algorithm>
#include <cstring>

#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/indexing.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "devices/screen.h"
#include "forms/field_editor.h"
#include "forms/get_list.h"
#include "forms/say.h"
#include "machine/control.h"
#include "memvars/variables.h"

namespace {

struct ReadState {
  bool format_armed = true;  // the next READ with switch 9 on runs the format procedure
  uint16_t format_saved_switches = 0;
};
ReadState read_state;

bool read_fields() {
  editor.insert_mode = false;
  if (test_switch(switch_format_procedure) && read_state.format_armed) {
    // The procedure draws on the hidden page; its RETURN brings the run
    // back to this READ instruction.
    read_state.format_saved_switches = interp.switches;
    read_state.format_armed = false;
    call_format_procedure();
    return false;
  }
  read_state.format_armed = true;
  build_field_table();
  use_normal();
  if (editor.field_count > 0) {
    begin_field_changes();
    run_editor();
  }
  if (test_switch(switch_attributes)) use_normal();
  park_cursor();
  // Stored before the list is emptied, so that nothing pushed meanwhile
  // can reach the entries.
  bool changed = false;
  for (int i = 0; i < editor.field_count; ++i) changed |= store_get_entry(editor.fields[i]);
  clear_gets();
  return changed;
}

}  // namespace

// Puts back a saved switch word one switch at a time, so that the output
// devices follow switches 4, 10 and 11.
void put_back_switches(uint16_t word) {
  for (int n = 0; n < 16; ++n) {
    bool on = (word >> n) & 1;
    if (on != test_switch(n)) on ? set_switch(n) : clear_switch(n);
  }
}

void call_format_procedure() {
  set_switch(switch_say_to_screen);
  at_state.screen_row = at_state.screen_col = 0;
  clear_gets();
  begin_format_page();
  push_return(interp.counter);
  jump_to(interp.format_procedure);
}

// The field table from the GET list, oldest entry first. More fields than
// the table holds stop the run (error 20) before anything is edited.
void build_field_table() {
  int count = 0;
  for (int pos = get_top(); pos < get_list_empty;) {
    if (count == read_field_limit)
      raise_error(err_editor_stack, " : more than 64 fields in one READ");
    pos = read_get_entry(pos, editor.fields[count++]);
  }
  editor.field_count = count;
  std::reverse(editor.fields, editor.fields + count);
}

// Stores one field's value by the kind of its name; true when a database
// field was replaced.
bool store_get_entry(const GetEntry& e) {
  const uint8_t* a = vstack.area;
  int kind = a[e.name];
  char name[field_buffer_size];
  std::strncpy(name, reinterpret_cast<const char*>(a + e.name + 1), sizeof name - 1);
  name[sizeof name - 1] = 0;
  char* bare = kind == get_kind_plain ? name : name + 2;
  int value = e.value + 1;
  vstack.operand_a = value;
  switch (kind) {
    case get_kind_plain:
      if (replace_field(current_area, name) || replace_field(1 - current_area, name)) return true;
      break;
    case get_kind_primary:
    case get_kind_secondary:
      if (replace_field(kind - get_kind_primary, bare)) return true;
      break;
    case get_kind_memory:
      break;
    default:
      return false;
  }
  store_variable(value, bare);
  return false;
}

// 92: READ. The operand's low four bits asked the original to leave the
// indexes alone after a READ; a changed key field with a stale index would
// make the index lie about its records, so every open index is maintained
// whatever the operand says.
void op_read() {
  if (test_switch(switch_format_procedure) && !read_state.format_armed) show_format_page();
  bool changed = read_fields();
  if (!read_state.format_armed) return;  // the format procedure runs first
  if (changed) {
    index_replace(current());
    other_area();
    index_replace(current());
    other_area();
  }
  if (test_switch(switch_format_procedure)) put_back_switches(read_state.format_saved_switches);
}
