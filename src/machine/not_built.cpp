// Commands this version does not carry out yet. Each stops the program with
// error 25 naming the command, so that a program using one ends clearly.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_list_record_start() {
  not_built("LISTREC");
}  // 10: LIST / DISPLAY: record number and deletion mark
void op_count_one() {
  not_built("COUNT");
}  // 14: COUNT: add 1 to the count
void op_sum_start() {
  not_built("SUMSTART");
}  // 23: SUM, start
void op_count_end() {
  not_built("COUNTEND");
}  // 39: COUNT, end: print or store (number of names)
void op_delete_file() {
  not_built("DELFILE");
}  // 45: DELETE FILE
void op_list_files() {
  not_built("LISTFILES");
}  // 46: DISPLAY FILES / LIST FILES
void op_list_fields() {
  not_built("LISTFIELDS");
}  // 47: LIST / DISPLAY: the fields of a record line
void op_load() {
  not_built("LOAD");
}  // 49: LOAD a .HEX file into user memory
void op_report_open() {
  not_built("REPORTOPEN");
}  // 54: REPORT, opening
void op_sum_end() {
  not_built("SUMEND");
}  // 58: SUM, end: print or store the sums
void op_rename() {
  not_built("RENAME");
}  // 71: RENAME
void op_set_call() {
  not_built("SETCALL");
}  // 74: SET CALL TO address: pop the address
void op_report_heading() {
  not_built("REPORTHEAD");
}  // 85: REPORT, layout and first page heading
void op_sum_record() {
  not_built("SUMREC");
}  // 89: SUM, one record: pop and add the given number of values
void op_call() {
  not_built("CALL");
}  // 90: CALL [WITH variable]
void op_report_end() {
  not_built("REPORTEND");
}  // 97: REPORT, end
void op_poke() {
  not_built("POKE");
}  // 101: POKE address, values: number of values + 1
void op_peek() {
  not_built("PEEK");
}  // 102: PEEK(): pop the address, push the byte
void op_display_structure() {
  not_built("DISPSTRU");
}  // 103: DISPLAY STRUCTURE
void op_report_record() {
  not_built("REPORTREC");
}  // 111: REPORT, one record
