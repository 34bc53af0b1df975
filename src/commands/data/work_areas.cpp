// The work-area commands: SELECT, USE, record movement in and out of record
// loops, APPEND BLANK, DELETE and RECALL.
#include "commands/opcode_handlers.h"
#include "core/errors.h"
#include "core/run_state.h"
#include "database/bulk.h"
#include "database/filename.h"
#include "database/indexing.h"
#include "database/workarea.h"
#include "devices/output.h"
#include "platform/ascii.h"
#include "values/stack.h"

namespace {

// The linkage step: one record forward in the other area; branch at its end.
void linkage_step() {
  other_area();
  skip_records(1);
  if (current().at_eof) interp.next_step = step_jump;
  other_area();
}

}  // namespace

// 99 SELECT: operand 0 PRIMARY, 1 SECONDARY.
void op_select() {
  if (interp.operand > area_secondary) raise_error(err_bad_dcode);
  select_area(interp.operand);
}

// 60 USE [file [INDEX names]]: operand low four bits = 1 + number of index
// names, 0 for USE alone. The data file name lies below the index names.
void op_use() {
  int names = interp.operand & 15;
  if (names > 1 + index_slot_count) raise_error(err_bad_dcode);
  close_area();
  if (names == 0) return;
  int k = names - 1;
  WorkArea& wa = current();
  for (int s = k - 1; s >= 0; --s) {
    take_file_name(kind_index, wa.index_names[s]);
    require_file(wa.index_names[s]);
  }
  if (k < index_slot_count) wa.index_names[k][0] = 0;
  take_file_name(kind_data, wa.file_name, k == 0);
  if (static_cast<uint8_t>(wa.file_name[2]) == static_cast<uint8_t>(empty_name_marker)) return;
  require_file(wa.file_name);
  open_data_file(current_area);
  if (k > 0) index_open(wa);
  if (record_count(wa.header) == 0) wa.record_number = 0;
  go_top();
}

// 32 GO TOP at the start of a record loop: branch when nothing is left.
void op_loop_top() {
  go_top();
  if (current().at_eof) interp.next_step = step_jump;
}

// 75 GO BOTTOM.
void op_go_bottom() {
  go_bottom();
}

// 38 GOTO: pops the record number.
void op_goto() {
  require_open();
  uint32_t n = static_cast<uint32_t>(pop_integer(1)) & 0xFFFF;
  if (n == 0) {
    new_line();
    print_text("Illegal goto value, Assumed 1");
    n = 1;
  }
  go_record(n);
}

// 91 SKIP: operand non-zero skips one record, else pops the count.
void op_skip() {
  require_open();
  skip_records(interp.operand != 0 ? 1 : pop_integer(2));
}

// 31 SKIP in a record loop: branch at the end; with LINKAGE on, the other
// area moves along (SET DELETED does not apply to it there).
void op_loop_skip() {
  skip_records(1);
  if (current().at_eof) {
    interp.next_step = step_jump;
    return;
  }
  if (test_switch(switch_linkage) && area_open(1 - current_area)) {
    uint16_t saved = interp.switches;
    interp.switches &= static_cast<uint16_t>(~(1u << switch_hide_deleted));
    linkage_step();
    interp.switches = saved;
  }
}

// 76 loop steps: 1 SKIP, jumping over the next instruction at the end;
// 2 the linkage step; 0 is APPEND FROM.
void op_skip_step() {
  switch (interp.operand) {
    case 0:
      append_from_next();
      break;
    case 1:
      skip_records(1);
      if (current().at_eof) {
        interp.operand = 2;
        interp.next_step = step_jump;
      }
      break;
    case 2:
      linkage_step();
      break;
    default:
      raise_error(err_bad_dcode);
  }
}

// 77 GO TOP in SECONDARY, then PRIMARY selected.
void op_top_secondary() {
  select_area(area_secondary);
  go_top();
  select_area(area_primary);
}

// 28 end of a scratch-area command: 1 GO TOP in SECONDARY, PRIMARY selected,
// scratch file closed; 2 scratch file closed; 0 is COPY TO.
void op_scratch() {
  switch (interp.operand) {
    case 0:
      copy_finish();
      break;
    case 1:
      op_top_secondary();
      finish_scratch_file();
      break;
    case 2:
      finish_scratch_file();
      break;
    default:
      raise_error(err_bad_dcode);
  }
}

// 30 branch when the selected file holds no records.
void op_jump_if_empty() {
  require_open();
  if (record_count(current().header) == 0) interp.next_step = step_jump;
}

// 124 branch when the other area's file holds no records; a closed area
// counts as empty.
void op_jump_other_empty() {
  int other = 1 - current_area;
  if (!area_open(other) || record_count(areas[other].header) == 0) interp.next_step = step_jump;
}

// 34 APPEND BLANK.
void op_append_blank() {
  require_open();
  WorkArea& wa = current();
  append_blank(current_area);
  if (wa.index_open) index_append(wa);
  wa.at_eof = true;
  wa.at_bof = false;
}

// 120 DELETE, 44 RECALL.
void op_delete() {
  set_deletion(false);
}
void op_recall() {
  set_deletion(true);
}
