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
void op_at() {
  not_built("AT");
}  // 20: @ row, column [SAY ...] [GET ...]: clause bits
void op_sum_start() {
  not_built("SUMSTART");
}  // 23: SUM, start
void op_accept() {
  not_built("ACCEPT");
}  // 24: ACCEPT: pop the variable name and the prompt (operand 1)
void op_count_end() {
  not_built("COUNTEND");
}  // 39: COUNT, end: print or store (number of names)
void op_wait() {
  not_built("WAIT");
}  // 42: WAIT [TO variable]
void op_delete_file() {
  not_built("DELFILE");
}  // 45: DELETE FILE
void op_list_files() {
  not_built("LISTFILES");
}  // 46: DISPLAY FILES / LIST FILES
void op_list_fields() {
  not_built("LISTFIELDS");
}  // 47: LIST / DISPLAY: the fields of a record line
void op_report_open() {
  not_built("REPORTOPEN");
}  // 54: REPORT, opening
void op_sum_end() {
  not_built("SUMEND");
}  // 58: SUM, end: print or store the sums
void op_input() {
  not_built("INPUT");
}  // 64: INPUT: pop the variable name and the prompt (operand 1)
void op_rename() {
  not_built("RENAME");
}  // 71: RENAME
void op_report_heading() {
  not_built("REPORTHEAD");
}  // 85: REPORT, layout and first page heading
void op_sum_record() {
  not_built("SUMREC");
}  // 89: SUM, one record: pop and add the given number of values
void op_read() {
  not_built("READ");
}  // 92: READ
void op_report_end() {
  not_built("REPORTEND");
}  // 97: REPORT, end
void op_display_structure() {
  not_built("DISPSTRU");
}  // 103: DISPLAY STRUCTURE
void op_at_position() {
  not_built("ATPOS");
}  // 106: $ in @ co-ordinates: push the row (0) or column
void op_format_screen() {
  not_built("FMTSCREEN");
}  // 107: SET FORMAT TO SCREEN
void op_format_print() {
  not_built("FMTPRINT");
}  // 108: SET FORMAT TO PRINT
void op_report_record() {
  not_built("REPORTREC");
}  // 111: REPORT, one record
