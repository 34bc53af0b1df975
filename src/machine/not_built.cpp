// Commands this version does not carry out yet. Each stops the program with
// error 25 naming the command, so that a program using one ends clearly.

#include "machine/errors.h"
#include "machine/opcode_table.h"

void op_join_setup() {
  not_built("JOINSET");
}  // 0: JOIN, set-up
void op_update() {
  not_built("UPDATE");
}  // 7: UPDATE
void op_append_from_start() {
  not_built("APPFROM");
}  // 19: APPEND FROM, start
void op_at() {
  not_built("AT");
}  // 20: @ row, column [SAY ...] [GET ...]: clause bits
void op_total_setup() {
  not_built("TOTALSET");
}  // 21: TOTAL, set-up
void op_copy_setup() {
  not_built("COPYSET");
}  // 22: COPY TO, set-up
void op_accept() {
  not_built("ACCEPT");
}  // 24: ACCEPT: pop the variable name and the prompt (operand 1)
void op_append_from_finish() {
  not_built("APPFROMEND");
}  // 27: APPEND FROM, finish
void op_jump_scratch_eof() {
  not_built("JSCREOF");
}  // 29: jump when the scratch work area is at end of file
void op_copy_record() {
  not_built("COPYREC");
}  // 33: COPY TO, one record
void op_append_from_commit() {
  not_built("APPFROMREC");
}  // 35: APPEND FROM, commit one record
void op_wait() {
  not_built("WAIT");
}  // 42: WAIT [TO variable]
void op_copy_structure_extended() {
  not_built("COPYSTRX");
}  // 43: COPY TO ... STRUCTURE EXTENDED
void op_load() {
  not_built("LOAD");
}  // 49: LOAD a .HEX file into user memory
void op_create_from() {
  not_built("CREATEFROM");
}  // 52: CREATE ... FROM
void op_input() {
  not_built("INPUT");
}  // 64: INPUT: pop the variable name and the prompt (operand 1)
void op_insert() {
  not_built("INSERT");
}  // 65: INSERT
void op_pack() {
  not_built("PACK");
}  // 68: PACK
void op_join_record() {
  not_built("JOINREC");
}  // 70: JOIN, write one record
void op_set_call() {
  not_built("SETCALL");
}  // 74: SET CALL TO address: pop the address
void op_call() {
  not_built("CALL");
}  // 90: CALL [WITH variable]
void op_read() {
  not_built("READ");
}  // 92: READ
void op_poke() {
  not_built("POKE");
}  // 101: POKE address, values: number of values + 1
void op_peek() {
  not_built("PEEK");
}  // 102: PEEK(): pop the address, push the byte
void op_at_position() {
  not_built("ATPOS");
}  // 106: $ in @ co-ordinates: push the row (0) or column
void op_format_screen() {
  not_built("FMTSCREEN");
}  // 107: SET FORMAT TO SCREEN
void op_format_print() {
  not_built("FMTPRINT");
}  // 108: SET FORMAT TO PRINT
void op_sort() {
  not_built("SORT");
}  // 121: SORT ON ... TO
void op_copy_structure() {
  not_built("COPYSTRU");
}  // 122: COPY STRUCTURE [FIELDS ...] TO: number of field names
void op_total_record() {
  not_built("TOTALREC");
}  // 123: TOTAL, one record
