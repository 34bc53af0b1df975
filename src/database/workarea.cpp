// Handlers not written yet: each stops with error 25 naming its command.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_replace_start() {
  not_built("REPLSTART");
}  // 3: start of REPLACE on a record; jump when the record is deleted
void op_scratch() {
  not_built("SCRATCH");
}  // 28: 0 COPY TO finish; 1 GO TOP secondary, select primary, close scratch; 2 close scratch
void op_jump_if_empty() {
  not_built("JEMPTY");
}  // 30: jump when the selected database holds no records
void op_loop_skip() {
  not_built("LOOPSKIP");
}  // 31: SKIP 1 in a record loop, with LINKAGE; jump at end of file
void op_loop_top() {
  not_built("LOOPTOP");
}  // 32: GO TOP in a record loop; jump at end of file
void op_append_blank() {
  not_built("APPBLANK");
}  // 34: APPEND BLANK
void op_goto() {
  not_built("GOTO");
}  // 38: GOTO: pop the record number
void op_recall() {
  not_built("RECALL");
}  // 44: RECALL the current record
void op_use() {
  not_built("USE");
}  // 60: USE [file [INDEX files]]: low four bits = names popped
void op_replace() {
  not_built("REPLACE");
}  // 69: REPLACE field WITH value: pop the value, then the field name
void op_go_bottom() {
  not_built("GOBOTTOM");
}  // 75: GO BOTTOM
void op_skip_step() {
  not_built("SKIPSTEP");
}  // 76: 0 APPEND FROM next; 1 SKIP 1, jump over next at EOF; 2 SKIP 1 in the other area
void op_top_secondary() {
  not_built("TOPSEC");
}  // 77: GO TOP in the secondary work area, then select PRIMARY
void op_skip() {
  not_built("SKIP");
}  // 91: SKIP [n]: pop n when the operand is 0
void op_select() {
  not_built("SELECT");
}  // 99: SELECT PRIMARY (0) / SECONDARY (1)
void op_delete() {
  not_built("DELETE");
}  // 120: DELETE the current record
void op_jump_other_empty() {
  not_built("JOTHEREMPTY");
}  // 124: jump when the other work area's database holds no records

#include "database/workarea.h"

void close_all_databases() {}
